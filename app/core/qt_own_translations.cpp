#include "core/qt_own_translations.h"

#include "core/language_change.h"
#include "core/translation_service.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>
#include <vector>

namespace kp {

namespace {

/// Qt's translations for what a person reads. A JSON parser's message goes into diagnostics
/// (the queue's last error, the error log), which stay in one language so they can be matched.
class QtUiTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
        int n) const override
    {
        if (context && qstrcmp(context, "QJsonParseError") == 0)
            return {};
        return QTranslator::translate(context, sourceText, disambiguation, n);
    }
};

/// Qt Quick's own file dialog (Qt 6.4) writes these beside its buttons; the translations Qt
/// ships carry none of them, so the app carries them itself.
struct DialogText
{
    const char *context;
    const char *source;
    const char *turkish;
};
constexpr DialogText kDialogTexts[] = {
    { "FileDialog", "Filter", "Filtre" },
    { "FileDialog", "File name", "Dosya adı" },
};

/// Answers the texts of kDialogTexts in Turkish; the other texts go on to Qt's translations.
class QtDialogTextsTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (!context || !sourceText)
            return {};
        for (const DialogText &t : kDialogTexts)
            if (qstrcmp(context, t.context) == 0 && qstrcmp(sourceText, t.source) == 0)
                return QString::fromUtf8(t.turkish);
        return {};
    }
    bool isEmpty() const override { return false; }
};

/// The translators installed now, owned by the application's object tree.
std::vector<QTranslator *> &installed()
{
    static std::vector<QTranslator *> translators;
    return translators;
}

void load(const QString &language)
{
    QCoreApplication *app = QCoreApplication::instance();
    for (QTranslator *t : installed()) {
        QCoreApplication::removeTranslator(t);
        t->deleteLater();
    }
    installed().clear();
    for (const QString &module : QtOwnTranslations::modulesFor(language)) {
        auto translator = std::make_unique<QtUiTranslator>(app);
        if (!translator->load(module + u'_' + language, QtOwnTranslations::folder()))
            continue;
        QCoreApplication::installTranslator(translator.get());
        installed().push_back(translator.release());
    }
    if (language == QLatin1String("tr")) {
        auto *dialogTexts = new QtDialogTextsTranslator(app);
        QCoreApplication::installTranslator(dialogTexts);
        installed().push_back(dialogTexts);
    }
}

} // namespace

QString QtOwnTranslations::folder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

QStringList QtOwnTranslations::modulesFor(const QString &language)
{
    if (language.isEmpty() || language == QLatin1String("en"))
        return {};
    return { QStringLiteral("qtbase"), QStringLiteral("qtdeclarative"),
        QStringLiteral("qtmultimedia") };
}

void QtOwnTranslations::install()
{
    QCoreApplication *app = QCoreApplication::instance();
    static bool following = false;
    if (!app || following)
        return;
    following = true;
    load(TranslationService::instance().currentLanguage());
    QObject::connect(&LanguageChange::instance(), &LanguageChange::changed, app,
        [] { load(TranslationService::instance().currentLanguage()); });
}

} // namespace kp

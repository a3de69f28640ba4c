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
        auto translator = std::make_unique<QTranslator>(app);
        if (!translator->load(module + u'_' + language, QtOwnTranslations::folder()))
            continue;
        QCoreApplication::installTranslator(translator.get());
        installed().push_back(translator.release());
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

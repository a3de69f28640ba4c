#include "core/tr.h"

#include "core/language_change.h"
#include "core/number_format.h"
#include "core/qml_translator.h"
#include "core/translation_service.h"

#include <QLocale>
#include <QQmlEngine>

namespace kp {

Tr::Tr(QObject *parent)
    : QObject(parent)
{
    QmlTranslator::install();
    // Whoever switches the language (the language holder, a test), this engine's qsTr()
    // texts and the bindings that read Tr.language follow at once.
    connect(&LanguageChange::instance(), &LanguageChange::changed, this, [this] {
        if (auto *engine = qmlEngine(this))
            engine->retranslate();
        emit languageChanged();
    });
}

QString Tr::language() const
{
    return TranslationService::instance().currentLanguage();
}

QStringList Tr::weekdayNames() const
{
    const QLocale locale(language());
    QStringList names;
    for (int i = 0; i < 7; ++i)
        names << locale.dayName(
            (int(locale.firstDayOfWeek()) - 1 + i) % 7 + 1, QLocale::ShortFormat);
    return names;
}

int Tr::firstDayOfWeek() const
{
    return int(QLocale(language()).firstDayOfWeek()) % 7; // Qt counts Sunday as 7
}

QString Tr::t(const QString &key, const QVariantList &args) const
{
    return translate(key, args);
}

QString Tr::text(const QString &key, const QString &language, const QVariantList &args) const
{
    return fillPlaceholders(TranslationService::instance().lookupText(key, language), args);
}

QString Tr::count(const QString &key, qint64 count, const QString &language) const
{
    Q_UNUSED(language) // read by the binding so it follows a switch of language
    return countText(key, count);
}

QString Tr::fill(const QString &text, const QVariantList &args) const
{
    return fillPlaceholders(text, args);
}

void Tr::setLanguage(const QString &code)
{
    if (code == language())
        return;
    TranslationService::instance().setCurrentLanguage(code);
}

} // namespace kp

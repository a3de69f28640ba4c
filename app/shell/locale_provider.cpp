#include "shell/locale_provider.h"

#include "core/local_preferences.h"
#include "core/qml_translator.h"
#include "core/translation_service.h"

#include <QJSEngine>
#include <QLocale>
#include <QQmlEngine>

namespace kp {

namespace {
QString currentFormOf(const QString &code)
{
    static const QHash<QString, QString> deprecated {
        { QStringLiteral("iw"), QStringLiteral("he") },
        { QStringLiteral("in"), QStringLiteral("id") },
        { QStringLiteral("ji"), QStringLiteral("yi") },
        { QStringLiteral("jw"), QStringLiteral("jv") },
        { QStringLiteral("mo"), QStringLiteral("ro") },
    };
    return deprecated.value(code, code);
}
} // namespace

const QList<LocaleProvider::Language> &LocaleProvider::supportedLanguages()
{
    static const QList<Language> languages {
        { QStringLiteral("tr"), QStringLiteral("Türkçe"), QStringLiteral("Türkçe") },
        { QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("English") },
    };
    return languages;
}

bool LocaleProvider::isSupported(const QString &code)
{
    for (const Language &l : supportedLanguages())
        if (l.code == code)
            return true;
    return false;
}

QString LocaleProvider::systemLanguageCode()
{
    return QLocale::system().name().section(QLatin1Char('_'), 0, 0).toLower();
}

LocaleProvider::LocaleProvider(
    Preferences &preferences, std::function<QString()> platformLanguage, QObject *parent)
    : QObject(parent)
    , m_prefs(preferences)
    , m_platformLanguage(std::move(platformLanguage))
{
    m_languages.setRows(supportedLanguages());
    m_signals.track();
    // qsTr() answers through the translation service from the first text on, even before any
    // screen has asked for the Tr singleton.
    QmlTranslator::install();
    load();
}

LocaleProvider *LocaleProvider::create(QQmlEngine *, QJSEngine *jsEngine)
{
    return qobject_cast<LocaleProvider *>(holderForQml(QStringLiteral("LocaleProvider"), jsEngine));
}

QCoro::Task<void> LocaleProvider::load()
{
    const QString saved = LocalPreferences(m_prefs).readLanguageCode().value_or(QString());
    const QString platform = currentFormOf(m_platformLanguage ? m_platformLanguage() : QString());
    if (isSupported(saved))
        m_code = saved;
    else if (isSupported(platform))
        m_code = platform;
    else
        m_code = QStringLiteral("en");
    apply();
    co_return;
}

void LocaleProvider::apply()
{
    QLocale::setDefault(
        QLocale(m_code == QLatin1String("tr") ? QStringLiteral("tr_TR") : QStringLiteral("en_US")));
    // The translation service announces the switch: every engine's texts and every holder
    // that follows the language re-read their texts (core/language_change.h).
    TranslationService::instance().setCurrentLanguage(m_code);
    m_signals.publish();
}

void LocaleProvider::setLanguage(const QString &code)
{
    // The language in force is not stored again: a stored code is a choice the user made.
    if (!isSupported(code) || code == m_code)
        return;
    m_code = code;
    apply();
    LocalPreferences(m_prefs).writeLanguageCode(code);
}

QString LocaleProvider::languageName() const
{
    for (const Language &language : supportedLanguages())
        if (language.code == m_code)
            return language.nativeName;
    return QStringLiteral("Türkçe");
}

} // namespace kp

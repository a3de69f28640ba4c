#pragma once

// The app's language: "tr" or "en". It sets the translation service's language, the
// process-wide formatting locale ("tr_TR" or "en_US") and retranslates every QML text.

#include "core/change_signals.h"
#include "core/state_holders.h"
#include "shell/language_list_model.h"
#include "shell/supported_language.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kp {

class Preferences;

class LocaleProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// The language in use, one of the supported codes.
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY languageCodeChanged)
    /// The native name of the language in use ("Türkçe" for a code not listed).
    Q_PROPERTY(QString languageName READ languageName NOTIFY languageCodeChanged)
    /// The supported languages in order (code, name, nativeName), for the language choice.
    Q_PROPERTY(kp::LanguageListModel *supportedLanguages READ languageList CONSTANT)

public:
    using Language = SupportedLanguage;
    /// ("tr", "Türkçe", "Türkçe") and ("en", "English", "English"), in this order.
    static const QList<Language> &supportedLanguages();
    /// Whether some supported language has this code.
    static bool isSupported(const QString &code);
    /// The platform's language code, e.g. "tr" for a Turkish desktop.
    static QString systemLanguageCode();

    /// Starts loading the saved language at once.
    LocaleProvider(Preferences &preferences, std::function<QString()> platformLanguage,
        QObject *parent = nullptr);
    static LocaleProvider *create(QQmlEngine *engine, QJSEngine *jsEngine);

    QString languageCode() const { return m_code; }
    QString languageName() const;
    LanguageListModel *languageList() { return &m_languages; }

    /// The saved "language_code" when supported; else the platform's language (deprecated
    /// codes mapped to their current form) when supported; else "en". Then apply().
    QCoro::Task<void> load();
    /// Sets the translation service's language, the formatting locale and notifies.
    void apply();
    /// The user's choice on the settings screen: saved under "language_code", then applied.
    Q_INVOKABLE void setLanguage(const QString &code);

Q_SIGNALS:
    void languageCodeChanged();

private:
    Preferences &m_prefs;
    std::function<QString()> m_platformLanguage;
    QString m_code = QStringLiteral("tr");
    ChangeSignals m_signals { this };
    LanguageListModel m_languages;
};

} // namespace kp

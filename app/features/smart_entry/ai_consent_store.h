#pragma once

// The user's consent to send an entry (a recording, a transcript, a ledger photo) to the AI
// services behind the backend's functions. Every caller that is about to send such data asks
// ensureConsent() first and sends nothing on false; the settings screen's privacy switch shows
// readConsent() and changes it with ensureConsent() (on) or writeConsent(false) (off).
//
//   const bool allowed = co_await AiConsentStore::instance().ensureConsent();
//   if (!allowed)
//       co_return useTheRules();
//
// Before it asks, the store learns from the server which services would read the entry (see
// AiServiceTexts): with none set up, or none learned, nothing is asked and the caller is told
// so by requestConsent(), to say "Akıllı giriş bu sunucuda kurulu değil…" instead.
//
// The answer is kept in the plain preferences under "yapay_zeka_veri_izni" and cached for the
// run. A question that is open is shared: callers that arrive while the dialog shows wait for
// that one dialog and all get its answer. A "no" is not stored, so the next entry asks again.

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

enum class AiConsentAnswer {
    allowed,
    refused,
    /// The server has no smart-entry service: nothing was asked.
    notSetUp,
    /// The server could not tell its services: nothing was asked.
    notLearned,
};

class AiConsentStore : public QObject
{
    Q_OBJECT
public:
    /// Asks the user; answers true (allowed), false (refused) or none (closed another way or
    /// nowhere to ask). The default asker shows the consent dialog over the app's window.
    using Asker = std::function<QCoro::Task<std::optional<bool>>()>;

    static constexpr const char *consentKey = "yapay_zeka_veri_izni";

    explicit AiConsentStore(QObject *parent = nullptr);

    /// The process-wide store.
    static AiConsentStore &instance();

    /// The stored consent; false when nothing is stored or it cannot be read. Never fails.
    QCoro::Task<bool> readConsent();
    /// Stores the consent; later reads in this run see it even if storing fails.
    QCoro::Task<void> writeConsent(bool value);
    /// True when the data may be sent: stored consent, or a yes in the dialog (then stored).
    QCoro::Task<bool> ensureConsent();
    /// As ensureConsent(), telling why it may not be sent. With explainUnavailable the dialog
    /// says smart entry is not set up (or its services not learned) and asks nothing; without
    /// it nothing shows then and the caller says so.
    QCoro::Task<AiConsentAnswer> requestConsent(bool explainUnavailable = false);

    /// Replaces who asks the user (tests; the shell may hand its own). None restores the
    /// consent dialog. A replaced asker is asked without learning the services unless
    /// learnServices is set; the consent dialog always learns them.
    void setAsker(Asker asker, bool learnServices = false);
    /// Forgets the cached consent, so the next read goes to the preferences again (tests).
    void resetCache();

Q_SIGNALS:
    /// The open question was answered (shared by every caller waiting on it).
    void questionAnswered(bool allowed);
    /// The consent changed in this run (a yes in the dialog or a write).
    void consentChanged(bool allowed);

private:
    QCoro::Task<AiConsentAnswer> askConsent(bool explainUnavailable);

    std::optional<bool> m_cached;
    bool m_asking = false;
    AiConsentAnswer m_lastAnswer = AiConsentAnswer::refused;
    Asker m_asker;
    bool m_learnWithAsker = false;
};

/// Stores true under the preferences key (a tutorial seen, a feature used); never fails.
QCoro::Task<void> setStoredFlag(QString key);

/// The voice tutorial's flag, set once a voice entry was parsed.
inline constexpr const char *voiceTutorialFlag = "ogretici_sesli_kullanildi";

} // namespace kp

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
// The answer is kept in the plain preferences under "yapay_zeka_veri_izni" and cached for the
// run. A question that is open is shared: callers that arrive while the dialog shows wait for
// that one dialog and all get its answer. A "no" is not stored, so the next entry asks again.

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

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

    /// Replaces who asks the user (tests; the shell may hand its own). None restores the
    /// consent dialog.
    void setAsker(Asker asker);
    /// Forgets the cached consent, so the next read goes to the preferences again (tests).
    void resetCache();

Q_SIGNALS:
    /// The open question was answered (shared by every caller waiting on it).
    void questionAnswered(bool allowed);
    /// The consent changed in this run (a yes in the dialog or a write).
    void consentChanged(bool allowed);

private:
    QCoro::Task<bool> askConsent();

    std::optional<bool> m_cached;
    bool m_asking = false;
    Asker m_asker;
};

/// Stores true under the preferences key (a tutorial seen, a feature used); never fails.
QCoro::Task<void> setStoredFlag(QString key);

/// The voice tutorial's flag, set once a voice entry was parsed.
inline constexpr const char *voiceTutorialFlag = "ogretici_sesli_kullanildi";

} // namespace kp

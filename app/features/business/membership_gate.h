#pragma once

// The access gate over every page while the signed-in user works in a business somebody else
// owns. It asks the backend whether the user still owns or belongs to the business at start,
// every 15 s while the app is in the foreground, on every realtime change of the team table
// and on request. A yes is remembered on the device for 24 hours, so a member without a
// connection keeps working for a day; a no locks the app at once, is remembered (also
// offline), empties the team state, pauses realtime sync and removes the local membership row.
// The business's records stay on the device.
//
// One verification runs at a time: a run asked for while another runs is dropped. Every step
// after a wait checks that the gate still exists.

#include "core/clock.h"
#include "core/preferences.h"
#include "core/result.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

class MembershipGate : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The signed-in user and the business the gate guards; set once, before start().
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY idsChanged)
    Q_PROPERTY(QString businessId READ businessId WRITE setBusinessId NOTIFY idsChanged)
    /// Access is refused: the page is covered by the panel.
    Q_PROPERTY(bool blocked READ blocked NOTIFY stateChanged)
    /// No answer has been applied yet: a progress layer covers the page.
    Q_PROPERTY(bool checking READ checking NOTIFY stateChanged)
    /// The refusal is the backend's no, not a membership that could not be verified.
    Q_PROPERTY(bool revoked READ revoked NOTIFY stateChanged)
    /// The reason a sign-out was refused, under the panel's text; empty for none.
    Q_PROPERTY(QString extraMessage READ extraMessage NOTIFY stateChanged)
    /// The panel's title and explanation, by revoked.
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(QString explanation READ explanation NOTIFY stateChanged)
    /// A sign-out from the panel runs.
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY stateChanged)

public:
    static constexpr qint64 recheckIntervalMs = 15'000;
    static constexpr qint64 freshForMs = 24LL * 60 * 60 * 1000;
    static inline const QString revokedPrefix = QStringLiteral("membership_revoked_");
    static inline const QString stampSuffix = QStringLiteral("_verified_at");

    /// What the gate calls outside itself. The shell installs the app's own; tests give theirs.
    struct Hooks
    {
        /// The backend's answer for (business id, user id): true, false, none for no answer.
        std::function<QCoro::Task<std::optional<bool>>(QString, QString)> checkMembership;
        /// Removes the local membership rows of (business id, user id).
        std::function<QCoro::Task<Result<>>(QString, QString)> deleteLocalMembership;
        /// Forgets the team standing (membership gone).
        std::function<void()> resetTeam;
        std::function<void()> pauseRealtime;
        std::function<void()> resumeRealtime;
        /// The guarded sign-out without force: none when signed out, else the reason it was
        /// refused.
        std::function<QCoro::Task<std::optional<QString>>()> signOut;
        Preferences *prefs = nullptr;
        Clock *clock = nullptr;
    };
    /// The hooks every gate made from QML takes (the shell, at start-up).
    static void installAppHooks(Hooks hooks);
    /// A realtime change of a table arrived; "business_members" re-checks every gate at once.
    static void announceTableChange(const QString &table);

    explicit MembershipGate(QObject *parent = nullptr);
    ~MembershipGate() override;
    /// Replaces the installed hooks (tests); before start().
    void setHooks(Hooks hooks);

    QString userId() const { return m_userId; }
    void setUserId(const QString &id);
    QString businessId() const { return m_businessId; }
    void setBusinessId(const QString &id);
    bool blocked() const { return m_blocked; }
    bool checking() const { return m_checking; }
    bool revoked() const { return m_revoked; }
    QString extraMessage() const { return m_extraMessage; }
    QString title() const;
    QString explanation() const;
    bool signingOut() const { return m_signingOut; }
    bool inFlight() const { return m_inFlight; }
    /// The preference keys of this user and business.
    QString revokedKey() const;
    QString stampKey() const;
    /// Whether a stored stamp counts: it reads as a time at most 24 hours before now and not
    /// after it.
    static bool isFreshStamp(const QString &stamp, const QDateTime &now);

    /// Starts guarding: the first verification and the 15-second re-check.
    Q_INVOKABLE void start();
    /// "Yeniden kontrol et" (nothing while a verification runs).
    Q_INVOKABLE void recheck();
    /// "Oturumu kapat": signs out first; signedOut() on success, the reason under the panel
    /// when refused.
    Q_INVOKABLE void signOut();
    void onApplicationStateChanged(Qt::ApplicationState state);

    /// One verification; completes when its answer is applied and stored.
    QCoro::Task<void> verifyMembership();
    /// The sign-out behind signOut().
    QCoro::Task<void> runSignOut();

Q_SIGNALS:
    void idsChanged();
    void stateChanged();
    /// Signed out: open "/login", removing every earlier route.
    void signedOut();

private:
    void startTimer();
    void stopTimer();
    void apply(bool blocked, bool checking, bool revoked);
    Preferences &prefs() const;
    Clock &clock() const;

    Hooks m_hooks;
    QString m_userId;
    QString m_businessId;
    bool m_blocked = true;
    bool m_checking = true;
    bool m_inFlight = false;
    bool m_revoked = false;
    bool m_signingOut = false;
    bool m_started = false;
    QString m_extraMessage;
    std::optional<Clock::TimerId> m_timer;
};

} // namespace kp

#pragma once

// The optional app lock. When the user has turned it on (secure key "app_lock_enabled" = "1"),
// the program starts locked and locks again when it comes back after 30 s or more in the
// background; the lock screen covers every page until the computer confirms its user.
//
//   start-up:     co_await AppLock::instance().load();
//   background:   AppLock::instance().notePaused();     return:  AppLock::instance().checkResume();
//   QML:          AppLockScreen { visible: AppLock.locked }   ...   AppLock.tryUnlock()
//
// States: off (not enabled), on and open (enabled, not locked), locked (enabled and locked).
// A stored "1" on a computer that cannot authenticate its user starts open and off for this
// run (the stored value stays), so a lock can never shut the owner out of the ledger.
//
// Everything runs on the UI thread. One prompt at a time: tryUnlock() while a prompt is open
// and toggle() while a change runs do nothing.

#include "core/clock.h"
#include "ui/device_authenticator.h"

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace kp {

class SecureStore;

class AppLock : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// The user has turned the lock on.
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    /// The lock screen covers the app.
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    /// An unlock prompt is open (the lock screen's button waits).
    Q_PROPERTY(bool unlocking READ unlocking NOTIFY changed)
    /// The settings switch is changing the lock (its prompt is open).
    Q_PROPERTY(bool switchBusy READ switchBusy NOTIFY changed)
    /// The computer can authenticate its user; true until the platform has answered.
    Q_PROPERTY(bool supported READ supported NOTIFY changed)
    /// The settings switch's line: what the lock asks for, or how to set authentication up.
    Q_PROPERTY(QString switchSubtitle READ switchSubtitle NOTIFY changed)

public:
    static inline const QString storageKey = QStringLiteral("app_lock_enabled");
    /// Time in the background from which the return locks (29,999 ms does not).
    static constexpr qint64 lockAfterMs = 30'000;

    /// A lock over the given parts; none means the process-wide store and the system clock.
    explicit AppLock(std::shared_ptr<DeviceAuthenticator> authenticator,
        std::shared_ptr<SecureStore> store = {}, Clock *clock = nullptr, QObject *parent = nullptr);
    ~AppLock() override;

    /// The process-wide lock (the platform's authenticator), also QML's singleton.
    static AppLock &instance();
    static AppLock *create(QQmlEngine *, QJSEngine *);

    bool enabled() const { return m_enabled; }
    bool locked() const { return m_locked; }
    bool unlocking() const { return m_unlocking; }
    bool switchBusy() const { return m_switchBusy; }
    bool supported() const { return m_supported.value_or(true); }
    QString switchSubtitle() const;
    std::optional<QDateTime> pausedAt() const { return m_pausedAt; }

    /// Reads the stored switch once at start: on starts locked. Also asks whether the computer
    /// can authenticate its user; when it cannot, a stored "1" is kept but the run starts open.
    QCoro::Task<void> load();
    /// The stored switch: true exactly when "app_lock_enabled" reads "1"; never fails.
    QCoro::Task<bool> readEnabled();
    /// The app went to the background: an open lock notes the time.
    void notePaused();
    /// The app came back: 30 s or more since the noted time locks. The noted time is cleared.
    void checkResume();
    /// Turns the lock on after a passed authentication; false changes nothing.
    QCoro::Task<bool> enable();
    /// Turns the lock off after a passed authentication; false changes nothing.
    QCoro::Task<bool> disable();
    /// Unlocks after a passed authentication; true when open afterwards.
    QCoro::Task<bool> unlock();
    /// Sign-out: off and open for this run; the stored value is not changed.
    void reset();
    /// Whether the computer can authenticate its user (remembered for the switch).
    QCoro::Task<bool> isSupported();
    /// The platform's prompt with the reason; a platform error counts as not passed.
    QCoro::Task<bool> authenticate(QString reason);

    /// The lock screen's unlock (and the gate's after the first frame and on every lock): one
    /// prompt at a time; a failure leaves the lock screen up. Errors are caught and reported.
    Q_INVOKABLE void tryUnlock();
    /// The settings switch moved to `on`: enable() or disable(); a refused prompt keeps the
    /// switch where it was and says "Kimlik doğrulanamadı, ayar değiştirilmedi.".
    Q_INVOKABLE void toggle(bool on);
    /// The switch was shown: asks the platform whether the lock can be used here.
    Q_INVOKABLE void refreshSupport();

    /// Replaces the authenticator and the clock (tests of the program's own window); a null
    /// clock is the system clock.
    void setAuthenticator(std::shared_ptr<DeviceAuthenticator> authenticator);
    void setClock(Clock *clock);

    /// The steps behind tryUnlock() and toggle(), for tests to wait on.
    QCoro::Task<void> tryUnlockOnce();
    QCoro::Task<void> toggleTo(bool on);

Q_SIGNALS:
    void changed();
    /// The lock has just engaged (a locked start, or a return after the time away): the gate
    /// opens the prompt by itself. A refused prompt does not engage it again.
    void lockEngaged();

private:
    SecureStore &store() const;

    std::shared_ptr<DeviceAuthenticator> m_authenticator;
    std::shared_ptr<SecureStore> m_store;
    Clock *m_clock;
    bool m_enabled = false;
    bool m_locked = false;
    bool m_unlocking = false;
    bool m_switchBusy = false;
    std::optional<bool> m_supported;
    std::optional<QDateTime> m_pausedAt;
};

} // namespace kp

#pragma once

// Sign-in state as the shell reads it. This is the stand-in of the accounts feature's
// controller: it follows the backend client's session and settles its first state right
// after creation when no backend is configured (nothing could ever sign in), else on the
// first session event or after 10 seconds. The accounts feature replaces it with the full
// controller.

#include "shared/clock.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "shared/holders/state_holders.h"

namespace kp {

class BackendClient;

class AuthController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    KP_STATE_HOLDER_SINGLETON(AuthController)
    /// Where sign-in stands.
    Q_PROPERTY(Status status READ status NOTIFY changed)
    /// The signed-in user's id; empty without one.
    Q_PROPERTY(QString userId READ userId NOTIFY changed)
    /// The first sign-in state is settled (the splash waits for it).
    Q_PROPERTY(bool startupSettled READ startupSettled NOTIFY changed)
    /// A password-recovery link was opened; only the reset-password flow clears it.
    Q_PROPERTY(bool passwordRecovery READ passwordRecovery NOTIFY changed)
    /// The session ended without the user signing out; the root clears it.
    Q_PROPERTY(bool sessionExpired READ sessionExpired NOTIFY changed)
    /// The account's phone must be confirmed before anything else is shown.
    Q_PROPERTY(bool phoneVerificationRequired READ phoneVerificationRequired NOTIFY changed)

public:
    enum class Status { initial, loading, authenticated, unauthenticated, emailNotVerified, error };
    Q_ENUM(Status)

    AuthController(BackendClient &backend, Clock &clock, QObject *parent = nullptr);
    ~AuthController() override;

    Status status() const { return m_status; }
    QString userId() const { return m_userId; }
    bool startupSettled() const { return m_settled; }
    bool passwordRecovery() const { return m_passwordRecovery; }
    bool sessionExpired() const { return m_sessionExpired; }
    bool phoneVerificationRequired() const { return m_phoneVerificationRequired; }

    /// Completes once the first sign-in state is settled (at once when it is).
    QCoro::Task<void> waitForStartup();

    /// The root clears the session-expired flag once it has acted on it.
    void clearSessionExpired();

    /// Sets the whole state (the accounts feature's flows and tests); settles the start-up.
    void setState(Status status, const QString &userId = {});
    void setPasswordRecovery(bool on);
    void setPhoneVerificationRequired(bool on);

Q_SIGNALS:
    void changed();
    /// The first sign-in state was settled.
    void startupCompleted();

private:
    void settleFromSession();
    void followSession();

    BackendClient &m_backend;
    Clock &m_clock;
    Clock::TimerId m_startupTimer = 0;
    Status m_status = Status::loading;
    QString m_userId;
    bool m_settled = false;
    bool m_passwordRecovery = false;
    bool m_sessionExpired = false;
    bool m_phoneVerificationRequired = false;
};

} // namespace kp

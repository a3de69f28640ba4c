/*
 * Derives the sign-in state from the backend client's session and announces when the first state
 * is known. Three paths can settle it: a session event, the startup timer, or a zero-delay timer
 * when no backend is configured. They end in settleFromSession() and setState(), where m_settled
 * makes startupCompleted a one-time signal. Later session events keep updating the state through
 * followSession().
 */
#include "shared/holders/auth_controller.h"

#include "shared/services/backend_client.h"

#include <QPointer>
#include <QTimer>

#include <qcoro/qcorosignal.h>

namespace kp {

namespace {
constexpr qint64 kStartupLimitMs = 10'000;
}

AuthController::AuthController(BackendClient &backend, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
    , m_clock(clock)
{
    connect(&m_backend, &BackendClient::sessionChanged, this, &AuthController::followSession);
    // Without a backend no session event will ever come: the state settles right after
    // creation, as the first event of a real backend would.
    if (!m_backend.isConfigured()) {
        // Deferred to the event loop so that the creator can connect to the signals before the
        // first state is announced.
        QTimer::singleShot(0, this, [this] {
            if (!m_settled)
                settleFromSession();
        });
        return;
    }
    // The clock's callback is not tied to this object's lifetime, hence the QPointer here and the
    // cancel in the destructor.
    m_startupTimer = m_clock.schedule(kStartupLimitMs, [self = QPointer(this)] {
        if (self) {
            self->m_startupTimer = 0;
            if (!self->m_settled)
                self->settleFromSession();
        }
    });
}

AuthController::~AuthController()
{
    if (m_startupTimer)
        m_clock.cancel(m_startupTimer);
}

QCoro::Task<void> AuthController::waitForStartup()
{
    // startupCompleted is emitted once, so waiting for it after the state has settled would never
    // end.
    if (m_settled)
        co_return;
    co_await qCoro(this, &AuthController::startupCompleted);
}

void AuthController::clearSessionExpired()
{
    m_sessionExpired = false;
}

void AuthController::setState(Status status, const QString &userId)
{
    m_status = status;
    m_userId = status == Status::authenticated ? userId : QString();
    const bool first = !m_settled;
    // Set before changed() goes out, so listeners that read startupSettled on that signal already
    // see true.
    m_settled = true;
    Q_EMIT changed();
    if (first)
        Q_EMIT startupCompleted();
}

void AuthController::setPasswordRecovery(bool on)
{
    m_passwordRecovery = on;
    Q_EMIT changed();
}

void AuthController::setPhoneVerificationRequired(bool on)
{
    m_phoneVerificationRequired = on;
    Q_EMIT changed();
}

void AuthController::settleFromSession()
{
    const auto session = m_backend.currentSession();
    setState(session ? Status::authenticated : Status::unauthenticated,
        session ? session->userId : QString());
}

void AuthController::followSession()
{
    const bool wasSignedIn = m_status == Status::authenticated;
    const auto session = m_backend.currentSession();
    // The flag is raised before settling because the changed() sent by setState() then announces
    // both together.
    if (wasSignedIn && !session)
        m_sessionExpired = true;
    settleFromSession();
}

} // namespace kp

/*
 * Gives the sign-in state holders their services and their awaitable exchanges with the screen.
 * Services come through setServices or, failing that, from the application on the next event loop
 * pass or at first use, whichever is earlier. ask emits a question and suspends until answer
 * brings a reply under the same question name; loadBusinessesInFront chains the download with the
 * wait for a drawn frame. Both coroutines watch their own holder through a QPointer, because it
 * can be destroyed while they are suspended.
 */
#include "features/auth/sign_in_screen_state.h"

#include "backend_client/backend_client.h"
#include "core/analytics_service.h"
#include "core/language_change.h"
#include "core/preferences.h"
#include "core/signal_wait.h"
#include "core/state_holders.h"
#include "features/auth/auth_controller.h"
#include "features/auth/guest_mode_service.h"
#include "features/auth/sign_in_helpers.h"
#include "features/business/business_service.h"

namespace kp {

SignInServices SignInServices::app()
{
    SignInServices s;
    // Filling the struct looks up none of the services; each lambda does so when it is called.
    s.auth = []() -> AuthController & { return StateHolders::instance().get<AuthController>(); };
    s.businesses
        = []() -> BusinessService & { return StateHolders::instance().get<BusinessService>(); };
    s.guestMode = []() -> GuestModeService & { return GuestModeService::instance(); };
    s.preferences = []() -> Preferences & { return Preferences::instance(); };
    s.foreground = []() -> AppForeground & { return AppForeground::application(); };
    s.backend = []() -> BackendClient & { return BackendClient::instance(); };
    return s;
}

QString firstRouteAfterSignIn(const BusinessService &businesses)
{
    if (businesses.currentBusiness())
        return QStringLiteral("/home");
    return businesses.businesses().isEmpty() ? QStringLiteral("/business-setup")
                                             : QStringLiteral("/business-selection");
}

SignInScreenState::SignInScreenState(QObject *parent)
    : QObject(parent)
{
    followLanguage(this);
    // A screen made in QML uses the app's services; a test hands its own in first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is already set when services were handed in, or auth() fetched them, before
            // the event loop got here.
            if (!m_servicesSet)
                setServices(SignInServices::app());
        },
        Qt::QueuedConnection);
}

SignInScreenState::~SignInScreenState() = default;

void SignInScreenState::setServices(SignInServices services)
{
    m_services = std::move(services);
    m_servicesSet = true;
    // Without this, the controller of an earlier call would go on driving busyChanged.
    disconnect(m_busyLink);
    m_busyLink = connect(
        &auth(), &AuthController::isLoadingChanged, this, &SignInScreenState::busyChanged);
    // The new controller may already be loading, so bindings have to read busy again.
    emit busyChanged();
}

bool SignInScreenState::busy() const
{
    // The flag comes first so that an early read of busy from QML gives false instead of pulling
    // in the app's services.
    return m_servicesSet && auth().isLoading();
}

void SignInScreenState::answer(const QString &question, const QVariant &value)
{
    emit questionAnswered(question, value);
}

AuthController &SignInScreenState::auth() const
{
    // An empty auth function counts as services not set, and setServices replaces the whole
    // struct. Services handed in without auth are therefore all exchanged for the app's here.
    if (!m_services.auth)
        const_cast<SignInScreenState *>(this)->setServices(SignInServices::app());
    return m_services.auth();
}

BusinessService &SignInScreenState::businesses() const
{
    auth(); // makes sure the services are set
    return m_services.businesses();
}

GuestModeService &SignInScreenState::guestMode() const
{
    auth();
    return m_services.guestMode();
}

Preferences &SignInScreenState::preferences() const
{
    auth();
    return m_services.preferences();
}

AppForeground &SignInScreenState::foreground() const
{
    auth();
    return m_services.foreground();
}

BackendClient &SignInScreenState::backend() const
{
    auth();
    return m_services.backend();
}

Clock &SignInScreenState::clock() const
{
    // Needs no auth() call first: the struct's clock starts out as the system clock.
    return m_services.clock ? *m_services.clock : Clock::system();
}

AnalyticsService &SignInScreenState::analytics() const
{
    return m_services.analytics ? *m_services.analytics : AnalyticsService::instance();
}

QCoro::Task<std::optional<QVariant>> SignInScreenState::ask(QString question, QVariantMap details)
{
    QPointer<SignInScreenState> self(this);
    // The answer may come straight from a slot of questionAsked: listen before asking.
    std::optional<QVariant> answer;
    // Lives in the coroutine's frame, so the connection, whose lambda refers to the local answer,
    // ends together with it.
    QObject listener;
    connect(this, &SignInScreenState::questionAnswered, &listener,
        [&answer, question](const QString &q, const QVariant &value) {
            // The first matching answer wins. A dismissed dialog's invalid QVariant still fills
            // the optional, so it ends the wait too.
            if (q == question && !answer)
                answer = value;
        });
    emit questionAsked(question, details);
    // An answer to another question wakes the wait but leaves answer empty, and the loop waits
    // again.
    while (self && !answer) {
        auto answered = nextSignal(this, &SignInScreenState::questionAnswered);
        co_await answered;
    }
    if (!self)
        co_return std::nullopt;
    co_return answer;
}

void SignInScreenState::showControllerError(const QString &fallback)
{
    const QString message = auth().errorMessage();
    if (!message.isEmpty())
        emit errorShown(message);
    else if (!fallback.isEmpty())
        emit errorShown(fallback);
    auth().dismissError();
}

QCoro::Task<bool> SignInScreenState::loadBusinessesInFront()
{
    QPointer<SignInScreenState> self(this);
    QCoro::Task<void> loading = businesses().loadBusinesses();
    // No result comes back from the download, so the true returned below says that the holder
    // still exists, not that the businesses were loaded.
    co_await loading;
    if (!self)
        co_return false;
    QCoro::Task<void> waiting = waitForForeground(foreground(), clock());
    co_await waiting;
    co_return bool(self);
}

} // namespace kp

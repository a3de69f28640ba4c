#pragma once

// The base of the sign-in, registration, code and verification screens' state holders: the
// services they stand on (the app's own unless a test hands others in), the auth controller's
// busy flag for the screens' overlays, and the ways a holder speaks to its screen: a snack bar,
// a navigation, and a question (a dialog or a sub-screen) whose answer the holder awaits.
//
// A holder lives as long as its screen; a flow that outlives the screen stops at its next
// wait, so nothing is shown or opened for a screen that is gone.

#include "core/clock.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kp {

class AnalyticsService;
class AppForeground;
class AuthController;
class BackendClient;
class BusinessService;
class GuestModeService;
class Preferences;

/// What the sign-in screens stand on.
struct SignInServices
{
    std::function<AuthController &()> auth;
    std::function<BusinessService &()> businesses;
    std::function<GuestModeService &()> guestMode;
    std::function<Preferences &()> preferences;
    std::function<AppForeground &()> foreground;
    std::function<BackendClient &()> backend;
    Clock *clock = &Clock::system();
    /// AnalyticsService::instance() when none.
    AnalyticsService *analytics = nullptr;

    /// The app's own: its holders, services and clock.
    static SignInServices app();
};

/// The first route after a sign-in: "/home" with a current business, "/business-setup"
/// without any business, "/business-selection" when there are businesses but none is current.
QString firstRouteAfterSignIn(const BusinessService &businesses);

class SignInScreenState : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    /// The auth controller is busy: the screen shows its overlay and disables its buttons.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit SignInScreenState(QObject *parent = nullptr);
    ~SignInScreenState() override;

    /// Replaces the services (tests hand theirs in right after construction).
    void setServices(SignInServices services);
    bool busy() const;

    /// The screen's answer to the question asked by questionAsked (a dialog's choice, a
    /// sub-screen's result; an invalid value when dismissed).
    Q_INVOKABLE void answer(const QString &question, const QVariant &value);

Q_SIGNALS:
    void busyChanged();
    /// A message for the error snack bar (already translated).
    void errorShown(const QString &message);
    /// A message for the success snack bar (already translated).
    void successShown(const QString &message);
    /// Open a route: mode "push" (on top), "replace" (in place of this screen) or "reset"
    /// (every earlier route removed).
    void navigationRequested(const QString &route, const QVariant &argument, const QString &mode);
    /// The screen shows a dialog or sub-screen and answers through answer().
    void questionAsked(const QString &question, const QVariantMap &details);
    /// Internal: an answer arrived.
    void questionAnswered(const QString &question, const QVariant &value);

protected:
    AuthController &auth() const;
    BusinessService &businesses() const;
    GuestModeService &guestMode() const;
    Preferences &preferences() const;
    AppForeground &foreground() const;
    BackendClient &backend() const;
    Clock &clock() const;
    AnalyticsService &analytics() const;

    /// Asks the screen and waits for its answer; none when the holder is gone by then (the
    /// caller stops).
    QCoro::Task<std::optional<QVariant>> ask(QString question, QVariantMap details = {});
    /// Shows the auth controller's message (or the fallback when it holds none) in the error
    /// snack bar, then clears it with a notification.
    void showControllerError(const QString &fallback = {});
    /// Loads the businesses and waits for the window to be in front; false when the holder is
    /// gone by then.
    QCoro::Task<bool> loadBusinessesInFront();
    void navigate(const QString &route, const QVariant &argument, const QString &mode)
    {
        emit navigationRequested(route, argument, mode);
    }

private:
    SignInServices m_services;
    bool m_servicesSet = false;
    QMetaObject::Connection m_busyLink;
};

} // namespace kp

/*
 * Binds a password screen to an AuthController fetched through a stored function at each use, so
 * replacing that function redirects later calls. The first busy() call links the controller's
 * loading signal to the form; setController undoes the link, and the next busy() call makes a new
 * one.
 */
#include "features/auth/auth_screen_form.h"

#include "core/language_change.h"
#include "core/state_holders.h"
#include "features/auth/auth_controller.h"

namespace kp {

AuthScreenForm::AuthScreenForm(QObject *parent)
    : QObject(parent)
    , m_controller(
          []() -> AuthController & { return StateHolders::instance().get<AuthController>(); })
{
    followLanguage(this);
}

void AuthScreenForm::setController(std::function<AuthController &()> controller)
{
    m_controller = std::move(controller);
    if (m_followed)
        disconnect(m_followed, nullptr, this, nullptr);
    m_followed.clear();
    // The new controller may have another loading state, so readers of busy must look again, which
    // also starts following it.
    emit busyChanged();
}

AuthController &AuthScreenForm::auth() const
{
    return m_controller();
}

void AuthScreenForm::follow() const
{
    if (m_followed)
        return;
    m_followed = &auth();
    // Following changes no visible state of the form; only the signal's receiver is written.
    auto *self = const_cast<AuthScreenForm *>(this);
    connect(m_followed, &AuthController::isLoadingChanged, self, &AuthScreenForm::busyChanged);
}

bool AuthScreenForm::busy() const
{
    follow();
    return auth().isLoading();
}

QString AuthScreenForm::takeError(const QString &fallback)
{
    // The text is copied before dismissError clears it on the controller.
    const QString message = auth().errorMessage();
    auth().dismissError();
    return message.isEmpty() ? fallback : message;
}

} // namespace kp

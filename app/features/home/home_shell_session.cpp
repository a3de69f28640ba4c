/*
 * Answers the shell's questions live from the auth controller and the business service, caches
 * nothing, and relays their change signals as changed(). Both sources are held through QPointer,
 * so after one is destroyed its answers fall back to none, zero, false or empty text.
 */
#include "features/home/home_shell_session.h"

#include "core/phone_format.h"
#include "features/auth/auth_controller.h"
#include "features/business/business_name_completion.h"
#include "features/business/business_service.h"

namespace kp {

AppHomeShellSession::AppHomeShellSession(
    AuthController &auth, BusinessService &businesses, QObject *parent)
    : HomeShellSession(parent)
    , m_auth(&auth)
    , m_businesses(&businesses)
{
    // The loop over a braced list compiles because the three signals share one signature; a signal
    // with other parameters would need its own connect.
    for (const auto signal : { &AuthController::statusChanged, &AuthController::userIdChanged,
             &AuthController::isSignedInChanged })
        connect(&auth, signal, this, &HomeShellSession::changed);
    connect(&businesses, &BusinessService::currentBusinessDataChanged, this,
        &HomeShellSession::changed);
    connect(&businesses, &BusinessService::statusChanged, this, &HomeShellSession::changed);
    connect(businesses.businessList(), &QAbstractItemModel::modelReset, this,
        &HomeShellSession::changed);
}

std::optional<db::Business> AppHomeShellSession::currentBusiness() const
{
    return m_businesses ? m_businesses->currentBusiness() : std::nullopt;
}

int AppHomeShellSession::businessCount() const
{
    return m_businesses ? int(m_businesses->businesses().size()) : 0;
}

bool AppHomeShellSession::isAuthenticated() const
{
    // The held user decides, not the outcome of the last operation: a refused sign-out or any
    // other failed call leaves the status "error" while the user is still signed in.
    return m_auth && m_auth->hasUser()
        && m_auth->status() != AuthController::Status::EmailNotVerified;
}

QString AppHomeShellSession::accountName() const
{
    if (!m_auth || !m_auth->user())
        return {};
    const BackendSession &user = *m_auth->user();
    // Empty strings become nullopt, so accountDisplayName gets a missing e-mail or phone as absent
    // and not as a blank name.
    const auto orNone
        = [](const QString &s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
    return accountDisplayName(orNone(user.email), orNone(user.phone)).value_or(QString());
}

bool AppHomeShellSession::needsBusinessName() const
{
    return m_businesses && kp::needsBusinessName(*m_businesses);
}

} // namespace kp

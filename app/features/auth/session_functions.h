#pragma once

// The small questions other features ask about the session: who is signed in, which user id
// new rows get, and whether an e-mail address stands for a phone sign-up.

#include "backend_client/backend_client.h"
#include "database/rows/business.h"

#include <QString>

#include <optional>

namespace kp {

/// The signed-in user's session, or none.
std::optional<BackendSession> currentAuthUser(
    const BackendClient &backend = BackendClient::instance());

/// The user id of new rows: the signed-in user's, else the business's own user_id (the
/// account-less "guest-local-user").
QString effectiveUserId(
    const db::Business &business, const BackendClient &backend = BackendClient::instance());

/// The signed-in user's id, else the fallback.
QString currentUserIdOr(
    const QString &fallback, const BackendClient &backend = BackendClient::instance());

/// Whether the address is one made for a phone sign-up: it ends with "@" and the domain.
/// False for an empty domain (no phone sign-up configured).
bool isPhoneSignupEmail(const std::optional<QString> &email, const QString &signupDomain);

/// "+90" and the ten digits of a mobile number; none when it is not one.
std::optional<QString> toSmsPhone(const std::optional<QString> &number);

/// Both numbers are set and normalise to the same ten digits.
bool isSamePhone(const std::optional<QString> &a, const std::optional<QString> &b);

} // namespace kp

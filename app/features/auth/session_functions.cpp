/*
 * Answers questions about the session and its phone identity without keeping state: user ids come
 * from the given backend client, and phone numbers are compared and formatted in their normalised
 * form.
 */
#include "features/auth/session_functions.h"

#include "backend_client/session_user.h"
#include "core/phone_format.h"

namespace kp {

std::optional<BackendSession> currentAuthUser(const BackendClient &backend)
{
    return backend.currentSession();
}

QString effectiveUserId(const db::Business &business, const BackendClient &backend)
{
    return currentUserIdOr(business.userId, backend);
}

QString currentUserIdOr(const QString &fallback, const BackendClient &backend)
{
    return sessionUserId(backend).value_or(fallback);
}

bool isPhoneSignupEmail(const std::optional<QString> &email, const QString &signupDomain)
{
    // The "@" belongs to the compared suffix, so a longer domain that merely ends in the same text
    // does not match.
    return email && !signupDomain.isEmpty()
        && email->endsWith(u'@' + signupDomain, Qt::CaseInsensitive);
}

std::optional<QString> toSmsPhone(const std::optional<QString> &number)
{
    if (!number)
        return std::nullopt;
    const auto digits = normalizeMobileNumber(*number);
    if (!digits)
        return std::nullopt;
    return QStringLiteral("+90") + *digits;
}

bool isSamePhone(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (!a || !b)
        return false;
    const auto left = normalizeMobileNumber(*a);
    // left must be set: two numbers that both fail to normalise would otherwise compare as equal.
    return left && left == normalizeMobileNumber(*b);
}

} // namespace kp

#pragma once

#include <QString>

namespace kp {

/// The user id under which an account-less user works. Its customers, sales, credits and sale
/// items stay on this computer (needs_sync 0) until the guest opens an account.
inline const QString kGuestUserId = QStringLiteral("guest-local-user");

} // namespace kp

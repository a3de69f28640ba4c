#pragma once

#include <QString>

namespace kp {

/// The session state every screen reads: the splash shows while it is `initial` or `loading`,
/// the welcome screen while `unauthenticated` or `error`, the business screens once
/// `authenticated`.
enum class AuthStatus { initial, loading, authenticated, unauthenticated, emailNotVerified, error };

/// The member's name ("authenticated").
QString authStatusKey(AuthStatus status);
/// "AuthStatus." followed by the member's name.
QString toString(AuthStatus status);

} // namespace kp

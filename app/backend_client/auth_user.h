#pragma once

#include <QString>

#include <optional>

namespace kp {

/// The signed-in user's id from the backend client's current session; none without a session
/// (also while no backend is configured).
std::optional<QString> currentAuthUserId();

} // namespace kp

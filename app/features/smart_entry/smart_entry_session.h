#pragma once

// What the voice screens of the running program read of the session at each use: the current
// business and the user an entry is written by (the signed-in user, else the business's owner,
// as for the account-less shop).

#include <QString>

#include <optional>

namespace kp {

/// The current business's id; none when no business is chosen.
std::optional<QString> currentVoiceBusinessId();
/// The current business's type ("bakkal", ...); empty without one.
QString currentVoiceSector();
/// The signed-in user's id, else the current business's user id.
QString voiceWritingUserId();

} // namespace kp

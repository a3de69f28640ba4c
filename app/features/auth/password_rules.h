#pragma once

// The local rules a new password must pass before any backend call: the registration, reset
// and change forms run them on the new password and on its repetition. Each validator answers
// the translated message of the first broken rule, or none when the text is acceptable. The
// backend applies rules of its own on top (its refusal maps to weak_password).

#include <QString>

#include <optional>

namespace kp {

/// Shortest and longest acceptable password, in UTF-16 code units.
inline constexpr int kPasswordMinLength = 6;
inline constexpr int kPasswordMaxLength = 50;

/// The first broken rule of a new password: required, 6 to 50 long, not a common password
/// (compared lower-cased and trimmed), not one character repeated, not an ascending or
/// descending run of 4 or more (lower-cased and trimmed, over the whole text).
std::optional<QString> validatePassword(const std::optional<QString> &text);

/// validatePassword on the new text; when it passes, refuses a new text equal to the current
/// one (exact comparison).
std::optional<QString> validatePasswordChange(
    const std::optional<QString> &newText, const std::optional<QString> &currentText);

/// validatePassword on the repetition; when it passes, refuses a repetition that differs from
/// the new text (exact comparison, so a trailing blank counts).
std::optional<QString> validatePasswordRepeat(
    const std::optional<QString> &repeat, const std::optional<QString> &newText);

/// The current password of the change form: only required.
std::optional<QString> validateCurrentPassword(const std::optional<QString> &text);

} // namespace kp

#pragma once

// Why the ledger did not open, as the user and support see it. Each kind has a support code
// (shown in the error view, never the member's name) and a message key (translated when
// shown). Only a key that cannot be read and an unexpected failure are passing troubles that
// the gate tries again; a missing key, a wrong key or a damaged file are reported at once.

#include <QString>

#include <optional>

namespace kp::db {

enum class DefterHatasi {
    anahtarOkunamadi, ///< the key vault could not be read ("DB_KEY_READ_FAILED")
    anahtarYok, ///< no key is stored, and an encrypted ledger with data exists ("DB_KEY_MISSING")
    anahtarCozmedi, ///< the stored key does not open the ledger ("DB_DECRYPTION_FAILED")
    dosyaBozuk, ///< the ledger file is damaged ("DB_CORRUPTED")
    acilamadi, ///< any other failure ("DB_OPEN_FAILED")
};

/// The support code, e.g. "DB_KEY_MISSING".
QString supportCode(DefterHatasi kind);
/// The member's name, e.g. "anahtarYok".
QString kindName(DefterHatasi kind);
/// "DefterHatasi." followed by the member's name.
QString toString(DefterHatasi kind);
/// The kind of a member's name; none for any other text.
std::optional<DefterHatasi> defterHatasiFromName(const QString &name);
/// The Turkish message key shown for the kind (before translation).
QString messageKey(DefterHatasi kind);
/// Whether the gate tries again after a failure of this kind.
bool isRetried(DefterHatasi kind);

/// The kind of an error thrown by the opening, from its text in any letter case: "not a
/// database" (also inside "file is not a database") → anahtarCozmedi; "malformed", "database
/// disk image" or "corrupt" → dosyaBozuk; anything else → acilamadi.
DefterHatasi classifyOpenError(const QString &errorText);

} // namespace kp::db

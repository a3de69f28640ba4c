#pragma once

// The ledger's key: 32 bytes from the system's secure random source, written as 64 lower-case
// hexadecimal digits. Every key text is checked against ^[0-9a-fA-F]{64}$ before it reaches
// SQLCipher, so no other text can be handed on as a key; the key itself is given to SQLCipher
// through sqlite3_key or a bound value, never inside SQL text, and never appears in a log line,
// an error text or a view.

#include <QByteArray>
#include <QString>

namespace kp::db {

class DatabaseKey
{
public:
    /// Exactly 64 hexadecimal digits (either case).
    static bool isValidText(const QString &text);
    /// A fresh key: 32 bytes from OpenSSL's CSPRNG as 64 lower-case hex digits. Throws
    /// std::runtime_error when the random source fails (never falls back to a weaker one).
    static QString generate();
    /// The two lower-case hex digits of one byte ("0a" for 10).
    static QString byteToHex(quint8 byte);
    /// The 32 raw bytes of a valid key text; throws std::invalid_argument for any other text
    /// (the message never quotes the text).
    static QByteArray rawBytes(const QString &text);
    /// The SQLCipher raw-key literal x'<64 hex digits>' of a valid key text, for binding as a
    /// value (ATTACH … KEY ?); throws like rawBytes.
    static QByteArray rawKeyLiteral(const QString &text);
};

} // namespace kp::db

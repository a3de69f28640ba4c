/*
 * Creates the ledger's key as hex text and converts it to the forms SQLCipher takes, with
 * isValidText guarding both conversions.
 */
#include "database/database_key.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace kp::db {

namespace {
constexpr int keyBytes = 32;
}

bool DatabaseKey::isValidText(const QString &text)
{
    if (text.size() != keyBytes * 2)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Compares plain ASCII ranges, so digits of other scripts are refused and toLatin1 later
        // loses nothing.
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

QString DatabaseKey::byteToHex(quint8 byte)
{
    // Zero padding keeps two digits per byte; without it 10 would give "a" and the key would fall
    // short of 64.
    return QStringLiteral("%1").arg(uint(byte), 2, 16, QLatin1Char('0'));
}

QString DatabaseKey::generate()
{
    unsigned char bytes[keyBytes];
    if (RAND_bytes(bytes, keyBytes) != 1)
        throw std::runtime_error("Güvenli rastgele kaynak anahtar üretemedi");
    QString key;
    key.reserve(keyBytes * 2);
    for (unsigned char b : bytes)
        key += byteToHex(b);
    // A plain memset could be optimised away here, as the array is not read again.
    OPENSSL_cleanse(bytes, sizeof bytes);
    return key;
}

QByteArray DatabaseKey::rawBytes(const QString &text)
{
    if (!isValidText(text))
        throw std::invalid_argument("Veritabanı anahtarı 64 onaltılık haneden oluşmuyor");
    // fromHex silently skips invalid characters, so unchecked text could yield a shorter key.
    return QByteArray::fromHex(text.toLatin1());
}

QByteArray DatabaseKey::rawKeyLiteral(const QString &text)
{
    if (!isValidText(text))
        throw std::invalid_argument("Veritabanı anahtarı 64 onaltılık haneden oluşmuyor");
    return "x'" + text.toLatin1() + "'";
}

} // namespace kp::db

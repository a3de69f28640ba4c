/*
 * Loads or creates the signing secret, then issues and checks tokens of three dot-separated
 * base64url parts: header, claims and MAC. loadOrCreate yields the object that holds the secret;
 * sign builds tokens with it, and verify recomputes the MAC over the first two parts as they
 * arrived. The secret is the only state and the signing and checking methods just read it, so they
 * can be called in any order.
 */
#include "tokens.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kpb {

namespace {

constexpr auto b64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray encodePart(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toBase64(b64);
}

// Visits every byte even after a difference, so the time taken does not tell how much of a guessed
// signature matched.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

std::optional<TokenKeys> TokenKeys::loadOrCreate(const QString &path, QString *error)
{
    const QByteArray file = QFile::encodeName(path);
    // O_EXCL lets this succeed only when no file exists, so a stored secret is never overwritten.
    // Any failure, an existing file included, falls through to the read below.
    int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        // The size must stay a multiple of 4, because the generator fills whole quint32 values: 48
        // bytes are 12 of them, and become 64 base64 characters.
        QByteArray raw(48, Qt::Uninitialized);
        QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(raw.data()),
            reinterpret_cast<quint32 *>(raw.data() + raw.size()));
        const QByteArray text = raw.toBase64(b64) + '\n';
        const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
        ::close(fd);
        // A partly written file would be taken for the secret on the next start, so it is removed.
        if (!written) {
            ::unlink(file.constData());
            if (error)
                *error = QStringLiteral("cannot write the token secret %1").arg(path);
            return std::nullopt;
        }
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read the token secret %1").arg(path);
        return std::nullopt;
    }
    struct stat st
    {
    };
    if (::stat(file.constData(), &st) == 0 && (st.st_mode & 077) != 0)
        ::chmod(file.constData(), 0600); // a secret readable by others is closed again
    // The base64 text itself is the key and is not decoded; decoding it here would invalidate
    // every token already issued.
    const QByteArray secret = f.readAll().trimmed();
    if (secret.size() < 32) {
        if (error)
            *error = QStringLiteral("the token secret in %1 is too short").arg(path);
        return std::nullopt;
    }
    return TokenKeys(secret);
}

QByteArray TokenKeys::sign(const QJsonObject &claims) const
{
    const QByteArray head
        = encodePart(QJsonObject { { QStringLiteral("alg"), QStringLiteral("HS256") },
              { QStringLiteral("typ"), QStringLiteral("JWT") } })
        + '.' + encodePart(claims);
    const QByteArray mac
        = QMessageAuthenticationCode::hash(head, m_secret, QCryptographicHash::Sha256);
    return head + '.' + mac.toBase64(b64);
}

namespace {

// A token names who it is for in "aud" (one text or a list). One for another audience is
// refused even when signed with this secret: the secret may sign tokens of other services too.
// A token without "aud" is taken, like the anon key, which names no audience.
bool meantForThisService(const QJsonValue &audience)
{
    if (audience.isUndefined())
        return true;
    if (audience.isString())
        return audience.toString() == QLatin1String(TokenKeys::audience);
    if (!audience.isArray())
        return false;
    for (const QJsonValue &item : audience.toArray())
        if (item.toString() == QLatin1String(TokenKeys::audience))
            return true;
    return false;
}

} // namespace

// Claims stay empty until the signature matches, but are filled for wrongAudience and expired too,
// so callers must look at check first.
TokenKeys::Verified TokenKeys::verify(const QByteArray &token, qint64 nowSeconds) const
{
    Verified out;
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return out;
    const auto header
        = QJsonDocument::fromJson(QByteArray::fromBase64(parts[0], QByteArray::Base64UrlEncoding));
    const auto payload
        = QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding));
    if (!header.isObject() || !payload.isObject())
        return out;
    if (header.object().value(QStringLiteral("alg")).toString() != QStringLiteral("HS256"))
        return out;
    const QByteArray mac = QMessageAuthenticationCode::hash(
        parts[0] + '.' + parts[1], m_secret, QCryptographicHash::Sha256);
    // Compared as text, so a signature with '=' padding is refused.
    if (!sameBytes(mac.toBase64(b64), parts[2])) {
        out.check = Check::badSignature;
        return out;
    }
    out.claims = payload.object();
    if (!meantForThisService(out.claims.value(QStringLiteral("aud")))) {
        out.check = Check::wrongAudience;
        return out;
    }
    const QJsonValue exp = out.claims.value(QStringLiteral("exp"));
    // A token expires at the very second of "exp": 1000 passes at 999 and fails at 1000. An "exp"
    // that is no number counts as expired.
    if (!exp.isUndefined() && (!exp.isDouble() || qint64(exp.toDouble()) <= nowSeconds)) {
        out.check = Check::expired;
        return out;
    }
    out.check = Check::ok;
    return out;
}

QByteArray TokenKeys::anonKey() const
{
    // With no time among the claims, the same secret gives the same key on each call.
    return sign(QJsonObject { { QStringLiteral("iss"), QStringLiteral("kalvoren-backend") },
        { QStringLiteral("role"), QStringLiteral("anon") } });
}

} // namespace kpb

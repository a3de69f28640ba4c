#pragma once

// Access tokens: HS256 JSON Web Tokens signed with the gateway's secret. The secret is drawn
// from the system's random source on first start and kept in a file only its owner can read;
// nothing secret is built into the program. The anon key is a token for the role "anon"
// signed with that secret, so it changes whenever the secret does.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace kpb {

class TokenKeys
{
public:
    explicit TokenKeys(QByteArray secret)
        : m_secret(std::move(secret))
    { }

    /// Reads the secret file, or creates it (mode 0600) with 48 random bytes.
    static std::optional<TokenKeys> loadOrCreate(const QString &path, QString *error);

    QByteArray sign(const QJsonObject &claims) const;

    /// The audience ("aud") of the tokens this service accepts.
    static constexpr const char *audience = "authenticated";

    enum class Check { ok, malformed, badSignature, expired, wrongAudience };
    struct Verified
    {
        Check check = Check::malformed;
        QJsonObject claims {};
    };
    /// Checks the signature, the algorithm and, when present, "aud" (this service's audience)
    /// and "exp" against nowSeconds.
    Verified verify(const QByteArray &token, qint64 nowSeconds) const;

    /// The public key every client sends: a token of the role "anon" without expiry.
    QByteArray anonKey() const;

private:
    QByteArray m_secret;
};

} // namespace kpb

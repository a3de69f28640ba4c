#pragma once

// Who is calling: what every handler of the gateway receives after the token was checked.

#include <QJsonObject>
#include <QString>

namespace kpb {

struct RequestContext
{
    /// The database role the request runs as: "anon" or "authenticated".
    QString role = QStringLiteral("anon");
    /// The token's subject; empty for an anonymous caller.
    QString userId {};
    /// Every claim of the token, for handlers that need more (e-mail, session id).
    QJsonObject claims {};

    bool isSignedIn() const { return !userId.isEmpty() && role == QStringLiteral("authenticated"); }
};

} // namespace kpb

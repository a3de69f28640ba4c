#pragma once

// Small helpers for the sign-in and function tests: JSON calls, the outbox, sessions made
// through the real routes, and raw requests that carry no key and follow no redirect.

#include "backend_fixture.h"

#include <QJsonObject>
#include <QString>

namespace kpb::test {

/// An answer with its headers, from a request sent exactly as given.
struct RawResponse
{
    int status = 0;
    QByteArray body {};
    QByteArray contentType {};
    QByteArray location {};
    QJsonObject json() const;
};

/// Sends a request with only the given headers (no key) and does not follow redirects.
RawResponse rawCall(const QByteArray &method, const QString &url, const QByteArray &body = {},
    const QList<QPair<QByteArray, QByteArray>> &headers = {});

/// Sends the same POST several times at once and waits for every answer; the statuses in the
/// order the requests were made.
QList<int> concurrentPosts(const QString &url, const QByteArray &body, int count,
    const QList<QPair<QByteArray, QByteArray>> &headers);

QByteArray compact(const QJsonObject &o);

/// The fixture of the sign-in tests: a gateway with control routes over a fresh database.
class AuthFixture : public BackendTest
{
protected:
    Response post(const QString &path, const QJsonObject &body, const QByteArray &token = {},
        const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        return call("POST", path, compact(body), token, headers);
    }
    /// The messages sent to a recipient (an address, or a number as stored: "905321234567").
    QJsonArray outbox(const QString &to);
    /// The code of the newest message to a recipient; fails the test when there is none.
    QString lastCode(const QString &to);
    void setAuthSetting(const QString &key, const QJsonValue &value);

    /// A confirmed e-mail account signed in: the session body.
    QJsonObject signedUpByEmail(const QString &email, const QString &password);
    /// A confirmed phone account signed in: the session body.
    QJsonObject signedUpByPhone(const QString &phone, const QString &password);
    Response signIn(const QString &key, const QString &identity, const QString &password);
    Response refresh(const QString &refreshToken);

    static QString errorMessage(const Response &r)
    {
        return r.json.object().value(QStringLiteral("msg")).toString();
    }
    static QString errorCode(const Response &r)
    {
        return r.json.object().value(QStringLiteral("error_code")).toString();
    }
};

} // namespace kpb::test

/*
 * Sends HTTP requests for the backend tests, waits for the answers, and builds the account flows
 * on top of them. The two free functions take full URLs and run their own network manager and
 * event loop, bypassing any proxy, while the fixture methods pass paths to call and post. A
 * sign-up helper registers the account, reads the code from the control outbox and sends it back
 * to verify, in that order, because the code exists only once the sign-up has been answered.
 */
#include "auth_client.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace kpb::test {

// A body that is not a JSON object yields an empty object, so a caller sees missing keys and no
// parse error.
QJsonObject RawResponse::json() const
{
    return QJsonDocument::fromJson(body).object();
}

RawResponse rawCall(const QByteArray &method, const QString &url, const QByteArray &body,
    const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request { QUrl(url) };
    // Redirects are not followed, so the caller can check the redirect's own status and Location.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[k, v] : headers)
        request.setRawHeader(k, v);
    QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait after 20 seconds. A request still unanswered then has no status attribute, and
    // toInt turns that into 0.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    RawResponse r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    r.contentType = reply->rawHeader("Content-Type");
    r.location = reply->rawHeader("Location");
    reply->deleteLater();
    return r;
}

QList<int> concurrentPosts(const QString &url, const QByteArray &body, int count,
    const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QList<QNetworkReply *> replies;
    int pending = count;
    QEventLoop loop;
    for (int i = 0; i < count; ++i) {
        QNetworkRequest request { QUrl(url) };
        for (const auto &[k, v] : headers)
            request.setRawHeader(k, v);
        // Posts only progress once the loop runs, so the whole batch is queued before any answer
        // is handled. The last one to finish brings pending to zero and ends the wait.
        QNetworkReply *reply = manager.post(request, body);
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
            if (--pending == 0)
                loop.quit();
        });
        replies.append(reply);
    }
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    QList<int> statuses;
    // Statuses follow the order of sending, not of finishing, with 0 for a post that got no HTTP
    // answer.
    for (QNetworkReply *reply : replies) {
        statuses.append(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
        reply->deleteLater();
    }
    return statuses;
}

QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QJsonArray AuthFixture::outbox(const QString &to)
{
    // Encoding keeps a plus in an address or phone number from being read as a space in the query.
    const Response r = call("GET",
        QStringLiteral("/__control/outbox?to=") + QString::fromLatin1(QUrl::toPercentEncoding(to)));
    EXPECT_EQ(r.status, 200) << r.body.constData();
    return r.json.array();
}

QString AuthFixture::lastCode(const QString &to)
{
    const QJsonArray messages = outbox(to);
    EXPECT_FALSE(messages.isEmpty()) << "no message to " << qPrintable(to);
    if (messages.isEmpty())
        return {};
    // The newest code is wanted, so this relies on the outbox listing messages oldest first.
    return messages.last().toObject().value(QStringLiteral("code")).toString();
}

void AuthFixture::setAuthSetting(const QString &key, const QJsonValue &value)
{
    const Response r = call("PATCH", QStringLiteral("/__control/auth-settings"),
        compact(QJsonObject { { key, value } }));
    // A failed assert returns from this method only; the calling test carries on.
    ASSERT_EQ(r.status, 200) << r.body.constData();
}

QJsonObject AuthFixture::signedUpByEmail(const QString &email, const QString &password)
{
    const Response up = post("/auth/v1/signup", { { "email", email }, { "password", password } });
    EXPECT_EQ(up.status, 200) << up.body.constData();
    const Response verified = post("/auth/v1/verify",
        { { "type", "signup" }, { "email", email }, { "token", lastCode(email) } });
    EXPECT_EQ(verified.status, 200) << verified.body.constData();
    return verified.json.object();
}

QJsonObject AuthFixture::signedUpByPhone(const QString &phone, const QString &password)
{
    const Response up = post("/auth/v1/signup", { { "phone", phone }, { "password", password } });
    EXPECT_EQ(up.status, 200) << up.body.constData();
    // The outbox is searched by the number as the sign-up answer gives it, which may be written
    // differently from what the caller passed; verify still gets the caller's form.
    const QString stored = up.json.object().value("phone").toString();
    const Response verified = post("/auth/v1/verify",
        { { "type", "sms" }, { "phone", phone }, { "token", lastCode(stored) } });
    EXPECT_EQ(verified.status, 200) << verified.body.constData();
    return verified.json.object();
}

// key is the JSON field that holds the identity, such as email or phone, so one method serves both
// kinds of account.
Response AuthFixture::signIn(const QString &key, const QString &identity, const QString &password)
{
    return post(
        "/auth/v1/token?grant_type=password", { { key, identity }, { "password", password } });
}

Response AuthFixture::refresh(const QString &refreshToken)
{
    return post("/auth/v1/token?grant_type=refresh_token", { { "refresh_token", refreshToken } });
}

} // namespace kpb::test

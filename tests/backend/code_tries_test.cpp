// A sent code allows a few wrong tries and is then used up, in every flow that checks a code:
// the right code after the last wrong try is refused like a wrong one, tries made at the same
// moment are all counted, and a newly sent code starts its own count.

#include "auth_client.h"

#include <QUrl>
#include <QUrlQuery>

#include <functional>

using namespace kpb;
using namespace kpb::test;

namespace {

constexpr int allowedWrongTries = 4;

/// A six-digit code that is not right, different for each n.
QString wrongCode(const QString &right, int n)
{
    const int value = (right.toInt() + 1 + n) % 1000000;
    return QStringLiteral("%1").arg(value, 6, 10, QLatin1Char('0'));
}

/// Where a code was sent and how it is checked.
struct SentCode
{
    QString type; // the verification type the client names
    QString key; // "email" or "phone"
    QString identity; // the address or number as the client sends it
    QString outboxName; // the recipient as the outbox stores it
};

} // namespace

class CodeTriesTest : public AuthFixture
{
protected:
    Response verify(const SentCode &sent, const QString &code)
    {
        return post("/auth/v1/verify",
            { { "type", sent.type }, { sent.key, sent.identity }, { "token", code } });
    }

    /// Sends n wrong codes one after another; each is answered with the invalid-code refusal.
    void tryWrong(const SentCode &sent, const QString &right, int n, int from = 0)
    {
        for (int i = from; i < from + n; ++i) {
            const Response r = verify(sent, wrongCode(right, i));
            EXPECT_EQ(r.status, 403) << qPrintable(sent.type) << " try " << i;
            EXPECT_EQ(errorCode(r), QStringLiteral("otp_expired"));
            EXPECT_EQ(errorMessage(r), QStringLiteral("Token has expired or is invalid"));
        }
    }

    QString storedTries(const QString &recipient)
    {
        const auto r = db().exec("SELECT attempts::text || '/' || exhausted::text"
                                 " FROM kp_auth.one_time_tokens"
                                 " WHERE recipient = $1 ORDER BY id DESC LIMIT 1",
            { recipient.toUtf8() });
        EXPECT_TRUE(r && r->rows() == 1);
        return r && r->rows() == 1 ? r->text(0, 0) : QString();
    }
};

TEST_F(CodeTriesTest, EveryCodeFlowAllowsFourWrongTriesAndTheFifthUsesTheCodeUp)
{
    // Each flow sends a code to a recipient made from a number, so that every case of the table
    // starts from an account of its own.
    using Start = std::function<SentCode(int)>;
    const QList<QPair<const char *, Start>> flows {
        { "e-mail sign-up",
            [&](int n) {
                const QString email = QStringLiteral("kayit%1@example.com").arg(n);
                EXPECT_EQ(
                    post("/auth/v1/signup", { { "email", email }, { "password", "gizli-123" } })
                        .status,
                    200);
                return SentCode { "signup", "email", email, email };
            } },
        { "phone sign-up",
            [&](int n) {
                const QString phone
                    = QStringLiteral("+9053212345%1").arg(n, 2, 10, QLatin1Char('0'));
                EXPECT_EQ(
                    post("/auth/v1/signup", { { "phone", phone }, { "password", "gizli-123" } })
                        .status,
                    200);
                return SentCode { "sms", "phone", phone, phone.mid(1) };
            } },
        { "e-mail sign-in code",
            [&](int n) {
                const QString email = QStringLiteral("giris%1@example.com").arg(n);
                signedUpByEmail(email, "gizli-123");
                EXPECT_EQ(
                    post("/auth/v1/otp", { { "email", email }, { "create_user", false } }).status,
                    200);
                return SentCode { "email", "email", email, email };
            } },
        { "phone sign-in code",
            [&](int n) {
                const QString phone
                    = QStringLiteral("+9054212345%1").arg(n, 2, 10, QLatin1Char('0'));
                signedUpByPhone(phone, "gizli-123");
                EXPECT_EQ(
                    post("/auth/v1/otp", { { "phone", phone }, { "create_user", false } }).status,
                    200);
                return SentCode { "sms", "phone", phone, phone.mid(1) };
            } },
        { "recovery",
            [&](int n) {
                const QString email = QStringLiteral("unuttum%1@example.com").arg(n);
                signedUpByEmail(email, "gizli-123");
                EXPECT_EQ(post("/auth/v1/recover", { { "email", email } }).status, 200);
                return SentCode { "recovery", "email", email, email };
            } },
        { "phone change",
            [&](int n) {
                const QString phone
                    = QStringLiteral("+9055212345%1").arg(n, 2, 10, QLatin1Char('0'));
                const QJsonObject session
                    = signedUpByEmail(QStringLiteral("tel%1@example.com").arg(n), "gizli-123");
                EXPECT_EQ(call("PUT", "/auth/v1/user", compact({ { "phone", phone } }),
                              session.value("access_token").toString().toLatin1())
                              .status,
                    200);
                return SentCode { "phone_change", "phone", phone, phone.mid(1) };
            } },
        { "e-mail change",
            [&](int n) {
                const QString email = QStringLiteral("yeni%1@example.com").arg(n);
                const QJsonObject session
                    = signedUpByEmail(QStringLiteral("eski%1@example.com").arg(n), "gizli-123");
                EXPECT_EQ(call("PUT", "/auth/v1/user", compact({ { "email", email } }),
                              session.value("access_token").toString().toLatin1())
                              .status,
                    200);
                return SentCode { "email_change", "email", email, email };
            } },
    };
    const struct
    {
        int wrongTries;
        bool rightCodeWorks;
    } cases[] = { { allowedWrongTries, true }, { allowedWrongTries + 1, false } };

    int n = 0;
    for (const auto &[name, start] : flows) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << name << ", " << c.wrongTries << " wrong tries");
            const SentCode sent = start(++n);
            const QString right = lastCode(sent.outboxName);
            ASSERT_FALSE(right.isEmpty());
            tryWrong(sent, right, c.wrongTries);
            const Response r = verify(sent, right);
            if (c.rightCodeWorks) {
                EXPECT_EQ(r.status, 200) << r.body.constData();
                EXPECT_FALSE(r.json.object().value("access_token").toString().isEmpty());
            } else {
                EXPECT_EQ(r.status, 403) << r.body.constData();
                EXPECT_EQ(errorCode(r), QStringLiteral("otp_expired"));
                EXPECT_EQ(errorMessage(r), QStringLiteral("Token has expired or is invalid"));
                EXPECT_EQ(storedTries(sent.outboxName), QStringLiteral("5/true"));
            }
        }
    }
}

TEST_F(CodeTriesTest, AUsedUpCodeRefusesItsLinkToo)
{
    ASSERT_EQ(
        post("/auth/v1/signup", { { "email", "link@example.com" }, { "password", "gizli-123" } })
            .status,
        200);
    const QJsonObject message = outbox("link@example.com").last().toObject();
    const SentCode sent { "signup", "email", "link@example.com", "link@example.com" };
    tryWrong(sent, message.value("code").toString(), allowedWrongTries + 1);
    const QString token
        = QUrlQuery(QUrl(message.value("link").toString()).query()).queryItemValue("token");
    ASSERT_FALSE(token.isEmpty());
    const Response byLink
        = post("/auth/v1/verify", { { "type", "email" }, { "token_hash", token } });
    EXPECT_EQ(byLink.status, 403) << byLink.body.constData();
    EXPECT_EQ(errorCode(byLink), QStringLiteral("otp_expired"));
}

TEST_F(CodeTriesTest, WrongTriesAtTheSameMomentAreEachCounted)
{
    ASSERT_EQ(post("/auth/v1/signup", { { "phone", "+905321112233" }, { "password", "gizli-123" } })
                  .status,
        200);
    const QString right = lastCode("905321112233");
    const QString wrong = wrongCode(right, 0);
    const QList<QPair<QByteArray, QByteArray>> headers { { "apikey", m_gateway->anonKey() },
        { "Content-Type", "application/json" } };
    const QString url = m_gateway->url() + "/auth/v1/verify";
    const QByteArray body
        = compact({ { "type", "sms" }, { "phone", "+905321112233" }, { "token", wrong } });

    // Four at once leave the code good, with four tries counted...
    EXPECT_EQ(
        concurrentPosts(url, body, allowedWrongTries, headers), QList<int>(allowedWrongTries, 403));
    EXPECT_EQ(storedTries("905321112233"), QStringLiteral("4/false"));
    // ...and with four more at once, the code is used up however the tries interleave.
    EXPECT_EQ(concurrentPosts(url, body, 4, headers), QList<int>(4, 403));
    EXPECT_EQ(storedTries("905321112233"), QStringLiteral("5/true"));
    const Response r = verify({ "sms", "phone", "+905321112233", "905321112233" }, right);
    EXPECT_EQ(r.status, 403) << r.body.constData();
}

TEST_F(CodeTriesTest, ANewlySentCodeStartsItsOwnCount)
{
    // The resend route of the sign-up e-mail and of the SMS code.
    const QList<SentCode> flows {
        { "signup", "email", "tekrar@example.com", "tekrar@example.com" },
        { "sms", "phone", "+905329998877", "905329998877" },
    };
    for (const SentCode &sent : flows) {
        SCOPED_TRACE(qPrintable(sent.type));
        ASSERT_EQ(
            post("/auth/v1/signup", { { sent.key, sent.identity }, { "password", "gizli-123" } })
                .status,
            200);
        // The first code is used up...
        const QString first = lastCode(sent.outboxName);
        tryWrong(sent, first, allowedWrongTries + 1);
        EXPECT_EQ(verify(sent, first).status, 403);
        // ...a new one is asked for and takes four wrong tries of its own before it works.
        ASSERT_EQ(
            post("/auth/v1/resend", { { "type", sent.type }, { sent.key, sent.identity } }).status,
            200);
        const QString second = lastCode(sent.outboxName);
        ASSERT_EQ(outbox(sent.outboxName).size(), 2);
        tryWrong(sent, second, allowedWrongTries, 100);
        EXPECT_EQ(storedTries(sent.outboxName), QStringLiteral("4/false"));
        const Response r = verify(sent, second);
        EXPECT_EQ(r.status, 200) << r.body.constData();
    }
}

// The sign-in service's rate limits through real HTTP: messages per recipient and per client,
// wrong codes per recipient across every code sent, and wrong passwords per account and per
// client, each refused with 429 in the hosted API's error shape and a Retry-After, and each a
// setting.

#include "auth_client.h"
#include "auth_rules.h"
#include "raw_http.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

using namespace kpb;
using namespace kpb::test;

namespace {

// A limit as the settings store it: limit(3, 120) allows three within 120 seconds.
QJsonObject limit(int count, int seconds)
{
    return QJsonObject { { "count", count }, { "seconds", seconds } };
}

} // namespace

// Adds sign-ins from a chosen loopback address, so that one test can act as several clients. They
// go out as raw requests and come back as a RawAnswer, which also gives the tests the Retry-After
// header.
class RateLimitsTest : public AuthFixture
{
protected:
    /// A password sign-in sent from a local address of choice.
    RawAnswer signInFrom(const QHostAddress &from, const QString &email, const QString &password)
    {
        const QByteArray body = compact({ { "email", email }, { "password", password } });
        // Content-Length is the size of the encoded body in bytes, which differs from the number
        // of characters once a value is not plain ASCII.
        return exchange(m_gateway->port(),
            "POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: x\r\napikey: "
                + m_gateway->anonKey() + "\r\nContent-Type: application/json\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body,
            from);
    }
    // Empty when the body is not a JSON object, so a comparison with an expected code then fails
    // instead of crashing.
    static QString errorCodeOf(const RawAnswer &a)
    {
        return QJsonDocument::fromJson(a.body).object().value("error_code").toString();
    }
};

TEST_F(RateLimitsTest, TwentySendsToOneNumberInAMinuteStopAtFive)
{
    // The statuses are gathered first and compared as a whole, which shows where the refusals
    // begin and that none of the later sends slips through.
    QList<int> statuses;
    Response last;
    for (int i = 0; i < 20; ++i) {
        last = post("/auth/v1/otp", { { "phone", "+905321110000" } });
        statuses.append(last.status);
    }
    EXPECT_EQ(statuses.mid(0, 5), QList<int>(5, 200));
    EXPECT_EQ(statuses.mid(5), QList<int>(15, 429));
    EXPECT_EQ(errorCode(last), QStringLiteral("over_sms_send_rate_limit"));
    EXPECT_EQ(last.json.object().value("code").toInt(), 429);
    EXPECT_TRUE(errorMessage(last).startsWith("For security purposes")) << last.body.constData();
    // Refused sends must leave no message behind: twenty requests, five messages. The outbox knows
    // the number without its plus sign.
    EXPECT_EQ(outbox("905321110000").size(), 5);
    // Another number is not held up by this one.
    EXPECT_EQ(post("/auth/v1/otp", { { "phone", "+905321110001" } }).status, 200);

    // Re-sending and the e-mail routes count the same way.
    const Response resend
        = post("/auth/v1/resend", { { "type", "sms" }, { "phone", "+905321110000" } });
    // This is the first resend, yet it is refused, because the sends above already used up the
    // number's count.
    EXPECT_EQ(resend.status, 429) << resend.body.constData();
    // The address has a count of its own: five requests pass and the sixth is refused, with the
    // e-mail code in place of the SMS one. No account was made for it in this test.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(post("/auth/v1/recover", { { "email", "kimse@example.com" } }).status, 200);
    const Response recover = post("/auth/v1/recover", { { "email", "kimse@example.com" } });
    EXPECT_EQ(recover.status, 429);
    EXPECT_EQ(errorCode(recover), QStringLiteral("over_email_send_rate_limit"));
}

TEST_F(RateLimitsTest, SendsPerClientAndTheRetryAfterFollowTheSettings)
{
    setAuthSetting("rate_limit_sends_per_client", limit(3, 120));
    // Each send goes to a different number, ending in 0000, 0001 and 0002, so the limit per
    // recipient can't be what refuses the fourth.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(
            post("/auth/v1/otp", { { "phone", QStringLiteral("+90532222000%1").arg(i) } }).status,
            200);
    const QByteArray body = compact({ { "phone", "+905322220009" } });
    const QByteArray request = "POST /auth/v1/otp HTTP/1.1\r\nHost: x\r\napikey: "
        + m_gateway->anonKey() + "\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    const RawAnswer refused = exchange(m_gateway->port(), request);
    EXPECT_EQ(refused.status, 429) << refused.head.constData();
    const int retryAfter = refused.header("retry-after").toInt();
    EXPECT_GT(retryAfter, 0);
    // The wait can't be longer than the window of 120 seconds that was set.
    EXPECT_LE(retryAfter, 120);
    // Another client is counted on its own.
    EXPECT_EQ(exchange(m_gateway->port(), request, QHostAddress("127.0.0.2")).status, 200);
}

TEST_F(RateLimitsTest, WrongCodesCountPerRecipientAcrossEveryCodeSent)
{
    // Raised so that the sends below are not refused themselves and a 429 speaks of the wrong
    // tries.
    setAuthSetting("rate_limit_sends_per_recipient", limit(100, 60));
    const QString phone = "+905323330000";
    const QString stored = "905323330000";
    auto verify = [&](const QString &code) {
        return post(
            "/auth/v1/verify", { { "type", "sms" }, { "phone", phone }, { "token", code } });
    };
    // Each new code would bring five fresh tries; the recipient's ten are spent across codes.
    int wrong = 0;
    // Two codes with five wrong tries each make the ten that use up the recipient's count.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(post("/auth/v1/otp", { { "phone", phone } }).status, 200);
        // The real code is read so that the guesses are certain to differ from it.
        const QString right = lastCode(stored);
        for (int i = 0; i < 5; ++i, ++wrong) {
            // Adds 1 to 5 to the right code, wraps at a million and pads to six digits. After
            // 999998 come 999999, 000000 and 000001, so no guess equals the right code or has
            // another length.
            const QString guess
                = QStringLiteral("%1").arg((right.toInt() + 1 + i) % 1000000, 6, 10, QChar('0'));
            // The tenth wrong try is still answered as a wrong code; the refusal starts with the
            // next one.
            EXPECT_EQ(verify(guess).status, 403) << "wrong try " << wrong;
        }
    }
    ASSERT_EQ(post("/auth/v1/otp", { { "phone", phone } }).status, 200);
    // The code is fresh and right, so a refusal here can only come from the count kept for the
    // recipient.
    const Response refused = verify(lastCode(stored));
    EXPECT_EQ(refused.status, 429) << refused.body.constData();
    EXPECT_EQ(errorCode(refused), QStringLiteral("over_request_rate_limit"));
    // No session row means that none of the tries signed anyone in, the refused right code
    // included.
    const auto sessions = db().exec("SELECT count(*) FROM kp_auth.sessions");
    EXPECT_EQ(sessions->text(0, 0), QStringLiteral("0"));

    // The phone password reset counts on the same recipient.
    const Response reset = call("POST", "/functions/v1/telefon-sifre-sifirla",
        compact({ { "islem", "sifre_yenile" }, { "telefon", "05323330000" }, { "kod", "000000" },
            { "yeni_sifre", "yeni-parola-1" } }));
    // The number is written here as 05323330000 and above as +905323330000; both forms have to
    // reach the same count. This route answers with a field of its own, durum, in place of
    // error_code.
    EXPECT_EQ(reset.status, 429) << reset.body.constData();
    EXPECT_EQ(reset.json.object().value("durum").toString(), QStringLiteral("cok_fazla"));
}

TEST_F(RateLimitsTest, WrongPasswordsLockTheAccountForTheSetTimeOnly)
{
    signedUpByEmail("deniz@example.com", "dogru-parola-1");
    // A window long enough that ten bcrypt checks on a busy machine fit into it.
    setAuthSetting("rate_limit_failed_passwords_per_account", limit(10, 10));
    // The tenth wrong password still gets 400, so the lock shows only from the eleventh sign-in
    // on.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(
            signIn("email", "deniz@example.com", QStringLiteral("yanlis-%1").arg(i)).status, 400)
            << i;
    // Past the limit the right password is refused too, from any client, for the set time.
    const RawAnswer locked
        = signInFrom(QHostAddress("127.0.0.2"), "deniz@example.com", "dogru-parola-1");
    EXPECT_EQ(locked.status, 429) << locked.head.constData();
    EXPECT_EQ(errorCodeOf(locked), QStringLiteral("over_request_rate_limit"));
    const int retryAfter = locked.header("retry-after").toInt();
    EXPECT_GE(retryAfter, 1);
    EXPECT_LE(retryAfter, 10);

    // Then it is let in again, well within the set time and a margin.
    QElapsedTimer waited;
    waited.start();
    int status = 0;
    // Tries the right password about every 100 ms until the answer is no longer 429. If refused
    // tries prolonged the lock, the loop would run out its 30 seconds and the checks below would
    // fail.
    while (waited.elapsed() < 30000) {
        status
            = signInFrom(QHostAddress("127.0.0.2"), "deniz@example.com", "dogru-parola-1").status;
        if (status != 429)
            break;
        // Waits in an event loop, so that sockets and timers of this thread are still served.
        QEventLoop pause;
        QTimer::singleShot(100, &pause, &QEventLoop::quit);
        pause.exec();
    }
    EXPECT_EQ(status, 200);
    // Ties the header to the real wait: with a Retry-After of 8, the sign-in has to succeed within
    // 11000 ms.
    EXPECT_LE(waited.elapsed(), (retryAfter + 3) * 1000);
}

TEST_F(RateLimitsTest, WrongPasswordsFromOneClientHoldOnlyThatClient)
{
    signedUpByEmail("ece@example.com", "dogru-parola-2");
    setAuthSetting("rate_limit_failed_passwords_per_client", limit(3, 600));
    const QHostAddress guesser("127.0.0.3");
    // Three different addresses get one wrong password each, so no single account comes near its
    // own limit and only the client's count fills.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(
            signInFrom(guesser, QStringLiteral("kisi%1@example.com").arg(i), "x").status, 400);
    const RawAnswer held = signInFrom(guesser, "ece@example.com", "dogru-parola-2");
    EXPECT_EQ(held.status, 429) << held.head.constData();
    // The same account and password pass from another address, which shows that the account itself
    // was never locked.
    EXPECT_EQ(
        signInFrom(QHostAddress("127.0.0.4"), "ece@example.com", "dogru-parola-2").status, 200);
}

// A setting is taken whole or not at all. With a count of 3 but no seconds, both values come from
// the fallback, 5 and 60, and not a mix of the two.
TEST(AuthRules, ALimitSettingThatCannotBeReadKeepsTheDefault)
{
    const auth::RateLimit fallback { 5, 60 };
    struct Case
    {
        const char *name;
        QJsonValue setting;
        int count;
        qint64 seconds;
    };
    // The first case differs from the fallback in both fields, which proves that the setting is
    // read. 90000 seconds is more than the 86400 of a day.
    const Case cases[] = {
        { "a limit", QJsonObject { { "count", 3 }, { "seconds", 120 } }, 3, 120 },
        { "missing", QJsonValue(), 5, 60 },
        { "not an object", 7, 5, 60 },
        { "a count of none", QJsonObject { { "count", 0 }, { "seconds", 120 } }, 5, 60 },
        { "a text count", QJsonObject { { "count", "9" }, { "seconds", 120 } }, 5, 60 },
        { "no window", QJsonObject { { "count", 3 } }, 5, 60 },
        { "a window past a day", QJsonObject { { "count", 3 }, { "seconds", 90000 } }, 5, 60 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auth::RateLimit read = auth::rateLimitFrom(c.setting, fallback);
        EXPECT_EQ(read.count, c.count);
        EXPECT_EQ(read.seconds, c.seconds);
    }
}

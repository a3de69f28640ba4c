// The sign-in service names its API version on every answer, so a client of the hosted API
// reads each refusal's code: the codes themselves, in the form that version gives, through
// real HTTP.

#include "auth_client.h"

using namespace kpb;
using namespace kpb::test;

namespace {

// Goes out with call() as a request header. The checks below look the answer's header up in lower
// case, because call() stores names that way.
const QList<QPair<QByteArray, QByteArray>> kVersioned { { "X-Supabase-Api-Version",
    "2024-01-01" } };

} // namespace

class AuthApiVersionTest : public AuthFixture
{
};

TEST_F(AuthApiVersionTest, EveryAnswerNamesItsVersionAndRefusalsCarryTheirCodes)
{
    // This account can sign in and holds a token, which the same-password case needs: that refusal
    // comes from changing a signed-in user's password to the one already set.
    const QJsonObject session = signedUpByEmail("ayse@example.com", "gizli-123");
    const QByteArray access = session.value("access_token").toString().toLatin1();
    ASSERT_FALSE(access.isEmpty());
    // The second account never enters its sent code, so even its right password is refused with
    // email_not_confirmed, and its sign-up code is still open for the wrong-code case.
    ASSERT_EQ(
        post("/auth/v1/signup", { { "email", "veli@example.com" }, { "password", "gizli-456" } })
            .status,
        200);

    struct Case
    {
        const char *what;
        QByteArray method;
        QString path;
        QJsonObject body;
        // Left empty, it makes call() send no Authorization header.
        QByteArray token;
        int status;
        QString code;
    };
    const QList<Case> cases {
        { "wrong password", "POST", "/auth/v1/token?grant_type=password",
            { { "email", "ayse@example.com" }, { "password", "yanlis-1" } }, {}, 400,
            "invalid_credentials" },
        { "unconfirmed address", "POST", "/auth/v1/token?grant_type=password",
            { { "email", "veli@example.com" }, { "password", "gizli-456" } }, {}, 400,
            "email_not_confirmed" },
        { "wrong code", "POST", "/auth/v1/verify",
            { { "type", "signup" }, { "email", "veli@example.com" }, { "token", "000000" } }, {},
            403, "otp_expired" },
        { "the same password", "PUT", "/auth/v1/user", { { "password", "gizli-123" } }, access, 422,
            "same_password" },
    };
    // Each case is sent twice, with and without the version, so a case must leave the account as
    // it was. Two wrong codes stay below the number of tries that uses a code up.
    for (const Case &c : cases) {
        const Response r = call(c.method, c.path, compact(c.body), c.token, kVersioned);
        EXPECT_EQ(r.status, c.status) << c.what << ' ' << r.body.constData();
        EXPECT_EQ(r.headers.value("x-supabase-api-version"), QByteArray("2024-01-01")) << c.what;
        EXPECT_EQ(r.json.object().value("code").toString(), c.code) << c.what;
        EXPECT_FALSE(r.json.object().value("msg").toString().isEmpty()) << c.what;
        // A client without the version gets the older form, with the code beside the status.
        const Response old = call(c.method, c.path, compact(c.body), c.token);
        // The code moves between keys: "code" when the client names the version, "error_code" when
        // it does not.
        EXPECT_EQ(old.json.object().value("error_code").toString(), c.code) << c.what;
        EXPECT_EQ(old.headers.value("x-supabase-api-version"), QByteArray("2024-01-01"));
    }
    // Answers that succeed name it too.
    const Response user = call("GET", "/auth/v1/user", {}, access, kVersioned);
    EXPECT_EQ(user.status, 200);
    EXPECT_EQ(user.headers.value("x-supabase-api-version"), QByteArray("2024-01-01"));
}

TEST_F(AuthApiVersionTest, ASessionEndedElsewhereIsSessionNotFound)
{
    // Signing up and then signing in gives one account two sessions, each with its own access
    // token.
    const QJsonObject first = signedUpByEmail("ayse@example.com", "gizli-123");
    const Response second = signIn("email", "ayse@example.com", "gizli-123");
    ASSERT_EQ(second.status, 200) << second.body.constData();
    const QByteArray here = first.value("access_token").toString().toLatin1();
    const QByteArray elsewhere = second.json.object().value("access_token").toString().toLatin1();

    // The other device signs every other session out.
    const Response out = call("POST", "/auth/v1/logout?scope=others", {}, elsewhere, kVersioned);
    // With scope=others the session that asks is kept, so the token called elsewhere must still
    // work at the end while the one called here must not.
    ASSERT_EQ(out.status, 204) << out.body.constData();

    const Response user = call("GET", "/auth/v1/user", {}, here, kVersioned);
    // The first token is still within its lifetime; what has gone is the session behind it, and
    // the code must tell the client so.
    EXPECT_EQ(user.status, 403);
    EXPECT_EQ(user.headers.value("x-supabase-api-version"), QByteArray("2024-01-01"));
    EXPECT_EQ(user.json.object().value("code").toString(), QStringLiteral("session_not_found"));
    EXPECT_EQ(call("GET", "/auth/v1/user", {}, elsewhere, kVersioned).status, 200);
}

// The sign-in service through real HTTP over a real PostgreSQL: sign-up with codes from the
// outbox, password sign-in and its refusals with the texts clients match, refresh-token
// rotation, sign-out scopes, recovery with a code exchange, account changes and foreign tokens.

#include "auth_client.h"
#include "auth_rules.h"

#include <QCryptographicHash>
#include <QUrlQuery>

using namespace kpb;
using namespace kpb::test;

namespace {

// Takes the middle part of a three-part token and decodes it from base64url to JSON. The signature
// is not checked, so the result says what a token claims, not that it is accepted; tests that need
// the latter send the token to a route. Any other shape gives an empty object, whose missing
// values make the later comparisons fail instead of reading past the list.
QJsonObject claimsOf(const QString &accessToken)
{
    const QList<QByteArray> parts = accessToken.toLatin1().split('.');
    if (parts.size() != 3)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding))
        .object();
}

// Computes the challenge a client sends ahead of its verifier: the SHA-256 digest of the
// verifier's characters in base64url. The 32-byte digest gives 43 characters once the trailing "="
// is dropped. The padding has to go, because the s256 pair checked in AuthRules has the unpadded
// form.
QString challengeOf(const QString &verifier)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Reads one item from the query of a redirect's Location header, and gives an empty string when
// the item is absent. Items after the "#" are not seen; the fragment test parses those itself.
QString queryOf(const QByteArray &location, const QString &key)
{
    return QUrlQuery(QUrl::fromEncoded(location).query()).queryItemValue(key);
}

} // namespace

// Adds nothing to the fixture and gives the tests their suite name. GoogleTest builds a new
// fixture object for each test, and the exact row counts below rely on a test finding no accounts
// but its own.
class AuthServiceTest : public AuthFixture
{
};

// Follows one account from sign-up to a usable session. The order matters: sign-in is tried before
// the code is used, the wrong code before the right one, and the same code again after it has
// worked.
TEST_F(AuthServiceTest, EmailSignUpIsConfirmedByTheCodeFromTheOutbox)
{
    const Response up = post(
        "/auth/v1/signup", { { "email", " Ayse@Example.com " }, { "password", "gizli-123" } });
    ASSERT_EQ(up.status, 200) << up.body.constData();
    // Confirmation is required: a user comes back, no session.
    EXPECT_FALSE(up.json.object().contains("access_token"));
    EXPECT_EQ(up.json.object().value("email").toString(), QStringLiteral("ayse@example.com"));
    EXPECT_TRUE(up.json.object().value("email_confirmed_at").isNull());
    const QJsonArray identities = up.json.object().value("identities").toArray();
    ASSERT_EQ(identities.size(), 1);
    EXPECT_EQ(identities[0].toObject().value("provider").toString(), QStringLiteral("email"));

    // The password is correct here, so the refusal can come only from the missing confirmation.
    const Response early = signIn("email", "ayse@example.com", "gizli-123");
    EXPECT_EQ(early.status, 400);
    EXPECT_EQ(errorMessage(early), QStringLiteral("Email not confirmed"));
    EXPECT_EQ(errorCode(early), QStringLiteral("email_not_confirmed"));

    const QJsonArray mail = outbox("ayse@example.com");
    ASSERT_EQ(mail.size(), 1);
    const QJsonObject message = mail[0].toObject();
    EXPECT_EQ(message.value("channel").toString(), QStringLiteral("email"));
    EXPECT_EQ(message.value("kind").toString(), QStringLiteral("signup"));
    const QString code = message.value("code").toString();
    EXPECT_TRUE(QRegularExpression("^[0-9]{6}$").match(code).hasMatch()) << qPrintable(code);
    EXPECT_TRUE(message.value("body").toString().contains(code));

    // Picks a code that is sure to differ from the real one: "000000" normally, "111111" if the
    // real code happens to be "000000". The right code still works afterwards, which shows that
    // one wrong guess does not use it up.
    const QString wrong = code == QStringLiteral("000000") ? "111111" : "000000";
    const Response refused = post("/auth/v1/verify",
        { { "type", "signup" }, { "email", "ayse@example.com" }, { "token", wrong } });
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(errorMessage(refused), QStringLiteral("Token has expired or is invalid"));
    EXPECT_EQ(errorCode(refused), QStringLiteral("otp_expired"));

    const Response verified = post("/auth/v1/verify",
        { { "type", "signup" }, { "email", "ayse@example.com" }, { "token", code } });
    ASSERT_EQ(verified.status, 200) << verified.body.constData();
    const QJsonObject session = verified.json.object();
    const QString userId = session.value("user").toObject().value("id").toString();
    EXPECT_FALSE(session.value("refresh_token").toString().isEmpty());
    EXPECT_EQ(session.value("token_type").toString(), QStringLiteral("bearer"));
    EXPECT_FALSE(session.value("user").toObject().value("email_confirmed_at").isNull());
    // These claims are read without a signature check. The REST call further down is what shows
    // that the token is really accepted.
    const QJsonObject claims = claimsOf(session.value("access_token").toString());
    EXPECT_EQ(claims.value("sub").toString(), userId);
    EXPECT_EQ(claims.value("role").toString(), QStringLiteral("authenticated"));
    EXPECT_GT(claims.value("exp").toInteger(), claims.value("iat").toInteger());

    // The access token is accepted by the REST layer as this user.
    const QByteArray access = session.value("access_token").toString().toLatin1();
    // The row is written straight to the database with the new account's id as its owner. Finding
    // it through the REST route ties the token's "sub" to the rows that user may read.
    seed("businesses",
        { row({ { "id", "B" }, { "user_id", userId }, { "name", "Ayşe'nin Dükkanı" } }) });
    const Response mine = get("/rest/v1/businesses?select=id", access);
    ASSERT_EQ(mine.status, 200) << mine.body.constData();
    EXPECT_EQ(mine.rows().size(), 1);

    // A code works once.
    const Response again = post("/auth/v1/verify",
        { { "type", "signup" }, { "email", "ayse@example.com" }, { "token", code } });
    EXPECT_EQ(again.status, 403);

    // Other capitals than at sign-up, so the address must be brought to the stored form at sign-in
    // too.
    const Response in = signIn("email", "AYSE@example.com", "gizli-123");
    EXPECT_EQ(in.status, 200) << in.body.constData();

    // The team procedures read the account's address.
    const auto address
        = db().exec("SELECT kp.user_email($1), kp.user_email_verified($1)", { userId.toUtf8() });
    ASSERT_TRUE(address);
    EXPECT_EQ(address->text(0, 0), QStringLiteral("ayse@example.com"));
    // PostgreSQL writes a boolean true as "t" in its text form.
    EXPECT_EQ(address->text(0, 1), QStringLiteral("t"));

    // Only a bcrypt hash is stored.
    const auto stored = db().exec("SELECT encrypted_password FROM kp_auth.users");
    ASSERT_TRUE(stored && stored->rows() == 1);
    // A bcrypt hash begins with "$2". Searching for a piece of the password as well would catch a
    // value that has the prefix but still carries the plain text.
    EXPECT_TRUE(stored->text(0, 0).startsWith(QStringLiteral("$2")))
        << qPrintable(stored->text(0, 0));
    EXPECT_FALSE(stored->text(0, 0).contains(QStringLiteral("gizli")));
}

// The message carries the link token itself, while the table keeps a different value in link_hash.
// Sending the stored value back must fail and sending the token must work, so a copy of the table
// is not enough to confirm an account.
TEST_F(AuthServiceTest, TheLinkTokenConfirmsWhileItsStoredDigestDoesNot)
{
    ASSERT_EQ(
        post("/auth/v1/signup", { { "email", "link@example.com" }, { "password", "gizli-123" } })
            .status,
        200);
    const QUrl link(outbox("link@example.com").last().toObject().value("link").toString());
    const QString token = QUrlQuery(link.query()).queryItemValue("token");
    ASSERT_FALSE(token.isEmpty());
    const auto stored = db().exec("SELECT link_hash FROM kp_auth.one_time_tokens");
    // One sign-up leaves one row, which is why the query needs no filter. The row count is checked
    // before text(0, 0) is read.
    ASSERT_TRUE(stored && stored->rows() == 1);
    EXPECT_NE(stored->text(0, 0), token);

    const Response digest
        = post("/auth/v1/verify", { { "type", "signup" }, { "token_hash", stored->text(0, 0) } });
    EXPECT_EQ(digest.status, 403);
    // The token was issued by a sign-up and is accepted under the type "email" as well. It also
    // has to survive the refused attempt just before.
    const Response raw = post("/auth/v1/verify", { { "type", "email" }, { "token_hash", token } });
    ASSERT_EQ(raw.status, 200) << raw.body.constData();
    EXPECT_FALSE(raw.json.object().value("user").toObject().value("email_confirmed_at").isNull());
}

// The sign-up sends no code_challenge, so opening the link returns the tokens themselves, placed
// after the "#". The recovery test shows the other path, where a challenge was sent and the
// redirect carries a code to exchange.
TEST_F(AuthServiceTest, AConfirmationLinkWithoutAChallengeReturnsTheSessionInTheFragment)
{
    ASSERT_EQ(
        post("/auth/v1/signup", { { "email", "frag@example.com" }, { "password", "gizli-123" } })
            .status,
        200);
    const QString link = outbox("frag@example.com").last().toObject().value("link").toString();
    // Opened as a browser would, with no key. The redirect is not followed, because its target is
    // an app scheme and the Location header is the very thing under test.
    const RawResponse opened = rawCall("GET", link);
    ASSERT_EQ(opened.status, 303) << opened.body.constData();
    const QUrl back = QUrl::fromEncoded(opened.location);
    EXPECT_EQ(back.scheme(), QStringLiteral("kalvorenplus"));
    // The fragment has the same key=value&key=value form as a query, so QUrlQuery can parse it.
    const QUrlQuery fragment(back.fragment());
    EXPECT_EQ(fragment.queryItemValue("type"), QStringLiteral("signup"));
    const QByteArray access = fragment.queryItemValue("access_token").toLatin1();
    const Response user = call("GET", "/auth/v1/user", {}, access);
    ASSERT_EQ(user.status, 200) << user.body.constData();
    EXPECT_EQ(user.json.object().value("email").toString(), QStringLiteral("frag@example.com"));
    EXPECT_FALSE(user.json.object().value("email_confirmed_at").isNull());
    // Both tokens from the fragment are tried: the access token on the user route above, the
    // refresh token here.
    EXPECT_EQ(refresh(fragment.queryItemValue("refresh_token")).status, 200);
}

// Covers a phone account from sign-up through a resent code to password sign-in. The number is
// typed as "+90 532 123 45 67" or "+905321234567", while answers and the outbox use
// "905321234567", without the plus and the spaces.
TEST_F(AuthServiceTest, PhoneSignUpCodeCanBeResentAndOnlyTheNewestCodeWorks)
{
    const Response up = post(
        "/auth/v1/signup", { { "phone", "+90 532 123 45 67" }, { "password", "gizli-123" } });
    ASSERT_EQ(up.status, 200) << up.body.constData();
    EXPECT_EQ(up.json.object().value("phone").toString(), QStringLiteral("905321234567"));
    const QString first = lastCode("905321234567");

    const Response early = signIn("phone", "+905321234567", "gizli-123");
    EXPECT_EQ(early.status, 400);
    EXPECT_EQ(errorMessage(early), QStringLiteral("Phone not confirmed"));

    const Response resent
        = post("/auth/v1/resend", { { "type", "sms" }, { "phone", "+905321234567" } });
    ASSERT_EQ(resent.status, 200) << resent.body.constData();
    const QJsonArray sms = outbox("905321234567");
    // Both messages stay in the outbox, the newest last. The size must be exactly two before
    // sms[1] is read as the resent one.
    ASSERT_EQ(sms.size(), 2);
    EXPECT_EQ(sms[1].toObject().value("channel").toString(), QStringLiteral("sms"));
    const QString second = sms[1].toObject().value("code").toString();

    // The two codes may happen to be equal, and then the first would rightly be accepted, so the
    // check is skipped. It has to run before the second code is used; afterwards a refusal would
    // prove nothing about replacement.
    if (first != second) {
        const Response old = post("/auth/v1/verify",
            { { "type", "sms" }, { "phone", "+905321234567" }, { "token", first } });
        EXPECT_EQ(old.status, 403) << "a resent code replaces the earlier one";
    }
    const Response verified = post("/auth/v1/verify",
        { { "type", "sms" }, { "phone", "+905321234567" }, { "token", second } });
    ASSERT_EQ(verified.status, 200) << verified.body.constData();
    const QJsonObject user = verified.json.object().value("user").toObject();
    EXPECT_EQ(user.value("phone").toString(), QStringLiteral("905321234567"));
    EXPECT_FALSE(user.value("phone_confirmed_at").isNull());

    EXPECT_EQ(signIn("phone", "+905321234567", "gizli-123").status, 200);
}

// Creates one e-mail and one phone account, then runs a table of requests that must all be
// refused. Status, error code and text are compared exactly, so a changed word in a message fails
// the test.
TEST_F(AuthServiceTest, RefusalsCarryTheStatusCodeAndTextClientsMatch)
{
    signedUpByEmail("ali@example.com", "dogru-sifre");
    signedUpByPhone("+905551112233", "dogru-sifre");
    // One refused request and its expected answer. "what" appears only in the failure output, to
    // tell the rows apart.
    struct Case
    {
        const char *what;
        const char *path;
        QJsonObject body;
        int status;
        const char *code;
        const char *message;
    };
    const Case cases[] = {
        { "wrong e-mail password", "/auth/v1/token?grant_type=password",
            { { "email", "ali@example.com" }, { "password", "yanlis" } }, 400,
            "invalid_credentials", "Invalid login credentials" },
        { "unknown e-mail", "/auth/v1/token?grant_type=password",
            { { "email", "yok@example.com" }, { "password", "dogru-sifre" } }, 400,
            "invalid_credentials", "Invalid login credentials" },
        { "wrong phone password", "/auth/v1/token?grant_type=password",
            { { "phone", "+905551112233" }, { "password", "yanlis" } }, 400, "invalid_credentials",
            "Invalid login credentials" },
        { "e-mail taken", "/auth/v1/signup",
            { { "email", "ALI@example.com" }, { "password", "baska-sifre" } }, 422,
            "user_already_exists", "User already registered" },
        { "number taken", "/auth/v1/signup",
            { { "phone", "+90 555 111 22 33" }, { "password", "baska-sifre" } }, 422,
            "user_already_exists", "User already registered" },
        { "short password", "/auth/v1/signup",
            { { "email", "yeni@example.com" }, { "password", "12345" } }, 422, "weak_password",
            "Password should be at least 6 characters." },
        { "bad address", "/auth/v1/signup",
            { { "email", "not an address" }, { "password", "gizli-123" } }, 400,
            "validation_failed", "Unable to validate email address: invalid format" },
        { "code sign-in without an account", "/auth/v1/otp",
            { { "phone", "+905009998877" }, { "create_user", false } }, 422, "otp_disabled",
            "Signups not allowed for otp" },
        { "unknown refresh token", "/auth/v1/token?grant_type=refresh_token",
            { { "refresh_token", "nothing-like-it" } }, 400, "refresh_token_not_found",
            "Invalid Refresh Token: Refresh Token Not Found" },
    };
    for (const Case &c : cases) {
        // The checks in this loop are EXPECT and not ASSERT, so one failing row does not hide the
        // rows after it.
        const Response r = post(QString::fromLatin1(c.path), c.body);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.constData();
        EXPECT_EQ(errorCode(r), QLatin1String(c.code)) << c.what;
        EXPECT_EQ(errorMessage(r), QString::fromUtf8(c.message)) << c.what;
    }
    // Nothing was created by the refused sign-ups.
    const auto users = db().exec("SELECT count(*) FROM kp_auth.users");
    // The two are the accounts made at the top of the test. A refused sign-up that left a row
    // behind would raise the count.
    EXPECT_EQ(users->text(0, 0), QStringLiteral("2"));

    // A client that asks for the newer error form gets {"code", "message"}.
    const Response newer = post("/auth/v1/token?grant_type=password",
        { { "email", "ali@example.com" }, { "password", "yanlis" } }, {},
        { { "X-Supabase-Api-Version", "2024-01-01" } });
    EXPECT_EQ(newer.status, 400);
    // The keys here are "code" and "message" instead of "error_code" and "msg", so the errorCode
    // and errorMessage helpers would find nothing in this body.
    EXPECT_EQ(newer.json.object().value("code").toString(), QStringLiteral("invalid_credentials"));
    EXPECT_EQ(newer.json.object().value("message").toString(),
        QStringLiteral("Invalid login credentials"));
}

// Uses a refresh token r1 to get r2, then presents r1 again. That second use must end the session,
// which is checked through r2 and through the access token issued with it.
TEST_F(AuthServiceTest, RefreshTokensRotateAndAReusedOneEndsTheSession)
{
    const QJsonObject first = signedUpByEmail("veli@example.com", "gizli-123");
    const QString r1 = first.value("refresh_token").toString();

    const Response rotated = refresh(r1);
    ASSERT_EQ(rotated.status, 200) << rotated.body.constData();
    const QString r2 = rotated.json.object().value("refresh_token").toString();
    EXPECT_NE(r2, r1);
    const QString access2 = rotated.json.object().value("access_token").toString();
    // Rotation changes the tokens but stays within one session, so session_id must be the same
    // before and after.
    EXPECT_EQ(claimsOf(access2).value("session_id"),
        claimsOf(first.value("access_token").toString()).value("session_id"));
    // Shows that this access token works before the reuse. Without it, the 403 below could come
    // from a bad token as well as from an ended session.
    EXPECT_EQ(call("GET", "/auth/v1/user", {}, access2.toLatin1()).status, 200);

    // The first token again: refused, and the whole session with it.
    const Response reused = refresh(r1);
    EXPECT_EQ(reused.status, 400);
    EXPECT_EQ(errorCode(reused), QStringLiteral("refresh_token_already_used"));
    EXPECT_EQ(errorMessage(reused), QStringLiteral("Invalid Refresh Token: Already Used"));

    // r2 itself was never used, so its text differs from the one for r1: it is no longer found,
    // because its session is gone.
    const Response successor = refresh(r2);
    EXPECT_EQ(successor.status, 400);
    EXPECT_EQ(
        errorMessage(successor), QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
    const Response user = call("GET", "/auth/v1/user", {}, access2.toLatin1());
    EXPECT_EQ(user.status, 403);
    EXPECT_EQ(errorCode(user), QStringLiteral("session_not_found"));

    // Another device's session is untouched.
    const Response other = signIn("email", "veli@example.com", "gizli-123");
    ASSERT_EQ(other.status, 200);
    EXPECT_EQ(refresh(other.json.object().value("refresh_token").toString()).status, 200);
}

// Sends one refresh token in four requests at once. One may succeed, and the three others must be
// refused even though they arrive while the first is being handled.
TEST_F(AuthServiceTest, OfTwoRefreshesWithOneTokenExactlyOneWins)
{
    const QJsonObject session = signedUpByEmail("eda@example.com", "gizli-123");
    const QByteArray body = compact({ { "refresh_token", session.value("refresh_token") } });
    QList<int> statuses
        = concurrentPosts(m_gateway->url() + "/auth/v1/token?grant_type=refresh_token", body, 4,
            { { "apikey", m_gateway->anonKey() }, { "Content-Type", "application/json" } });
    // The statuses come back in request order, and any of the four may be the winner. Sorting
    // turns {400, 200, 400, 400} into {200, 400, 400, 400}, so the comparison does not depend on
    // timing.
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (QList<int> { 200, 400, 400, 400 }));
    // The copies count as reuse: the session has ended for every holder.
    const auto live = db().exec("SELECT count(*) FROM kp_auth.sessions");
    // The count covers the whole table, since the sign-up session is the only one this test opens.
    // The winner's new tokens therefore end as well.
    EXPECT_EQ(live->text(0, 0), QStringLiteral("0"));
}

// For each scope, opens three sessions of one account, signs out with the first, and checks which
// of the three can still be used.
TEST_F(AuthServiceTest, SignOutScopesEndTheRightSessions)
{
    signedUpByEmail("zeynep@example.com", "gizli-123");
    // The expected result of one scope: whether the session that signs out survives, and whether
    // the account's other sessions do. An empty scope stands for a request with no scope
    // parameter, which must act like "global".
    struct Case
    {
        const char *scope;
        bool thisAlive;
        bool othersAlive;
    };
    const Case cases[] = { { "local", false, true }, { "others", true, false },
        { "global", false, false }, { "", false, false } };
    for (const Case &c : cases) {
        QList<QJsonObject> sessions;
        for (int i = 0; i < 3; ++i) {
            const Response in = signIn("email", "zeynep@example.com", "gizli-123");
            ASSERT_EQ(in.status, 200);
            sessions.append(in.json.object());
        }
        const QByteArray access = sessions[0].value("access_token").toString().toLatin1();
        const QString path = *c.scope ? QStringLiteral("/auth/v1/logout?scope=%1").arg(c.scope)
                                      : QStringLiteral("/auth/v1/logout");
        const Response out = call("POST", path, {}, access);
        EXPECT_EQ(out.status, 204) << c.scope << ": " << out.body.constData();
        // Compares "was it 200" with the expected flag, so one line covers both the surviving and
        // the ended case. The session is tested through its access token and then through its
        // refresh token, which is used just once so that no reuse check comes into play.
        EXPECT_EQ(call("GET", "/auth/v1/user", {}, access).status == 200, c.thisAlive) << c.scope;
        EXPECT_EQ(refresh(sessions[0].value("refresh_token").toString()).status == 200, c.thisAlive)
            << c.scope;
        for (int i = 1; i < 3; ++i)
            EXPECT_EQ(
                refresh(sessions[i].value("refresh_token").toString()).status == 200, c.othersAlive)
                << c.scope << " session " << i;
        // Clears up before the next scope. A new sign-in followed by a global sign-out ends
        // whatever the case left alive, such as the two other sessions after "local".
        post("/auth/v1/logout?scope=global", {},
            signIn("email", "zeynep@example.com", "gizli-123")
                .json.object()
                .value("access_token")
                .toString()
                .toLatin1());
    }
    // Signing out a session that has already ended is not an error.
    const QJsonObject s = signIn("email", "zeynep@example.com", "gizli-123").json.object();
    const QByteArray access = s.value("access_token").toString().toLatin1();
    EXPECT_EQ(call("POST", "/auth/v1/logout?scope=local", {}, access).status, 204);
    // The same access token a second time. Its session has already ended, yet the answer is again
    // 204.
    EXPECT_EQ(call("POST", "/auth/v1/logout?scope=local", {}, access).status, 204);
    const Response fresh = signIn("email", "zeynep@example.com", "gizli-123");
    const Response badScope = call("POST", "/auth/v1/logout?scope=everywhere", {},
        fresh.json.object().value("access_token").toString().toLatin1());
    EXPECT_EQ(badScope.status, 400);
    // The refused scope must not have ended anything, so the session it was sent with can still
    // refresh.
    EXPECT_EQ(refresh(fresh.json.object().value("refresh_token").toString()).status, 200);
}

// Follows a password recovery from the request to the new password: the challenge goes out with
// the request, the link returns a code, and the code with the verifier gives a session. A second
// and a third recovery then check a wrong verifier and a redirect that is not allowed.
TEST_F(AuthServiceTest, RecoveryLinkHandsBackACodeOnlyTheChallengerCanExchange)
{
    signedUpByEmail("elif@example.com", "eski-sifre");
    // The verifier stays in the test until the exchange. The recovery request carries only the
    // challenge computed from it.
    const QString verifier = auth::randomToken(48);
    // Requests a recovery and returns the link from the newest message, so each call gives a link
    // of its own. The redirect is percent-encoded because it is a URL inside a query value. The
    // checks are EXPECT, since GoogleTest's ASSERT macros need a function that returns void and
    // this one returns the link.
    auto startRecovery = [&](const QString &redirect) {
        const Response r = post("/auth/v1/recover?redirect_to="
                + QString::fromLatin1(QUrl::toPercentEncoding(redirect)),
            { { "email", "elif@example.com" }, { "code_challenge", challengeOf(verifier) },
                { "code_challenge_method", "s256" } });
        EXPECT_EQ(r.status, 200) << r.body.constData();
        const QJsonObject message = outbox("elif@example.com").last().toObject();
        EXPECT_EQ(message.value("kind").toString(), QStringLiteral("recovery"));
        return message.value("link").toString();
    };

    const QString link = startRecovery("kalvorenplus://sifre-yenile");
    // The message links to the gateway's verify route and not to the app, so the token is checked
    // before the redirect happens.
    ASSERT_TRUE(link.startsWith(m_gateway->url() + "/auth/v1/verify?")) << qPrintable(link);
    // The browser opens the link without any key and is sent back to the app with a code.
    const RawResponse opened = rawCall("GET", link);
    ASSERT_EQ(opened.status, 303) << opened.body.constData();
    ASSERT_TRUE(opened.location.startsWith("kalvorenplus://sifre-yenile?code="))
        << opened.location.constData();
    const QString authCode = queryOf(opened.location, "code");
    // The link works once.
    EXPECT_TRUE(rawCall("GET", link).location.contains("error_code=otp_expired"));

    const Response exchanged = post("/auth/v1/token?grant_type=pkce",
        { { "auth_code", authCode }, { "code_verifier", verifier } });
    ASSERT_EQ(exchanged.status, 200) << exchanged.body.constData();
    const QJsonObject session = exchanged.json.object();
    const QByteArray access = session.value("access_token").toString().toLatin1();
    // "amr" is a list of objects, and the "method" of its first entry records how the session was
    // obtained.
    EXPECT_EQ(claimsOf(QString::fromLatin1(access))
                  .value("amr")
                  .toArray()[0]
                  .toObject()
                  .value("method")
                  .toString(),
        QStringLiteral("recovery"));
    // The code is single-use.
    const Response twice = post("/auth/v1/token?grant_type=pkce",
        { { "auth_code", authCode }, { "code_verifier", verifier } });
    // A used code gets 404, as if it had never existed, where a wrong verifier gets 403 below.
    EXPECT_EQ(twice.status, 404);
    EXPECT_EQ(errorCode(twice), QStringLiteral("flow_state_not_found"));

    // The recovery session sets the new password.
    const Response same
        = call("PUT", "/auth/v1/user", compact({ { "password", "eski-sifre" } }), access);
    // Refusing the old password must leave the session usable, because the same access token makes
    // the change right after.
    EXPECT_EQ(same.status, 422);
    EXPECT_EQ(errorCode(same), QStringLiteral("same_password"));
    EXPECT_EQ(errorMessage(same),
        QStringLiteral("New password should be different from the old password."));
    const Response changed
        = call("PUT", "/auth/v1/user", compact({ { "password", "yeni-sifre" } }), access);
    EXPECT_EQ(changed.status, 200) << changed.body.constData();
    EXPECT_EQ(signIn("email", "elif@example.com", "eski-sifre").status, 400);
    EXPECT_EQ(signIn("email", "elif@example.com", "yeni-sifre").status, 200);

    // A code exchanged with the wrong verifier is refused, and used up.
    const RawResponse second = rawCall("GET", startRecovery("kalvorenplus://sifre-yenile"));
    const QString secondCode = queryOf(second.location, "code");
    const Response wrong = post("/auth/v1/token?grant_type=pkce",
        { { "auth_code", secondCode }, { "code_verifier", auth::randomToken(48) } });
    EXPECT_EQ(wrong.status, 403);
    EXPECT_EQ(errorMessage(wrong),
        QStringLiteral("code challenge does not match previously saved code verifier"));
    // The correct verifier comes too late here. The failed attempt has already consumed the code,
    // so a client has one try for each code and must start a new recovery after a mismatch.
    EXPECT_EQ(post("/auth/v1/token?grant_type=pkce",
                  { { "auth_code", secondCode }, { "code_verifier", verifier } })
                  .status,
        404);

    // A link never sends the browser to an address outside the allowed ones.
    const RawResponse elsewhere = rawCall("GET", startRecovery("https://evil.example/steal"));
    EXPECT_EQ(elsewhere.status, 303);
    // A redirect that is not allowed is no error for the browser: the answer is still 303, but it
    // goes to the bare app scheme, and the code goes with it.
    EXPECT_TRUE(elsewhere.location.startsWith("kalvorenplus://?code="))
        << elsewhere.location.constData();

    // An unknown address is answered the same, and nothing is sent.
    const Response unknown = post("/auth/v1/recover", { { "email", "kimse@example.com" } });
    EXPECT_EQ(unknown.status, 200);
    EXPECT_TRUE(outbox("kimse@example.com").isEmpty());
}

// Changes the phone and then the address of a signed-in account, confirming each with a code sent
// to the new number or address, and ends by signing in with the new number alone. The access token
// from the start is used for both changes, so the first must not end the session.
TEST_F(AuthServiceTest, PhoneChangeAndCodeSignInConfirmTheNumberWithItsOwnCode)
{
    const QJsonObject session = signedUpByEmail("can@example.com", "gizli-123");
    const QByteArray access = session.value("access_token").toString().toLatin1();

    const Response change
        = call("PUT", "/auth/v1/user", compact({ { "phone", "+905301234567" } }), access);
    ASSERT_EQ(change.status, 200) << change.body.constData();
    // Until its code is used, the requested number is reported as "new_phone".
    EXPECT_EQ(change.json.object().value("new_phone").toString(), QStringLiteral("905301234567"));
    const QJsonObject message = outbox("905301234567").last().toObject();
    EXPECT_EQ(message.value("kind").toString(), QStringLiteral("phone_change"));

    // An sms code is not a phone-change code.
    EXPECT_EQ(post("/auth/v1/verify",
                  { { "type", "sms" }, { "phone", "+905301234567" },
                      { "token", message.value("code").toString() } })
                  .status,
        403);
    // The same code that was just refused as "sms" must work as "phone_change". A try under the
    // wrong type therefore does not use it up.
    const Response verified = post("/auth/v1/verify",
        { { "type", "phone_change" }, { "phone", "+905301234567" },
            { "token", message.value("code").toString() } });
    ASSERT_EQ(verified.status, 200) << verified.body.constData();
    EXPECT_EQ(verified.json.object().value("user").toObject().value("phone").toString(),
        QStringLiteral("905301234567"));

    // An address change waits for the code sent to the new address.
    const Response mail
        = call("PUT", "/auth/v1/user", compact({ { "email", "Can.Yeni@example.com" } }), access);
    ASSERT_EQ(mail.status, 200) << mail.body.constData();
    // The current address stays in "email" while the new one waits in "new_email", already in
    // lower case.
    EXPECT_EQ(mail.json.object().value("email").toString(), QStringLiteral("can@example.com"));
    EXPECT_EQ(
        mail.json.object().value("new_email").toString(), QStringLiteral("can.yeni@example.com"));
    const Response changed = post("/auth/v1/verify",
        { { "type", "email_change" }, { "email", "can.yeni@example.com" },
            { "token", lastCode("can.yeni@example.com") } });
    ASSERT_EQ(changed.status, 200) << changed.body.constData();
    // After confirmation the old address no longer signs in, even with the right password.
    EXPECT_EQ(signIn("email", "can@example.com", "gizli-123").status, 400);

    // The confirmed number now signs in with a one-time code.
    ASSERT_EQ(
        post("/auth/v1/otp", { { "phone", "+905301234567" }, { "create_user", false } }).status,
        200);
    // lastCode must take the newest message, because the earlier phone_change message went to this
    // number too.
    const Response byCode = post("/auth/v1/verify",
        { { "type", "sms" }, { "phone", "+905301234567" }, { "token", lastCode("905301234567") } });
    ASSERT_EQ(byCode.status, 200) << byCode.body.constData();
    // The new address shows that the code opened the existing account and not a second one for the
    // number.
    EXPECT_EQ(byCode.json.object().value("user").toObject().value("email").toString(),
        QStringLiteral("can.yeni@example.com"));
}

// Moves times back with SQL instead of waiting, to check expiry and clearing, then turns on
// automatic confirmation to check that a sign-up needs no code at all.
TEST_F(AuthServiceTest, ExpiredCodesAreRefusedAndAutoconfirmSignsUpWithASession)
{
    ASSERT_EQ(
        post("/auth/v1/signup", { { "email", "gec@example.com" }, { "password", "gizli-123" } })
            .status,
        200);
    const QString code = lastCode("gec@example.com");
    ASSERT_TRUE(
        db().exec("UPDATE kp_auth.one_time_tokens SET expires_at = now() - interval '1 second'"));
    // The code is the right one and has never been used, so only its expiry can cause the refusal.
    EXPECT_EQ(post("/auth/v1/verify",
                  { { "type", "signup" }, { "email", "gec@example.com" }, { "token", code } })
                  .status,
        403);

    // Sending clears away codes a day past their end and messages a week old.
    ASSERT_TRUE(
        db().exec("UPDATE kp_auth.one_time_tokens SET expires_at = now() - interval '2 days'"));
    // Two days past the end is over the one-day limit and eight days is over the week, so both old
    // rows are due when the resend below runs.
    ASSERT_TRUE(db().exec("UPDATE kp_auth.outbox SET created_at = now() - interval '8 days'"));
    ASSERT_EQ(
        post("/auth/v1/resend", { { "type", "signup" }, { "email", "gec@example.com" } }).status,
        200);
    EXPECT_EQ(
        db().exec("SELECT count(*) FROM kp_auth.one_time_tokens")->text(0, 0), QStringLiteral("1"));
    // The one message left is the resent one. Had the old one been kept, there would be two.
    EXPECT_EQ(outbox("gec@example.com").size(), 1);

    setAuthSetting("mailer_autoconfirm", true);
    const Response up = post(
        "/auth/v1/signup", { { "email", "hizli@example.com" }, { "password", "gizli-123" } });
    ASSERT_EQ(up.status, 200) << up.body.constData();
    EXPECT_FALSE(up.json.object().value("access_token").toString().isEmpty());
    // With automatic confirmation the session comes straight from the sign-up, and no message is
    // written.
    EXPECT_TRUE(outbox("hizli@example.com").isEmpty());
    const Response unknown
        = call("PATCH", "/__control/auth-settings", compact({ { "no_such", 1 } }));
    EXPECT_EQ(unknown.status, 400);
}

// Builds tokens that are each wrong in one way and checks that they can neither read nor change
// the account. It then tries a foreign key, and a forged token, on the other services.
TEST_F(AuthServiceTest, TokensTheServiceDidNotSignAreRefusedEverywhere)
{
    const QJsonObject session = signedUpByEmail("deniz@example.com", "gizli-123");
    const QJsonObject claims = claimsOf(session.value("access_token").toString());
    const TokenKeys stranger(QByteArray("another-secret-another-secret-another-secret!"));
    // The claims are copied from a real session, so the signature is all that sets this token
    // apart from a good one.
    const QByteArray forged = stranger.sign(claims);
    QJsonObject expiredClaims = claims;
    expiredClaims.insert("exp", QDateTime::currentSecsSinceEpoch() - 10);
    // Signed with the gateway's own keys and ended ten seconds ago, so the refusal must come from
    // the expiry and not from the signature.
    const QByteArray expired = m_gateway->keys().sign(expiredClaims);

    // A bad token and the text the user route must answer with; the status is 403 for all of them.
    struct Case
    {
        const char *what;
        QByteArray token;
        const char *message;
    };
    // The anon key is correctly signed but names no user, which is why its message speaks of a
    // missing claim and not of the signature.
    const Case cases[] = {
        { "another secret", forged,
            "invalid JWT: unable to parse or verify signature, signature is invalid" },
        { "expired", expired,
            "invalid JWT: unable to parse or verify signature, token has invalid claims: token is "
            "expired" },
        { "not a token", "abc.def",
            "invalid JWT: unable to parse or verify signature, signature is invalid" },
        { "the anon key", m_gateway->anonKey(), "invalid claim: missing sub claim" },
    };
    for (const Case &c : cases) {
        const Response user = call("GET", "/auth/v1/user", {}, c.token);
        EXPECT_EQ(user.status, 403) << c.what;
        EXPECT_EQ(errorMessage(user), QLatin1String(c.message)) << c.what;
        EXPECT_EQ(call("PUT", "/auth/v1/user", compact({ { "password", "ele-gecirdim" } }), c.token)
                      .status,
            403)
            << c.what;
    }
    // A key signed with another secret is no key at all, on every service.
    const QByteArray foreignKey = stranger.anonKey();
    // Sent with rawCall, which adds no key of its own, so the foreign key is the only one in the
    // request. A bad key gives 401, where a bad user token on the user route gives 403.
    const RawResponse signup = rawCall("POST", m_gateway->url() + "/auth/v1/signup",
        compact({ { "email", "x@example.com" }, { "password", "gizli-123" } }),
        { { "apikey", foreignKey }, { "Content-Type", "application/json" } });
    EXPECT_EQ(signup.status, 401);
    EXPECT_EQ(signup.json().value("msg").toString(), QStringLiteral("Invalid API key"));
    const RawResponse rest = rawCall("GET", m_gateway->url() + "/rest/v1/businesses", {},
        { { "apikey", foreignKey }, { "Authorization", "Bearer " + forged } });
    EXPECT_EQ(rest.status, 401);
    // Here the key is good and only the bearer token is forged, so it is the token that has to
    // stop the deletion.
    const RawResponse deletion = rawCall("POST", m_gateway->url() + "/functions/v1/delete-user", {},
        { { "apikey", m_gateway->anonKey() }, { "Authorization", "Bearer " + forged } });
    EXPECT_EQ(deletion.status, 401);
    EXPECT_EQ(signIn("email", "deniz@example.com", "gizli-123").status, 200);
    const auto users = db().exec("SELECT count(*) FROM kp_auth.users");
    EXPECT_EQ(users->text(0, 0), QStringLiteral("1"));
}

// Calls the rule functions directly, with no gateway or database, on typed input and its expected
// reading.
TEST(AuthRules, ReadsNumbersAddressesAndChallenges)
{
    // One typed number with the results expected from storedPhone and from turkishMobile. A
    // nullptr means that the function must return no value.
    struct Phone
    {
        const char *typed;
        const char *stored;
        const char *mobile;
    };
    // The two readings are independent. "0532 123 45 67" has no country code and so no stored
    // form, yet it is a Turkish mobile. "+1 555 0100" is stored as "15550100" but is not one. In
    // "+90 (0532) 123 45 67" the inner zero is kept, which gives "9005321234567", no longer a
    // mobile. The row with letters has neither form.
    const Phone phones[] = {
        { "+90 532 123 45 67", "905321234567", "5321234567" },
        { "0532 123 45 67", nullptr, "5321234567" },
        { "(0532) 123-45-67", nullptr, "5321234567" },
        { "905321234567", "905321234567", "5321234567" },
        { "+90 (0532) 123 45 67", "9005321234567", nullptr },
        { "0 212 123 45 67", nullptr, nullptr },
        { "+1 555 0100", "15550100", nullptr },
        { "532 abc", nullptr, nullptr },
    };
    for (const Phone &p : phones) {
        // fromLatin1 turns a nullptr into a null QString, which equals the QString() that value_or
        // supplies, so rows with and without a result share one comparison.
        EXPECT_EQ(auth::storedPhone(p.typed).value_or(QString()), QString::fromLatin1(p.stored))
            << p.typed;
        EXPECT_EQ(auth::turkishMobile(p.typed).value_or(QString()), QString::fromLatin1(p.mobile))
            << p.typed;
    }
    EXPECT_TRUE(auth::isEmailAddress("ali.veli@example.com.tr"));
    EXPECT_FALSE(auth::isEmailAddress("ali@example"));
    EXPECT_FALSE(auth::isEmailAddress("ali veli@example.com"));

    const QString verifier = QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
    // The example pair of the code exchange's standard.
    EXPECT_TRUE(
        auth::verifierMatches("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM", "s256", verifier));
    // The same challenge with its last character changed from M to N.
    EXPECT_FALSE(
        auth::verifierMatches("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cN", "s256", verifier));
    EXPECT_TRUE(auth::verifierMatches(verifier, "plain", verifier));
    // Challenge and verifier are equal and still do not match: this verifier has 5 characters,
    // against 43 in the one accepted above.
    EXPECT_FALSE(auth::verifierMatches("short", "plain", "short"));
    EXPECT_EQ(auth::challengeMethod("S256").value_or(QString()), QStringLiteral("s256"));
    EXPECT_FALSE(auth::challengeMethod("sha1").has_value());
}

// Checks the text forms used for output: amounts with Turkish separators, and text escaped for
// HTML.
TEST(AuthRules, WritesAmountsAndEscapesHtml)
{
    // Input uses a decimal point; output groups thousands with points and writes two decimals
    // after a comma. "999.995" rounds up and carries into a new group, giving "1.000,00".
    // "-12.344" keeps its sign as "-12,34", while "-0.001" rounds to zero and must lose it.
    const QPair<const char *, const char *> amounts[] = { { "0", "0,00" }, { "1234.5", "1.234,50" },
        { "1234567.891", "1.234.567,89" }, { "999.995", "1.000,00" }, { "-12.344", "-12,34" },
        { "-0.001", "0,00" }, { "100", "100,00" } };
    for (const auto &[decimal, written] : amounts)
        EXPECT_EQ(auth::turkishAmount(decimal).value_or(QString()), QString::fromLatin1(written))
            << decimal;
    // A comma is valid in the output but not in the input, so "12,5" gives no value.
    EXPECT_FALSE(auth::turkishAmount("12,5").has_value());
    // Covers all five escaped characters at once. The ampersands that the escaping itself adds
    // must not be escaped again: "<" becomes "&lt;", not "&amp;lt;".
    EXPECT_EQ(auth::htmlEscape(QStringLiteral("<b a=\"1\">Ali & Veli's</b>")),
        QStringLiteral("&lt;b a=&quot;1&quot;&gt;Ali &amp; Veli&#39;s&lt;/b&gt;"));
}

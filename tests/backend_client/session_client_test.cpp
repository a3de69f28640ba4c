// The client's sign-in session against a real gateway: sign-in and its events, the session kept
// across a restart, a refresh before the token expires, one refresh and one retry on a 401, a
// refused refresh that signs out, sign-out scopes, sign-up with codes, the recovery exchange,
// and the log lines of all of it free of secrets.

#include "client_fixture.h"

#include "backend_client/storage_service.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "features/auth/secure_session_storage.h"
#include "support/await_task.h"
#include "support/log_capture.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace kp;
using namespace kp::test;

namespace {

/// The auth events a client reports, in order.
struct EventLog
{
    // The connection lasts as long as the client and the lambda keeps this pointer, so the log
    // must not be moved and must still exist whenever an event fires. Events from before its
    // construction are missing, which is why tests create it at the point where they start
    // counting.
    explicit EventLog(BackendClient &client)
    {
        QObject::connect(&client, &BackendClient::authStateChanged, &client,
            [this](AuthEvent e, std::optional<BackendSession> s) {
                events << e;
                sessions << s;
            });
    }
    QList<AuthEvent> events;
    // Grows together with events, so the same index in both lists belongs to one report. An entry
    // without a value means that no session was reported.
    QList<std::optional<BackendSession>> sessions;
};

// A small read that needs no seeded rows, since an empty answer is a success too. It goes to the
// target table:businesses, the name that the faults and request counts use.
RestRequest selectBusinesses()
{
    RestRequest r;
    r.table = "businesses";
    r.columns = "id";
    return r;
}

} // namespace

TEST_F(ClientTest, SignInReportsTheSessionAndARestartRestoresIt)
{
    const QString user = account("ayse@example.com");
    {
        auto client = makeClient();
        // Must exist before start, which is what reports initialSession. That event comes even
        // when nothing is stored, then without a session.
        EventLog log(*client);
        awaitTask(client->start());
        ASSERT_EQ(log.events, QList<AuthEvent>({ AuthEvent::initialSession }));
        EXPECT_FALSE(log.sessions.last().has_value());

        const auto wrong
            = awaitTask(client->signInWithPassword({ "ayse@example.com", {} }, "yanlis"));
        ASSERT_TRUE(wrong.isFailure());
        EXPECT_EQ(wrong.failure().kind(), FailureKind::Auth);
        EXPECT_EQ(wrong.failure().message(), "Invalid login credentials");
        // A refused password must leave the client signed out, so that the sign-in below is what
        // creates the session.
        EXPECT_FALSE(client->isSignedIn());

        const auto signedIn
            = awaitTask(client->signInWithPassword({ "ayse@example.com", {} }, kPassword));
        ASSERT_TRUE(signedIn.isSuccess()) << qPrintable(signedIn.failure().toString());
        EXPECT_EQ(signedIn.value().userId, user);
        EXPECT_EQ(signedIn.value().email, "ayse@example.com");
        EXPECT_TRUE(signedIn.value().emailConfirmed);
        EXPECT_EQ(log.events.last(), AuthEvent::signedIn);
        EXPECT_EQ(log.sessions.last()->userId, user);
        EXPECT_TRUE(m_store->m_items.contains(HttpBackendClient::sessionKey));
    }
    // The app starts again with the same store: the session comes back without a sign-in.
    auto again = makeClient();
    // The first client was destroyed with its block, so the store is the one place this client can
    // get the session from.
    EventLog log(*again);
    awaitTask(again->start());
    ASSERT_TRUE(again->isSignedIn());
    EXPECT_EQ(again->currentSession()->userId, user);
    // A restored session is announced as initialSession and not as signedIn, so a listener can
    // tell a restart from a fresh sign-in.
    EXPECT_EQ(log.events, QList<AuthEvent>({ AuthEvent::initialSession }));
    EXPECT_EQ(log.sessions.last()->userId, user);
    // Shows that the restored token is still accepted by the gateway, not merely read back from
    // the store.
    EXPECT_TRUE(awaitTask(again->rest(selectBusinesses())).isSuccess());
}

TEST_F(ClientTest, TheSessionIsKeptSealedThroughTheSecureSessionStorage)
{
    const QString user = account("sealed@example.com");
    // The layers are stacked from the inside out: the memory backend holds the items, SecureStore
    // wraps it, and SecureSessionStorage is what the client sees.
    auto memory = std::make_shared<MemorySecureStoreBackend>();
    auto secure = std::make_shared<SecureStore>(memory);
    auto storage = std::make_shared<SecureSessionStorage>(secure);
    // Built directly instead of through makeClient, so that it uses this storage and not the
    // fixture's m_store.
    HttpBackendClient first(m_gateway->url(), QString::fromLatin1(m_gateway->anonKey()), storage);
    ASSERT_TRUE(
        awaitTask(first.signInWithPassword({ "sealed@example.com", {} }, kPassword)).isSuccess());
    EXPECT_TRUE(awaitTask(storage->hasAccessToken()));

    // The two clients share nothing but the storage object, so a session in the second one must
    // have come through it.
    HttpBackendClient second(m_gateway->url(), QString::fromLatin1(m_gateway->anonKey()), storage);
    awaitTask(second.start());
    ASSERT_TRUE(second.isSignedIn());
    EXPECT_EQ(second.currentSession()->userId, user);

    ASSERT_TRUE(awaitTask(second.signOut()).isSuccess());
    EXPECT_FALSE(awaitTask(storage->hasAccessToken()));
}

TEST_F(ClientTest, TheTokenIsRefreshedBeforeItExpires)
{
    account("kisa@example.com");
    // Set before the sign-in because a token's lifetime is fixed when it is issued.
    setAuthSetting("access_token_seconds", 4);
    auto client = makeClient();
    EventLog log(*client);
    ASSERT_TRUE(
        awaitTask(client->signInWithPassword({ "kisa@example.com", {} }, kPassword)).isSuccess());
    const QString firstToken = client->currentSession()->accessToken;

    // Half the 4 s lifetime before expiry the client renews on its own, no call needed.
    QSignalSpy refreshed(client.get(), &HttpBackendClient::refreshFinished);
    // The wait runs the event loop, which the client's own timer needs in order to fire. Renewal
    // is due about 2 s after sign-in, and 15 s is only the upper bound, as wait returns on the
    // signal.
    ASSERT_TRUE(refreshed.wait(15000));
    EXPECT_EQ(log.events.last(), AuthEvent::tokenRefreshed);
    ASSERT_TRUE(client->isSignedIn());
    // The access tokens can be compared here because the renewal comes about two seconds after the
    // first token was issued.
    EXPECT_NE(client->currentSession()->accessToken, firstToken);
    EXPECT_EQ(requestsTo("auth:token", "grant_type=refresh_token"), 1);
    EXPECT_TRUE(awaitTask(client->rest(selectBusinesses())).isSuccess());
    // The stored session follows the refresh.
    EXPECT_TRUE(m_store->m_items.value(HttpBackendClient::sessionKey)
                    .contains(client->currentSession()->accessToken));
}

TEST_F(ClientTest, A401IsAnsweredByOneRefreshAndOneRetry)
{
    account("yeniden@example.com");
    auto client = makeClient();
    ASSERT_TRUE(awaitTask(client->signInWithPassword({ "yeniden@example.com", {} }, kPassword))
                    .isSuccess());
    // Reads the store anew at each call, so the same lambda gives the token before and after a
    // refresh.
    const auto refreshTokenOf = [this] {
        return QJsonDocument::fromJson(
            m_store->m_items.value(HttpBackendClient::sessionKey).toUtf8())
            .object()
            .value("refresh_token")
            .toString();
    };
    const QString firstRefresh = refreshTokenOf();
    // Without a times entry the fault refuses one request, so the retry reaches the real table.
    addFault({ { "target", "table:businesses" }, { "status", 401 }, { "code", "PGRST301" },
        { "message", "JWT expired" } });

    const auto rows = awaitTask(client->rest(selectBusinesses()));
    ASSERT_TRUE(rows.isSuccess()) << qPrintable(rows.failure().toString());
    EXPECT_EQ(requestsTo("auth:token", "grant_type=refresh_token"), 1);
    // The refused request and its retry make two.
    EXPECT_EQ(requestsTo("table:businesses"), 2);
    // The refresh token rotates with every refresh (an access token signed in the same second
    // may read the same).
    EXPECT_NE(refreshTokenOf(), firstRefresh);

    // A second refusal after the retry is the caller's failure: no loop of refreshes.
    addFault({ { "target", "table:businesses" }, { "status", 401 }, { "times", 2 },
        { "code", "PGRST301" }, { "message", "JWT expired" } });
    const auto refused = awaitTask(client->rest(selectBusinesses()));
    ASSERT_TRUE(refused.isFailure());
    EXPECT_EQ(refused.failure().code(), QString("PGRST301"));
    // The counts run on from the first half: one more refresh makes 2, and two more table
    // requests, both refused, make 4. A loop of refreshes would show as higher numbers.
    EXPECT_EQ(requestsTo("auth:token", "grant_type=refresh_token"), 2);
    EXPECT_EQ(requestsTo("table:businesses"), 4);
}

TEST_F(ClientTest, TwoCallsRefusedAtOnceShareOneRefresh)
{
    account("ikili@example.com");
    auto client = makeClient();
    ASSERT_TRUE(
        awaitTask(client->signInWithPassword({ "ikili@example.com", {} }, kPassword)).isSuccess());
    // One refusal is meant for each call. If the calls ran one after the other, the first call's
    // retry would take the second refusal and fail.
    addFault({ { "target", "table:businesses" }, { "status", 401 }, { "times", 2 },
        { "code", "PGRST301" }, { "message", "JWT expired" } });
    // Both calls are under way before either answer arrives.
    QCoro::Task<Result<QJsonValue>> first = client->rest(selectBusinesses());
    QCoro::Task<Result<QJsonValue>> second = client->rest(selectBusinesses());
    // A QCoro task can be moved but not copied, so each is handed over to awaitTask. While the
    // first is awaited, the event loop also carries the second forward.
    EXPECT_TRUE(awaitTask(std::move(first)).isSuccess());
    EXPECT_TRUE(awaitTask(std::move(second)).isSuccess());
    // A second refresh would use the rotated-away token and end the session.
    EXPECT_EQ(requestsTo("auth:token", "grant_type=refresh_token"), 1);
    // Two refused requests and one retry for each of them.
    EXPECT_EQ(requestsTo("table:businesses"), 4);
    EXPECT_TRUE(client->isSignedIn());
}

TEST_F(ClientTest, ARefusedRefreshDropsTheSessionAndSignsOut)
{
    account("biten@example.com");
    auto client = makeClient();
    ASSERT_TRUE(
        awaitTask(client->signInWithPassword({ "biten@example.com", {} }, kPassword)).isSuccess());
    // Another device ends every session of the account.
    auto other = std::make_unique<HttpBackendClient>(
        m_gateway->url(), QString::fromLatin1(m_gateway->anonKey()), nullptr);
    ASSERT_TRUE(
        awaitTask(other->signInWithPassword({ "biten@example.com", {} }, kPassword)).isSuccess());
    ASSERT_TRUE(awaitTask(other->signOut(SignOutScope::global)).isSuccess());
    EXPECT_FALSE(other->isSignedIn());

    // Created after the sign-in, so the expected list holds nothing but the sign-out.
    EventLog log(*client);
    // The client still counts itself signed in up to here, since the other client's global
    // sign-out reaches it only when its refresh is refused. A refusal comes back as false, and the
    // session is then dropped from memory and from the store.
    EXPECT_FALSE(awaitTask(client->refreshSession()));
    EXPECT_FALSE(client->isSignedIn());
    EXPECT_EQ(log.events, QList<AuthEvent>({ AuthEvent::signedOut }));
    EXPECT_FALSE(log.sessions.last().has_value());
    EXPECT_FALSE(m_store->m_items.contains(HttpBackendClient::sessionKey));
}

TEST_F(ClientTest, SignOutScopes)
{
    account("kapsam@example.com");
    auto a = makeClient();
    // Given no storage, so that b's sign-in does not overwrite the session a keeps in m_store.
    auto b = std::make_unique<HttpBackendClient>(
        m_gateway->url(), QString::fromLatin1(m_gateway->anonKey()), nullptr);
    for (HttpBackendClient *c : { a.get(), b.get() })
        ASSERT_TRUE(
            awaitTask(c->signInWithPassword({ "kapsam@example.com", {} }, kPassword)).isSuccess());

    // "others" ends b's session on the backend and keeps a's.
    ASSERT_TRUE(awaitTask(a->signOut(SignOutScope::others)).isSuccess());
    EXPECT_TRUE(a->isSignedIn());
    // Refreshing asks the backend, so these two lines tell which session still lives there;
    // isSignedIn alone reflects the client's own state.
    EXPECT_TRUE(awaitTask(a->refreshSession()));
    EXPECT_FALSE(awaitTask(b->refreshSession()));

    // Started after the "others" sign-out and the refresh, so just the local sign-out is counted.
    EventLog log(*a);
    ASSERT_TRUE(awaitTask(a->signOut(SignOutScope::local)).isSuccess());
    EXPECT_FALSE(a->isSignedIn());
    EXPECT_EQ(log.events, QList<AuthEvent>({ AuthEvent::signedOut }));
}

TEST_F(ClientTest, SignUpWithACodeAndResend)
{
    auto client = makeClient();
    const auto up = awaitTask(client->signUp({ "kod@example.com", {} }, kPassword));
    ASSERT_TRUE(up.isSuccess()) << qPrintable(up.failure().toString());
    // Success without a session is a valid result of signUp, so callers must check the optional
    // before they use it.
    EXPECT_FALSE(up.value().has_value()); // confirmation needed first
    const QString firstCode = lastCode("kod@example.com");

    ASSERT_TRUE(awaitTask(client->resend({ "kod@example.com", {} }, "signup")).isSuccess());
    // Read after the resend, so this is the code from the second mail, the one used for the
    // verification below.
    const QString code = lastCode("kod@example.com");
    EXPECT_EQ(outbox("kod@example.com").size(), 2);

    const auto wrong = awaitTask(client->verifyOtp({ "kod@example.com", {} }, "000000", "signup"));
    // The issued code could itself be 000000, and then this attempt would not be a wrong one, so
    // the refusal is checked only when the two differ.
    if (code != "000000") {
        ASSERT_TRUE(wrong.isFailure());
        EXPECT_EQ(wrong.failure().kind(), FailureKind::Auth);
    }
    // Created after the wrong attempt, so the list shows that verification reports exactly one
    // signedIn.
    EventLog log(*client);
    const auto verified = awaitTask(client->verifyOtp({ "kod@example.com", {} }, code, "signup"));
    ASSERT_TRUE(verified.isSuccess()) << qPrintable(verified.failure().toString());
    EXPECT_TRUE(verified.value().emailConfirmed);
    EXPECT_EQ(log.events, QList<AuthEvent>({ AuthEvent::signedIn }));
    Q_UNUSED(firstCode);

    // Needs no separate sign-in, as verifying the code already gave the client a session.
    const auto updated
        = awaitTask(client->updateUser({ { "data", QJsonObject { { "ad", "Kod" } } } }));
    ASSERT_TRUE(updated.isSuccess()) << qPrintable(updated.failure().toString());
    EXPECT_EQ(log.events.last(), AuthEvent::userUpdated);
}

TEST_F(ClientTest, PasswordRecoveryExchangesTheLinkCodeWithTheStoredVerifier)
{
    const QString user = account("kurtar@example.com");
    auto client = makeClient();
    ASSERT_TRUE(awaitTask(
        client->resetPasswordForEmail("kurtar@example.com", "kalvorenplus://sifre-yenile"))
                    .isSuccess());
    // The verifier is written when the mail is requested and must survive until the link is
    // opened, so it lives in the store and not just in memory.
    ASSERT_TRUE(m_store->m_items.contains(HttpBackendClient::verifierKey));
    const QString verifier = m_store->m_items.value(HttpBackendClient::verifierKey);

    // The e-mail's link goes through the backend's verify route, which sends the browser on to
    // the app's address with the code.
    const QJsonArray mails = outbox("kurtar@example.com");
    ASSERT_FALSE(mails.isEmpty());
    const QString link = mails.last().toObject().value("link").toString();
    ASSERT_FALSE(link.isEmpty()) << QJsonDocument(mails.last().toObject()).toJson().constData();
    const auto redirect = kpb::test::rawCall("GET", link);
    // Integer division accepts any redirect status, for example 302 / 100 = 3. The redirect must
    // be returned and not followed, since the code is read from its address.
    ASSERT_EQ(redirect.status / 100, 3) << redirect.body.constData();
    const QString code
        = QUrlQuery(QUrl::fromEncoded(redirect.location).query()).queryItemValue("code");
    ASSERT_FALSE(code.isEmpty()) << redirect.location.constData();
    // The link may pass through a mailbox and a browser, so it carries the code alone; the
    // verifier stays with the client that asked for the recovery.
    EXPECT_FALSE(redirect.location.contains(verifier.toUtf8()));

    EventLog log(*client);
    // Just the code is passed in, because the client fetches the verifier from its own store.
    // After the exchange that verifier is used up and removed, so a new recovery has to start with
    // a new mail.
    const auto session = awaitTask(client->exchangeRecoveryCode(code));
    ASSERT_TRUE(session.isSuccess()) << qPrintable(session.failure().toString());
    EXPECT_EQ(session.value().userId, user);
    // Reported as passwordRecovery instead of signedIn, which lets a listener ask for the new
    // password although a session already exists.
    EXPECT_EQ(log.events, QList<AuthEvent>({ AuthEvent::passwordRecovery }));
    EXPECT_FALSE(m_store->m_items.contains(HttpBackendClient::verifierKey));

    const auto changed = awaitTask(client->updateUser({ { "password", "Yeni-Parola-2026!" } }));
    ASSERT_TRUE(changed.isSuccess()) << qPrintable(changed.failure().toString());
    // A separate sign-in shows that the backend took the new password; the recovery session would
    // stay usable without proving that.
    auto fresh = makeClient();
    EXPECT_TRUE(
        awaitTask(fresh->signInWithPassword({ "kurtar@example.com", {} }, "Yeni-Parola-2026!"))
            .isSuccess());
}

TEST_F(ClientTest, NoLogLineCarriesATokenPasswordKeyOrSession)
{
    account("gizli@example.com");
    // Starts before the client is built, so its log lines are captured from the beginning.
    LogCapture capture;
    auto client = makeClient();
    awaitTask(client->start());
    ASSERT_TRUE(
        awaitTask(client->signInWithPassword({ "gizli@example.com", {} }, "yanlis-parola-1"))
            .isFailure());
    ASSERT_TRUE(
        awaitTask(client->signInWithPassword({ "gizli@example.com", {} }, kPassword)).isSuccess());
    // Copied, because the refresh below replaces the client's session and the sign-out ends it.
    const BackendSession session = *client->currentSession();
    const QString stored = m_store->m_items.value(HttpBackendClient::sessionKey);
    const QString refreshToken
        = QJsonDocument::fromJson(stored.toUtf8()).object().value("refresh_token").toString();
    // Empty secrets are skipped in the final loop, so an empty token would let the check pass
    // without testing anything.
    ASSERT_FALSE(refreshToken.isEmpty());

    // Forces the refresh and the retry, so the lines logged on that path are searched as well.
    addFault({ { "target", "table:businesses" }, { "status", 401 }, { "code", "PGRST301" },
        { "message", "JWT expired" } });
    EXPECT_TRUE(awaitTask(client->rest(selectBusinesses())).isSuccess());
    RestRequest bad;
    // The body of this failing insert holds a password-like value, which must not reach the log
    // together with the error.
    bad.method = RestRequest::Method::Insert;
    bad.table = "businesses";
    bad.body = QJsonObject { { "id", "x" }, { "yeni_sifre", "parola-gövdede-9" } };
    EXPECT_TRUE(awaitTask(client->rest(bad)).isFailure());
    // The result is ignored, as the call matters here just for what it may log about its body.
    awaitTask(client->invokeFunction("telefon-sifre-sifirla",
        QJsonObject { { "islem", "sifre_yenile" }, { "yeni_sifre", "parola-gövdede-9" } }));
    // An upload through the helper (the gateway refuses the storage route; the failure is
    // logged).
    QTemporaryDir dir;
    const QString image = dir.filePath("logo.png");
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png-bytes");
    // Closing writes out the buffered bytes before the upload opens the file by its path.
    file.close();
    StorageService storage(*client);
    EXPECT_TRUE(awaitTask(storage.uploadImage("logolar", image, "B/logo.png")).isFailure());
    awaitTask(client->signOut());

    QStringList all = capture.lines();
    ASSERT_TRUE(capture.contains("[STORAGE]")); // the capture did see the app's lines
    // Errors and their causes are captured apart from the lines, and a secret can hide in a cause
    // as easily as in a message.
    all << capture.errors() << capture.errorCauses();
    const QString text = all.join('\n');
    // Besides the values themselves, the list names the words around them, so a logged header or
    // session JSON is caught even when its token is a different one. The refresh token takes part
    // once the sign-out has left no current session.
    const QStringList secrets { kPassword, "yanlis-parola-1", "parola-gövdede-9",
        session.accessToken, client->currentSession() ? QString() : refreshToken,
        QString::fromLatin1(m_gateway->anonKey()), "Bearer", "refresh_token", "access_token" };
    for (const QString &secret : secrets)
        if (!secret.isEmpty()) {
            // On a failure at most the first 12 characters are printed, so a long token does not
            // end up whole in the test output.
            EXPECT_FALSE(text.contains(secret)) << qPrintable(secret.left(12));
        }
}

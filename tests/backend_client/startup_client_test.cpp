// The start-up with a configured backend: the real client is installed, restores the session an
// earlier run left in the secure store, and an offline start keeps that session.

#include "client_fixture.h"

#include "core/clock.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "features/auth/secure_session_storage.h"
#include "shell/app_bootstrap.h"
#include "shell/env_file.h"
#include "support/await_task.h"

#include <QJsonDocument>
#include <QTcpServer>

using namespace kp;
using namespace kp::test;

// One SecureStore links the two clients: the first signs in and leaves its session there, and the
// client that the start-up builds has no other source for it.
TEST_F(ClientTest, TheStartUpInstallsTheRealClientWithTheStoredSession)
{
    const QString user = account("acilis@example.com");
    auto secure = std::make_shared<SecureStore>(std::make_shared<MemorySecureStoreBackend>());
    // The start-up call below is handed no store, so this one has to be installed process-wide
    // before appBackendStartup() runs.
    SecureStore::setInstance(secure);
    {
        // An earlier run signed in.
        HttpBackendClient earlier(m_gateway->url(), QString::fromLatin1(m_gateway->anonKey()),
            std::make_shared<SecureSessionStorage>(secure));
        ASSERT_TRUE(awaitTask(earlier.signInWithPassword({ "acilis@example.com", {} }, kPassword))
                        .isSuccess());
    }
    EnvFile env;
    env.loadFromText(QStringLiteral("SUPABASE_URL=%1\nSUPABASE_ANON_KEY=%2\n")
                         .arg(m_gateway->url(), QString::fromLatin1(m_gateway->anonKey())));
    const BackendStartup startup = appBackendStartup();
    awaitTask(initBackendClient(Clock::system(), env, startup));

    BackendClient &client = BackendClient::instance();
    EXPECT_TRUE(startup.isInitialised());
    EXPECT_TRUE(client.isConfigured());
    EXPECT_TRUE(client.initialSessionReported());
    // An assert rather than an expect, because the next line dereferences currentSession().
    ASSERT_TRUE(client.isSignedIn());
    EXPECT_EQ(client.currentSession()->userId, user);
    RestRequest r;
    r.table = "businesses";
    EXPECT_TRUE(awaitTask(client.rest(r)).isSuccess());

    // The installed pointer is cleared before the delete, so instance() cannot hand out a
    // destroyed client. The reference taken earlier still gives the address to delete.
    BackendClient::setInstance(nullptr);
    delete &client;
    SecureStore::setInstance(nullptr);
}

// Three clients use m_store in turn: one signs in, one starts against a dead address, and one
// starts against the gateway again.
TEST_F(ClientTest, AnOfflineStartKeepsAnExpiredStoredSession)
{
    const QString user = account("cevrimdisi@example.com");
    {
        auto online = makeClient();
        ASSERT_TRUE(
            awaitTask(online->signInWithPassword({ "cevrimdisi@example.com", {} }, kPassword))
                .isSuccess());
    }
    // The stored token has expired meanwhile, and the backend cannot be reached.
    QJsonObject stored
        = QJsonDocument::fromJson(m_store->m_items.value(HttpBackendClient::sessionKey).toUtf8())
              .object();
    // Only the expiry is moved, to sixty seconds ago. The rest of the session stays as stored, so
    // the last client can still renew it.
    stored.insert("expires_at", QDateTime::currentSecsSinceEpoch() - 60);
    m_store->m_items.insert(HttpBackendClient::sessionKey,
        QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
    // Listening without a port number makes the system pick a free one. After close() nothing
    // listens there, so connections are refused quickly. The port must be read before close(),
    // since serverPort() gives 0 afterwards.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const QString nowhere = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();

    auto offline = makeClient(nowhere);
    awaitTask(offline->start());
    ASSERT_TRUE(offline->isSignedIn());
    EXPECT_EQ(offline->currentSession()->userId, user);
    // The failed start must not erase the entry, because the next client reads its session from
    // it.
    EXPECT_TRUE(m_store->m_items.contains(HttpBackendClient::sessionKey));

    // Back online: the start renews the expired token before the app sees the session.
    auto online = makeClient();
    awaitTask(online->start());
    ASSERT_TRUE(online->isSignedIn());
    EXPECT_EQ(requestsTo("auth:token", "grant_type=refresh_token"), 1);
    RestRequest r;
    r.table = "businesses";
    EXPECT_TRUE(awaitTask(online->rest(r)).isSuccess());
}

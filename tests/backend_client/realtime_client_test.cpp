// The app's realtime client against a real gateway: a channel subscribes and hears changes with
// their type, table, record and old record; a refused join, a channel broken by the server and
// a join left unanswered are reported and joined again; a dropped socket comes back with its
// channels; and the access token follows the HTTP client's refreshes.

#include "client_fixture.h"

#include "backend_client/realtime_client.h"
#include "backend_client/storage_service.h"
#include "support/await_task.h"
#include "support/log_capture.h"
#include "support/settle.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace kp;
using namespace kp::test;
using kpb::test::row;

namespace {

/// The statuses a channel reports, in order, with their reasons.
struct StatusLog
{
    // Both lists grow by one entry per report, so an index found in the statuses also picks the
    // matching reason.
    QList<ChannelStatus> statuses;
    QStringList reasons;

    StatusCallback callback()
    {
        // The callback holds a pointer to this log, which must therefore stay alive and in place
        // for as long as the channel can report.
        return [this](ChannelStatus s, const QString &reason) {
            statuses << s;
            reasons << reason;
        };
    }
    int count(ChannelStatus s) const { return int(statuses.count(s)); }
};

} // namespace

// SetUp only prepares the account and its business and opens no realtime connection. A test
// normally calls signIn, then customersChannel, waits for the subscribed status and only then
// writes rows, because a change made before the join would not be heard. The gateway's behaviour
// is steered through hook and observed through hub.
class RealtimeClientTest : public ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        if (HasFatalFailure())
            return;
        m_user = account("canli@example.com");
        ASSERT_FALSE(m_user.isEmpty());
        // The business belongs to the signed-in user, whose token is used both to write the
        // customers and to hear about them.
        seed("businesses", { row({ { "id", "B" }, { "user_id", m_user }, { "name", "Dükkan" } }) });
    }

    /// The HTTP client signed in and a realtime client following its session.
    void signIn()
    {
        // The HTTP client must hold a session before the realtime client is made to follow it, so
        // the order of these steps matters.
        m_http = makeClient();
        const auto signedIn
            = awaitTask(m_http->signInWithPassword({ "canli@example.com", {} }, kPassword));
        ASSERT_TRUE(signedIn.isSuccess()) << qPrintable(signedIn.failure().toString());
        m_realtime = makeRealtime();
        m_realtime->followSession(m_http.get());
    }

    std::unique_ptr<RealtimeClient> makeRealtime()
    {
        auto client = std::make_unique<RealtimeClient>(
            m_gateway->url(), QString::fromLatin1(m_gateway->anonKey()));
        // Short times keep the failure tests quick: an unanswered join is given up after 700 ms
        // and retries wait 50 to 200 ms. The 300 ms heartbeat also lies well under the 600 ms idle
        // limit one test sets.
        RealtimeClient::Timing timing;
        timing.joinTimeoutMs = 700;
        timing.heartbeatMs = 300;
        timing.backoffMs = { 50, 100, 200 };
        client->setTiming(timing);
        return client;
    }

    /// A channel on the business's customers, subscribed; its changes go to m_changes.
    RealtimeChannel *customersChannel(StatusLog &log, RealtimeClient *client = nullptr)
    {
        // Without an explicit client this uses m_realtime, so signIn must have run first. The
        // hooks that name a topic rely on this same channel name.
        RealtimeChannel *channel
            = (client ? client : m_realtime.get())->channel("sync_B_customers");
        // The binding is registered before subscribing because the join message carries the list
        // of bindings to the server.
        channel->onChanges({ "*", "public", "customers", "business_id=eq.B" },
            [this](const RealtimeChange &c) { m_changes << c; });
        channel->subscribe(log.callback());
        return channel;
    }

    void writeCustomer(const QString &id, const QString &name)
    {
        // The Prefer header turns the insert into an upsert: writing "c1" a second time updates
        // the row, which is how the tests get an UPDATE after an INSERT. Both cases answer 201.
        const auto r = call("POST", "/rest/v1/customers",
            QJsonDocument(row({ { "id", id }, { "user_id", m_user }, { "business_id", "B" },
                              { "name", name }, { "updated_at", "2025-01-31T09:15:02.000Z" },
                              { "created_at", "2025-01-31T09:15:02.000Z" } }))
                .toJson(QJsonDocument::Compact),
            tokenFor(m_user), { { "Prefer", "resolution=merge-duplicates" } });
        ASSERT_EQ(r.status, 201) << r.body.constData();
    }

    // A snapshot of the gateway's side: its open sockets and the channels joined on them, each
    // with its user.
    QJsonObject hub() { return call("GET", "/__control/realtime").json.object(); }
    void hook(const QJsonObject &o)
    {
        const auto r = call("POST", "/__control/realtime", kpb::test::compact(o));
        ASSERT_LT(r.status, 300) << r.body.constData();
    }

    QString m_user;
    // Declared before m_realtime and so destroyed after it, since the realtime client follows the
    // session of this object.
    std::unique_ptr<HttpBackendClient> m_http;
    std::unique_ptr<RealtimeClient> m_realtime;
    // Shared by all the channels customersChannel makes, so a test that runs several rounds clears
    // it at the start of each.
    QList<RealtimeChange> m_changes;
};

TEST_F(RealtimeClientTest, SubscribesAndHearsEachChangeWithTypeTableRecordAndOldRecord)
{
    signIn();
    StatusLog log;
    customersChannel(log);
    // A second channel on another table: the changes of customers never reach it.
    QList<RealtimeChange> productChanges;
    StatusLog productLog;
    RealtimeChannel *products = m_realtime->channel("sync_B_products");
    products->onChanges({ "*", "public", "products", "business_id=eq.B" },
        [&](const RealtimeChange &c) { productChanges << c; });
    products->subscribe(productLog.callback());

    // Both joins have to be confirmed before the first write, or the INSERT could happen while
    // nobody is listening.
    ASSERT_TRUE(settleUntil([&] { return log.count(ChannelStatus::subscribed) == 1; }));
    ASSERT_TRUE(settleUntil([&] { return productLog.count(ChannelStatus::subscribed) == 1; }));
    // Both channels share one socket, joined as the signed-in user.
    const QJsonObject state = hub();
    // Two channels but one socket: channels are multiplexed, so a second one must not open another
    // connection.
    EXPECT_EQ(state.value("sockets").toInt(), 1);
    ASSERT_EQ(state.value("channels").toArray().size(), 2);
    for (const QJsonValue &c : state.value("channels").toArray())
        EXPECT_EQ(c.toObject().value("user_id").toString(), m_user);

    writeCustomer("c1", "Ayşe");
    ASSERT_TRUE(settleUntil([&] { return m_changes.size() == 1; }));
    EXPECT_EQ(m_changes[0].type, "INSERT");
    EXPECT_EQ(m_changes[0].table, "customers");
    EXPECT_EQ(m_changes[0].schema, "public");
    EXPECT_EQ(m_changes[0].record.value("id").toString(), "c1");
    EXPECT_EQ(m_changes[0].record.value("name").toString(), "Ayşe");

    writeCustomer("c1", "Ayşe Hanım");
    ASSERT_TRUE(settleUntil([&] { return m_changes.size() == 2; }));
    EXPECT_EQ(m_changes[1].type, "UPDATE");
    EXPECT_EQ(m_changes[1].record.value("name").toString(), "Ayşe Hanım");
    // The filter of this check is the old record's id only; the test does not ask for the old
    // name.
    EXPECT_EQ(m_changes[1].oldRecord.value("id").toString(), "c1");

    const auto removed = call("DELETE", "/rest/v1/customers?id=eq.c1", {}, tokenFor(m_user));
    ASSERT_LT(removed.status, 300) << removed.body.constData();
    ASSERT_TRUE(settleUntil([&] { return m_changes.size() == 3; }));
    EXPECT_EQ(m_changes[2].type, "DELETE");
    // A deleted row has no new state, so a listener must take the id from the old record.
    EXPECT_TRUE(m_changes[2].record.isEmpty());
    EXPECT_EQ(m_changes[2].oldRecord.value("id").toString(), "c1");

    // Checked after all three customer changes have arrived, so a change sent to the wrong channel
    // has had time to show up.
    EXPECT_TRUE(productChanges.isEmpty());
    EXPECT_EQ(log.count(ChannelStatus::channelError), 0);

    // Leaving: closed, and the server forgets the channel.
    RealtimeChannel *customers = m_realtime->channels().first();
    // The customers channel was created first, which is why it is the first in the client's list.
    customers->unsubscribe();
    ASSERT_TRUE(settleUntil([&] { return log.count(ChannelStatus::closed) == 1; }));
    // The write below has to wait until the server has dropped the channel; otherwise c2 could
    // still be delivered rightfully and the count of 3 would fail.
    ASSERT_TRUE(settleUntil([&] { return hub().value("channels").toArray().size() == 1; }));
    writeCustomer("c2", "Veli");
    // An event that must not come can't be waited for, so the event loop gets some rounds in which
    // a stray change could arrive.
    settleRounds(20);
    EXPECT_EQ(m_changes.size(), 3);
}

TEST_F(RealtimeClientTest, AChannelRefusedOrBrokenByTheServerReportsTheReasonAndJoinsAgain)
{
    struct Case
    {
        const char *action;
        const char *reason;
        bool afterJoin; // the server breaks a joined channel rather than refusing the join
    };
    // One case fails before the channel is ever joined and the other after, since the client has
    // to recover from both with the same report and retry.
    const Case cases[] = {
        { "reject_join", "Unauthorized: you do not have permissions to read from this table",
            false },
        { "error", "channel crashed", true },
    };
    signIn();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        m_changes.clear();
        StatusLog log;
        if (!c.afterJoin)
            hook({ { "action", c.action }, { "reason", c.reason },
                { "topic", "sync_B_customers" } });
        // A refusal has to be armed before this call so that it meets the first join. A break is
        // sent only after the join is confirmed, as it needs a joined channel to act on.
        customersChannel(log);
        if (c.afterJoin) {
            ASSERT_TRUE(settleUntil([&] { return log.count(ChannelStatus::subscribed) == 1; }));
            hook({ { "action", c.action }, { "reason", c.reason } });
        }
        ASSERT_TRUE(settleUntil([&] { return log.count(ChannelStatus::channelError) == 1; }));
        // The reason must be passed on word for word. The position of the first channelError
        // selects it from the parallel list.
        EXPECT_EQ(log.reasons.at(log.statuses.indexOf(ChannelStatus::channelError)), c.reason);
        // Joined again after a short wait; changes flow once more.
        const int joins = c.afterJoin ? 2 : 1;
        // A refused channel gets its first subscribed status here, a broken one its second,
        // because it had already joined before the break.
        ASSERT_TRUE(settleUntil([&] { return log.count(ChannelStatus::subscribed) == joins; }));
        EXPECT_EQ(log.statuses.last(), ChannelStatus::subscribed);
        // The action is part of the id, so each round inserts a new row.
        writeCustomer(QStringLiteral("c-%1").arg(c.action), "Ayşe");
        ASSERT_TRUE(settleUntil([&] { return !m_changes.isEmpty(); }));
        // A refusal is an answer: it must be reported as an error at once and not wait for the
        // join timeout.
        EXPECT_EQ(log.count(ChannelStatus::timedOut), 0);
        // The log ends with this round: the channel goes while it is still listened to.
        m_realtime->removeAllChannels();
        // No wait stands between the removal and this check, so removeAllChannels has to report
        // closed before it returns. The next round then starts the same topic with a new log.
        EXPECT_EQ(log.statuses.last(), ChannelStatus::closed);
    }
}

TEST_F(RealtimeClientTest, AWithheldJoinReplyTimesOutAndTheNextJoinSucceeds)
{
    signIn();
    // Armed before the join so that the first join is the one left without a reply. The channel
    // then waits out its 700 ms, reports timedOut and tries again.
    hook({ { "action", "withhold_reply" }, { "topic", "sync_B_customers" } });
    StatusLog log;
    customersChannel(log);
    ASSERT_TRUE(settleUntil([&] { return !log.statuses.isEmpty(); }));
    EXPECT_EQ(log.statuses.first(), ChannelStatus::timedOut);
    ASSERT_TRUE(settleUntil([&] { return log.count(ChannelStatus::subscribed) == 1; }));
    // The full list is compared to show that the timeout is reported once and is not followed by a
    // channelError.
    EXPECT_EQ(
        log.statuses, QList<ChannelStatus>({ ChannelStatus::timedOut, ChannelStatus::subscribed }));
    writeCustomer("c1", "Ayşe");
    ASSERT_TRUE(settleUntil([&] { return m_changes.size() == 1; }));
}

TEST_F(RealtimeClientTest, ADroppedSocketIsOpenedAgainAndItsChannelsJoinAgain)
{
    signIn();
    StatusLog log;
    customersChannel(log);
    ASSERT_TRUE(settleUntil([&] { return log.count(ChannelStatus::subscribed) == 1; }));
    // The spy starts after the first connection is up, so it counts only the changes caused by the
    // drop.
    QSignalSpy connection(m_realtime.get(), &RealtimeClient::connectedChanged);

    hook({ { "action", "drop" } });
    ASSERT_TRUE(settleUntil([&] { return log.count(ChannelStatus::channelError) == 1; }));
    ASSERT_TRUE(settleUntil([&] { return log.count(ChannelStatus::subscribed) == 2; }));
    // The lost socket reaches the channel as a channelError, and the same channel object then
    // subscribes again without help from the test.
    EXPECT_EQ(log.statuses,
        QList<ChannelStatus>(
            { ChannelStatus::subscribed, ChannelStatus::channelError, ChannelStatus::subscribed }));
    EXPECT_GE(connection.count(), 2); // down, then up again
    EXPECT_TRUE(m_realtime->isConnected());
    const QJsonObject state = hub();
    // The server must be left with one socket and one channel: a client that opened several
    // sockets or joined twice would show here.
    EXPECT_EQ(state.value("sockets").toInt(), 1);
    EXPECT_EQ(state.value("channels").toArray().size(), 1);

    writeCustomer("c1", "Ayşe");
    // Exactly one change is expected; a binding registered twice by the second join would deliver
    // the write more than once.
    ASSERT_TRUE(settleUntil([&] { return m_changes.size() == 1; }));
    EXPECT_EQ(m_changes[0].record.value("name").toString(), "Ayşe");
}

TEST_F(RealtimeClientTest, TheAccessTokenFollowsTheSessionRefresh)
{
    // The gateway closes a channel whose token has run out (it checks at each heartbeat). With
    // a 3 s token a channel outlives its first token only when the refreshed one reaches it.
    struct Case
    {
        const char *name;
        bool follows;
    };
    for (const Case &c : { Case { "following the session", true }, Case { "left alone", false } }) {
        SCOPED_TRACE(c.name);
        // The lifetime is set before the sign-in so that the very first token already has it.
        setAuthSetting("access_token_seconds", 3);
        m_http = makeClient();
        ASSERT_TRUE(awaitTask(m_http->signInWithPassword({ "canli@example.com", {} }, kPassword))
                        .isSuccess());
        m_realtime = makeRealtime();
        // followSession passes on later tokens as well, whereas setAuth hands over this one token
        // and leaves the channel with it when the HTTP client refreshes.
        if (c.follows)
            m_realtime->followSession(m_http.get());
        else
            m_realtime->setAuth(m_http->currentSession()->accessToken);
        m_changes.clear();
        StatusLog log;
        customersChannel(log);
        ASSERT_TRUE(settleUntil([&] { return log.count(ChannelStatus::subscribed) == 1; }));

        QSignalSpy refreshed(m_http.get(), &HttpBackendClient::refreshFinished);
        // The wait runs the event loop until the HTTP client has refreshed its token on its own;
        // the test does not ask for the refresh.
        ASSERT_TRUE(refreshed.wait(10000));
        ASSERT_TRUE(m_http->isSignedIn());
        // Past the first token's end, with heartbeats in between.
        settleUntil([] { return false; }, 3500);
        // By now the loop has run for 3.5 s since the refresh, longer than the 3 s life of the
        // first token and with about eleven 300 ms heartbeats at which the gateway could check it.
        writeCustomer(QStringLiteral("c-%1").arg(c.follows), "Ayşe");
        if (c.follows) {
            ASSERT_TRUE(settleUntil([&] { return m_changes.size() == 1; }));
            // A single subscribed entry proves that the channel lived on without a break. A close
            // followed by a quick rejoin would add entries.
            EXPECT_EQ(log.statuses, QList<ChannelStatus>({ ChannelStatus::subscribed }));
        } else {
            // The left-alone channel ends as closed and not as channelError, with the expiry named
            // in the reason, and hears nothing of the write.
            ASSERT_TRUE(settleUntil([&] { return log.count(ChannelStatus::closed) == 1; }));
            EXPECT_TRUE(log.reasons.join(' ').contains("expired"));
            settleRounds(20);
            EXPECT_TRUE(m_changes.isEmpty());
        }
        // The realtime client goes before the log leaves its scope and before the next round
        // replaces the HTTP client it may be following.
        m_realtime.reset();
    }
}

TEST_F(RealtimeClientTest, TheHeartbeatKeepsAQuietSocketOpen)
{
    // The gateway closes a socket silent for 600 ms. A client beating every 300 ms keeps its
    // channel through a quiet second; one beating every 5 s loses it and comes back.
    hook({ { "action", "idle_limit" }, { "ms", 600 } });
    struct Case
    {
        int heartbeatMs;
        bool kept;
    };
    for (const Case &c : { Case { 300, true }, Case { 5000, false } }) {
        SCOPED_TRACE(c.heartbeatMs);
        auto client = makeRealtime();
        // Only the heartbeat is changed, so the short join timeout and retry waits of makeRealtime
        // stay in force.
        RealtimeClient::Timing timing = client->timing();
        timing.heartbeatMs = c.heartbeatMs;
        client->setTiming(timing);
        StatusLog log;
        customersChannel(log, client.get());
        ASSERT_TRUE(settleUntil([&] { return log.count(ChannelStatus::subscribed) == 1; }));
        // The condition is never met, so this simply runs the event loop for 1.5 s. That is two
        // and a half idle limits: about five beats at 300 ms, but none at 5 s.
        settleUntil([] { return false; }, 1500);
        if (c.kept)
            EXPECT_EQ(log.statuses, QList<ChannelStatus>({ ChannelStatus::subscribed }));
        else
            EXPECT_GE(log.count(ChannelStatus::channelError), 1);
        // The channel is removed while its log still exists, since both go at the end of the
        // round.
        client->removeAllChannels();
    }
}

TEST_F(RealtimeClientTest, NoLogLineOfASignInUploadAndRealtimeSessionCarriesASecret)
{
    // The capture has to start before the sign-in, whose log lines are among those examined.
    LogCapture capture;
    signIn();
    // Kept now because the refresh further down can replace it; the first and the last token are
    // both searched for.
    const QString token = m_http->currentSession()->accessToken;
    StatusLog log;
    customersChannel(log);
    ASSERT_TRUE(settleUntil([&] { return log.count(ChannelStatus::subscribed) == 1; }));
    writeCustomer("c1", "Ayşe");
    ASSERT_TRUE(settleUntil([&] { return m_changes.size() == 1; }));
    hook({ { "action", "drop" } });
    ASSERT_TRUE(settleUntil([&] { return log.count(ChannelStatus::subscribed) == 2; }));
    ASSERT_TRUE(awaitTask(m_http->refreshSession()));
    settleRounds(20);
    // The refusal is armed first and then the joined channel is broken. Its next join is refused
    // and the one after that succeeds, so one sequence logs both failures. The third subscribed
    // status follows those of the start and of the drop.
    hook({ { "action", "reject_join" }, { "reason", "join refused" } });
    hook({ { "action", "error" } });
    ASSERT_TRUE(settleUntil([&] { return log.count(ChannelStatus::subscribed) == 3; }));
    // The same session uploads the shop's logo to the gateway's storage.
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("logo.png"));
    // The upload takes a file path, so a small but real PNG is written to disk first.
    QImage logo(8, 8, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    ASSERT_TRUE(logo.save(image, "PNG"));
    StorageService storage(*m_http);
    const auto uploaded = awaitTask(
        storage.uploadImage(QStringLiteral("business_logos"), image, QStringLiteral("B/logo.png")));
    ASSERT_TRUE(uploaded.isSuccess()) << qPrintable(uploaded.failure().toString());
    EXPECT_TRUE(uploaded.value().endsWith(QStringLiteral("/business_logos/B/logo.png")));
    // Read before signOut, which ends the session the token belongs to.
    const QString lastToken = m_http->currentSession()->accessToken;
    m_realtime->removeAllChannels();
    awaitTask(m_http->signOut());

    ASSERT_TRUE(capture.contains("[STORAGE]")); // the capture did see the app's lines
    // Plain lines, errors and error causes are captured separately, so they are joined to search
    // all three at once.
    const QString all = capture.lines().join('\n') + capture.errors().join('\n')
        + capture.errorCauses().join('\n');
    // Apart from the secret values, the list holds words that stand beside them in headers and
    // message bodies. They reveal a logged request or join even if it carries a token not listed
    // here.
    for (const QString &secret : { token, lastToken, QString::fromLatin1(m_gateway->anonKey()),
             kPassword, QStringLiteral("Bearer"), QStringLiteral("access_token"),
             QStringLiteral("refresh_token"), QStringLiteral("postgres_changes\":") }) {
        // Only the first 12 characters are printed, so a failing test does not itself put the
        // whole secret into its output.
        EXPECT_FALSE(all.contains(secret)) << qPrintable(secret.left(12));
    }
}

namespace {

/// A WebSocket server that takes connections and answers nothing on its own but the heartbeats
/// of its later connections; what each socket sent.
class SilentServer
{
public:
    SilentServer()
    {
        // No port is given, so the system picks a free one and url() reads it back.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QWebSocketServer::newConnection, [this] {
            while (QWebSocket *s = m_server.nextPendingConnection()) {
                // The index is taken before the append, which makes it the position of this
                // connection in all three lists: 0 for the first socket, 1 for the second.
                const int index = int(m_received.size());
                m_received.append(QList<QJsonObject>());
                m_urls.append(s->requestUrl());
                m_sockets.append(s);
                QObject::connect(
                    s, &QWebSocket::textMessageReceived, [this, index](const QString &t) {
                        const QJsonObject m = QJsonDocument::fromJson(t.toUtf8()).object();
                        m_received[index].append(m);
                        // With the default of 1, connection 0 gets no heartbeat answer and
                        // connection 1 does, so a client loses its first socket and keeps its
                        // second.
                        if (index >= m_answerHeartbeatsFrom && m.value("event") == "heartbeat")
                            replyOk(index, m);
                    });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    /// The messages of one event sent on the connection.
    QList<QJsonObject> sent(int connection, const QString &event) const
    {
        // An index without a connection yields an empty list, so a test can poll for messages of a
        // socket that is not open yet.
        QList<QJsonObject> out;
        for (const QJsonObject &m : m_received.value(connection))
            if (m.value("event").toString() == event)
                out.append(m);
        return out;
    }

    /// Answers a message on the connection with an "ok" reply.
    void replyOk(int connection, const QJsonObject &message)
    {
        // The reply repeats the message's topic, ref and join_ref, by which the client matches it
        // to its request. The connection must already exist, since its socket is used without a
        // check.
        m_sockets.value(connection)
            ->sendTextMessage(QString::fromUtf8(QJsonDocument(
                QJsonObject { { "topic", message.value("topic") }, { "event", "phx_reply" },
                    { "payload",
                        QJsonObject { { "status", "ok" }, { "response", QJsonObject {} } } },
                    { "ref", message.value("ref") }, { "join_ref", message.value("join_ref") } })
                                                    .toJson(QJsonDocument::Compact)));
    }

    QWebSocketServer m_server { QStringLiteral("silent"), QWebSocketServer::NonSecureMode };
    // The server is the parent of the sockets it hands out, so they are not deleted here.
    QList<QWebSocket *> m_sockets;
    /// The first connection whose heartbeats are answered.
    int m_answerHeartbeatsFrom = 1;
    // One inner list per connection, in the order the messages arrived.
    QList<QList<QJsonObject>> m_received;
    QList<QUrl> m_urls;
};

} // namespace

TEST(RealtimeSilentServerTest, AnUnansweredHeartbeatEndsTheSocketAndTheChannelJoinsOnTheNextOne)
{
    SilentServer server;
    RealtimeClient client(server.url(), QStringLiteral("anon-key"));
    RealtimeClient::Timing timing;
    // The join timeout is far longer than the heartbeat interval, so on the first socket the
    // unanswered heartbeat at 100 ms decides and not the unanswered join.
    timing.joinTimeoutMs = 5000;
    timing.heartbeatMs = 100;
    timing.backoffMs = { 50 };
    client.setTiming(timing);
    client.setAuth(QStringLiteral("token-1"));
    StatusLog log;
    RealtimeChannel *channel = client.channel("sync_B_customers");
    // The callback is empty because this server sends no changes; the binding is there to be found
    // in the join message.
    channel->onChanges({ "UPDATE", "public", "customers", "business_id=eq.B" }, {});
    channel->subscribe(log.callback());

    // The first socket hears a join and a heartbeat, answers neither, and is given up.
    ASSERT_TRUE(settleUntil([&] { return server.m_received.size() >= 2; }));
    // One heartbeat and no second: the client must give the socket up rather than go on sending
    // while an answer is outstanding.
    EXPECT_EQ(server.sent(0, "heartbeat").size(), 1);
    ASSERT_TRUE(settleUntil([&] { return server.sent(1, "phx_join").size() == 1; }));
    // The lost socket is reported once, as an error and not as timedOut, although the join was
    // also still unanswered.
    EXPECT_EQ(log.statuses, QList<ChannelStatus>({ ChannelStatus::channelError }));
    EXPECT_EQ(log.reasons.value(0), "connection lost");

    // Each join names the topic, the bindings and the current token.
    const QJsonObject join = server.sent(1, "phx_join").first();
    EXPECT_EQ(join.value("topic").toString(), "realtime:sync_B_customers");
    // The join starts the channel's life on this socket, so its own ref also serves as the
    // join_ref.
    EXPECT_EQ(join.value("ref"), join.value("join_ref"));
    const QJsonObject payload = join.value("payload").toObject();
    EXPECT_EQ(payload.value("access_token").toString(), "token-1");
    EXPECT_EQ(payload.value("config").toObject().value("postgres_changes").toArray(),
        QJsonArray({ QJsonObject { { "event", "UPDATE" }, { "schema", "public" },
            { "table", "customers" }, { "filter", "business_id=eq.B" } } }));
    // The first connection's address shows that the http base URL is extended with the realtime
    // path and that the key and protocol version travel in the query.
    const QUrlQuery query(server.m_urls.value(0));
    EXPECT_EQ(server.m_urls.value(0).path(), "/realtime/v1/websocket");
    EXPECT_EQ(query.queryItemValue("apikey"), "anon-key");
    EXPECT_EQ(query.queryItemValue("vsn"), "1.0.0");

    // A token given while the join is on its way follows the join's answer.
    client.setAuth(QStringLiteral("token-2"));
    settleRounds(5);
    // The new token must be held back while the join is open, even after some rounds of the event
    // loop.
    EXPECT_TRUE(server.sent(1, "access_token").isEmpty());
    // This answer to the saved join message releases the channel: it becomes subscribed and then
    // sends the waiting "token-2".
    server.replyOk(1, join);
    ASSERT_TRUE(settleUntil([&] { return log.count(ChannelStatus::subscribed) == 1; }));
    ASSERT_TRUE(settleUntil([&] { return server.sent(1, "access_token").size() == 1; }));
    EXPECT_EQ(server.sent(1, "access_token")
                  .first()
                  .value("payload")
                  .toObject()
                  .value("access_token")
                  .toString(),
        "token-2");
    // The heartbeats of the second socket are answered: it stays.
    settleUntil([] { return false; }, 500);
    // Still two connections, so no third was opened. In 500 ms about five beats fit; asking for at
    // least three leaves room for a slow machine.
    EXPECT_EQ(server.m_received.size(), 2);
    EXPECT_GE(server.sent(1, "heartbeat").size(), 3);
}

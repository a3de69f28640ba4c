// Realtime channels through a real WebSocket over a real PostgreSQL: who receives a change
// (the row rules as the subscriber decide), the join, heartbeat, token and leave exchanges,
// the control hooks, and two gateways on one database.

#include "backend_fixture.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kpb;
using namespace kpb::test;

namespace {

// Builds a whole customers row. Both timestamps are fixed, so two rows built for one id differ
// only in the arguments, and a test that wants a visible change varies the name. The key is the
// caller's to choose: reusing a seeded id such as "cb" makes the upsert an update, a new one such
// as "cb2" an insert.
QJsonObject customerRow(
    const QString &id, const QString &business, const QString &user, const QString &name)
{
    return row({ { "id", id }, { "user_id", user }, { "business_id", business }, { "name", name },
        { "updated_at", "2025-01-31T09:15:02.000Z" },
        { "created_at", "2025-01-31T09:15:02.000Z" } });
}

/// One client socket on the realtime path, keeping every message it receives.
class Subscriber
{
public:
    // Blocks until the socket is connected or closed, or until waitUntil() gives up after 10 s. It
    // asserts nothing, because a constructor cannot hold an ASSERT; a socket that failed to open
    // shows later in connected() or as an empty reply to the first join.
    Subscriber(const Gateway &gateway, const QByteArray &apikey)
    {
        // Connected before open(), so no message can arrive unheard. Text that is not a JSON
        // object is stored as an empty object, which matches no topic or event and so drops out of
        // every query below. The handlers hold this object's address, so a Subscriber must stay
        // where it was built.
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString &t) {
            m_messages.append(QJsonDocument::fromJson(t.toUtf8()).object());
        });
        QObject::connect(&m_socket, &QWebSocket::disconnected, [this] { m_closed = true; });
        QString url = gateway.url();
        // Only the scheme changes; host and port stay those the gateway reports.
        url.replace(QStringLiteral("http://"), QStringLiteral("ws://"));
        // The key in the query opens the socket; who the caller is comes later, with the token of
        // each join. vsn=1.0.0 names the Phoenix message form in which each message is a JSON
        // object, the form send() writes.
        m_socket.open(QUrl(url + QStringLiteral("/realtime/v1/websocket?apikey=")
            + QString::fromLatin1(apikey) + QStringLiteral("&vsn=1.0.0")));
        // Either end of the attempt stops the wait, so a connection that is refused does not cost
        // the full deadline.
        waitUntil(
            [this] { return m_socket.state() == QAbstractSocket::ConnectedState || m_closed; });
    }

    // The state at this moment, whereas closed() remembers a disconnect for good. Both are false
    // while a connection is still being set up.
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    bool closed() const { return m_closed; }

    /// Spins the event loop until done() holds or 10 s pass; whether it holds.
    static bool waitUntil(const std::function<bool()> &done)
    {
        // Sockets and timers make progress only while an event loop runs, so the wait turns a
        // short loop of 5 ms between checks instead of sleeping. The condition is checked before
        // the first turn, so something already true costs no time.
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired()) {
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // The condition is evaluated once more here, also after it has just held. A done() with
        // side effects, such as one that reads a socket or fills a variable, must therefore still
        // be true when run again.
        return done();
    }

    // Sends one message and returns its ref without waiting. The counter makes refs "1", "2", "3"
    // unique on this socket, which is what lets replyTo() tell the answers apart. The same value
    // goes out as join_ref for every event, not just for joins.
    QString send(const QString &topic, const QString &event, const QJsonObject &payload)
    {
        const QString ref = QString::number(++m_ref);
        m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(
            QJsonObject { { "topic", topic }, { "event", event }, { "payload", payload },
                { "ref", ref }, { "join_ref", ref } }).toJson(QJsonDocument::Compact)));
        return ref;
    }

    /// The reply to the message with ref, waited for; an empty object when none came.
    QJsonObject replyTo(const QString &ref)
    {
        QJsonObject found;
        // Every poll scans all kept messages from the start, so a reply that came in before this
        // call is found too. Matching on ref alone would not do, since only a phx_reply counts as
        // the answer.
        waitUntil([&] {
            for (const QJsonObject &m : std::as_const(m_messages))
                if (m.value("event").toString() == "phx_reply"
                    && m.value("ref").toString() == ref) {
                    found = m;
                    return true;
                }
            return false;
        });
        return found;
    }

    /// Joins "realtime:<channel>" with one "postgres_changes" binding; the join's reply.
    QJsonObject join(const QString &channel, const QString &table, const QString &filter,
        const QByteArray &token, const QString &event = QStringLiteral("*"))
    {
        QJsonObject binding { { "event", event }, { "schema", "public" }, { "table", table } };
        // No filter means the key is left out of the binding, not sent as an empty string.
        if (!filter.isEmpty())
            binding.insert("filter", filter);
        return joinWith(channel, QJsonArray { binding }, token);
    }
    // The general form of join(): any number of bindings, also none. The channel is given without
    // "realtime:", which is added here, while changes(), messages() and waitForChanges() need the
    // full topic. The token travels in the payload, so one socket opened with the anonymous key
    // can join as different users.
    QJsonObject joinWith(
        const QString &channel, const QJsonArray &bindings, const QByteArray &token)
    {
        const QJsonObject payload { { "config",
                                        QJsonObject {
                                            { "broadcast", QJsonObject { { "self", false } } },
                                            { "postgres_changes", bindings } } },
            { "access_token", QString::fromLatin1(token) } };
        return replyTo(send("realtime:" + channel, "phx_join", payload));
    }

    /// The change messages received on a topic.
    QList<QJsonObject> changes(const QString &topic) const
    {
        // Messages keep their order of arrival, which is why callers may use index 0, index 1 or
        // last() as first, second and latest change.
        QList<QJsonObject> out;
        for (const QJsonObject &m : m_messages)
            if (m.value("event").toString() == "postgres_changes"
                && m.value("topic").toString() == topic)
                out.append(m);
        return out;
    }
    // The same search for any other event, such as "system", "phx_close" or "phx_error". It looks
    // only at what has arrived already, so a caller expecting a message that follows a reply wraps
    // it in waitUntil().
    QList<QJsonObject> messages(const QString &topic, const QString &event) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &m : m_messages)
            if (m.value("event").toString() == event && m.value("topic").toString() == topic)
                out.append(m);
        return out;
    }
    // Waits for a total since the socket was opened, not for count further changes: after one
    // change was seen, the next is awaited with 2. More than count also satisfies it, so tests
    // that need an exact number check the size afterwards.
    bool waitForChanges(const QString &topic, int count)
    {
        return waitUntil([&] { return changes(topic).size() >= count; });
    }

private:
    QWebSocket m_socket;
    // Nothing is ever removed from this list. Counts are therefore cumulative, and a check that a
    // topic got no change covers the socket's whole life.
    QList<QJsonObject> m_messages;
    // Set on disconnect and not reset.
    bool m_closed = false;
    int m_ref = 0;
};

// A reply that never came is an empty object and gives an empty string here, which equals neither
// "ok" nor "error". A timeout can thus not pass for a refusal.
QString status(const QJsonObject &reply)
{
    return reply.value("payload").toObject().value("status").toString();
}
// Reads payload.response.reason, where a refused join or leave explains itself. Any level that is
// absent yields an empty string.
QString reason(const QJsonObject &reply)
{
    return reply.value("payload")
        .toObject()
        .value("response")
        .toObject()
        .value("reason")
        .toString();
}
// The change itself lies in payload.data, with type, schema, table, record and old_record. The ids
// of the bindings it answers are beside it, at payload.ids, and so are not part of what this
// returns.
QJsonObject data(const QJsonObject &change)
{
    return change.value("payload").toObject().value("data").toObject();
}

// Nothing can be waited for when the point is that no change arrives, so the tests write, pass the
// fence and then look. A subscriber has to join the fence before the first passFence(), because
// the count is shared: one that joined after the first fence would hold 1 change when 2 are
// awaited, and the wait would run out.
class RealtimeChannelTest : public BackendTest
{
protected:
    /// Businesses B (owner "ob", staff "sb") and C (owner "oc", staff "sc"), a customer in each,
    /// and a fence business F of which every test user is a member: a write to F, once it has
    /// reached a socket, shows that every earlier change was already judged for that socket.
    void SetUp() override
    {
        BackendTest::SetUp();
        // A fatal assertion in the base SetUp() returns only from that function. Without this
        // check the seeding would go on with a fixture that did not come up.
        if (HasFatalFailure())
            return;
        seedShop("B", "ob", "sb");
        seedShop("C", "oc", "sc");
        seed("businesses", { row({ { "id", "F" }, { "user_id", "of" }, { "name", "Çit" } }) });
        QJsonArray members;
        // These are the users who can pass the fence without more ado. A test that brings in
        // another subscriber, such as "ab", has to seed that user's membership of F itself.
        for (const char *u : { "ob", "sb", "oc", "sc", "stranger" })
            members.append(row({ { "business_id", "F" }, { "user_id", u }, { "role", "staff" } }));
        seed("business_members", members);
        // Seeded before any socket joins, so these rows cause no message in a test. As they exist,
        // later upserts of "cb", "cc" and "cf" arrive as updates.
        seed("customers",
            { customerRow("cb", "B", "ob", "Ayşe"), customerRow("cc", "C", "oc", "Veli"),
                customerRow("cf", "F", "of", "Çit") });
    }

    // The assertion makes this a void helper, and a failure returns from here only; the calling
    // test goes on to its next line.
    void joinFence(Subscriber &s, const QString &user)
    {
        ASSERT_EQ(status(s.join("fence", "customers", "business_id=eq.F", tokenFor(user))), "ok");
    }
    /// Writes to the fence business and waits until every subscriber has its change.
    void passFence(const QList<Subscriber *> &subscribers, Gateway *through = nullptr)
    {
        // Counted before the write, so that the number serves both the row's new name and the
        // total to wait for: the second call writes "Çit 2" and expects two fence changes on each
        // socket. The changing name makes each write differ from the one before.
        ++m_fences;
        // The row "cf" exists already, so merge-duplicates turns the insert into an update;
        // without it the second use of the key would be a conflict. The owner "of" writes, who is
        // not among the subscribers.
        const Response r = call("POST", "/rest/v1/customers",
            QJsonDocument(customerRow("cf", "F", "of", QStringLiteral("Çit %1").arg(m_fences)))
                .toJson(QJsonDocument::Compact),
            tokenFor("of"), { { "Prefer", "resolution=merge-duplicates" } }, through);
        ASSERT_EQ(r.status, 201) << r.body.constData();
        // The sockets are waited for one after another, each with its own 10 s. Changes received
        // meanwhile by the later ones are kept, so their waits usually end at once.
        for (Subscriber *s : subscribers)
            ASSERT_TRUE(s->waitForChanges("realtime:fence", m_fences));
    }

    // gtest builds a new fixture for every test, so the count starts at 0 together with sockets
    // that have seen nothing.
    int m_fences = 0;
};

} // namespace

// All four sockets ask for the same filter, so whatever differs in what they receive is decided by
// the row rules and not by the join. The four cases and the four subscribers share their index.
TEST_F(RealtimeChannelTest, AnUpdateReachesTheMembersOfItsBusinessOnly)
{
    struct Case
    {
        const char *user;
        bool receives;
    };
    const Case cases[] = {
        { "ob", true }, // the owner
        { "sb", true }, // a member
        { "oc", false }, // the owner of another business
        { "stranger", false }, // a user of no business
    };
    // Subscriber cannot be copied or moved because it holds a QWebSocket, hence the pointers. This
    // vector owns them; the list and the hash below borrow the same addresses and must not outlive
    // it.
    std::vector<std::unique_ptr<Subscriber>> subscribers;
    QList<Subscriber *> all;
    QHash<Subscriber *, QJsonObject> joins;
    for (const Case &c : cases) {
        auto s = std::make_unique<Subscriber>(*m_gateway, m_gateway->anonKey());
        ASSERT_TRUE(s->connected());
        // Even a stranger may join: the join names a filter, the rows decide what arrives.
        const QJsonObject reply
            = s->join("sync_B_customers", "customers", "business_id=eq.B", tokenFor(c.user));
        ASSERT_EQ(status(reply), "ok") << c.user;
        joins.insert(s.get(), reply);
        joinFence(*s, c.user);
        all.append(s.get());
        subscribers.push_back(std::move(s));
    }

    // A change in C first, then one in B.
    ASSERT_EQ(
        upsert("customers", customerRow("cc", "C", "oc", "Veli Bey"), tokenFor("oc")).status, 201);
    // The staff member writes a row whose user_id is the owner's. Both have to receive it, so
    // neither having written the change nor being named in the row is what counts.
    ASSERT_EQ(
        upsert("customers", customerRow("cb", "B", "ob", "Ayşe Hanım"), tokenFor("sb")).status,
        201);
    // After this, a change that was going to reach one of the sockets has reached it, and an empty
    // list below means that it was withheld.
    passFence(all);

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].user);
        Subscriber &s = *subscribers[i];
        const auto changes = s.changes("realtime:sync_B_customers");
        if (!cases[i].receives) {
            EXPECT_TRUE(changes.isEmpty());
            continue;
        }
        // One, not two: the write to "cc" in business C came first and would stand at index 0 if
        // the filter let it through.
        ASSERT_EQ(changes.size(), 1);
        const QJsonObject d = data(changes[0]);
        EXPECT_EQ(d.value("type").toString(), "UPDATE");
        EXPECT_EQ(d.value("table").toString(), "customers");
        EXPECT_EQ(d.value("schema").toString(), "public");
        EXPECT_EQ(d.value("record").toObject().value("id").toString(), "cb");
        EXPECT_EQ(d.value("record").toObject().value("business_id").toString(), "B");
        EXPECT_EQ(
            d.value("record").toObject().value("name").toString(), QStringLiteral("Ayşe Hanım"));
        // customerRow() sends no server_updated_at, so a value here shows that the record is the
        // row as the database stored it and not an echo of the request.
        EXPECT_FALSE(d.value("record").toObject().value("server_updated_at").toString().isEmpty());
        EXPECT_EQ(d.value("old_record").toObject().value("id").toString(), "cb");
        // The change names the binding the join reply gave.
        const int bindingId = joins[&s]
                                  .value("payload")
                                  .toObject()
                                  .value("response")
                                  .toObject()
                                  .value("postgres_changes")
                                  .toArray()[0]
                                  .toObject()
                                  .value("id")
                                  .toInt();
        // The binding id is assigned by the gateway and known only from the join reply, which is
        // why the replies were kept. The channel has a single binding, so ids holds exactly that
        // one.
        EXPECT_EQ(changes[0].value("payload").toObject().value("ids").toArray(),
            QJsonArray { bindingId });
    }
}

// Each socket holds three channels over business B: every customer change, customer inserts only,
// and purchase prices. One insert, one product write and one delete then tell apart the event
// filter, the row rules of owner and staff, and a user outside the business.
TEST_F(RealtimeChannelTest, InsertsDeletesEventFiltersAndPurchasePrices)
{
    Subscriber owner(*m_gateway, m_gateway->anonKey());
    Subscriber staff(*m_gateway, m_gateway->anonKey());
    Subscriber stranger(*m_gateway, m_gateway->anonKey());
    // The first pair is written with its type so that the list has one; the others are plain
    // braces converted to it.
    for (auto [s, user] :
        { std::pair { &owner, "ob" }, { &staff, "sb" }, { &stranger, "stranger" } }) {
        ASSERT_EQ(
            status(s->join("sync_B_customers", "customers", "business_id=eq.B", tokenFor(user))),
            "ok");
        ASSERT_EQ(
            status(s->join("inserts", "customers", "business_id=eq.B", tokenFor(user), "INSERT")),
            "ok");
        ASSERT_EQ(status(s->join(
                      "sync_B_product_costs", "product_costs", "business_id=eq.B", tokenFor(user))),
            "ok");
        joinFence(*s, user);
    }

    ASSERT_EQ(
        upsert("customers", customerRow("cb2", "B", "sb", "Yeni"), tokenFor("sb")).status, 201);
    // The price is written as a column of products, yet the subscribers listen to product_costs.
    // The product write is what has to surface there, with 7 as its purchase_price.
    ASSERT_EQ(upsert("products",
                  row({ { "id", "B-p1" }, { "user_id", "ob" }, { "business_id", "B" },
                      { "name", "Çay" }, { "sale_price", 12 }, { "purchase_price", 7 } }),
                  tokenFor("ob"))
                  .status,
        201);
    // Rows are read when their notice is heard: the insert must be heard before the row goes.
    passFence({ &owner, &staff, &stranger });
    const Response removed = call("DELETE", "/rest/v1/customers?id=eq.cb2", {}, tokenFor("ob"));
    ASSERT_LT(removed.status, 300) << removed.body.constData();
    // A second fence, because the delete is a new change; the first one vouches only for what was
    // written before it.
    passFence({ &owner, &staff, &stranger });

    for (Subscriber *s : { &owner, &staff }) {
        const auto all = s->changes("realtime:sync_B_customers");
        // The INSERT and then the DELETE, in the order they were written. The product write in
        // between belongs to another table and adds nothing here.
        ASSERT_EQ(all.size(), 2);
        EXPECT_EQ(data(all[0]).value("type").toString(), "INSERT");
        EXPECT_EQ(data(all[0]).value("record").toObject().value("name").toString(), "Yeni");
        EXPECT_EQ(data(all[1]).value("type").toString(), "DELETE");
        EXPECT_EQ(data(all[1]).value("old_record").toObject().value("id").toString(), "cb2");
        // The INSERT-only binding got the insert and nothing else.
        const auto inserts = s->changes("realtime:inserts");
        // This channel has the same table and filter as the one above; only the event differs, so
        // the DELETE is what it has to leave out.
        ASSERT_EQ(inserts.size(), 1);
        EXPECT_EQ(data(inserts[0]).value("type").toString(), "INSERT");
    }
    // Purchase prices reach the owner only.
    const auto costs = owner.changes("realtime:sync_B_product_costs");
    ASSERT_EQ(costs.size(), 1);
    EXPECT_EQ(data(costs[0]).value("table").toString(), "product_costs");
    EXPECT_EQ(data(costs[0]).value("record").toObject().value("purchase_price").toDouble(), 7.0);
    // The staff member's join to product_costs was answered "ok" like the owner's. The refusal
    // shows only here, as silence.
    EXPECT_TRUE(staff.changes("realtime:sync_B_product_costs").isEmpty());
    for (const char *topic :
        { "realtime:sync_B_customers", "realtime:inserts", "realtime:sync_B_product_costs" })
        EXPECT_TRUE(stranger.changes(topic).isEmpty()) << topic;
}

// The removal is the hard case: by the time it is judged, the subscriber is no longer a member,
// and still has to hear of it, or the client would not learn that it lost the business.
TEST_F(RealtimeChannelTest, AMemberRemovedFromABusinessHearsOfTheRemovalAndNothingAfter)
{
    Subscriber staff(*m_gateway, m_gateway->anonKey());
    ASSERT_EQ(status(staff.join("sync_B_business_members", "business_members", "business_id=eq.B",
                  tokenFor("sb"))),
        "ok");
    ASSERT_EQ(
        status(staff.join("sync_B_customers", "customers", "business_id=eq.B", tokenFor("sb"))),
        "ok");
    joinFence(staff, "sb");

    // The removal is answered before the customer is written, so the customer change must be
    // judged against the membership as it is now. Swapping the two writes would let the customer
    // change through rightfully and prove nothing.
    const Response r = call(
        "DELETE", "/rest/v1/business_members?business_id=eq.B&user_id=eq.sb", {}, tokenFor("ob"));
    ASSERT_LT(r.status, 300) << r.body.constData();
    ASSERT_EQ(
        upsert("customers", customerRow("cb", "B", "ob", "Sonra"), tokenFor("ob")).status, 201);
    // The fence still works for "sb", since only the membership of B was deleted and not that of
    // F.
    passFence({ &staff });

    const auto removal = staff.changes("realtime:sync_B_business_members");
    ASSERT_EQ(removal.size(), 1);
    EXPECT_EQ(data(removal[0]).value("type").toString(), "DELETE");
    EXPECT_TRUE(staff.changes("realtime:sync_B_customers").isEmpty());
}

TEST_F(RealtimeChannelTest, SubscribersWhoShareAJudgementStillReadOnlyWhatTheirRoleShows)
{
    // Two admins and two staff in B: each pair shares one judgement of a change, unless the
    // row is their own. A role changed in the team counts from the next change on.
    seed("business_members",
        { row({ { "business_id", "B" }, { "user_id", "ab" }, { "role", "admin" } }),
            row({ { "business_id", "B" }, { "user_id", "ab2" }, { "role", "admin" } }),
            row({ { "business_id", "B" }, { "user_id", "sb2" }, { "role", "staff" } }),
            row({ { "business_id", "F" }, { "user_id", "ab" }, { "role", "staff" } }),
            row({ { "business_id", "F" }, { "user_id", "ab2" }, { "role", "staff" } }),
            row({ { "business_id", "F" }, { "user_id", "sb2" }, { "role", "staff" } }) });
    // The order matters: the cases at the end refer to the subscribers by position, so both lists
    // have to be changed together.
    const char *users[] = { "ob", "ab", "ab2", "sb", "sb2", "oc" };
    std::vector<std::unique_ptr<Subscriber>> subscribers;
    QList<Subscriber *> all;
    for (const char *u : users) {
        auto s = std::make_unique<Subscriber>(*m_gateway, m_gateway->anonKey());
        ASSERT_EQ(
            status(s->join("movements", "stock_movements", "business_id=eq.B", tokenFor(u))), "ok");
        ASSERT_EQ(status(s->join("products", "products", "business_id=eq.B", tokenFor(u))), "ok");
        joinFence(*s, u);
        all.append(s.get());
        subscribers.push_back(std::move(s));
    }
    // Writes the whole product again with another price. An assertion that fails in here leaves
    // only the lambda, not the test.
    auto priceProduct = [&](int price) {
        ASSERT_EQ(upsert("products",
                      row({ { "id", "B-p1" }, { "user_id", "ob" }, { "business_id", "B" },
                          { "name", "Çay" }, { "sale_price", 12 }, { "purchase_price", price } }),
                      tokenFor("ob"))
                      .status,
            201);
    };
    // A receipt written by staff sb: its price is sb's own, hidden from the other staff.
    const Response receipt = upsert("stock_movements",
        row({ { "id", "m1" }, { "user_id", "sb" }, { "business_id", "B" }, { "product_id", "B-p1" },
            { "movement_type", "in" }, { "quantity", 3 }, { "converted_quantity", 3 },
            { "unit_price", 4 }, { "created_at", "2025-01-31T09:15:02.000Z" } }),
        tokenFor("sb"));
    ASSERT_EQ(receipt.status, 201) << receipt.body.constData();
    priceProduct(7);
    passFence(all);
    // The receipt moves the product's stock too: the last product change is the price's.
    auto lastPrice = [](const Subscriber &s) {
        // Keeps two outcomes apart: undefined when no product change arrived at all, null when one
        // arrived with its price hidden. The outsider must show the first, staff the second.
        const auto products = s.changes("realtime:products");
        return products.isEmpty()
            ? QJsonValue(QJsonValue::Undefined)
            : data(products.last()).value("record").toObject().value("purchase_price");
    };
    // Taken now because lastPrice() reads the latest change; after the second price the values of
    // the first round could no longer be had this way.
    QList<QJsonValue> before;
    for (const auto &s : subscribers)
        before.append(lastPrice(*s));

    // The owner makes admin ab staff and staff sb2 an admin; then the price changes again.
    for (auto [user, role] : { std::pair { "ab", "staff" }, { "sb2", "admin" } }) {
        // Only the role is patched; both memberships stay. Each answer is awaited, so both new
        // roles are in place before the next price is written.
        const Response changed = call("PATCH",
            QStringLiteral("/rest/v1/business_members?business_id=eq.B&user_id=eq.%1").arg(user),
            QJsonDocument(QJsonObject { { "role", role } }).toJson(QJsonDocument::Compact),
            tokenFor("ob"));
        ASSERT_LT(changed.status, 300) << changed.body.constData();
    }
    // The same product in the same business as before, with nothing but the roles changed in
    // between. A judgement remembered from the first round would show here as ab still reading 8
    // or sb2 still reading null.
    priceProduct(8);
    passFence(all);

    struct Case
    {
        const char *user;
        QJsonValue unitPrice; // undefined: no change at all
        QJsonValue priceBefore;
        QJsonValue priceAfter;
    };
    const QJsonValue none(QJsonValue::Undefined);
    const QJsonValue hidden(QJsonValue::Null);
    // Take sb2: as staff it gets the receipt of sb with a null unit_price and the product with a
    // null price, then as admin it reads 8. ab goes the other way, from 4 and 7 to null. sb reads
    // 4 on its own receipt but no purchase price in either round.
    const Case cases[] = {
        { "ob", 4, 7, 8 }, { "ab", 4, 7, hidden }, // no longer an admin
        { "ab2", 4, 7, 8 }, { "sb", 4, hidden, hidden }, // the receipt is sb's own
        { "sb2", hidden, hidden, 8 }, // an admin now
        { "oc", none, none, none }, // another business's owner
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.user);
        const auto movements = subscribers[i]->changes("realtime:movements");
        const auto products = subscribers[i]->changes("realtime:products");
        if (c.unitPrice.isUndefined()) {
            EXPECT_TRUE(movements.isEmpty());
            EXPECT_TRUE(products.isEmpty());
            continue;
        }
        // Still one after the roles changed: a promotion does not send an earlier change again, so
        // sb2 keeps the null unit_price it was first given.
        ASSERT_EQ(movements.size(), 1);
        EXPECT_EQ(data(movements[0]).value("record").toObject().value("unit_price"), c.unitPrice);
        // QList takes a signed index while the loop counts in size_t, hence the cast.
        EXPECT_EQ(before[qsizetype(i)], c.priceBefore);
        EXPECT_EQ(lastPrice(*subscribers[i]), c.priceAfter);
    }
}

TEST_F(RealtimeChannelTest, JoinsThatCannotBeServedAreRefusedWithTheirReason)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The claims are in order and the token runs for another hour, so the signature alone is
    // wrong. Otherwise the refusal could come from the expiry, which has a case of its own.
    const QByteArray foreign = TokenKeys(QByteArray(48, 'x'))
                                   .sign(QJsonObject { { "sub", "ob" }, { "role", "authenticated" },
                                       { "exp", now + 3600 } });
    struct Case
    {
        const char *what;
        QString table;
        QString filter;
        QByteArray token;
        QString reasonContains;
    };
    // Each case is wrong in one respect only, so that the expected part of the reason belongs to
    // that fault. The last one gets a lifetime of -10 seconds and has run out before it is sent.
    const QList<Case> cases {
        { "unknown table", "nothing_here", "business_id=eq.B", tokenFor("ob"), "does not exist" },
        { "unknown filter column", "customers", "shop=eq.B", tokenFor("ob"), "filter" },
        { "unsupported filter operator", "customers", "name=like.A*", tokenFor("ob"), "filter" },
        { "negated filter", "customers", "name=not.eq.A", tokenFor("ob"), "filter" },
        { "filter without an operator", "customers", "business_id", tokenFor("ob"), "filter" },
        { "token of another secret", "customers", "business_id=eq.B", foreign, "Unauthorized" },
        { "expired token", "customers", "business_id=eq.B", tokenFor("ob", -10), "expired" },
    };
    // One socket and one topic serve all the cases, which also shows that a refused join neither
    // closes the socket nor leaves the topic occupied.
    Subscriber s(*m_gateway, m_gateway->anonKey());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QJsonObject reply = s.join("sync_B_x", c.table, c.filter, c.token);
        EXPECT_EQ(status(reply), "error");
        EXPECT_TRUE(reason(reply).contains(c.reasonContains)) << qPrintable(reason(reply));
    }
    // The system message belongs to a join that was served. All the replies have been waited for,
    // so one sent along with a refusal would be among the messages.
    EXPECT_TRUE(s.messages("realtime:sync_B_x", "system").isEmpty());

    // The 1.x clients' form, the table in the topic and no configuration, is refused aloud
    // rather than joined and left silent.
    const QJsonObject old = s.replyTo(s.send("realtime:public:customers:business_id=eq.B",
        "phx_join", QJsonObject { { "user_token", QString::fromLatin1(tokenFor("ob")) } }));
    // No token is at fault here: the user_token is a good one, and the join is refused for its
    // form, as the reason has to say.
    EXPECT_EQ(status(old), "error");
    EXPECT_TRUE(reason(old).contains("version 2")) << qPrintable(reason(old));

    // A good join after all that: its reply echoes the binding and a system message follows.
    const QJsonObject ok
        = s.join("sync_B_customers", "customers", "business_id=eq.B", tokenFor("ob"));
    ASSERT_EQ(status(ok), "ok");
    const QJsonObject echoed = ok.value("payload")
                                   .toObject()
                                   .value("response")
                                   .toObject()
                                   .value("postgres_changes")
                                   .toArray()[0]
                                   .toObject();
    EXPECT_EQ(echoed.value("table").toString(), "customers");
    EXPECT_EQ(echoed.value("filter").toString(), "business_id=eq.B");
    EXPECT_EQ(echoed.value("event").toString(), "*");
    EXPECT_EQ(echoed.value("schema").toString(), "public");
    // The system message is separate from the join's reply and may come after it, so it needs its
    // own wait.
    ASSERT_TRUE(Subscriber::waitUntil(
        [&] { return !s.messages("realtime:sync_B_customers", "system").isEmpty(); }));
    EXPECT_EQ(s.messages("realtime:sync_B_customers", "system")[0]
                  .value("payload")
                  .toObject()
                  .value("status")
                  .toString(),
        "ok");
}

// Three channels on one socket end differently: "second" by leaving, "sync_B_customers" by a bad
// token, and the fence lives on under a renewed one. A last update that would match the two closed
// channels shows that they are really gone.
TEST_F(RealtimeChannelTest, HeartbeatLeaveTokenUpdateAndBadMessages)
{
    Subscriber s(*m_gateway, m_gateway->anonKey());
    ASSERT_EQ(status(s.replyTo(s.send("phoenix", "heartbeat", {}))), "ok");

    ASSERT_EQ(
        status(s.join("sync_B_customers", "customers", "business_id=eq.B", tokenFor("ob"))), "ok");
    ASSERT_EQ(status(s.join("second", "customers", "business_id=eq.B", tokenFor("ob"))), "ok");
    joinFence(s, "ob");

    // An event on a topic that was never joined.
    const QJsonObject unmatched = s.replyTo(s.send("realtime:never", "phx_leave", {}));
    EXPECT_EQ(status(unmatched), "error");
    EXPECT_EQ(reason(unmatched), "unmatched topic");

    // Leave one channel; a bad token closes the other.
    EXPECT_EQ(status(s.replyTo(s.send("realtime:second", "phx_leave", {}))), "ok");
    // phx_close is a message of its own besides the reply to the leave, so it is waited for
    // separately.
    ASSERT_TRUE(Subscriber::waitUntil(
        [&] { return !s.messages("realtime:second", "phx_close").isEmpty(); }));
    const QJsonObject refused = s.replyTo(s.send("realtime:sync_B_customers", "access_token",
        QJsonObject { { "access_token", "not-a-token" } }));
    EXPECT_EQ(status(refused), "error");
    // No wait stands between the reply and these checks: the system message and phx_close must
    // have arrived by the time the reply is seen, so a gateway that sent them noticeably later
    // would fail here.
    const auto system = s.messages("realtime:sync_B_customers", "system");
    ASSERT_FALSE(system.isEmpty());
    // The last one, because the join of this channel has already left a system message with status
    // "ok" at the front.
    EXPECT_EQ(system.last().value("payload").toObject().value("status").toString(), "error");
    EXPECT_FALSE(s.messages("realtime:sync_B_customers", "phx_close").isEmpty());

    // A good token update keeps the channel: the fence still arrives under the new token.
    ASSERT_EQ(status(s.replyTo(s.send("realtime:fence", "access_token",
                  QJsonObject { { "access_token", QString::fromLatin1(tokenFor("ob", 7200)) } }))),
        "ok");
    ASSERT_EQ(
        upsert("customers", customerRow("cb", "B", "ob", "Değişti"), tokenFor("ob")).status, 201);
    // The fence channel has had its token replaced, so its arrival proves the new token and at the
    // same time bounds the wait for the two closed channels.
    passFence({ &s });
    EXPECT_TRUE(s.changes("realtime:second").isEmpty());
    EXPECT_TRUE(s.changes("realtime:sync_B_customers").isEmpty());

    // Raw garbage on another socket: an error message, and the socket still answers.
    QWebSocket raw;
    QString url = m_gateway->url();
    url.replace("http://", "ws://");
    QList<QJsonObject> got;
    QObject::connect(&raw, &QWebSocket::textMessageReceived,
        [&](const QString &t) { got.append(QJsonDocument::fromJson(t.toUtf8()).object()); });
    raw.open(
        QUrl(url + "/realtime/v1/websocket?apikey=" + QString::fromLatin1(m_gateway->anonKey())));
    ASSERT_TRUE(
        Subscriber::waitUntil([&] { return raw.state() == QAbstractSocket::ConnectedState; }));
    // A Subscriber can only send well-formed messages, hence the bare socket. Both texts go out
    // without a pause; the order of the answers, error first, shows that the heartbeat was handled
    // after the garbage on the same connection.
    raw.sendTextMessage("{not json");
    raw.sendTextMessage(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"9"})");
    ASSERT_TRUE(Subscriber::waitUntil([&] { return got.size() >= 2; }));
    EXPECT_EQ(got[0].value("event").toString(), "phx_error");
    EXPECT_EQ(got[1].value("event").toString(), "phx_reply");
    EXPECT_EQ(got[1].value("ref").toString(), "9");
}

// There are two ways to be turned away. With a bad key the upgrade succeeds and the socket is then
// closed, so the client can read a code and a reason; on a path that is not the realtime one the
// upgrade itself fails and connected is never signalled.
TEST_F(RealtimeChannelTest, SocketsWithoutAValidKeyOrOnAnotherPathAreClosed)
{
    const QByteArray foreign = TokenKeys(QByteArray(48, 'y')).anonKey();
    struct Case
    {
        const char *what;
        QString pathAndQuery;
        /// Whether the upgrade is answered (and the socket then closed with a reason) or refused.
        bool upgrades;
    };
    const QList<Case> cases {
        { "no apikey", "/realtime/v1/websocket?vsn=1.0.0", true },
        { "key of another secret", "/realtime/v1/websocket?apikey=" + QString::fromLatin1(foreign),
            true },
        { "another path", "/rest/v1/customers?apikey=" + QString::fromLatin1(m_gateway->anonKey()),
            false },
    };
    QString base = m_gateway->url();
    base.replace("http://", "ws://");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWebSocket socket;
        bool opened = false;
        bool closed = false;
        QObject::connect(&socket, &QWebSocket::connected, [&] { opened = true; });
        QObject::connect(&socket, &QWebSocket::disconnected, [&] { closed = true; });
        socket.open(QUrl(base + c.pathAndQuery));
        // disconnected is expected in both situations, also when the handshake was refused and the
        // socket was never open.
        EXPECT_TRUE(Subscriber::waitUntil([&] { return closed; }));
        EXPECT_EQ(opened, c.upgrades);
        if (c.upgrades) {
            // Close code 1008 of the WebSocket protocol. It exists only after a completed upgrade,
            // so the case of the other path is left out of this check.
            EXPECT_EQ(socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
            EXPECT_TRUE(socket.closeReason().contains("Unauthorized"))
                << qPrintable(socket.closeReason());
        }
    }
    // The gateway still serves sockets and HTTP.
    Subscriber s(*m_gateway, m_gateway->anonKey());
    EXPECT_EQ(status(s.replyTo(s.send("phoenix", "heartbeat", {}))), "ok");
    EXPECT_EQ(get("/rest/v1/customers?select=id", tokenFor("ob")).status, 200);
}

TEST_F(RealtimeChannelTest, ControlHooksRejectWithholdErrorAndDrop)
{
    // Posts one hook and returns the JSON of the answer, from which callers read fields such as
    // affected. It expects success, so the unknown action at the end of the test is posted
    // directly instead.
    auto control = [&](const QJsonObject &o) {
        const Response r
            = call("POST", "/__control/realtime", QJsonDocument(o).toJson(QJsonDocument::Compact));
        EXPECT_LT(r.status, 300) << r.body.constData();
        return r.json.object();
    };
    Subscriber s(*m_gateway, m_gateway->anonKey());
    control({ { "action", "reject_join" }, { "topic", "sync_B_customers" },
        { "reason", "sunucu meşgul" } });
    const QJsonObject rejected
        = s.join("sync_B_customers", "customers", "business_id=eq.B", tokenFor("ob"));
    EXPECT_EQ(status(rejected), "error");
    EXPECT_EQ(reason(rejected), QStringLiteral("sunucu meşgul"));
    // The hook was for one join: the next one is served.
    EXPECT_EQ(
        status(s.join("sync_B_customers", "customers", "business_id=eq.B", tokenFor("ob"))), "ok");

    // A withheld reply: the heartbeat sent after the join is answered, the join never.
    control({ { "action", "withhold_reply" }, { "topic", "realtime:sync_B_sales" } });
    // Sent by hand because join() waits for the reply, and would sit out its full 10 s here.
    const QString joinRef = s.send("realtime:sync_B_sales", "phx_join",
        QJsonObject { { "config", QJsonObject { { "postgres_changes", QJsonArray {} } } },
            { "access_token", QString::fromLatin1(tokenFor("ob")) } });
    // The heartbeat acts as the marker: it was sent after the join, so once its answer is in, a
    // reply to the join would have been sent too.
    ASSERT_EQ(status(s.replyTo(s.send("phoenix", "heartbeat", {}))), "ok");
    bool joinAnswered = false;
    // Compares refs and not just the topic, so that only an answer to this very join counts.
    for (const QJsonObject &m : s.messages("realtime:sync_B_sales", "phx_reply"))
        joinAnswered = joinAnswered || m.value("ref").toString() == joinRef;
    EXPECT_FALSE(joinAnswered);

    // An error on a joined channel closes it on the server: no change reaches it afterwards.
    joinFence(s, "ob");
    // The hooks take the topic with or without "realtime:"; the withheld reply above used the long
    // form. Exactly one channel is affected, the one that the second join opened.
    EXPECT_EQ(
        control({ { "action", "error" }, { "topic", "sync_B_customers" }, { "reason", "çöktü" } })
            .value("affected")
            .toInt(),
        1);
    ASSERT_TRUE(Subscriber::waitUntil(
        [&] { return !s.messages("realtime:sync_B_customers", "phx_error").isEmpty(); }));
    EXPECT_EQ(s.messages("realtime:sync_B_customers", "phx_error")[0]
                  .value("payload")
                  .toObject()
                  .value("reason")
                  .toString(),
        QStringLiteral("çöktü"));
    ASSERT_EQ(
        upsert("customers", customerRow("cb", "B", "ob", "Hata sonrası"), tokenFor("ob")).status,
        201);
    passFence({ &s });
    EXPECT_TRUE(s.changes("realtime:sync_B_customers").isEmpty());

    const Response state = call("GET", "/__control/realtime");
    EXPECT_EQ(state.json.object().value("sockets").toInt(), 1);
    // Three topics were used on this socket, and one channel is left. The errored channel is gone,
    // and the join whose reply was withheld is not counted either.
    EXPECT_EQ(state.json.object().value("channels").toArray().size(), 1); // the fence

    // Drop cuts the socket.
    EXPECT_EQ(control({ { "action", "drop" } }).value("affected").toInt(), 1);
    // The answer to the hook can arrive before the disconnect does, so the close is waited for.
    EXPECT_TRUE(Subscriber::waitUntil([&] { return s.closed(); }));
    EXPECT_EQ(call("POST", "/__control/realtime", R"({"action":"explode"})").status, 400);
}

// Each gateway serves one of the two subscribers while every write enters through just one of
// them. A change can therefore reach the other socket only by way of the database they share.
TEST_F(RealtimeChannelTest, AWriteThroughOneGatewayReachesASubscriberOfAnother)
{
    auto second = startGateway(false);
    ASSERT_TRUE(second);
    // Guards the test's premise: with one port for both, the two sockets would sit on the same
    // gateway.
    ASSERT_NE(second->port(), m_gateway->port());
    Subscriber onSecond(*second, second->anonKey());
    Subscriber onFirst(*m_gateway, m_gateway->anonKey());
    for (Subscriber *s : { &onSecond, &onFirst }) {
        ASSERT_EQ(
            status(s->join("sync_B_customers", "customers", "business_id=eq.B", tokenFor("sb"))),
            "ok");
        joinFence(*s, "sb");
    }

    ASSERT_EQ(
        upsert("customers", customerRow("cb", "B", "ob", "Birinciden"), tokenFor("ob")).status,
        201);
    // Written through the first gateway and awaited on both sockets, so it also bounds the wait
    // for the gateway that did not take the write.
    passFence({ &onSecond, &onFirst });
    for (Subscriber *s : { &onSecond, &onFirst }) {
        const auto changes = s->changes("realtime:sync_B_customers");
        ASSERT_EQ(changes.size(), 1);
        EXPECT_EQ(
            data(changes[0]).value("record").toObject().value("name").toString(), "Birinciden");
    }

    // And the other way round, written through the second gateway.
    const Response r = call("POST", "/rest/v1/customers",
        QJsonDocument(customerRow("cb", "B", "ob", "İkinciden")).toJson(QJsonDocument::Compact),
        tokenFor("ob"), { { "Prefer", "resolution=merge-duplicates" } }, second.get());
    ASSERT_EQ(r.status, 201) << r.body.constData();
    // 2 is the total: the change of the first half is still counted. The change of interest is
    // then at index 1.
    ASSERT_TRUE(onFirst.waitForChanges("realtime:sync_B_customers", 2));
    EXPECT_EQ(data(onFirst.changes("realtime:sync_B_customers")[1])
                  .value("record")
                  .toObject()
                  .value("name")
                  .toString(),
        QStringLiteral("İkinciden"));
}

TEST_F(RealtimeChannelTest, BindingsOfOneChannelWithDifferentFiltersEachGetTheirMessage)
{
    Subscriber s(*m_gateway, m_gateway->anonKey());
    // The first two bindings overlap on the row "cb", one by its business and one by its key. The
    // third has the same filter as the first but wants inserts, so the update below must pass it
    // by.
    const QJsonObject reply = s.joinWith("two",
        QJsonArray { QJsonObject { { "event", "*" }, { "schema", "public" },
                         { "table", "customers" }, { "filter", "business_id=eq.B" } },
            QJsonObject { { "event", "UPDATE" }, { "schema", "public" }, { "table", "customers" },
                { "filter", "id=eq.cb" } },
            QJsonObject { { "event", "INSERT" }, { "schema", "public" }, { "table", "customers" },
                { "filter", "business_id=eq.B" } } },
        tokenFor("ob"));
    ASSERT_EQ(status(reply), "ok");
    const QJsonArray ids = reply.value("payload")
                               .toObject()
                               .value("response")
                               .toObject()
                               .value("postgres_changes")
                               .toArray();
    ASSERT_EQ(ids.size(), 3);
    joinFence(s, "ob");

    ASSERT_EQ(
        upsert("customers", customerRow("cb", "B", "ob", "İki kez"), tokenFor("ob")).status, 201);
    passFence({ &s });
    // The update matches the business binding and the key binding: one message each, naming
    // its own binding; the insert-only binding is named by neither.
    const auto changes = s.changes("realtime:two");
    // Two bindings match, and the row arrives twice with one id in each message, not once with
    // both ids.
    ASSERT_EQ(changes.size(), 2);
    QList<int> named;
    for (const QJsonObject &c : changes) {
        const QJsonArray these = c.value("payload").toObject().value("ids").toArray();
        ASSERT_EQ(these.size(), 1);
        named.append(these[0].toInt());
        EXPECT_EQ(
            data(c).value("record").toObject().value("name").toString(), QStringLiteral("İki kez"));
    }
    // The two messages may come in either order, so the ids are sorted. The expected list is not,
    // which means the test also relies on the first binding having the lower id.
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named,
        (QList<int> {
            ids[0].toObject().value("id").toInt(), ids[1].toObject().value("id").toInt() }));
}

// Both sockets join alike; the only difference is the heartbeat. The limit is lowered to 1000 ms
// first, so that the silent one is closed well within the 10 s that waitUntil() allows.
TEST_F(RealtimeChannelTest, ASilentSocketIsClosedAndOneThatBeatsIsKept)
{
    ASSERT_EQ(
        call("POST", "/__control/realtime", R"({"action":"idle_limit","ms":1000})").status, 200);
    Subscriber beating(*m_gateway, m_gateway->anonKey());
    // A heartbeat every 100 ms from the start, far inside the limit.
    QTimer beat;
    // The timer fires only while an event loop runs, which is the case inside every wait of this
    // test, including those of the other socket. The replies are not awaited, since waiting in
    // here would nest one loop in another.
    QObject::connect(&beat, &QTimer::timeout, [&] { beating.send("phoenix", "heartbeat", {}); });
    beat.start(100);
    // Opened after the beat has started, so that the time this takes does not count as silence of
    // the first socket.
    Subscriber silent(*m_gateway, m_gateway->anonKey());
    ASSERT_EQ(
        status(silent.join("sync_B_customers", "customers", "business_id=eq.B", tokenFor("ob"))),
        "ok");
    ASSERT_EQ(
        status(beating.join("sync_B_customers", "customers", "business_id=eq.B", tokenFor("ob"))),
        "ok");

    EXPECT_TRUE(Subscriber::waitUntil([&] { return silent.closed(); }));
    // Stopped before the last exchange, so the reply checked below is to the heartbeat sent there
    // and the timer adds no more of its own.
    beat.stop();
    EXPECT_FALSE(beating.closed());
    EXPECT_EQ(status(beating.replyTo(beating.send("phoenix", "heartbeat", {}))), "ok");
    const Response state = call("GET", "/__control/realtime");
    EXPECT_EQ(state.json.object().value("sockets").toInt(), 1);
}

// Needs neither gateway nor database: it calls the matching and the parsing directly.
TEST(RealtimeNoticeMatching, TableEventAndFilterDecideWhichBindingsANoticeConcerns)
{
    // table is what the client asked for and source the table whose notices concern it. They
    // differ for product_costs, which follows the notices of products.
    auto binding = [](const char *table, const char *source, const char *event, const char *column,
                       QStringList values) {
        ChangeBinding b;
        b.table = table;
        b.sourceTable = source;
        b.event = event;
        b.quickColumn = column;
        b.quickValues = values;
        return b;
    };
    // assigned_user_id is put in as an explicit null, so that one case can show that a filter
    // value does not equal null.
    auto notice = [](const char *table, const char *op, const char *id, const char *business) {
        ChangeNotice n;
        n.table = table;
        n.op = op;
        n.image = QJsonObject { { "id", id }, { "business_id", business },
            { "assigned_user_id", QJsonValue() } };
        return n;
    };
    // The row's values are taken out again and only a number to read them by remains. Although the
    // business given here was C, a filter on B has to match: without the values nothing can be
    // ruled out, and a false would lose the change.
    ChangeNotice large = notice("customers", "UPDATE", "c1", "C");
    large.image = {};
    large.imageId = 7;
    struct Case
    {
        const char *what;
        ChangeBinding b;
        ChangeNotice n;
        bool matches;
    };
    // A binding matches when table, event and value all agree. For the list of businesses, { "A",
    // "C" } against a row of C is a match by the second value. An empty column means no filter, so
    // there the event alone decides.
    const QList<Case> cases {
        { "business filter, same business",
            binding("customers", "customers", "*", "business_id", { "B" }),
            notice("customers", "UPDATE", "c1", "B"), true },
        { "business filter, other business",
            binding("customers", "customers", "*", "business_id", { "B" }),
            notice("customers", "UPDATE", "c1", "C"), false },
        { "a list of businesses",
            binding("customers", "customers", "*", "business_id", { "A", "C" }),
            notice("customers", "DELETE", "c1", "C"), true },
        { "another table", binding("customers", "customers", "*", "business_id", { "B" }),
            notice("sales", "INSERT", "s1", "B"), false },
        { "a row by its key", binding("customers", "customers", "*", "id", { "c1" }),
            notice("customers", "DELETE", "c1", "B"), true },
        { "event filter refuses another event",
            binding("customers", "customers", "INSERT", "business_id", { "B" }),
            notice("customers", "UPDATE", "c1", "B"), false },
        { "event filter takes its event", binding("customers", "customers", "DELETE", "", {}),
            notice("customers", "DELETE", "c1", "B"), true },
        { "purchase prices follow their products",
            binding("product_costs", "products", "*", "business_id", { "B" }),
            notice("products", "UPDATE", "p1", "B"), true },
        { "a null value equals nothing",
            binding("customers", "customers", "*", "assigned_user_id", { "u1" }),
            notice("customers", "UPDATE", "c1", "B"), false },
        { "an image still to be read is left to the database",
            binding("customers", "customers", "*", "business_id", { "B" }), large, true },
    };
    for (const Case &c : cases)
        EXPECT_EQ(noticeMatches(c.b, c.n), c.matches) << c.what;

    // The notice as the database sends it, and what is not one.
    const auto parsed = ChangeNotice::parse(
        R"({"n":41,"t":"customers","op":"UPDATE","r":{"id":"c1","business_id":"B"}})");
    // n, t and r of the text become number, table and image. In the second notice c stands in
    // place of r and fills imageId instead.
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->number, 41);
    EXPECT_EQ(parsed->table, "customers");
    EXPECT_EQ(parsed->image.value("id").toString(), "c1");
    const auto byImage = ChangeNotice::parse(R"({"n":42,"t":"customers","op":"INSERT","c":42})");
    ASSERT_TRUE(byImage);
    EXPECT_EQ(byImage->imageId, 42);
    EXPECT_FALSE(ChangeNotice::parse(R"({"t":"customers","op":"TRUNCATE","r":{"id":"c1"}})"));
    EXPECT_FALSE(ChangeNotice::parse(R"({"t":"customers","op":"UPDATE"})"));
    EXPECT_FALSE(ChangeNotice::parse("not json"));
}

// Shows a client what a late copy looks like: the old state of a row arriving after a newer one.
// The delay of 1000 ms leaves room for the second write to go out in between.
TEST_F(RealtimeChannelTest, ADuplicateHookSendsTheNextChangeTwiceTheCopyAfterTheDelay)
{
    Subscriber s(*m_gateway, m_gateway->anonKey());
    ASSERT_EQ(
        status(s.join("sync_B_customers", "customers", "business_id=eq.B", tokenFor("ob"))), "ok");
    joinFence(s, "ob");
    const Response hook = call("POST", "/__control/realtime",
        R"({"action":"duplicate","topic":"sync_B_customers","delay_ms":1000})");
    ASSERT_EQ(hook.status, 201) << hook.body.constData();
    ASSERT_EQ(upsert("customers", customerRow("cb", "B", "ob", "İlk"), tokenFor("ob")).status, 201);
    // The first change must be out before the second write, because the hook applies to the next
    // change on the topic and has to be used up by the first.
    ASSERT_TRUE(s.waitForChanges("realtime:sync_B_customers", 1));
    // A newer change of the row goes out before the late copy of the first.
    ASSERT_EQ(
        upsert("customers", customerRow("cb", "B", "ob", "İkinci"), tokenFor("ob")).status, 201);
    // Three in total: the first, the second and the copy. The fence after it gives a fourth
    // message, which should not exist, the chance to arrive before the size is checked.
    ASSERT_TRUE(s.waitForChanges("realtime:sync_B_customers", 3));
    passFence({ &s });
    const auto changes = s.changes("realtime:sync_B_customers");
    ASSERT_EQ(changes.size(), 3);
    QStringList names;
    for (const QJsonObject &c : changes)
        names << data(c).value("record").toObject().value("name").toString();
    EXPECT_EQ(names, QStringList({ "İlk", "İkinci", "İlk" }));
    // The whole messages are compared, so the copy also repeats the binding ids and not just the
    // row.
    EXPECT_EQ(changes[2], changes[0]);
    // Without a count, as above, one change was doubled. An explicit 0 is refused and not taken as
    // "none".
    EXPECT_EQ(
        call("POST", "/__control/realtime", R"({"action":"duplicate","count":0})").status, 400);
}

// A join request reaches the managers of its business as it is made and as it is decided, and
// nobody else: the request's select rule decides who hears of it.
TEST_F(RealtimeChannelTest, AJoinRequestReachesTheManagersOfItsBusinessOnly)
{
    // "ab" is not among the users SetUp() puts into F, so the second row is what lets this
    // subscriber pass the fence.
    seed("business_members",
        { row({ { "business_id", "B" }, { "user_id", "ab" }, { "role", "admin" } }),
            row({ { "business_id", "F" }, { "user_id", "ab" }, { "role", "staff" } }) });
    struct Case
    {
        const char *user;
        bool receives;
    };
    const Case cases[] = {
        { "ob", true }, // the owner
        { "ab", true }, // a partner
        { "sb", false }, // a staff member
        { "oc", false }, // the owner of another business
        { "stranger", false },
    };
    std::vector<std::unique_ptr<Subscriber>> subscribers;
    QList<Subscriber *> all;
    for (const Case &c : cases) {
        auto s = std::make_unique<Subscriber>(*m_gateway, m_gateway->anonKey());
        ASSERT_EQ(status(s->join("sync_B_team_join_requests", "team_join_requests",
                      "business_id=eq.B", tokenFor(c.user))),
            "ok")
            << c.user;
        joinFence(*s, c.user);
        all.append(s.get());
        subscribers.push_back(std::move(s));
    }

    ASSERT_EQ(call("POST", "/rest/v1/business_invites",
                  R"({"business_id":"B","code":"RTJN2345","role":"staff","created_by":"ob"})",
                  tokenFor("ob"))
                  .status,
        201);
    // The asker belongs to no business and holds no socket here. The outcome stands in the field
    // hata even though a request has been recorded, as the INSERT checked below shows.
    const Response asked = call(
        "POST", "/rest/v1/rpc/ekip_davet_talep_et", R"({"p_kod":"RTJN2345"})", tokenFor("newbie"));
    ASSERT_EQ(asked.json.object().value("hata").toString(), "onay_bekliyor")
        << asked.body.constData();
    passFence(all);

    // The id is learned from the change itself, as a client would learn it, so the second half of
    // the test depends on a receiver having got the first message.
    QString requestId;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].user);
        const auto changes = subscribers[i]->changes("realtime:sync_B_team_join_requests");
        if (!cases[i].receives) {
            EXPECT_TRUE(changes.isEmpty());
            continue;
        }
        ASSERT_EQ(changes.size(), 1);
        const QJsonObject record = data(changes[0]).value("record").toObject();
        EXPECT_EQ(data(changes[0]).value("type").toString(), "INSERT");
        EXPECT_EQ(record.value("user_id").toString(), "newbie");
        EXPECT_EQ(record.value("status").toString(), "pending");
        requestId = record.value("id").toString();
    }
    // Without an id the decision below would be asked for no request, and its failure would hide
    // the real cause.
    ASSERT_FALSE(requestId.isEmpty());

    // p_onay false turns the request down, which the record then shows as "rejected".
    const Response decided = call("POST", "/rest/v1/rpc/ekip_katilim_karar",
        QStringLiteral(R"({"p_request_id":"%1","p_onay":false})").arg(requestId).toUtf8(),
        tokenFor("ob"));
    ASSERT_EQ(decided.json.object().value("ok"), QJsonValue(true)) << decided.body.constData();
    passFence(all);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].user);
        const auto changes = subscribers[i]->changes("realtime:sync_B_team_join_requests");
        if (!cases[i].receives) {
            EXPECT_TRUE(changes.isEmpty());
            continue;
        }
        // The INSERT from before and now the UPDATE, so the decision is at index 1. The others
        // must still have nothing over both steps.
        ASSERT_EQ(changes.size(), 2);
        EXPECT_EQ(data(changes[1]).value("type").toString(), "UPDATE");
        EXPECT_EQ(
            data(changes[1]).value("record").toObject().value("status").toString(), "rejected");
    }
}

namespace {

// Makes count different filters: prefix "x" and 500 give "x0" to "x499". Another prefix gives a
// disjoint set, so a second join asks for really new filters and not the same ones again.
QJsonArray nameFilters(int count, const QString &prefix)
{
    QJsonArray bindings;
    for (int i = 0; i < count; ++i)
        bindings.append(
            QJsonObject { { "event", "*" }, { "schema", "public" }, { "table", "customers" },
                { "filter", QStringLiteral("name=eq.%1%2").arg(prefix).arg(i) } });
    return bindings;
}

} // namespace

// Three limits are tried in turn: bindings on a socket, channels on a socket, and bindings of one
// caller over all sockets. The owner's channel is joined first and has to work while the flood's
// socket is still there.
TEST_F(RealtimeChannelTest, ChannelsAndBindingsPastTheCapsAreRefusedAndOwnersStillHearTheirChanges)
{
    Subscriber owner(*m_gateway, m_gateway->anonKey());
    ASSERT_EQ(status(owner.join("own", "customers", "business_id=eq.C", tokenFor("oc"))), "ok");

    // One public socket asking for 10,000 filters, 20 channels of 500: every join is refused.
    Subscriber flood(*m_gateway, m_gateway->anonKey());
    // Each join is past the limit by itself, so none of the 20 leaves anything behind that would
    // count against the next one.
    for (int c = 0; c < 20; ++c) {
        const QJsonObject reply = flood.joinWith(
            QStringLiteral("flood%1").arg(c), nameFilters(500, "x"), m_gateway->anonKey());
        EXPECT_EQ(status(reply), "error");
        EXPECT_TRUE(reason(reply).startsWith("Too many postgres_changes bindings"))
            << qPrintable(reason(reply));
    }
    // Up to the socket's cap a join is served; a join again of one topic replaces it.
    EXPECT_EQ(status(flood.joinWith("most", nameFilters(200, "y"), m_gateway->anonKey())), "ok");
    // If the replaced bindings were still counted, this join would come to 400 and be refused.
    EXPECT_EQ(status(flood.joinWith("most", nameFilters(200, "z"), m_gateway->anonKey())), "ok");
    // A different topic, so this one adds to the 200 already held: the 201st binding is the first
    // too many.
    EXPECT_EQ(status(flood.joinWith("more", nameFilters(1, "y"), m_gateway->anonKey())), "error");

    QElapsedTimer clock;
    clock.start();
    const Response write = call("POST", "/rest/v1/customers",
        QJsonDocument(customerRow("cc", "C", "oc", "Yeni")).toJson(QJsonDocument::Compact),
        tokenFor("oc"), { { "Prefer", "resolution=merge-duplicates" } });
    ASSERT_EQ(write.status, 201);
    ASSERT_TRUE(owner.waitForChanges("realtime:own", 1));
    // The time is printed for the reader and not asserted; the only limit on it is the 10 s of
    // waitForChanges().
    std::printf(
        "      the owner's change arrived %lld ms after its write began\n", clock.elapsed());
    EXPECT_EQ(data(owner.changes("realtime:own").first()).value("record").toObject().value("name"),
        "Yeni");

    // Channels: a socket joins at most its cap, even without bindings.
    Subscriber many(*m_gateway, m_gateway->anonKey());
    // The joins carry no bindings, so the limit met by the next one can only be that on channels.
    for (int c = 0; c < RealtimeHub::maxChannelsPerSocket; ++c)
        ASSERT_EQ(
            status(many.joinWith(QStringLiteral("c%1").arg(c), {}, m_gateway->anonKey())), "ok")
            << c;
    const QJsonObject past = many.joinWith("one-more", {}, m_gateway->anonKey());
    EXPECT_EQ(status(past), "error");
    EXPECT_TRUE(reason(past).startsWith("Too many channels")) << qPrintable(reason(past));

    // A caller's sockets together: three full sockets of one user, then nothing more.
    std::vector<std::unique_ptr<Subscriber>> sockets;
    for (int i = 0; i < 4; ++i)
        sockets.push_back(std::make_unique<Subscriber>(*m_gateway, m_gateway->anonKey()));
    // Each socket is filled to its own limit, which is allowed. With 200 bindings a socket, as
    // seen above, the caller then holds 600.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(status(sockets[size_t(i)]->joinWith(
                      "full", nameFilters(RealtimeHub::maxBindingsPerSocket, "u"), tokenFor("ob"))),
            "ok");
    // The fourth socket has no channel yet, so its own limits cannot be the reason; the 601st
    // binding is refused for what the same user holds on the other three.
    const QJsonObject callerPast
        = sockets[3]->joinWith("full", nameFilters(1, "u"), tokenFor("ob"));
    EXPECT_EQ(status(callerPast), "error");
    EXPECT_TRUE(reason(callerPast).contains("a caller holds at most"))
        << qPrintable(reason(callerPast));
    // Another user is not held by the first one's channels.
    EXPECT_EQ(status(sockets[3]->joinWith("full", nameFilters(1, "u"), tokenFor("sb"))), "ok");
}

namespace {

/// A client frame of the WebSocket protocol: text, masked as a client must send it.
QByteArray clientTextFrame(const QByteArray &payload)
{
    QByteArray frame;
    // A single, final frame holding text: the high bit marks the last fragment and the low bits
    // are opcode 1.
    frame.append(char(0x81));
    // Up to 125 the length fits beside the mask bit 0x80. From 126 on the byte says 126 and two
    // bytes follow, high one first: 300 becomes 0xfe 0x01 0x2c. The form for lengths over 65535 is
    // not written, so the payload must stay below that.
    if (payload.size() < 126) {
        frame.append(char(0x80 | payload.size()));
    } else {
        frame.append(char(0x80 | 126));
        frame.append(char((payload.size() >> 8) & 0xff));
        frame.append(char(payload.size() & 0xff));
    }
    // The mask travels in the frame itself, so the server can undo any value and a fixed one will
    // do for a test.
    const char mask[4] = { 0x11, 0x22, 0x33, 0x44 };
    frame.append(mask, 4);
    // Each byte is combined with the mask byte at its position modulo 4, so payload[5] is taken
    // with 0x22. Applying the same step again restores the text.
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame.append(char(payload[i] ^ mask[i % 4]));
    return frame;
}

} // namespace

TEST_F(RealtimeChannelTest, SocketsThatNeverReadAreClosedAndTheGatewayHoldsNoChangesForThem)
{
    // Five signed-in sockets that join and then never read what they are sent.
    QList<int> silent;
    // Plain system sockets, because a QWebSocket reads by itself as soon as an event loop turns
    // and so could not play a client that never reads.
    for (int i = 0; i < 5; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(m_gateway->port());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
        // The owner of B asks for all customer changes of B, so every row inserted below concerns
        // each of the five sockets.
        const QByteArray join = QJsonDocument(
            QJsonObject { { "topic", "realtime:all" }, { "event", "phx_join" }, { "ref", "1" },
                { "payload",
                    QJsonObject { { "access_token", QString::fromLatin1(tokenFor("ob")) },
                        { "config",
                            QJsonObject { { "postgres_changes",
                                QJsonArray { QJsonObject { { "event", "*" }, { "schema", "public" },
                                    { "table", "customers" },
                                    { "filter", "business_id=eq.B" } } } } } } } } })
                                    .toJson(QJsonDocument::Compact);
        const QByteArray bytes = "GET /realtime/v1/websocket?apikey=" + m_gateway->anonKey()
            + "&vsn=1.0.0 HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        // MSG_NOSIGNAL turns a connection closed by the other side into an error that the
        // assertion reports, where a SIGPIPE would end the whole test program.
        ASSERT_EQ(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size());
        // The upgrade's answer is the last thing these sockets read; the join follows it.
        QByteArray answer;
        // The read must not block, or the event loop would stand still during the wait. With
        // nothing to read yet, recv() returns -1 and the condition is simply tried again. The
        // upgrade is complete at the blank line that ends the headers.
        ASSERT_TRUE(Subscriber::waitUntil([&] {
            char buffer[512];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                answer.append(buffer, n);
            return answer.contains("\r\n\r\n");
        }));
        ASSERT_TRUE(answer.startsWith("HTTP/1.1 101")) << answer.constData();
        const QByteArray frame = clientTextFrame(join);
        ASSERT_EQ(::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL), frame.size());
        silent.append(fd);
    }
    // The number of joined channels as the gateway reports it, asked anew on each call.
    const auto channels = [this] {
        return call("GET", "/__control/realtime").json.object().value("channels").toArray().size();
    };
    // These clients do not read the replies to their joins, so the gateway's own count is the only
    // sign that all five have joined. Writing earlier could spare some of them part of the load.
    ASSERT_TRUE(Subscriber::waitUntil([&] { return channels() == 5; }));

    qint64 peak = 0;
    QTimer sample;
    // The largest of the samples is kept. Sampling happens only while a loop runs, which the short
    // turns between the batches and the wait after them provide.
    QObject::connect(&sample, &QTimer::timeout, [&] { peak = qMax(peak, residentBytes()); });
    sample.start(20);
    // 60,000 rows of the business they listen to, in 60 writes.
    for (int batch = 0; batch < 60; ++batch) {
        // Written straight to the database in one statement per batch, which makes 1000 changes at
        // a time. The batch number in the id, from "n0-1" to "n59-1000", keeps the keys of the 60
        // batches apart.
        ASSERT_TRUE(db().run(QStringLiteral(
            "INSERT INTO customers (id, user_id, business_id, name, updated_at, created_at)"
            " SELECT 'n%1-' || i, 'ob', 'B', 'Müşteri ' || i, now(), now()"
            " FROM generate_series(1, 1000) AS i")
                                 .arg(batch)
                                 .toUtf8()));
        // One short turn per batch lets the memory timer and other pending events run while the
        // load is being built up.
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Each is closed once what waits for it passes the send queue's bound.
    QDeadlineTimer deadline(180000);
    // Its own loop and a deadline of 180 s, since waitUntil() gives up after 10 s and working
    // through 60,000 changes for five sockets may take longer.
    while (channels() > 0 && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Stopped before the result is read, so that peak no longer changes between the print and the
    // check.
    sample.stop();
    EXPECT_EQ(channels(), 0);
    // The descriptors were kept open until now, so the channels counted down to 0 because the
    // gateway closed them and not because the clients went away.
    for (int fd : std::as_const(silent))
        ::close(fd);
    std::printf("      peak resident memory with five sockets that never read: %lld MB\n",
        peak / 1000 / 1000);
    // 300 million bytes, in the same decimal megabytes as the line printed above.
    EXPECT_LT(peak, 300 * 1000 * 1000);

    // The hub goes on serving a socket that reads.
    Subscriber reader(*m_gateway, m_gateway->anonKey());
    // A new socket that joins and receives a fresh change shows that closing the five did not stop
    // delivery for the rest.
    joinFence(reader, "ob");
    passFence({ &reader });
}

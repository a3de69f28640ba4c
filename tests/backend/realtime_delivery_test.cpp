// Realtime delivery as the hosted service gives it, through a real WebSocket over a real
// PostgreSQL: every committed change arrives, in commit order, with the row that change wrote;
// filters take the hosted operators and read masked columns through their masks; the 2.0.0
// serializer speaks array frames beside 1.0.0's objects.

#include "backend_fixture.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>
#include <QWebSocket>

#include <functional>

using namespace kpb;
using namespace kpb::test;

namespace {

// Checks the condition about every 5 ms for up to ten seconds and runs the event loop in between,
// since without it no socket message would be delivered. The last call counts a condition that
// came true just at the deadline. The condition is called repeatedly, so it must bear that.
bool waitUntil(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

/// A client socket speaking one serializer; messages are kept in the object form, and the
/// frames as they came.
class Socket
{
public:
    // The handlers are connected before the socket opens, so not even the first frame is lost. The
    // constructor returns once the socket is connected, has closed or ten seconds have passed, so
    // a test that cares checks connected() or closed() itself. Versions other than 2.0.0 send the
    // object form.
    Socket(const Gateway &gateway, const QString &vsn)
        : m_arrays(vsn == QStringLiteral("2.0.0"))
    {
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString &t) {
            m_frames.append(t);
            const QJsonDocument doc = QJsonDocument::fromJson(t.toUtf8());
            // Frames that are objects are kept as they are. Text that is not JSON becomes an empty
            // object, so it still has its place in the list but matches no event.
            if (!doc.isArray()) {
                m_messages.append(doc.object());
                return;
            }
            // The array form has fixed places: join_ref, ref, topic, event, payload. Naming them
            // here lets the other methods read both serializers in the same way.
            const QJsonArray a = doc.array();
            m_messages.append(QJsonObject { { "join_ref", a[0] }, { "ref", a[1] },
                { "topic", a[2] }, { "event", a[3] }, { "payload", a[4] } });
        });
        QObject::connect(&m_socket, &QWebSocket::disconnected, [this] { m_closed = true; });
        QString url = gateway.url();
        url.replace(QStringLiteral("http://"), QStringLiteral("ws://"));
        m_socket.open(QUrl(url + QStringLiteral("/realtime/v1/websocket?apikey=")
            + QString::fromLatin1(gateway.anonKey()) + QStringLiteral("&vsn=") + vsn));
        // Watching for a close as well spares the full ten seconds when the gateway turns the
        // connection away.
        waitUntil(
            [this] { return m_socket.state() == QAbstractSocket::ConnectedState || m_closed; });
    }

    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    bool closed() const { return m_closed; }
    QString closeReason() const { return m_socket.closeReason(); }
    QWebSocket &raw() { return m_socket; }

    // Numbers its messages from "1" up and uses the number as both ref and join_ref. The returned
    // ref is what replyTo needs to find the answer among the other messages.
    QString send(const QString &topic, const QString &event, const QJsonObject &payload)
    {
        const QString ref = QString::number(++m_ref);
        const QJsonDocument frame = m_arrays
            ? QJsonDocument(QJsonArray { ref, ref, topic, event, payload })
            : QJsonDocument(QJsonObject { { "topic", topic }, { "event", event },
                { "payload", payload }, { "ref", ref }, { "join_ref", ref } });
        m_socket.sendTextMessage(QString::fromUtf8(frame.toJson(QJsonDocument::Compact)));
        return ref;
    }

    // Searches the kept messages from the start on each check, so a reply that came before the
    // call is found too. After ten seconds without one it returns an empty object, whose status
    // reads as empty and not as "ok".
    QJsonObject replyTo(const QString &ref)
    {
        QJsonObject found;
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

    /// Joins "realtime:<channel>" with one binding; whether the join was accepted.
    bool join(const QString &channel, const QString &table, const QString &filter,
        const QByteArray &token)
    {
        QJsonObject binding { { "event", "*" }, { "schema", "public" }, { "table", table } };
        // Without a filter the binding covers the whole table, and the key is left out instead of
        // being sent empty.
        if (!filter.isEmpty())
            binding.insert("filter", filter);
        const QJsonObject payload {
            { "config", QJsonObject { { "postgres_changes", QJsonArray { binding } } } },
            { "access_token", QString::fromLatin1(token) }
        };
        // Waits for the reply before returning, so a change written after a successful join comes
        // after the subscription was accepted.
        const QJsonObject reply = replyTo(send("realtime:" + channel, "phx_join", payload));
        return reply.value("payload").toObject().value("status").toString() == "ok";
    }

    /// The change data received on a channel, in order.
    QList<QJsonObject> changes(const QString &channel) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &m : m_messages)
            if (m.value("event").toString() == "postgres_changes"
                && m.value("topic").toString() == "realtime:" + channel)
                out.append(m.value("payload").toObject().value("data").toObject());
        return out;
    }
    // Waits for at least count changes and does not notice extra ones; the tests compare the lists
    // afterwards for that.
    bool waitForChanges(const QString &channel, int count)
    {
        return waitUntil([&] { return changes(channel).size() >= count; });
    }
    QList<QJsonObject> messages() const { return m_messages; }
    QStringList frames() const { return m_frames; }

private:
    // Chooses the form of outgoing frames only; incoming ones are recognised by their own shape.
    bool m_arrays = false;
    QWebSocket m_socket;
    // Grows in step with m_frames, one entry for each text frame, so the same index in both lists
    // means the same frame.
    QList<QJsonObject> m_messages;
    QStringList m_frames;
    // Set on the first disconnect and not cleared again.
    bool m_closed = false;
    int m_ref = 0;
};

// The user is "ob" whatever the business, so tests that write a row for another business tell the
// writers apart by token and not by this column.
QJsonObject customerRow(const QString &id, const QString &business, const QString &name)
{
    return row({ { "id", id }, { "user_id", "ob" }, { "business_id", business }, { "name", name },
        { "updated_at", "2025-01-31T09:15:02.000Z" },
        { "created_at", "2025-01-31T09:15:02.000Z" } });
}

// Gives a short text to compare, such as "UPDATE İki" or "DELETE c1". A deletion is read from
// old_record and named by its id, since there is no new row to take a name from.
QString typeAndName(const QJsonObject &change)
{
    const QString type = change.value("type").toString();
    const QJsonObject record = type == "DELETE" ? change.value("old_record").toObject()
                                                : change.value("record").toObject();
    return type + ' ' + record.value(type == "DELETE" ? "id" : "name").toString();
}

class RealtimeDeliveryTest : public BackendTest
{
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the seeding would go on over a setup that failed.
        if (HasFatalFailure())
            return;
        // Two shops, so that a test can check what an outsider gets to see. In B, ob is the owner
        // and sb the staff; oc owns C.
        seedShop("B", "ob", "sb");
        seedShop("C", "oc", "sc");
    }
};

} // namespace

TEST_F(RealtimeDeliveryTest, EveryChangeOfABurstArrivesInOrderWithItsOwnRow)
{
    Socket owner(*m_gateway, "1.0.0");
    Socket stranger(*m_gateway, "1.0.0");
    ASSERT_TRUE(owner.join("sync_B_customers", "customers", "business_id=eq.B", tokenFor("ob")));
    // Joined without a filter, so that only the rules on who may see a row can keep the changes of
    // B away from this socket.
    ASSERT_TRUE(stranger.join("all_customers", "customers", {}, tokenFor("oc")));

    // Through the REST interface, one request after another.
    const QByteArray token = tokenFor("ob");
    // Three writes to the same id: the first arrives as an INSERT, the next two as UPDATEs. Each
    // must carry the name it wrote, even when a later write has already replaced it.
    ASSERT_EQ(upsert("customers", customerRow("c1", "B", "Bir"), token).status, 201);
    ASSERT_EQ(upsert("customers", customerRow("c1", "B", "İki"), token).status, 201);
    ASSERT_EQ(upsert("customers", customerRow("c1", "B", "Üç"), token).status, 201);
    ASSERT_LT(call("DELETE", "/rest/v1/customers?id=eq.c1", {}, token).status, 300);
    // And in one transaction, where two updates of one row could merge into one notice.
    db().exec("BEGIN");
    db().exec("INSERT INTO customers (id, user_id, business_id, name) VALUES"
              " ('c2', 'ob', 'B', 'Dört')");
    db().exec("UPDATE customers SET name = 'Beş' WHERE id = 'c2'");
    // Repeats the update above on purpose. PostgreSQL folds notifications with equal channel and
    // payload within a transaction into one, so the two need something that sets them apart to
    // arrive as two changes.
    db().exec("UPDATE customers SET name = 'Beş' WHERE id = 'c2'");
    // By the commit the row is gone again, so reading the table at delivery time would find
    // nothing; what each change wrote has to be kept with the change.
    db().exec("DELETE FROM customers WHERE id = 'c2'");
    db().exec("COMMIT");

    // Four changes came through REST and four from the transaction.
    ASSERT_TRUE(owner.waitForChanges("sync_B_customers", 8));
    QStringList got;
    for (const QJsonObject &c : owner.changes("sync_B_customers"))
        got.append(typeAndName(c));
    EXPECT_EQ(got,
        QStringList({ "INSERT Bir", "UPDATE İki", "UPDATE Üç", "DELETE c1", "INSERT Dört",
            "UPDATE Beş", "UPDATE Beş", "DELETE c2" }));
    // Another business's owner, subscribed to the whole table, hears none of it: a change of C
    // reaches them, and nothing of B came before it.
    ASSERT_EQ(upsert("customers", customerRow("cc", "C", "Veli"), tokenFor("oc")).status, 201);
    // A change that must not come can't be waited for. The change of C serves as the marker: once
    // it is in, anything of B sent before it would be in the list too.
    ASSERT_TRUE(stranger.waitForChanges("all_customers", 1));
    QStringList strangerGot;
    for (const QJsonObject &c : stranger.changes("all_customers"))
        strangerGot.append(typeAndName(c));
    EXPECT_EQ(strangerGot, QStringList({ "INSERT Veli" }));
}

TEST_F(RealtimeDeliveryTest, FiltersTakeTheHostedOperators)
{
    Socket s(*m_gateway, "1.0.0");
    struct Case
    {
        const char *filter;
        QStringList names;
    };
    // The rows written below are Bir, İki and Üç with route_order 1, 2 and 3, so neq.2 keeps Bir
    // and Üç. The in list with names mixes a quoted and a bare value, and both must match.
    const QList<Case> cases {
        { "route_order=eq.2", { "İki" } },
        { "route_order=neq.2", { "Bir", "Üç" } },
        { "route_order=lt.2", { "Bir" } },
        { "route_order=lte.2", { "Bir", "İki" } },
        { "route_order=gt.2", { "Üç" } },
        { "route_order=gte.2", { "İki", "Üç" } },
        { "route_order=in.(1,3)", { "Bir", "Üç" } },
        { "name=in.(\"Bir\",İki)", { "Bir", "İki" } },
        { "name=eq.Üç", { "Üç" } },
    };
    // The nine filters share one socket, each on its own channel from f0 to f8, so the same three
    // inserts test them together.
    for (int i = 0; i < cases.size(); ++i)
        ASSERT_TRUE(
            s.join(QStringLiteral("f%1").arg(i), "customers", cases[i].filter, tokenFor("ob")))
            << cases[i].filter;
    // Takes each of the three rows, whatever their order or name, and so tells when the inserts
    // have come through.
    ASSERT_TRUE(s.join("every", "customers", "business_id=eq.B", tokenFor("ob")));
    int order = 0;
    for (const char *name : { "Bir", "İki", "Üç" }) {
        // The counter rises here and is used again on the next line, so c1 gets route_order 1, c2
        // gets 2 and c3 gets 3.
        QJsonObject r = customerRow(QStringLiteral("c%1").arg(++order), "B", name);
        r.insert("route_order", order);
        ASSERT_EQ(upsert("customers", r, tokenFor("ob")).status, 201);
    }
    // The filtered channels are read right after this without a wait of their own. That relies on
    // their share of the last row having been delivered by the time this channel has its third.
    ASSERT_TRUE(s.waitForChanges("every", 3));
    for (int i = 0; i < cases.size(); ++i) {
        QStringList names;
        for (const QJsonObject &c : s.changes(QStringLiteral("f%1").arg(i)))
            names.append(c.value("record").toObject().value("name").toString());
        // Compares the full list, so a row too many fails as surely as one too few.
        EXPECT_EQ(names, cases[i].names) << cases[i].filter;
    }
}

TEST_F(RealtimeDeliveryTest, AFilterOnAMaskedColumnReadsTheMaskNotThePrice)
{
    Socket staff(*m_gateway, "1.0.0");
    Socket owner(*m_gateway, "1.0.0");
    // Staff guess the price right; the owner filters on it too.
    ASSERT_TRUE(staff.join("guess", "products", "purchase_price=eq.7", tokenFor("sb")));
    ASSERT_TRUE(staff.join("guess_receipt", "stock_movements", "unit_price=eq.4", tokenFor("sb")));
    // These two channels filter on the business alone and show that staff do receive the changes
    // themselves.
    ASSERT_TRUE(staff.join("products", "products", "business_id=eq.B", tokenFor("sb")));
    ASSERT_TRUE(staff.join("movements", "stock_movements", "business_id=eq.B", tokenFor("sb")));
    ASSERT_TRUE(owner.join("priced", "products", "purchase_price=eq.7", tokenFor("ob")));

    ASSERT_EQ(upsert("products",
                  row({ { "id", "B-p1" }, { "user_id", "ob" }, { "business_id", "B" },
                      { "name", "Çay" }, { "sale_price", 12 }, { "purchase_price", 7 } }),
                  tokenFor("ob"))
                  .status,
        201);
    // The receipt names the product written just before it, so the order of the two writes
    // matters.
    const Response receipt = upsert("stock_movements",
        row({ { "id", "m1" }, { "user_id", "ob" }, { "business_id", "B" }, { "product_id", "B-p1" },
            { "movement_type", "in" }, { "quantity", 3 }, { "converted_quantity", 3 },
            { "unit_price", 4 }, { "created_at", "2025-01-31T09:15:02.000Z" } }),
        tokenFor("ob"));
    ASSERT_EQ(receipt.status, 201) << receipt.body.constData();

    // The owner's filter has the same text as the staff's guess and does match, so the silence on
    // the guess channel comes from the mask and not from a filter that never works.
    ASSERT_TRUE(owner.waitForChanges("priced", 1));
    EXPECT_EQ(owner.changes("priced")[0].value("record").toObject().value("purchase_price"),
        QJsonValue(7));
    // Staff's other channels must have their changes first; otherwise an empty guess channel could
    // mean only that nothing had arrived yet.
    ASSERT_TRUE(staff.waitForChanges("products", 1));
    ASSERT_TRUE(staff.waitForChanges("movements", 1));
    // Staff hear the changes, without the prices, and the guesses learn nothing.
    EXPECT_TRUE(
        staff.changes("products")[0].value("record").toObject().value("purchase_price").isNull());
    // isNull() is false for a key that is absent, so the masked column has to be in the record
    // with a null value.
    EXPECT_TRUE(
        staff.changes("movements")[0].value("record").toObject().value("unit_price").isNull());
    EXPECT_TRUE(staff.changes("guess").isEmpty());
    EXPECT_TRUE(staff.changes("guess_receipt").isEmpty());
}

TEST_F(RealtimeDeliveryTest, TheTwoSerializersAndFramesThatAreNeither)
{
    Socket v2(*m_gateway, "2.0.0");
    ASSERT_TRUE(v2.connected());
    ASSERT_TRUE(v2.join("sync_B_customers", "customers", "business_id=eq.B", tokenFor("ob")));
    // The join's reply came as an array frame naming the join's ref.
    ASSERT_FALSE(v2.frames().isEmpty());
    // Reads the frame as it came, since the kept messages are already turned into objects and
    // would hide its form.
    const QJsonArray reply = QJsonDocument::fromJson(v2.frames()[0].toUtf8()).array();
    ASSERT_EQ(reply.size(), 5) << qPrintable(v2.frames()[0]);
    // The join was this socket's first message, so its ref and join_ref are both "1" and the reply
    // must repeat them in the first two places.
    EXPECT_EQ(reply[0].toString(), "1");
    EXPECT_EQ(reply[1].toString(), "1");
    EXPECT_EQ(reply[2].toString(), "realtime:sync_B_customers");
    EXPECT_EQ(reply[3].toString(), "phx_reply");

    ASSERT_EQ(upsert("customers", customerRow("c1", "B", "Ayşe"), tokenFor("ob")).status, 201);
    ASSERT_TRUE(v2.waitForChanges("sync_B_customers", 1));
    EXPECT_EQ(v2.changes("sync_B_customers")[0].value("record").toObject().value("name"), "Ayşe");
    // Holds for change messages too, not only for the join's reply.
    for (const QString &frame : v2.frames())
        EXPECT_TRUE(QJsonDocument::fromJson(frame.toUtf8()).isArray()) << qPrintable(frame);

    // A heartbeat in the array form, then frames that are neither form.
    const QString beat = v2.send("phoenix", "heartbeat", {});
    EXPECT_EQ(v2.replyTo(beat).value("payload").toObject().value("status").toString(), "ok");
    // Goes past send(), which can only build well-formed frames. This one is valid JSON with three
    // of the five items, the next a bare number.
    v2.raw().sendTextMessage(R"(["1","2","phoenix"])");
    v2.raw().sendTextMessage(R"(42)");
    // Each bad frame must get its own error on a connection that stays open, so two are awaited;
    // one answer for both would run into the deadline.
    ASSERT_TRUE(waitUntil([&] {
        int errors = 0;
        for (const QJsonObject &m : v2.messages())
            errors += m.value("event").toString() == "phx_error";
        return errors >= 2;
    }));
    for (const QJsonObject &m : v2.messages()) {
        if (m.value("event").toString() != "phx_error")
            continue;
        const QString reason = m.value("payload").toObject().value("reason").toString();
        EXPECT_TRUE(reason.contains("JSON array [join_ref, ref, topic, event, payload]"))
            << qPrintable(reason);
        // Qt's JSON parser gives this text when parsing went well. Both frames are valid JSON, so
        // a reason taken from the parser would tell the client that nothing was wrong.
        EXPECT_FALSE(reason.contains("no error occurred")) << qPrintable(reason);
    }

    // 1.0.0 still speaks objects; an unknown version is refused with its reason.
    Socket v1(*m_gateway, "1.0.0");
    ASSERT_TRUE(v1.join("c", "customers", "business_id=eq.B", tokenFor("ob")));
    EXPECT_TRUE(QJsonDocument::fromJson(v1.frames()[0].toUtf8()).isObject());
    Socket v3(*m_gateway, "3.0.0");
    // The constructor may return as soon as the socket is connected, before the gateway closes it,
    // so the close is awaited separately and the reason read only after it.
    ASSERT_TRUE(waitUntil([&] { return v3.closed(); }));
    EXPECT_TRUE(v3.closeReason().contains("vsn")) << qPrintable(v3.closeReason());
}

TEST_F(RealtimeDeliveryTest, ARowTooLargeForANoticeArrivesWhole)
{
    Socket s(*m_gateway, "1.0.0");
    ASSERT_TRUE(s.join("sync_B_customers", "customers", "business_id=eq.B", tokenFor("ob")));
    QJsonObject large = customerRow("c1", "B", "Uzun");
    // PostgreSQL takes less than 8000 bytes in one notification by default, so 9000 characters of
    // notes can't travel inside it and the row has to reach the subscriber in another way.
    const QString notes = QString(9000, QLatin1Char('n'));
    large.insert("notes", notes);
    ASSERT_EQ(upsert("customers", large, tokenFor("ob")).status, 201);
    // A small row right behind the large one. It must come second, so the longer way of the large
    // row may not let a later change overtake it.
    ASSERT_EQ(upsert("customers", customerRow("c2", "B", "Kısa"), tokenFor("ob")).status, 201);
    ASSERT_TRUE(s.waitForChanges("sync_B_customers", 2));
    const auto changes = s.changes("sync_B_customers");
    // Compares the complete text, so notes that were cut short or left out would fail.
    EXPECT_EQ(changes[0].value("record").toObject().value("notes").toString(), notes);
    EXPECT_EQ(changes[1].value("record").toObject().value("name").toString(), "Kısa");
}

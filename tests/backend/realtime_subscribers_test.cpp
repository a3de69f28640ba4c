// The reader's index of who follows what: a notice finds exactly the bindings it may concern
// (by table, event and the filter's value), a channel left, replaced or renewed and a socket
// gone leave nothing behind that a later change could still be judged for.

#include "realtime_subscribers.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <algorithm>

using namespace kpb;

namespace {

ChangeBinding binding(
    int id, const QString &table, const QString &column = {}, const QStringList &values = {})
{
    ChangeBinding b;
    b.id = id;
    b.event = QStringLiteral("*");
    b.schema = QStringLiteral("public");
    b.table = table;
    b.sourceTable = table;
    b.quickColumn = column;
    b.quickValues = values;
    return b;
}

ChangeNotice notice(const QString &table, const QString &op, const QJsonObject &image)
{
    ChangeNotice n;
    n.table = table;
    n.op = op;
    n.image = image;
    return n;
}

Subscriber as(const QString &user)
{
    Subscriber s;
    s.context.role = QStringLiteral("authenticated");
    s.context.userId = user;
    s.claims = "{\"sub\":\"" + user.toUtf8() + "\"}";
    return s;
}

/// The candidates as "socket/topic/binding" for comparison.
QStringList found(const SubscriberIndex &index, const ChangeNotice &n)
{
    QStringList out;
    for (const Subscription &s : index.candidates(n))
        out.append(QStringLiteral("%1/%2/%3").arg(s.socket).arg(s.topic).arg(s.binding->id));
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(SubscriberIndex, ANoticeFindsTheBindingsOfItsTableEventAndValueOnly)
{
    SubscriberIndex index;
    ChangeBinding inserts = binding(4, QStringLiteral("customers"));
    inserts.event = QStringLiteral("INSERT");
    index.setChannel(1, QStringLiteral("b"), as(QStringLiteral("ob")),
        { binding(1, QStringLiteral("customers"), QStringLiteral("business_id"), { "B" }),
            binding(2, QStringLiteral("customers"), QStringLiteral("business_id"), { "B", "C" }),
            binding(3, QStringLiteral("customers")), inserts,
            binding(5, QStringLiteral("products"), QStringLiteral("business_id"), { "B" }) });
    index.setChannel(2, QStringLiteral("c"), as(QStringLiteral("oc")),
        { binding(6, QStringLiteral("customers"), QStringLiteral("business_id"), { "C" }),
            binding(7, QStringLiteral("customers"), QStringLiteral("name"), { "Ayşe" }) });

    struct Case
    {
        const char *what;
        ChangeNotice notice;
        QStringList expected;
    };
    const Case cases[] = {
        { "a change in B", notice("customers", "UPDATE", { { "business_id", "B" } }),
            { "1/b/1", "1/b/2", "1/b/3" } },
        { "an insert in C named Ayşe",
            notice("customers", "INSERT", { { "business_id", "C" }, { "name", "Ayşe" } }),
            { "1/b/2", "1/b/3", "1/b/4", "2/c/6", "2/c/7" } },
        { "a business nobody follows", notice("customers", "DELETE", { { "business_id", "D" } }),
            { "1/b/3" } },
        { "a row without the column", notice("customers", "UPDATE", { { "id", "x" } }),
            { "1/b/3" } },
        { "a number where text was filtered",
            notice("customers", "UPDATE", { { "business_id", 7 } }), { "1/b/3" } },
        { "another table", notice("products", "UPDATE", { { "business_id", "B" } }), { "1/b/5" } },
        { "a table nobody follows", notice("notes", "UPDATE", { { "business_id", "B" } }), {} },
        // Without the row (still to be read) every binding of the table is a candidate.
        { "no image", notice("customers", "UPDATE", {}),
            { "1/b/1", "1/b/2", "1/b/3", "2/c/6", "2/c/7" } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(found(index, c.notice), c.expected) << c.what;
}

TEST(SubscriberIndex, ChannelsLeftReplacedOrRenewedAndSocketsGoneLeaveNothingBehind)
{
    SubscriberIndex index;
    const ChangeNotice inB = notice("customers", "UPDATE", { { "business_id", "B" } });
    const ChangeNotice inC = notice("customers", "UPDATE", { { "business_id", "C" } });
    index.setChannel(1, QStringLiteral("x"), as(QStringLiteral("u1")),
        { binding(1, QStringLiteral("customers"), QStringLiteral("business_id"), { "B" }) });
    index.setChannel(1, QStringLiteral("y"), as(QStringLiteral("u1")),
        { binding(2, QStringLiteral("customers")) });
    index.setChannel(2, QStringLiteral("x"), as(QStringLiteral("u2")),
        { binding(3, QStringLiteral("customers"), QStringLiteral("business_id"), { "B" }) });
    ASSERT_EQ(found(index, inB), QStringList({ "1/x/1", "1/y/2", "2/x/3" }));

    // A second join of a topic replaces its bindings: the old filter no longer finds it.
    index.setChannel(1, QStringLiteral("x"), as(QStringLiteral("u1")),
        { binding(4, QStringLiteral("customers"), QStringLiteral("business_id"), { "C" }) });
    EXPECT_EQ(found(index, inB), QStringList({ "1/y/2", "2/x/3" }));
    EXPECT_EQ(found(index, inC), QStringList({ "1/x/4", "1/y/2" }));

    // A renewed token is judged as the new caller from the next change on.
    Subscriber renewed = as(QStringLiteral("u1"));
    renewed.expiresAt = 42;
    index.setSubscriber(1, QStringLiteral("y"), renewed);
    const QList<Subscription> y = index.candidates(inB);
    const auto it = std::find_if(
        y.cbegin(), y.cend(), [](const Subscription &s) { return s.topic == QStringLiteral("y"); });
    ASSERT_NE(it, y.cend());
    EXPECT_EQ(it->subscriber->expiresAt, 42);

    index.removeChannel(1, QStringLiteral("y"));
    EXPECT_EQ(found(index, inB), QStringList({ "2/x/3" }));
    index.removeSocket(1);
    EXPECT_EQ(found(index, inC), QStringList());
    index.removeSocket(2);
    EXPECT_EQ(found(index, inB), QStringList());
    // Removing what is not there is harmless.
    index.removeChannel(9, QStringLiteral("x"));
    index.removeSocket(9);
    EXPECT_EQ(found(index, inB), QStringList());
}

// A sale that reaches the server for a customer deleted there is kept and names the deletion
// it met (only the server sets that mark); a deleted customer comes back only by an edit made
// from its deleted version by a named computer, and coming back clears its sales' marks with a
// new version each, so every copy learns it.

#include "backend_fixture.h"

#include <QJsonArray>

using namespace kpb;
using namespace kpb::test;

namespace {

const QString kDevice = QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9");

/// Customer c1 as a computer uploads it.
QJsonObject customer(const QString &at, const QJsonValue &base, const QJsonValue &device,
    const QJsonValue &deletedAt = QJsonValue())
{
    return row({ { "id", "c1" }, { "user_id", "owner" }, { "business_id", "B" },
        { "name", "Kaya Market" }, { "updated_at", at }, { "deleted_at", deletedAt },
        { "is_active", deletedAt.isNull() }, { "base_version", base }, { "device_id", device } });
}

/// A credit sale of 70 for c1 as a computer uploads it; `extra` is sent besides.
QJsonObject sale(const QString &id, const QJsonObject &extra = {})
{
    QJsonObject s = row(
        { { "id", id }, { "user_id", "owner" }, { "business_id", "B" }, { "customer_id", "c1" },
            { "sale_number", "VRS-" + id }, { "sale_type", "credit" }, { "total_amount", 70 },
            { "status", "pending" }, { "sale_date", "2025-01-31T11:00:00.000Z" },
            { "updated_at", "2025-01-31T11:00:00.000Z" }, { "device_id", kDevice } });
    for (auto it = extra.begin(); it != extra.end(); ++it)
        s.insert(it.key(), it.value());
    return s;
}

} // namespace

TEST_F(BackendTest, ASaleForADeletedCustomerIsKeptAndNamesTheDeletionOnlyTheServerSets)
{
    seedShop("B", "owner", "staff");
    const QByteArray owner = tokenFor("owner");
    const Response created
        = upsert("customers", customer("2025-01-31T09:00:00.000Z", QJsonValue(), kDevice), owner);
    ASSERT_EQ(created.status, 201) << created.body.constData();
    const QString v1 = created.rows()[0].toObject().value("server_updated_at").toString();

    // A sale for the live customer names nothing, even when its writer sends a mark.
    const Response live = upsert("sales",
        sale("s-live", QJsonObject { { "parent_deleted_at", "2025-01-31T10:00:00.000Z" } }), owner);
    ASSERT_EQ(live.status, 201) << live.body.constData();
    EXPECT_TRUE(live.rows()[0].toObject().value("parent_deleted_at").isNull());

    const Response deleted = upsert("customers",
        customer("2025-01-31T10:00:00.000Z", v1, kDevice, "2025-01-31T10:00:00.000Z"), owner);
    ASSERT_EQ(deleted.status, 201) << deleted.body.constData();

    // After the deletion: a new live sale is kept and marked; a cancelled one is not.
    const Response late = upsert("sales", sale("s-late"), owner);
    ASSERT_EQ(late.status, 201) << late.body.constData();
    const QJsonObject marked = late.rows()[0].toObject();
    EXPECT_TRUE(marked.value("deleted_at").isNull());
    EXPECT_TRUE(marked.value("parent_deleted_at").isString()) << late.body.constData();
    const Response cancelled
        = upsert("sales", sale("s-cancelled", QJsonObject { { "status", "cancelled" } }), owner);
    ASSERT_EQ(cancelled.status, 201) << cancelled.body.constData();
    EXPECT_TRUE(cancelled.rows()[0].toObject().value("parent_deleted_at").isNull());
    // The balance counts it as it counts any live sale.
    EXPECT_EQ(dump("customers")[0].toObject().value("balance").toDouble(), 140.0);

    // A later write of the marked sale, clearing the mark or not, keeps it.
    const Response noted = upsert("sales",
        sale("s-late",
            QJsonObject { { "notes", "Kapıya" }, { "parent_deleted_at", QJsonValue() },
                { "updated_at", "2025-01-31T11:05:00.000Z" } }),
        owner);
    ASSERT_EQ(noted.status, 201) << noted.body.constData();
    EXPECT_EQ(noted.rows()[0].toObject().value("notes").toString(), "Kapıya");
    EXPECT_EQ(
        noted.rows()[0].toObject().value("parent_deleted_at"), marked.value("parent_deleted_at"));
    // The live customer's sale from before the deletion names nothing still.
    const Response before = get("/rest/v1/sales?id=eq.s-live", owner);
    EXPECT_TRUE(before.rows()[0].toObject().value("parent_deleted_at").isNull());
}

TEST_F(BackendTest, ADeletedCustomerComesBackOnlyByAnEditOfItsDeletedVersion)
{
    seedShop("B", "owner", "staff");
    const QByteArray owner = tokenFor("owner");
    struct Case
    {
        const char *name;
        /// The live edit's base: the deleted version (true) or the one before it.
        bool fromDeletedVersion;
        bool namesComputer;
        /// Another computer, not knowing of the deletion, edited the row before the edit came:
        /// the deleted row took it with a newer version than the one the edit was made from.
        bool editedElsewhereSince;
        bool comesBack;
    };
    const Case cases[] = {
        { "made from the deleted version by a computer", true, true, false, true },
        { "made from the deleted version, the row edited elsewhere since", true, true, true, true },
        { "made before the deletion, a later clock", false, true, false, false },
        { "made before the deletion, the row edited elsewhere since", false, true, true, false },
        { "made from the deleted version by no named computer", true, false, false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().run("DELETE FROM sales");
        db().run("DELETE FROM customers");
        const Response created = upsert(
            "customers", customer("2025-01-31T09:00:00.000Z", QJsonValue(), kDevice), owner);
        ASSERT_EQ(created.status, 201) << created.body.constData();
        const QString v1 = created.rows()[0].toObject().value("server_updated_at").toString();
        const Response deleted = upsert("customers",
            customer("2025-01-31T10:00:00.000Z", v1, kDevice, "2025-01-31T10:00:00.000Z"), owner);
        ASSERT_EQ(deleted.status, 201) << deleted.body.constData();
        const QString vDeleted = deleted.rows()[0].toObject().value("server_updated_at").toString();
        const Response late = upsert("sales", sale("s1"), owner);
        ASSERT_EQ(late.status, 201) << late.body.constData();
        const QJsonObject markedSale = late.rows()[0].toObject();
        ASSERT_TRUE(markedSale.value("parent_deleted_at").isString());
        if (c.editedElsewhereSince) {
            QJsonObject renamed = customer(
                "2025-01-31T11:30:00.000Z", v1, QStringLiteral("ffeeddccbbaa99887766554433221100"));
            renamed.insert("name", "Kaya Bakkal");
            const Response taken = upsert("customers", renamed, owner);
            ASSERT_EQ(taken.status, 201) << taken.body.constData();
            const QJsonObject after
                = get("/rest/v1/customers?id=eq.c1", owner).rows()[0].toObject();
            ASSERT_FALSE(after.value("deleted_at").isNull());
            ASSERT_NE(after.value("server_updated_at").toString(), vDeleted);
        }

        const Response edit = upsert("customers",
            customer("2025-01-31T12:00:00.000Z", c.fromDeletedVersion ? vDeleted : v1,
                c.namesComputer ? QJsonValue(kDevice) : QJsonValue()),
            owner);
        ASSERT_EQ(edit.status, 201) << edit.body.constData();
        const QJsonObject kept = edit.rows()[0].toObject();
        EXPECT_EQ(kept.value("deleted_at").isNull(), c.comesBack) << edit.body.constData();
        if (c.comesBack) {
            EXPECT_TRUE(kept.value("is_active").toBool());
        }
        EXPECT_EQ(kept.value("balance").toDouble(), 70.0);
        // Back: the sale no longer names a deletion, with a version every copy downloads.
        const QJsonObject saleNow = get("/rest/v1/sales?id=eq.s1", owner).rows()[0].toObject();
        EXPECT_EQ(saleNow.value("parent_deleted_at").isNull(), c.comesBack);
        EXPECT_EQ(saleNow.value("server_updated_at") != markedSale.value("server_updated_at"),
            c.comesBack);
        EXPECT_TRUE(saleNow.value("deleted_at").isNull());
    }
}

// A sale that reaches the server for a customer deleted there is kept and names the deletion
// it met (only the server sets that mark); a deleted customer comes back only by an edit made
// from its deleted version by a named computer, and coming back clears its sales' marks with a
// new version each, so every copy learns it.

#include "backend_fixture.h"

#include <QJsonArray>

#include <atomic>
#include <thread>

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

namespace {

/// The computer that deletes p1 (the other rows come from kDevice).
const QString kDeletingDevice = QStringLiteral("9f8e7d6c5b4a39281706f5e4d3c2b1a0");

/// Product p1 as a computer uploads it.
QJsonObject product(const QString &at, const QJsonValue &base, const QJsonValue &deletedAt,
    const QJsonObject &extra = {})
{
    QJsonObject p = row({ { "id", "p1" }, { "user_id", "owner" }, { "business_id", "B" },
        { "name", "Çay 1 kg" }, { "sale_price", 150 }, { "updated_at", at },
        { "deleted_at", deletedAt }, { "is_active", deletedAt.isNull() }, { "base_version", base },
        { "device_id", kDevice } });
    for (auto it = extra.begin(); it != extra.end(); ++it)
        p.insert(it.key(), it.value());
    return p;
}

/// A movement of p1: `type` IN or OUT, with its reference.
QJsonObject movement(const QString &id, const char *type, double quantity,
    const QJsonValue &referenceType, const QJsonValue &referenceId = QJsonValue())
{
    return row(
        { { "id", id }, { "user_id", "owner" }, { "business_id", "B" }, { "product_id", "p1" },
            { "movement_type", type }, { "quantity", quantity }, { "converted_quantity", quantity },
            { "reference_type", referenceType }, { "reference_id", referenceId },
            { "updated_at", "2025-01-31T11:00:00.000Z" }, { "device_id", kDevice } });
}

/// A cash sale of one line of p1.
QJsonObject cashSale(const QString &id, const char *status)
{
    return row({ { "id", id }, { "user_id", "owner" }, { "business_id", "B" },
        { "sale_number", "SAT-" + id }, { "sale_type", "cash" }, { "total_amount", 300 },
        { "status", status }, { "sale_date", "2025-01-31T11:00:00.000Z" },
        { "updated_at", "2025-01-31T11:00:00.000Z" }, { "device_id", kDevice } });
}

/// An order of p1 for customer c1 in `status`, and one line of it.
QJsonObject order(const QString &id, const char *status)
{
    return row({ { "id", id }, { "user_id", "owner" }, { "business_id", "B" },
        { "customer_id", "c1" }, { "order_number", "SIP-" + id }, { "status", status },
        { "updated_at", "2025-01-31T11:00:00.000Z" }, { "device_id", kDevice } });
}

QJsonObject orderLine(const QString &id, const QString &order)
{
    return row({ { "id", id }, { "user_id", "owner" }, { "business_id", "B" },
        { "order_id", order }, { "product_id", "p1" }, { "product_name", "Çay 1 kg" },
        { "quantity", 3 }, { "unit_price", 150 }, { "total_amount", 450 },
        { "updated_at", "2025-01-31T11:00:00.000Z" }, { "device_id", kDevice } });
}

QJsonObject saleLine(const QString &id, const QString &sale)
{
    return row({ { "id", id }, { "user_id", "owner" }, { "business_id", "B" }, { "sale_id", sale },
        { "product_id", "p1" }, { "product_name", "Çay 1 kg" }, { "quantity", 2 },
        { "unit_price", 150 }, { "total_amount", 300 },
        { "updated_at", "2025-01-31T11:00:00.000Z" }, { "device_id", kDevice } });
}

/// The row as the computer that deleted p1 sends it.
QJsonObject fromDeletingComputer(QJsonObject row)
{
    row.insert("device_id", kDeletingDevice);
    return row;
}

} // namespace

TEST_F(BackendTest, TheRecordsOfADeletedProductAreMarkedAndItsStockCountsThemTillItComesBack)
{
    seedShop("B", "owner", "staff");
    const QByteArray owner = tokenFor("owner");
    const Response created = upsert(
        "products", product("2025-01-31T09:00:00.000Z", QJsonValue(), QJsonValue()), owner);
    ASSERT_EQ(created.status, 201) << created.body.constData();
    const QString v1 = created.rows()[0].toObject().value("server_updated_at").toString();
    // The first stock of 10, and a count made before the deletion and named by it.
    ASSERT_EQ(
        upsert("stock_movements", movement("m-first", "IN", 10, "manual"), owner).status, 201);
    ASSERT_EQ(upsert("stock_movements", movement("m-seen", "IN", 1, "manual"), owner).status, 201);
    // A count written before the deletion but not named by it.
    ASSERT_EQ(
        upsert("stock_movements", movement("m-unseen", "OUT", 1, "manual"), owner).status, 201);
    const Response deleted = upsert("products",
        product("2025-01-31T10:00:00.000Z", v1, "2025-01-31T10:00:00.000Z",
            QJsonObject { { "seen_records", "m-first,m-seen" }, { "device_id", kDeletingDevice } }),
        owner);
    ASSERT_EQ(deleted.status, 201) << deleted.body.constData();
    const QString vDeleted = deleted.rows()[0].toObject().value("server_updated_at").toString();
    EXPECT_TRUE(deleted.rows()[0].toObject().value("seen_records").isNull());

    // What arrives after the deletion: the user's own records are marked; a sale's movements
    // (they follow its line), the product's opening movement, a line of a cancelled sale or of
    // a delivered order, and a record of the computer that deleted the product are not.
    ASSERT_EQ(
        upsert("sales",
            QJsonArray { cashSale("s-live", "completed"), cashSale("s-cancelled", "cancelled") },
            owner)
            .status,
        201);
    ASSERT_EQ(
        upsert("customers", customer("2025-01-31T09:00:00.000Z", QJsonValue(), kDevice), owner)
            .status,
        201);
    ASSERT_EQ(upsert("orders",
                  QJsonArray { order("o-open", "ready"), order("o-done", "delivered") }, owner)
                  .status,
        201);
    const auto openingId = db().exec("SELECT kp.stock_opening_id('p1')");
    ASSERT_TRUE(openingId.has_value());
    const QString opening = openingId->text(0, 0);
    struct Case
    {
        const char *table;
        QJsonObject row;
        bool marked;
    };
    const Case cases[] = {
        { "sale_items", saleLine("i-live", "s-live"), true },
        { "sale_items", saleLine("i-cancelled", "s-cancelled"), false },
        { "order_items", orderLine("oi-open", "o-open"), true },
        { "order_items", orderLine("oi-done", "o-done"), false },
        { "stock_movements", movement("m-count", "IN", 5, "manual"), true },
        { "stock_movements", movement("m-sale", "OUT", 2, "sale", "s-live"), false },
        { "stock_movements", movement("m-return", "IN", 2, "sale_cancel", "s-live"), false },
        { "stock_movements", movement(opening, "IN", 3, "manual"), false },
        { "stock_movements", fromDeletingComputer(movement("m-own", "OUT", 1, "manual")), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row.value("id").toString().toStdString());
        const Response written = upsert(c.table, c.row, owner);
        ASSERT_EQ(written.status, 201) << written.body.constData();
        EXPECT_EQ(written.rows()[0].toObject().value("parent_deleted_at").isString(), c.marked);
    }
    const auto markOf = [&](const char *table, const char *id) {
        return get(QStringLiteral("/rest/v1/%1?id=eq.%2").arg(table, id), owner)
            .rows()[0]
            .toObject()
            .value("parent_deleted_at");
    };
    EXPECT_TRUE(markOf("stock_movements", "m-unseen").isString()) << "the deletion never saw it";
    EXPECT_TRUE(markOf("stock_movements", "m-seen").isNull());
    EXPECT_TRUE(markOf("stock_movements", "m-first").isNull());
    // The deleted product's stock is the sum of its live movements: 10 + 1 - 1 + 5 - 2 + 2 + 3 - 1.
    const QJsonObject stored = get("/rest/v1/products?id=eq.p1", owner).rows()[0].toObject();
    EXPECT_EQ(stored.value("stock_quantity").toDouble(), 17.0);
    EXPECT_EQ(stored.value("server_updated_at").toString(), vDeleted)
        << "a stock moved is no edit of the product";

    // Brought back by an edit of its deleted version: live, its stock the same sum, and every
    // mark cleared with a new version, so every copy learns it.
    const QString countVersion = get("/rest/v1/stock_movements?id=eq.m-count", owner)
                                     .rows()[0]
                                     .toObject()
                                     .value("server_updated_at")
                                     .toString();
    const Response back
        = upsert("products", product("2025-01-31T12:00:00.000Z", vDeleted, QJsonValue()), owner);
    ASSERT_EQ(back.status, 201) << back.body.constData();
    const QJsonObject live = back.rows()[0].toObject();
    EXPECT_TRUE(live.value("deleted_at").isNull());
    EXPECT_TRUE(live.value("is_active").toBool());
    EXPECT_EQ(live.value("stock_quantity").toDouble(), 17.0);
    for (const auto &[table, id] : { std::pair { "sale_items", "i-live" },
             std::pair { "order_items", "oi-open" }, std::pair { "stock_movements", "m-count" },
             std::pair { "stock_movements", "m-unseen" } })
        EXPECT_TRUE(markOf(table, id).isNull()) << id;
    EXPECT_NE(get("/rest/v1/stock_movements?id=eq.m-count", owner)
                  .rows()[0]
                  .toObject()
                  .value("server_updated_at")
                  .toString(),
        countVersion);
}

TEST_F(BackendTest, ARecordAndItsParentsDeletionAtTheSameMomentSeeEachOther)
{
    seedShop("B", "owner", "staff");
    const QByteArray owner = tokenFor("owner");
    ASSERT_EQ(
        upsert("customers", customer("2025-01-31T09:00:00.000Z", QJsonValue(), kDevice), owner)
            .status,
        201);
    ASSERT_EQ(
        upsert("products", product("2025-01-31T09:00:00.000Z", QJsonValue(), QJsonValue()), owner)
            .status,
        201);
    struct Case
    {
        const char *name;
        /// The parent's deletion, as the latest-write rule takes it (made from the stored
        /// version, naming no record it had seen).
        const char *deletion;
        /// The record another computer writes meanwhile, and where its mark is read.
        const char *record;
        const char *mark;
    };
    const Case cases[] = {
        { "a credit sale for a customer",
            "UPDATE customers SET deleted_at = '2025-01-31T12:00:00Z', is_active = false, "
            "updated_at = '2025-01-31T12:00:00Z', base_version = server_updated_at, "
            "device_id = '9f8e7d6c5b4a39281706f5e4d3c2b1a0', seen_sales = '' WHERE id = 'c1'",
            "INSERT INTO sales (id, user_id, business_id, customer_id, sale_number, sale_type, "
            "total_amount, status, sale_date, updated_at, device_id) VALUES ('s-race', 'owner', "
            "'B', 'c1', 'VRS-race', 'credit', 70, 'pending', '2025-01-31T11:00:00Z', "
            "'2025-01-31T11:00:00Z', '0a1b2c3d4e5f60718293a4b5c6d7e8f9')",
            "SELECT parent_deleted_at IS NOT NULL FROM sales WHERE id = 's-race'" },
        { "a shelf count of a product",
            "UPDATE products SET deleted_at = '2025-01-31T12:00:00Z', is_active = false, "
            "updated_at = '2025-01-31T12:00:00Z', base_version = server_updated_at, "
            "device_id = '9f8e7d6c5b4a39281706f5e4d3c2b1a0', seen_records = '' WHERE id = 'p1'",
            "INSERT INTO stock_movements (id, user_id, business_id, product_id, movement_type, "
            "quantity, converted_quantity, reference_type, updated_at, device_id) VALUES "
            "('m-race', 'owner', 'B', 'p1', 'IN', 5, 5, 'manual', '2025-01-31T11:00:00Z', "
            "'0a1b2c3d4e5f60718293a4b5c6d7e8f9')",
            "SELECT parent_deleted_at IS NOT NULL FROM stock_movements WHERE id = 'm-race'" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The deletion is under way in its transaction when the record arrives in another.
        ASSERT_TRUE(db().run("BEGIN"));
        ASSERT_TRUE(db().run(c.deletion));
        QString error;
        std::unique_ptr<PgConnection> writer
            = PgConnection::open(SharedCluster::instance().conninfo(m_database), &error);
        ASSERT_TRUE(writer) << qPrintable(error);
        const auto pid = writer->exec("SELECT pg_backend_pid()");
        ASSERT_TRUE(pid);
        const QByteArray writerPid = pid->value(0, 0);
        std::atomic<bool> written = false;
        std::thread record([&] {
            writer->run(c.record);
            written = true;
        });
        // The record waits for the deletion (with or without the mark's lock, its figure's
        // refresh takes the parent's row), or is already in.
        std::unique_ptr<PgConnection> watcher
            = PgConnection::open(SharedCluster::instance().conninfo(m_database), &error);
        ASSERT_TRUE(watcher) << qPrintable(error);
        const auto waiting = [&] {
            const auto r
                = watcher->exec("SELECT count(*) FROM pg_stat_activity WHERE pid = $1::int "
                                "AND wait_event_type = 'Lock'",
                    { writerPid });
            return r && r->value(0, 0) == "1";
        };
        while (!written && !waiting())
            std::this_thread::yield();
        ASSERT_TRUE(db().run("COMMIT"));
        record.join();
        const auto marked = db().exec(c.mark);
        ASSERT_TRUE(marked && marked->rows() == 1);
        EXPECT_EQ(marked->value(0, 0), "t");
    }
}

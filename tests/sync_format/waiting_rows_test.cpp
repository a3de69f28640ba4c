/*
 * Stores sample rows in a test ledger and checks the server form in which waiting rows are read
 * back for upload. The fixture's helpers write the rows and run each query inside the ledger's
 * connection, and the tests compare the returned JSON by id, by key or whole. Several read paths
 * are set against one another: the whole selection, the paged selection, the read of one row by id
 * and the direct mapping of stored columns. They have to agree, because the marking step later
 * compares a row with the form that was read for it.
 */
#include "sync/waiting_rows.h"

#include "database/record_errors.h"
#include "sync/mark_synced.h"

#include "sample_rows.h"
#include "support/qstring_printing.h"
#include "support/test_ledger.h"

#include <QJsonArray>

#include <functional>

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::sync;
using kp::test::sampleRecord;
using kp::test::sampleRow;

namespace {

/// Rows are written from the sample rows with a few columns changed; foreign keys are off so
/// that each row names only the parents a case needs.
class WaitingRowsTest : public ::testing::Test
{
protected:
    // The record type is named by the caller and the edit's type is deduced. Each call starts
    // again from the same sample, so a test that stores several rows of one table has to change
    // the id.
    template <typename R, typename Edit> void put(Edit edit)
    {
        R row = sampleRecord<R>();
        edit(row);
        ledger.sync([&](db::SqliteConnection &c) {
            db::insertColumns(c, R::table(), db::rowColumns(row, false));
        });
    }
    /// A sample row with this id, business (where the table has one) and waiting flag.
    template <typename R>
    void put(const char *id, const char *business, bool waiting,
        const std::function<void(R &)> &more = {})
    {
        // With a single argument this picks the overload above, which does the insert.
        put<R>([&](R &r) {
            r.id = QLatin1String(id);
            // The check is made at compile time, so a record type without a businessId member
            // still compiles and the business argument is simply dropped for it.
            if constexpr (requires { r.businessId; })
                r.businessId = QLatin1String(business);
            r.needsSync = waiting;
            // The extra edit runs last, so it can override the id, business or flag set above. An
            // empty function, the default, tests false and is skipped.
            if (more)
                more(r);
        });
    }

    // Keeps the order of the rows, so comparing against a list checks the order of the selection
    // as well as its content. A row without an id shows up as an empty string instead of
    // vanishing.
    QStringList ids(const QVector<QJsonObject> &rows)
    {
        QStringList out;
        for (const QJsonObject &row : rows)
            out << row.value(QStringLiteral("id")).toString();
        return out;
    }

    QVector<QJsonObject> waiting(
        const QString &table, const QString &business, const PushOptions &options = {})
    {
        return ledger.sync([&](db::SqliteConnection &c) {
            return waitingServerRows(c, table, business, options);
        });
    }

    kp::test::TestLedger ledger { { .foreignKeys = false } };
};

} // namespace

TEST_F(WaitingRowsTest, EachTableSelectsTheWaitingRowsOfTheRunAsTheUploadNeedsThem)
{
    // A local time: 08:00 at UTC+3 is 05:00 UTC, which is what the deleted_at check at the end of
    // this test expects.
    const QDateTime gone = QDateTime(QDate(2025, 2, 1), QTime(8, 0), Qt::LocalTime);
    // Businesses are not narrowed to the run's business: a run for b1 takes b2 as well, and leaves
    // out b3 only because it is not waiting.
    put<db::Business>("b1", "", true, [](db::Business &r) { r.name = QStringLiteral("Bakkal"); });
    put<db::Business>("b2", "", true, [](db::Business &r) { r.name = QStringLiteral("Toptan"); });
    put<db::Business>("b3", "", false, [](db::Business &r) { r.name = QStringLiteral("Kasap"); });
    put<db::Customer>("c1", "b1", true);
    put<db::Customer>("c2", "b1", false);
    put<db::Customer>("c3", "b2", true);
    // A soft delete travels as an upsert.
    put<db::Customer>("c4", "b1", true, [&](db::Customer &r) { r.deletedAt = gone; });
    // The sales are parents only. None is waiting, so the sales case expects an empty list, while
    // s1 and s3 tie their items to b1 and s2 ties its item to b2.
    for (const char *sale : { "s1", "s2", "s3" }) {
        put<db::Sale>(sale, sale == QLatin1String("s2") ? "b2" : "b1", false,
            [&](db::Sale &r) { r.saleNumber = QLatin1String(sale); });
    }
    auto ofSale = [](const char *sale) {
        return [sale](db::SaleItem &r) { r.saleId = QLatin1String(sale); };
    };
    // The stored business of an item does not decide; its sale's does.
    put<db::SaleItem>("si1", "b2", true, ofSale("s1"));
    // The reverse of si1: stored under b1 but sold in s2, so it goes up with b2. Of the other two,
    // si3 is held back by its flag and si4 goes with b1 through s3.
    put<db::SaleItem>("si2", "b1", true, ofSale("s2"));
    put<db::SaleItem>("si3", "b1", false, ofSale("s1"));
    put<db::SaleItem>("si4", "b1", true, ofSale("s3"));
    put<db::Credit>("cr1", "b1", false);
    put<db::Credit>("cr2", "b2", false);
    auto ofCredit = [](const char *credit) {
        return [credit](db::Payment &r) { r.creditId = QLatin1String(credit); };
    };
    // Payments follow their credit in the same way. All three are stored under b2, yet p1 belongs
    // to b1 through cr1; p2 stays with b2 through cr2, and p3 is not waiting.
    put<db::Payment>("p1", "b2", true, ofCredit("cr1"));
    put<db::Payment>("p2", "b2", true, ofCredit("cr2"));
    put<db::Payment>("p3", "b2", false, ofCredit("cr1"));
    auto ocrText = [](const char *text) {
        return [text](db::OcrCorrection &r) { r.ocrText = QLatin1String(text); };
    };
    put<db::OcrCorrection>("o1", "b1", true, ocrText("SUT"));
    put<db::OcrCorrection>("o2", "b2", true, ocrText("SUT"));
    put<db::OcrCorrection>("o3", "b1", false, ocrText("CAY"));

    struct Case
    {
        const char *table;
        QStringList expectedIds;
    };
    // The test stores nothing in the last three tables, so they must answer with an empty list and
    // not with an error.
    const Case cases[] = {
        { "businesses", { "b1", "b2" } },
        { "customers", { "c1", "c4" } },
        { "sales", {} },
        { "sale_items", { "si1", "si4" } },
        { "credits", {} },
        { "payments", { "p1" } },
        { "ocr_corrections", { "o1" } },
        { "products", {} },
        { "business_members", {} },
        { "action_queue", {} },
    };
    for (const Case &c : cases) {
        const QVector<QJsonObject> rows = waiting(QLatin1String(c.table), QStringLiteral("b1"));
        EXPECT_EQ(ids(rows), c.expectedIds) << c.table;
        // These rows must also carry the business of the run: si1 and p1 are stored with b2 but
        // have to go up with b1.
        if (QLatin1String(c.table) == QLatin1String("sale_items")
            || QLatin1String(c.table) == QLatin1String("payments")) {
            for (const QJsonObject &row : rows) {
                EXPECT_EQ(
                    row.value(QStringLiteral("business_id")), QJsonValue(QStringLiteral("b1")))
                    << c.table;
            }
        }
    }
    EXPECT_EQ(
        ids(waiting(QStringLiteral("customers"), QStringLiteral("b2"))), QStringList({ "c3" }));
    EXPECT_EQ(
        ids(waiting(QStringLiteral("sale_items"), QStringLiteral("b2"))), QStringList({ "si2" }));
    const QVector<QJsonObject> deleted = waiting(QStringLiteral("customers"), QStringLiteral("b1"));
    // Stops the test before the index below could run past the end. The order is c1, c4, so index
    // 1 is the deleted customer.
    ASSERT_EQ(deleted.size(), 2);
    EXPECT_EQ(deleted[1].value(QStringLiteral("deleted_at")),
        QJsonValue(QStringLiteral("2025-02-01T05:00:00.000Z")));
}

TEST_F(WaitingRowsTest, StaffRowsOfProductsGoUpWithoutThePurchasePrice)
{
    put<db::Product>([](db::Product &r) {
        r.id = QStringLiteral("p1");
        r.businessId = QStringLiteral("b1");
        r.needsSync = true;
        r.purchasePrice = 4.5;
    });
    const QVector<QJsonObject> owner = waiting(QStringLiteral("products"), QStringLiteral("b1"));
    // The same row read with the second option false; the owner's read above uses the default
    // options.
    const QVector<QJsonObject> staff
        = waiting(QStringLiteral("products"), QStringLiteral("b1"), { {}, false });
    ASSERT_EQ(owner.size(), 1);
    ASSERT_EQ(staff.size(), 1);
    EXPECT_EQ(owner[0].value(QStringLiteral("purchase_price")), QJsonValue(4.5));
    // The key has to be absent: contains() would also be true for a key holding null. The size
    // check below then shows that no other key was dropped with it.
    EXPECT_FALSE(staff[0].contains(QStringLiteral("purchase_price")));
    EXPECT_EQ(staff[0].size(), owner[0].size() - 1);
}

// Through storage and back (whole seconds, booleans as 0/1), every table's row keeps the
// server form its record gives.
TEST_F(WaitingRowsTest, TheStoredRowOfEveryTableReadsBackToTheSameServerForm)
{
    // The callback is called once per record type, with the type passed as an empty tag. An ASSERT
    // inside it leaves only that call, so the remaining types are still checked.
    kp::test::forEachUploadedRecordType([&]<typename R>(std::type_identity<R>) {
        put<R>([](R &) {});
        const QString table = QString::fromLatin1(R::tableName);
        const std::optional<QJsonObject> current = ledger.sync([&](db::SqliteConnection &c) {
            return currentServerRow(
                c, table, QStringLiteral("id"), { QStringLiteral("run"), true });
        });
        ASSERT_TRUE(current) << table;
        // The expected form is built from the sample without touching the database, with the same
        // options, so a difference points to the storing or the reading back.
        EXPECT_EQ(*current, pushRow(table, sampleRow<R>(), { QStringLiteral("run"), true }))
            << table;
    });
}

TEST_F(WaitingRowsTest, AMissingRowOrATableThatIsNotUploadedHasNoCurrentForm)
{
    put<db::Note>([](db::Note &r) { r.id = QStringLiteral("n1"); });
    struct Case
    {
        const char *table;
        const char *id;
        bool found;
    };
    // Only notes holds n1. The second case asks for an unknown id, the third checks that the
    // lookup stays within the named table, and the last two must give no value instead of
    // throwing.
    const Case cases[] = {
        { "notes", "n1", true },
        { "notes", "n2", false },
        { "customers", "n1", false },
        { "business_members", "n1", false },
        { "sync_conflicts", "n1", false },
    };
    for (const Case &c : cases) {
        const std::optional<QJsonObject> current = ledger.sync([&](db::SqliteConnection &conn) {
            return currentServerRow(conn, QLatin1String(c.table), QLatin1String(c.id));
        });
        EXPECT_EQ(current.has_value(), c.found) << c.table << " " << c.id;
    }
}

TEST_F(WaitingRowsTest, PagesOfTheWaitingRowsAddUpToTheWholeSelection)
{
    // Waiting rows of two businesses interleaved, rows already synced among them, items that
    // belong to the run through their sale, and base versions on some rows.
    for (int i = 0; i < 7; ++i) {
        const QByteArray id = "c" + QByteArray::number(i);
        // c1 and c4 go to b2 and c4 is also already synced, which leaves c0, c2, c3, c5 and c6 for
        // b1.
        put<db::Customer>(id.constData(), i % 3 == 1 ? "b2" : "b1", i != 4);
    }
    put<db::Sale>("s1", "b1", false);
    put<db::Sale>("s2", "b2", false);
    for (int i = 0; i < 5; ++i) {
        const QByteArray id = "si" + QByteArray::number(i);
        // Each item is stored under b1, but si2 hangs on a sale of b2 and so falls out of the run.
        put<db::SaleItem>(id.constData(), "b1", true,
            [&](db::SaleItem &r) { r.saleId = QLatin1String(i == 2 ? "s2" : "s1"); });
    }
    // Clears what storing the rows may have recorded, so the three entries inserted next are the
    // only base versions.
    ledger.exec(QStringLiteral("DELETE FROM sync_edit_versions"));
    ledger.exec(QStringLiteral("INSERT INTO sync_edit_versions (table_name, record_id, "
                               "base_version, edited_version, base_server_version) VALUES "
                               "('customers', 'c3', 1740000000, 1740000100, 1740000000123456), "
                               "('customers', 'c5', NULL, 1740000100, NULL), "
                               "('sale_items', 'si3', 1740000200, 1740000300, NULL)"));

    for (const char *table : { "customers", "sale_items", "businesses", "payments" }) {
        const QVector<QJsonObject> whole = waiting(QLatin1String(table), QStringLiteral("b1"));
        // Five customers in pages of two come as 2, 2 and 1, then an empty page; 500 takes them in
        // one page before the empty one.
        for (const int size : { 1, 2, 3, 500 }) {
            SCOPED_TRACE(std::string(table) + " in pages of " + std::to_string(size));
            QVector<QJsonObject> paged;
            qint64 after = 0;
            // The limit only keeps a faulty cursor from looping forever. The longest run needs six
            // rounds: five single rows and the empty page that ends it.
            for (int pages = 0; pages < 20; ++pages) {
                const WaitingPage page = ledger.sync([&](db::SqliteConnection &c) {
                    return waitingServerRowsPage(
                        c, QLatin1String(table), QStringLiteral("b1"), {}, after, size);
                });
                EXPECT_LE(page.rows.size(), size);
                if (page.rows.isEmpty()) {
                    // An empty page hands the cursor back unchanged, while a page with rows must
                    // move it forward, or rows would be read twice.
                    EXPECT_EQ(page.lastRowid, after);
                    break;
                }
                EXPECT_GT(page.lastRowid, after);
                paged += page.rows;
                after = page.lastRowid;
            }
            EXPECT_EQ(paged, whole);
        }
    }
    const QVector<QJsonObject> customers
        = waiting(QStringLiteral("customers"), QStringLiteral("b1"));
    EXPECT_EQ(ids(customers), QStringList({ "c0", "c2", "c3", "c5", "c6" }));
    // Index 2 is c3, whose base of 1740000000 seconds is 21:20:00 UTC on 19 February 2025.
    EXPECT_EQ(customers[2].value(QStringLiteral("base_updated_at")),
        QJsonValue(QStringLiteral("2025-02-19T21:20:00.000Z")));
    // Index 3 is c5, stored with a NULL base. The key must be present and null, since isNull() is
    // false for a missing key.
    EXPECT_TRUE(customers[3].value(QStringLiteral("base_updated_at")).isNull());
    // The server's version the edit was made from travels to the microsecond, and every row
    // names this computer.
    EXPECT_EQ(customers[2].value(QStringLiteral("base_version")),
        QJsonValue(QStringLiteral("2025-02-19T21:20:00.123456Z")));
    EXPECT_TRUE(customers[3].value(QStringLiteral("base_version")).isNull());
    const QString device = ledger.scalar("SELECT id FROM sync_device").toString();
    EXPECT_EQ(device.size(), 32);
    for (const QJsonObject &row : customers)
        EXPECT_EQ(row.value(QStringLiteral("device_id")).toString(), device);
}

// The page read and the marking map stored values straight to the server form. Whatever form a
// value is stored in, the answer is the one its record gives, or the record's refusal; only the
// forms the records write are mapped straight.
TEST_F(WaitingRowsTest, StoredValuesMapStraightToTheFormTheirRecordGives)
{
    // Straight means storedServerForm gives the form itself; throughRecord means it gives none but
    // the record can still be read; refused means that reading the record throws.
    enum class Read { straight, throughRecord, refused };
    struct Case
    {
        const char *table;
        const char *column;
        // An SQL literal, quotes included, that is pasted into the UPDATE so each case chooses its
        // own storage type.
        const char *stored;
        Read read;
    };
    // The times are Unix seconds: 253402300799 is the last second of the year 9999 in UTC and maps
    // straight, while one second more needs a five-digit year and goes through the record.
    const Case cases[] = {
        { "customers", "name", "'Çaycı Ömer'", Read::straight },
        { "customers", "name", "X'4142'", Read::throughRecord },
        { "customers", "route_order", "-7", Read::straight },
        { "customers", "route_order", "2.5", Read::throughRecord },
        { "customers", "route_order", "'yedi'", Read::refused },
        { "customers", "balance", "7", Read::straight },
        { "customers", "balance", "-0.125", Read::straight },
        { "customers", "balance", "'çok'", Read::refused },
        { "customers", "is_active", "0", Read::straight },
        { "customers", "updated_at", "-946684799", Read::straight },
        { "customers", "updated_at", "253402300799", Read::straight },
        { "customers", "updated_at", "253402300800", Read::throughRecord },
        { "customers", "updated_at", "1740000000.75", Read::throughRecord },
        { "customers", "deleted_at", "1740000000", Read::straight },
        { "customers", "share_token_created_at", "NULL", Read::straight },
        { "customers", "assigned_user_id", "'u7'", Read::straight },
        { "customers", "version", "'bir'", Read::refused },
        { "customers", "last_synced_at", "'dün'", Read::refused },
        { "customers", "version", "2.5", Read::throughRecord },
        { "route_visits", "visit_date", "1740000000", Read::straight },
        { "products", "purchase_price", "12.5", Read::straight },
        { "sale_items", "business_id", "'b9'", Read::straight },
    };
    const PushOptions optionsOf[]
        = { { QStringLiteral("b1"), true }, { QStringLiteral("b1"), false } };
    // The sample sale item's sale, so the item belongs to the run.
    put<db::Sale>("sale_id", "b1", false);
    for (const Case &k : cases) {
        const QString table = QLatin1String(k.table);
        SCOPED_TRACE(std::string(k.table) + "." + k.column + " = " + k.stored);
        // Leaves one row per case, which the page size and the count further down rely on.
        ledger.exec(QStringLiteral("DELETE FROM ") + table);
        // The table is known only at run time but put needs a type, so each type is tried and only
        // the one with the matching table name stores a row.
        kp::test::forEachUploadedRecordType([&]<typename R>(std::type_identity<R>) {
            if (table == QLatin1String(R::tableName))
                put<R>("r1", "b1", true);
        });
        ledger.exec(QStringLiteral("UPDATE %1 SET %2 = %3")
                        .arg(table, QLatin1String(k.column), QLatin1String(k.stored)));
        // Without a recorded edit version, both base values in the page come out null, as checked
        // below.
        ledger.exec(QStringLiteral("DELETE FROM sync_edit_versions"));
        for (const PushOptions &options : optionsOf) {
            const auto straight = ledger.sync([&](db::SqliteConnection &c) {
                db::Statement st(c,
                    QStringLiteral("SELECT ") + storedFormSelectList(table)
                        + QStringLiteral(" FROM ") + table);
                EXPECT_TRUE(st.step());
                return storedServerForm(table, st, 0, options);
            });
            // A value the record refuses gives no straight form either; the mapping itself must
            // not throw.
            EXPECT_EQ(straight.has_value(), k.read == Read::straight);
            if (k.read == Read::refused) {
                EXPECT_THROW(ledger.sync([&](db::SqliteConnection &c) {
                    return currentServerRow(c, table, QStringLiteral("r1"), options);
                }),
                    db::RowReadError);
                // The page has to fail as well, so an unreadable row is not silently left out of
                // the upload.
                EXPECT_THROW(ledger.sync([&](db::SqliteConnection &c) {
                    return waitingServerRowsPage(c, table, QStringLiteral("b1"), options, 0, 10);
                }),
                    db::RowReadError);
                continue;
            }
            const QJsonObject byRecord = *ledger.sync([&](db::SqliteConnection &c) {
                return currentServerRow(c, table, QStringLiteral("r1"), options);
            });
            if (straight) {
                EXPECT_EQ(*straight, byRecord);
            }
            const WaitingPage page = ledger.sync([&](db::SqliteConnection &c) {
                return waitingServerRowsPage(c, table, QStringLiteral("b1"), options, 0, 10);
            });
            ASSERT_EQ(page.rows.size(), 1);
            // A copy, because the keys that only the queued form has are taken out before the
            // comparison, while the marking below still needs the row exactly as the page gave it.
            QJsonObject queued = page.rows.first();
            EXPECT_TRUE(queued.take(QStringLiteral("base_updated_at")).isNull());
            EXPECT_TRUE(queued.take(QStringLiteral("base_version")).isNull());
            EXPECT_EQ(queued.take(QStringLiteral("device_id")).toString().size(), 32);
            // A customer's deletion names the sales this copy holds for it (none here).
            const QJsonValue seen = queued.take(QStringLiteral("seen_sales"));
            // The key is expected only for a customer whose form has a deletion time; for other
            // rows take() gives an undefined value, which is not a string.
            EXPECT_EQ(seen.isString(),
                table == QLatin1String("customers") && byRecord.value("deleted_at").isString());
            EXPECT_EQ(seen.toString(), QString());
            EXPECT_EQ(queued, byRecord);
            // The row is unchanged since its form was read, so the marking takes it.
            const QDateTime now = QDateTime::currentDateTime();
            EXPECT_EQ(ledger.sync([&](db::SqliteConnection &c) {
                return markSyncedIfUnchanged(c, table, page.rows.first(), now);
            }),
                MarkOutcome::marked);
            EXPECT_EQ(
                ledger.count(
                    QStringLiteral("SELECT COUNT(*) FROM %1 WHERE needs_sync = 0").arg(table)),
                1);
            // Sets the row waiting again for the second set of options; otherwise its page would
            // be empty and the size check would end the test.
            ledger.exec(QStringLiteral("UPDATE %1 SET needs_sync = 1").arg(table));
            ledger.exec(QStringLiteral("DELETE FROM sync_edit_versions"));
        }
    }
}

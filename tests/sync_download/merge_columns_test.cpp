// What each table's merge copies, keeps and refuses: the columns a newer server version may
// change, the defaults of a new row, the two tables with their own steps (van movements,
// product costs), the business fallback and the rows that fail their page.

#include "merge_fixture.h"

#include "support/log_capture.h"

#include <QJsonArray>

using namespace kp;
using namespace kp::test;

namespace {

// Adds nothing to MergeFixture; the subclass exists to give these tests their own suite name.
// GoogleTest builds a new fixture object for each test, so each one starts with its own TestLedger
// holding just the rows of SetUp, and ids such as C1, P1 and S1 can be reused from test to test.
class MergeColumns : public MergeFixture
{
};

} // namespace

// The server's stamp of 13:00 beats the local 12:00, so this row wins, yet a sale's amount, type,
// customer and number stay as first stored. The server row differs from the local one in every
// column checked, so a column copied by mistake shows up as a changed value.
TEST_F(MergeColumns, ANewerSaleChangesOnlyItsPaymentStateAndNotes)
{
    // Stamps are stored as whole Unix seconds, which is why secondsAt is bound here while the
    // server row carries the text from serverTime.
    ledger.exec("INSERT INTO sales (id, user_id, business_id, customer_id, sale_number, "
                "sale_type, total_amount, paid_amount, payment_status, notes, updated_at) "
                "VALUES ('S1', 'U', 'B', 'C0', 'S-1', 'credit', 100, 0, 'pending', 'eski', ?)",
        { secondsAt(12) });
    // C9 is no customer of this ledger. That does no harm, because the merge must leave
    // customer_id at C0.
    merge("sales",
        { { "id", "S1" }, { "user_id", "U" }, { "business_id", "B" }, { "customer_id", "C9" },
            { "sale_number", "S-9" }, { "sale_type", "cash" }, { "total_amount", 999 },
            { "paid_amount", 40 }, { "payment_status", "partial" }, { "status", "completed" },
            { "notes", "yeni" }, { "sale_date", serverTime(8) },
            { "updated_at", serverTime(13) } });

    EXPECT_EQ(column("sales", "S1", "total_amount").toDouble(), 100);
    EXPECT_EQ(column("sales", "S1", "sale_type").toString(), "credit");
    EXPECT_EQ(column("sales", "S1", "customer_id").toString(), "C0");
    EXPECT_EQ(column("sales", "S1", "sale_number").toString(), "S-1");
    EXPECT_EQ(column("sales", "S1", "paid_amount").toDouble(), 40);
    EXPECT_EQ(column("sales", "S1", "payment_status").toString(), "partial");
    EXPECT_EQ(column("sales", "S1", "notes").toString(), "yeni");
    // The stamp moves to the server's 13:00 even though most of the content was kept, so the same
    // version arriving again counts as equal and is ignored.
    EXPECT_EQ(column("sales", "S1", "updated_at").toLongLong(), secondsAt(13));
}

// Three treatments of a newer customer row meet here. A required column (name) keeps its old value
// when the server sends null, an optional one (phone) is cleared, and columns that belong to this
// device (share_token, balance, is_favorite) are not touched.
TEST_F(MergeColumns, ANewerCustomerKeepsItsShareTokenAndWhatTheServerLeftOut)
{
    ledger.exec("INSERT INTO customers (id, user_id, business_id, name, phone, balance, "
                "share_token, is_favorite, needs_sync, updated_at) VALUES ('C1', 'U', 'B', "
                "'Ali', '0532', 50, 'tok', 1, 1, ?)",
        { secondsAt(12) });
    // A default QJsonValue is JSON null, so name is present but null, while phone is absent
    // altogether. The absent phone still clears the stored 0532: for an optional column, leaving
    // the key out means the same as sending null.
    merge("customers",
        { { "id", "C1" }, { "user_id", "U" }, { "business_id", "B" }, { "name", QJsonValue() },
            { "share_token", "baska" }, { "email", "ali@example.com" },
            { "updated_at", serverTime(13) } });

    EXPECT_EQ(column("customers", "C1", "name").toString(), "Ali"); // kept when missing
    EXPECT_TRUE(column("customers", "C1", "phone").isNull()); // the server's null
    EXPECT_EQ(column("customers", "C1", "email").toString(), "ali@example.com");
    EXPECT_EQ(column("customers", "C1", "share_token").toString(), "tok");
    EXPECT_EQ(column("customers", "C1", "balance").toDouble(), 50);
    EXPECT_EQ(column("customers", "C1", "is_favorite").toInt(), 1);
    // The local edit was waiting with needs_sync 1. Once the server's version has won, nothing is
    // left to upload and the flag falls to 0.
    EXPECT_EQ(column("customers", "C1", "needs_sync").toInt(), 0);
}

// Each row carries little more than its table requires, so what the merge fills in by itself can
// be read back column by column.
TEST_F(MergeColumns, NewRowsTakeTheDefaultsOfTheirTable)
{
    const QString t = serverTime(11);
    merge("products",
        { { "id", "P1" }, { "user_id", "U" }, { "business_id", "B" }, { "name", "Çay" },
            { "sale_price", 12.5 }, { "updated_at", t } });
    // The fraction in route_order is deliberate: 3.9 must be stored as 3, cut off and not rounded
    // to 4.
    merge("customers",
        { { "id", "C1" }, { "user_id", "U" }, { "business_id", "B" }, { "name", "Veli" },
            { "route_order", 3.9 }, { "updated_at", t } });
    // This row names no business, method or amount. The business comes from the MergeContext that
    // merge() passes, and the other two come from the defaults listed below.
    merge("payments",
        { { "id", "PAY1" }, { "user_id", "U" }, { "credit_id", "CR0" }, { "payment_date", t },
            { "updated_at", t } });
    merge("notes",
        { { "id", "N1" }, { "user_id", "U" }, { "business_id", "B" }, { "title", "Not" },
            { "created_at", serverTime(8) }, { "updated_at", t } });

    struct Case
    {
        QString table, id, column;
        // An invalid QVariant means the column must be NULL; any other value is compared as text.
        QVariant expected;
    };
    // The tables differ in last_synced_at: a new product or note gets the run's time of 15:00,
    // while a new customer gets NULL.
    const Case cases[] = {
        { "products", "P1", "tax_rate", 18.0 },
        { "products", "P1", "unit", "adet" },
        { "products", "P1", "units_per_box", 1 },
        { "products", "P1", "is_active", 1 },
        { "products", "P1", "last_synced_at", now.toSecsSinceEpoch() },
        { "products", "P1", "needs_sync", 0 },
        { "products", "P1", "updated_at", secondsAt(11) },
        { "customers", "C1", "customer_type", "individual" },
        { "customers", "C1", "route_order", 3 }, // any number, the fraction dropped
        { "customers", "C1", "last_synced_at", QVariant() },
        { "payments", "PAY1", "business_id", "B" }, // the run's business
        { "payments", "PAY1", "payment_method", "cash" },
        { "payments", "PAY1", "amount", 0.0 },
        { "notes", "N1", "color", "#FFFFFF" },
        { "notes", "N1", "created_at", secondsAt(8) },
        { "notes", "N1", "last_synced_at", now.toSecsSinceEpoch() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.table + "." + c.column));
        const QVariant stored = column(c.table, c.id, c.column);
        // Comparing the text forms keeps the check free of SQLite's storage class: 18 read back as
        // an integer or as a real both give "18".
        if (c.expected.isValid())
            EXPECT_EQ(stored.toString(), c.expected.toString());
        else
            EXPECT_TRUE(stored.isNull());
    }
}

// Each case puts one malformed row behind a good one in a single transaction. The merge must throw
// rather than skip the bad row, because only an exception leaving the inTransaction callback
// undoes the good row as well.
TEST_F(MergeColumns, RowsThisDeviceCannotTakeFailAndRollBackTheirPage)
{
    const QString t = serverTime(11);
    struct Case
    {
        const char *name;
        QString table;
        QJsonObject row;
    };
    // The cases mark where leniency ends. A price sent as the text "12" is refused though it would
    // parse, and a sort_order of 1.5 is refused while a route_order of 3.9 is merely cut to 3. A
    // route_order must still fit a 64-bit integer: -1e19 lies below the minimum of about -9.22e18.
    const Case cases[] = {
        { "no updated_at", "customers",
            { { "id", "C1" }, { "user_id", "U" }, { "business_id", "B" }, { "name", "A" } } },
        { "updated_at not a time", "customers",
            { { "id", "C1" }, { "user_id", "U" }, { "business_id", "B" }, { "name", "A" },
                { "updated_at", "dün" } } },
        { "id not a text", "customers",
            { { "id", 7 }, { "user_id", "U" }, { "business_id", "B" }, { "name", "A" },
                { "updated_at", t } } },
        { "customer without business", "customers",
            { { "id", "C1" }, { "user_id", "U" }, { "name", "A" }, { "updated_at", t } } },
        { "required name missing", "customers",
            { { "id", "C1" }, { "user_id", "U" }, { "business_id", "B" }, { "updated_at", t } } },
        { "text where a number belongs", "products",
            { { "id", "P1" }, { "user_id", "U" }, { "business_id", "B" }, { "name", "Çay" },
                { "sale_price", "12" }, { "updated_at", t } } },
        { "fractional sort order", "categories",
            { { "id", "K1" }, { "user_id", "U" }, { "business_id", "B" }, { "name", "Çay" },
                { "sort_order", 1.5 }, { "updated_at", t } } },
        // A counter beyond a stored integer is malformed, not wrapped to another number.
        { "route order beyond an integer", "customers",
            { { "id", "C1" }, { "user_id", "U" }, { "business_id", "B" }, { "name", "A" },
                { "route_order", 1e300 }, { "updated_at", t } } },
        { "negative route order beyond an integer", "customers",
            { { "id", "C1" }, { "user_id", "U" }, { "business_id", "B" }, { "name", "A" },
                { "route_order", -1e19 }, { "updated_at", t } } },
        { "item of a sale this ledger lacks", "sale_items",
            { { "id", "I1" }, { "user_id", "U" }, { "sale_id", "yok" }, { "product_name", "Çay" },
                { "updated_at", t } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A good row first: the page's failure must take it back too.
        const QJsonObject good { { "id", "GOOD" }, { "user_id", "U" }, { "business_id", "B" },
            { "name", "İyi" }, { "updated_at", t } };
        // The exception has to pass through both inTransaction and the ledger's sync call to be
        // seen here, so neither may swallow it.
        EXPECT_ANY_THROW(ledger.sync([&](db::SqliteConnection &conn) {
            db::inTransaction(conn, [&] {
                const sync::MergeContext context { "B", now };
                sync::mergeDownloadedRow(conn, "customers", good, context);
                sync::mergeDownloadedRow(conn, c.table, c.row, context);
            });
        }));
        // No row found reads as an invalid QVariant, unlike a row whose column is NULL. Since
        // every case uses the same id GOOD, a row left behind by one case would also disturb the
        // next.
        EXPECT_FALSE(column("customers", "GOOD", "id").isValid());
    }
}

// A van movement is exempt from the newer-wins rule. Of a newer server version only van_day_id is
// taken, and only that column changes: the quantity, the stamp and the waiting upload stay local.
TEST_F(MergeColumns, VanMovementsAreNeverOverwrittenButMayChangeTheirDay)
{
    // Both days exist from the start, so the later move from D1 to D2 points at a stored day.
    ledger.exec("INSERT INTO van_days (id, user_id, business_id, opened_at) VALUES "
                "('D1', 'U', 'B', 0), ('D2', 'U', 'B', 0)");
    ledger.exec("INSERT INTO van_movements (id, user_id, business_id, van_day_id, product_name, "
                "quantity, type, needs_sync, updated_at) VALUES ('M1', 'U', 'B', 'D1', 'Çay', 5, "
                "'load', 1, ?)",
        { secondsAt(12) });
    // The row is newer (13:00 against 12:00) and carries quantity 9 against the local 5, so an
    // ordinary merge would overwrite the movement.
    QJsonObject row { { "id", "M1" }, { "user_id", "U" }, { "business_id", "B" },
        { "van_day_id", "D1" }, { "quantity", 9 }, { "created_at", serverTime(8) },
        { "updated_at", serverTime(13) } };

    merge("van_movements", row);
    EXPECT_EQ(column("van_movements", "M1", "quantity").toDouble(), 5);
    // The stamp must stay at 12:00 too. Taking the server's 13:00 would label the local quantity
    // as the server's version.
    EXPECT_EQ(column("van_movements", "M1", "updated_at").toLongLong(), secondsAt(12));

    // Inserting an existing key into a QJsonObject replaces its value, so this is the same server
    // row with only the day changed.
    row.insert("van_day_id", "D2");
    merge("van_movements", row);
    EXPECT_EQ(column("van_movements", "M1", "van_day_id").toString(), "D2");
    EXPECT_EQ(column("van_movements", "M1", "quantity").toDouble(), 5);
    // Moving the day does not settle the local change, so needs_sync stays 1 and the movement is
    // still due for upload.
    EXPECT_EQ(column("van_movements", "M1", "needs_sync").toInt(), 1);
    EXPECT_EQ(column("van_movements", "M1", "updated_at").toLongLong(), secondsAt(12));
}

// A product_costs row is merged into the products table, matched by the product's id. It carries
// no user, business or updated_at and is accepted without them, so there is no comparison of
// stamps: the price is simply written.
TEST_F(MergeColumns, ProductCostsWriteThePurchasePriceAndNothingElse)
{
    ledger.exec("INSERT INTO products (id, user_id, business_id, name, sale_price, "
                "purchase_price, needs_sync, updated_at) VALUES ('P1', 'U', 'B', 'Çay', 10, 6, "
                "1, ?)",
        { secondsAt(12) });
    merge("product_costs", { { "id", "P1" }, { "purchase_price", 7.25 } });
    EXPECT_EQ(column("products", "P1", "purchase_price").toDouble(), 7.25);
    // A cost row without a price does not keep the last one: 7.25 becomes 0.
    merge("product_costs", { { "id", "P1" } });
    EXPECT_EQ(column("products", "P1", "purchase_price").toDouble(), 0);
    // The product's own edit from 12:00 is still waiting. A cost must neither clear its flag nor
    // move its stamp, or that edit would be lost or misjudged by the next product merge.
    EXPECT_EQ(column("products", "P1", "needs_sync").toInt(), 1);
    EXPECT_EQ(column("products", "P1", "updated_at").toLongLong(), secondsAt(12));
    merge("product_costs", { { "id", "yok" }, { "purchase_price", 3 } }); // no product: no match
    EXPECT_EQ(ledger.count("SELECT COUNT(*) FROM products"), 1);
}

// A local deletion is not final for a route visit. The server's live version of 13:00 is later
// than the deletion at 12:00, so it must clear deleted_at as well as bring its outcome; otherwise
// the visit would be updated but stay hidden.
TEST_F(MergeColumns, ARouteVisitDeletedHereComesBackWithANewerLiveVersion)
{
    ledger.exec("INSERT INTO route_visits (id, user_id, business_id, customer_id, visit_date, "
                "outcome, deleted_at, updated_at) VALUES ('V1', 'U', 'B', 'C0', 0, 'skipped', ?, "
                "?)",
        { secondsAt(12), secondsAt(12) });
    // The row has no deleted_at key, and that absence is what makes it a live version.
    merge("route_visits",
        { { "id", "V1" }, { "user_id", "U" }, { "business_id", "B" }, { "customer_id", "C0" },
            { "visit_date", "2025-03-01T00:00:00.000" }, { "outcome", "visited" },
            { "created_at", serverTime(8) }, { "updated_at", serverTime(13) } });
    EXPECT_TRUE(column("route_visits", "V1", "deleted_at").isNull());
    EXPECT_EQ(column("route_visits", "V1", "outcome").toString(), "visited");
    EXPECT_EQ(column("route_visits", "V1", "last_synced_at").toLongLong(), now.toSecsSinceEpoch());
}

// Calls applyRemoteDelete directly, without a merge before it. Besides the stamps, some tables get
// a column of their own: a customer's is_active falls to 0 and a sale's status becomes cancelled.
TEST_F(MergeColumns, RemoteDeleteWritesTheSyncColumnsAndTheTablesOwnExtras)
{
    ledger.exec("INSERT INTO sales (id, user_id, business_id, customer_id, sale_number, "
                "sale_type, total_amount, needs_sync) VALUES ('S1', 'U', 'B', 'C0', 'S-1', "
                "'credit', 10, 1)");
    ledger.exec("INSERT INTO payments (id, user_id, business_id, credit_id, amount, needs_sync) "
                "VALUES ('PAY1', 'U', 'B', 'CR0', 4, 1)");
    const QDateTime updated = QDateTime::fromSecsSinceEpoch(secondsAt(13), Qt::UTC);
    // The deletion time (12:30), the row's stamp (13:00) and the sync time (15:00) all differ, so
    // a swap of two arguments would show in the columns below.
    const QDateTime deleted = QDateTime::fromSecsSinceEpoch(secondsAt(12, 30), Qt::UTC);
    ledger.sync([&](db::SqliteConnection &c) {
        sync::applyRemoteDelete(c, "customers", "C0", updated, deleted, now);
        sync::applyRemoteDelete(c, "sales", "S1", updated, deleted, now);
        sync::applyRemoteDelete(c, "payments", "PAY1", updated, deleted, now);
        // An id that is not in the table must pass quietly; an exception here would fail the test.
        sync::applyRemoteDelete(c, "payments", "yok", updated, deleted, now);
    });
    struct Case
    {
        QString table, id, column;
        qint64 expected;
    };
    const Case cases[] = {
        { "customers", "C0", "is_active", 0 },
        { "customers", "C0", "deleted_at", secondsAt(12, 30) },
        { "customers", "C0", "last_synced_at", now.toSecsSinceEpoch() },
        { "sales", "S1", "needs_sync", 0 },
        { "sales", "S1", "updated_at", secondsAt(13) },
        { "payments", "PAY1", "deleted_at", secondsAt(12, 30) },
        { "payments", "PAY1", "needs_sync", 0 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(column(c.table, c.id, c.column).toLongLong(), c.expected)
            << qPrintable(c.table + "." + c.column);
    EXPECT_EQ(column("sales", "S1", "status").toString(), "cancelled");

    // A second deletion overwrites the times with its own.
    const QDateTime later = updated.addSecs(60);
    // This time both stamps are 13:01. The payment already carries a deletion time of 12:30, and
    // the call must replace it rather than keep the first one.
    ledger.sync([&](db::SqliteConnection &c) {
        sync::applyRemoteDelete(c, "payments", "PAY1", later, later, now);
    });
    EXPECT_EQ(column("payments", "PAY1", "deleted_at").toLongLong(), later.toSecsSinceEpoch());
}

// Costs live in the products table, so a deletion under the name product_costs could hit the
// product itself. The call must leave P1 alone and report the table name in the log instead of
// throwing.
TEST_F(MergeColumns, RemoteDeleteOfATableOutsideItsListWritesNothing)
{
    // The capture has to exist before the call whose message it is to hold.
    LogCapture log;
    ledger.exec("INSERT INTO products (id, user_id, business_id, name, sale_price) VALUES "
                "('P1', 'U', 'B', 'Çay', 10)");
    const QDateTime t = QDateTime::fromSecsSinceEpoch(secondsAt(13), Qt::UTC);
    ledger.sync([&](db::SqliteConnection &c) {
        sync::applyRemoteDelete(c, "product_costs", "P1", t, t, now);
    });
    EXPECT_TRUE(column("products", "P1", "deleted_at").isNull());
    EXPECT_TRUE(log.contains("applyRemoteDelete: bilinmeyen tablo product_costs"));
}

// Needs no ledger, so it is a plain TEST. It pins both directions: parseServerMicros from text to
// microseconds since the epoch, and serverMicrosText back to text.
TEST(ServerTimes, TextsReadAsInstantsToTheMicrosecond)
{
    const qint64 noon = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    // A text without an offset is read in the machine's own zone. Building the expected value the
    // same way lets the test pass in whatever zone it runs.
    const qint64 localNoon
        = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch();
    struct Case
    {
        QString text;
        // Holding nullopt, the case expects the text to be refused.
        std::optional<qint64> micros;
    };
    // A fraction has one to nine digits and is cut to six: .4 gives 400000 and .123456789 gives
    // 123456, while ten digits or none after the point are refused. An offset is subtracted, so
    // 09:30 at -02:30 is noon. Seconds may be left out and a bare date means midnight, but an hour
    // without minutes, hour 24, an offset of +15:00 and 30 February are refused.
    const Case cases[] = {
        { "2025-03-01T12:00:00Z", noon * 1000 },
        { "2025-03-01T12:00:00.4Z", noon * 1000 + 400000 },
        { "2025-03-01T12:00:00.123456+00:00", noon * 1000 + 123456 },
        { "2025-03-01T15:00:00.000+03:00", noon * 1000 },
        { "2025-03-01T12:00:00", localNoon * 1000 },
        { "2025-03-01 12:00:00+00", noon * 1000 },
        { " 2025-03-01T12:00:00,5Z ", noon * 1000 + 500000 },
        { "2025-03-01T15:00+0300", noon * 1000 },
        { "2025-03-01T09:30:00-02:30", noon * 1000 },
        { "2025-03-01T12:00:00.123456789Z", noon * 1000 + 123456 },
        { "2025-03-01 Z", (noon - 12 * 3600 * 1000) * 1000 },
        { "2025-03-01T12:00:00.1234567891Z", std::nullopt },
        { "2025-03-01T12:00:00+03:", std::nullopt },
        { "2025-03-01T12:00:00+031", std::nullopt },
        { "2025-03-01T12:00:00+15:00", std::nullopt },
        { "2025-03-01T12:00:00.Z", std::nullopt },
        { "2025-03-01T12", std::nullopt },
        { "2025-03-01T24:00:00Z", std::nullopt },
        { "dün", std::nullopt },
        { "2025-02-30T12:00:00Z", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case &c : cases)
        EXPECT_EQ(sync::parseServerMicros(c.text), c.micros) << qPrintable(c.text);

    // The text has three decimals when the instant falls on a whole millisecond and six otherwise,
    // padded with zeros: 5 microseconds become .000005.
    EXPECT_EQ(sync::serverMicrosText(noon * 1000), "2025-03-01T12:00:00.000Z");
    EXPECT_EQ(sync::serverMicrosText(noon * 1000 + 123456), "2025-03-01T12:00:00.123456Z");
    EXPECT_EQ(sync::serverMicrosText(noon * 1000 + 5), "2025-03-01T12:00:00.000005Z");
}

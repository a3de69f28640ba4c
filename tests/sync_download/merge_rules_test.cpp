// The last-write rule of a downloaded row, table kind by table kind: newer wins, equal and older
// are ignored, a deletion always wins; conflict rows only for the nine tables and only over a
// change waiting for upload; queued uploads of a row the server won are dropped.

#include "merge_fixture.h"

#include "support/log_capture.h"

#include <QJsonArray>

using namespace kp;
using namespace kp::test;

namespace {

/// One table kind: how a local row is written and which text column shows who won.
struct TableKind
{
    QString table;
    /// The text column whose value tells the local ("lokal") and server ("sunucu") versions.
    QString column;
    /// INSERT with four values: id, the column's text, updated_at, needs_sync.
    QString localInsert;
    /// The server row without id, updated_at and the column.
    QJsonObject serverBase;
    // Whether a server win over a waiting local change leaves a row in sync_conflicts.
    bool conflicts;
    // Whether the table has an is_active column that a deletion must set to 0.
    bool activeFlag;
};

// The tests loop over this list, so a new kind is covered by adding one entry. Each localInsert
// must bind its four values in the same order, because writeLocal passes them by position.
QList<TableKind> tableKinds()
{
    const QJsonObject owned { { "user_id", "U" }, { "business_id", "B" } };
    // Takes its argument by value and returns the changed copy, so owned stays as it is for the
    // next entry.
    auto with = [&](QJsonObject extra) {
        for (auto it = owned.begin(); it != owned.end(); ++it)
            extra.insert(it.key(), it.value());
        return extra;
    };
    const QString created = serverTime(9);
    // Customers must stay first: the conflict record test takes the first entry and relies on it.
    // The sales insert uses ?1 for both id and sale_number, giving each local sale its own number
    // when one test writes many. Parents such as C0, CR0 and S0 come from the fixture.
    return {
        { "customers", "notes",
            "INSERT INTO customers (id, user_id, business_id, name, notes, updated_at, needs_sync) "
            "VALUES (?, 'U', 'B', 'Ali', ?, ?, ?)",
            with({ { "name", "Ali" } }), true, true },
        { "categories", "description",
            "INSERT INTO categories (id, user_id, business_id, name, description, updated_at, "
            "needs_sync) VALUES (?, 'U', 'B', 'Çay', ?, ?, ?)",
            with({ { "name", "Çay" } }), false, true },
        { "sales", "notes",
            "INSERT INTO sales (id, user_id, business_id, customer_id, sale_number, sale_type, "
            "total_amount, notes, updated_at, needs_sync) VALUES (?1, 'U', 'B', 'C0', ?1, "
            "'credit', 10, ?2, ?3, ?4)",
            with({ { "sale_number", "S-1" }, { "sale_date", created } }), true, false },
        { "payments", "notes",
            "INSERT INTO payments (id, user_id, business_id, credit_id, amount, notes, updated_at, "
            "needs_sync) VALUES (?, 'U', 'B', 'CR0', 4, ?, ?, ?)",
            with({ { "credit_id", "CR0" }, { "payment_date", created } }), true, false },
        { "notes", "content",
            "INSERT INTO notes (id, user_id, business_id, title, content, updated_at, needs_sync) "
            "VALUES (?, 'U', 'B', 'Not', ?, ?, ?)",
            with({ { "title", "Not" }, { "created_at", created } }), false, true },
        { "expenses", "description",
            "INSERT INTO expenses (id, user_id, business_id, amount, category, expense_date, "
            "description, updated_at, needs_sync) VALUES (?, 'U', 'B', 5, 'diger', 0, ?, ?, ?)",
            with({ { "amount", 5 }, { "expense_date", created }, { "created_at", created } }), true,
            false },
        { "supplier_payments", "notes",
            "INSERT INTO supplier_payments (id, user_id, business_id, supplier_id, amount, "
            "payment_date, notes, updated_at, needs_sync) VALUES (?, 'U', 'B', 'S0', 5, 0, ?, ?, "
            "?)",
            with({ { "supplier_id", "S0" }, { "amount", 5 }, { "payment_date", created },
                { "created_at", created } }),
            true, false },
    };
}

// Supplies the two sides of a contest over one row. They differ in the kind's text column, "lokal"
// here and "sunucu" on the server, so reading that one column tells who won.
class MergeRules : public MergeFixture
{
protected:
    // The local stamp is always 12:00:00, the fixed point around which the tests choose their
    // server times.
    void writeLocal(const TableKind &kind, const QString &id, bool needsSync)
    {
        ledger.exec(kind.localInsert, { id, "lokal", secondsAt(12), needsSync ? 1 : 0 });
    }
    // The result has no deleted_at and is thus a live version; a test that wants a deletion adds
    // the key itself.
    QJsonObject serverRow(const TableKind &kind, const QString &id, const QString &updatedAt)
    {
        QJsonObject row = kind.serverBase;
        row.insert("id", id);
        row.insert("updated_at", updatedAt);
        row.insert(kind.column, "sunucu");
        return row;
    }
};

} // namespace

// Runs each table kind through six server times, with and without a waiting local change, all in
// one ledger. Besides the winner it checks what must follow from a win: the flag cleared, the
// conflict written where due and the queued upload dropped. A loss must leave all of these as they
// were.
TEST_F(MergeRules, ServerVersionWinsOnlyWhenStrictlyLater)
{
    struct Case
    {
        const char *name;
        QString serverUpdatedAt;
        bool wins;
    };
    // The local row holds whole seconds, but the server's time is compared in full:
    // 12:00:00.000001 is later than the stored 12:00:00 and wins. 15:00 at +03:00 is the same
    // instant as 12:00Z, so it counts as equal and loses, which a comparison of the texts would
    // get wrong.
    const Case cases[] = {
        { "a second later", serverTime(12, 0, 1), true },
        { "400 ms later than the stored whole second", serverTime(12, 0, 0, "400"), true },
        { "a microsecond later", serverTime(12, 0, 0, "000001"), true },
        { "equal", serverTime(12), false },
        { "equal, written with an offset", "2025-03-01T15:00:00+03:00", false },
        { "older", serverTime(11, 59, 59), false },
    };
    for (const TableKind &kind : tableKinds()) {
        for (const Case &c : cases) {
            for (const bool pending : { false, true }) {
                // Rows of earlier rounds stay in the ledger, so the id joins table, case and flag
                // to be unique, as in "customers-equal-1".
                const QString id = QStringLiteral("%1-%2-%3")
                                       .arg(kind.table, QString::fromLatin1(c.name))
                                       .arg(pending);
                SCOPED_TRACE(qPrintable(id));
                writeLocal(kind, id, pending);
                // Three uploads are queued: one due for this row, one for the same row parked as
                // dead in the year 9000, and one for a neighbour whose id merely begins with this
                // id. Only the first may be removed, so a match by prefix would be caught.
                queueUpsert(id + "-live", kind.table, id);
                queueUpsert(id + "-dead", kind.table, id, true);
                queueUpsert(id + "-other", kind.table, id + "x");

                merge(kind.table, serverRow(kind, id, c.serverUpdatedAt));

                EXPECT_EQ(
                    column(kind.table, id, kind.column).toString(), c.wins ? "sunucu" : "lokal");
                // A losing server row must not touch the flag: a waiting change stays at 1 and a
                // settled row at 0.
                EXPECT_EQ(column(kind.table, id, "needs_sync").toInt(), c.wins ? 0 : int(pending));
                // Only the case a full second later moves the stored stamp. The wins by 400 ms or
                // by a microsecond are cut to the whole second 12:00:00, the same value as before,
                // so there the text column alone shows the win.
                EXPECT_EQ(column(kind.table, id, "updated_at").toLongLong(),
                    c.wins && c.serverUpdatedAt == serverTime(12, 0, 1) ? secondsAt(12, 0, 1)
                                                                        : secondsAt(12));
                // A conflict needs all three: the server won, a local change was waiting, and the
                // table records conflicts.
                EXPECT_EQ(conflictsOf(id), c.wins && pending && kind.conflicts ? 1 : 0);
                const QStringList actions = actionIds();
                // The upload goes whenever the server wins, even with needs_sync at 0, since
                // sending it would offer the replaced version again.
                EXPECT_EQ(actions.contains(id + "-live"), !c.wins);
                EXPECT_TRUE(actions.contains(id + "-dead"));
                EXPECT_TRUE(actions.contains(id + "-other"));
            }
        }
    }
}

// The deleted row is the server's version on every copy, content and all; an edit that waited
// here for the row stands as a conflict.
TEST_F(MergeRules, DeletionWinsOverAnyLocalStateAndTheDeletedRowIsTheServers)
{
    for (const TableKind &kind : tableKinds()) {
        SCOPED_TRACE(qPrintable(kind.table));
        const QString id = kind.table + "-gone";
        // The strongest local state: an edit stamped 12:00, flagged for upload and queued.
        writeLocal(kind, id, true);
        queueUpsert(id + "-live", kind.table, id);
        // At 11:00 a live version would lose to the local 12:00, so only the deletion can explain
        // the win.
        QJsonObject row = serverRow(kind, id, serverTime(11)); // older than the local edit
        row.insert("deleted_at", serverTime(10, 30));

        merge(kind.table, row);

        EXPECT_EQ(column(kind.table, id, "deleted_at").toLongLong(), secondsAt(10, 30));
        // The stamp goes back from 12:00 to 11:00, because the whole row becomes the server's
        // version, its time included.
        EXPECT_EQ(column(kind.table, id, "updated_at").toLongLong(), secondsAt(11));
        EXPECT_EQ(column(kind.table, id, "needs_sync").toInt(), 0);
        EXPECT_EQ(column(kind.table, id, kind.column).toString(), "sunucu");
        if (kind.activeFlag) {
            EXPECT_EQ(column(kind.table, id, "is_active").toInt(), 0);
        }
        // Losing an edit to a deletion is recorded like losing it to a newer version, in the same
        // tables.
        EXPECT_EQ(conflictsOf(id), kind.conflicts ? 1 : 0);
        EXPECT_FALSE(actionIds().contains(id + "-live"));
    }
}

// Looks inside the record that a lost local change leaves behind, since it is what remains of that
// version: local_data holds the old row, server_data the row that replaced it.
TEST_F(MergeRules, ConflictRecordKeepsTheLocalStampAndTheServerRowAsReceived)
{
    const TableKind kind = tableKinds().first(); // customers
    writeLocal(kind, "C1", true);
    // The fraction of 123456 microseconds shows which precision each part of the record keeps.
    const QJsonObject row = serverRow(kind, "C1", serverTime(12, 30, 0, "123456"));

    merge("customers", row);
    merge("customers", serverRow(kind, "C1", serverTime(12, 0))); // older: no second record

    // An ASSERT, because the query below takes the first row and must not run on an empty result.
    ASSERT_EQ(conflictsOf("C1"), 1);
    ledger.sync([&](db::SqliteConnection &c) {
        const auto rows = c.query(QStringLiteral("SELECT * FROM sync_conflicts"));
        const db::Row &r = rows.first();
        EXPECT_EQ(r.value("business_id").toString(), "B");
        EXPECT_EQ(r.value("table_name").toString(), "customers");
        // The stamp inside local_data is written in the machine's local time without an offset, so
        // the expected text is built in the same zone.
        const QString localTime = QDateTime::fromSecsSinceEpoch(secondsAt(12), Qt::LocalTime)
                                      .toString("yyyy-MM-ddTHH:mm:ss.zzz");
        // The local stamp and why first, then the local version that was replaced.
        const QString localData = r.value("local_data").toString();
        EXPECT_TRUE(localData.startsWith(
            QStringLiteral("{\"updated_at\":\"%1\",\"note\":\"Yerel kayıt needs_sync=1 iken "
                           "sunucu sürümüyle ezildi (LWW)\",\"row\":{")
                .arg(localTime)))
            << qPrintable(localData);
        // The old row is parsed out of the JSON rather than compared as text, so the order of its
        // columns does not matter here; the start of local_data, checked above, is fixed to the
        // letter.
        const QJsonObject kept
            = QJsonDocument::fromJson(localData.toUtf8()).object().value("row").toObject();
        EXPECT_EQ(kept.value("id").toString(), "C1");
        EXPECT_EQ(kept.value(kind.column).toString(), "lokal");
        EXPECT_EQ(
            QJsonDocument::fromJson(r.value("server_data").toString().toUtf8()).object(), row);
        // Versions are counted in milliseconds. The local one is its whole seconds times 1000; the
        // server's 12:30:00.123456 gives 123 on top of its seconds, the last three digits being
        // cut.
        EXPECT_EQ(r.value("local_version").toLongLong(), secondsAt(12) * 1000);
        EXPECT_EQ(r.value("server_version").toLongLong(), secondsAt(12, 30) * 1000 + 123);
        // A new record starts undecided, with no resolution yet.
        EXPECT_TRUE(r.value("resolution").isNull());
        EXPECT_FALSE(r.value("id").toString().isEmpty());
    });
}

TEST_F(MergeRules, ADeletedRowUnknownHereIsInsertedOnlyWhereTheTableSaysSo)
{
    // The download run soft-deletes the inserted row right after; tables without the insert
    // leave nothing behind.
    struct Case
    {
        QString table;
        QJsonObject row;
        // True where the merge writes the row although it arrives already deleted.
        bool inserted;
    };
    const QString t = serverTime(11);
    const Case cases[] = {
        { "customers",
            { { "id", "X1" }, { "user_id", "U" }, { "business_id", "B" }, { "name", "Eski" },
                { "updated_at", t }, { "deleted_at", t } },
            true },
        { "notes",
            { { "id", "X2" }, { "user_id", "U" }, { "business_id", "B" }, { "title", "Not" },
                { "created_at", t }, { "updated_at", t }, { "deleted_at", t } },
            false },
        { "payments",
            { { "id", "X3" }, { "user_id", "U" }, { "business_id", "B" }, { "credit_id", "CR0" },
                { "payment_date", t }, { "updated_at", t }, { "deleted_at", t } },
            false },
    };
    // merge() handles the row by itself, without the page's later steps, so what is read back is
    // the work of the row merge alone.
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.table));
        merge(c.table, c.row);
        EXPECT_EQ(column(c.table, c.row.value("id").toString(), "id").isValid(), c.inserted);
    }
}

// Takes one row of each table through its life: new at 11:00, newer at 12:00 and deleted at 13:00.
// The rows carry only a few fields, so a column that becomes required without a default makes its
// table fail here.
TEST_F(MergeRules, EveryTableTakesANewRowANewerVersionAndADeletion)
{
    // The least each table requires, in download order so that parents come first.
    const QString t8 = serverTime(8);
    // Ids are the table name plus "-1", and later rows point at earlier ones: sale_items at
    // sales-1, order_items at orders-1, van_movements at van_days-1 and stock_movements at
    // products-1. Moving a child above its parent would break its merge.
    const QList<QPair<QString, QJsonObject>> tables = {
        { "businesses", { { "name", "Şube" } } },
        { "categories", { { "name", "İçecek" } } },
        { "products", { { "name", "Çay" }, { "sale_price", 10 } } },
        { "customers", { { "name", "Ali" } } },
        { "sales", { { "sale_number", "S-9" }, { "sale_date", t8 } } },
        { "sale_items", { { "sale_id", "sales-1" }, { "product_name", "Çay" } } },
        { "orders", { { "customer_id", "C0" }, { "created_at", t8 } } },
        { "order_items",
            { { "order_id", "orders-1" }, { "product_name", "Çay" }, { "created_at", t8 } } },
        { "reminders", { { "remind_at", t8 }, { "created_at", t8 } } },
        { "van_days", { { "opened_at", t8 }, { "created_at", t8 } } },
        { "van_movements", { { "van_day_id", "van_days-1" }, { "created_at", t8 } } },
        { "route_visits",
            { { "customer_id", "C0" }, { "visit_date", "2025-03-01T00:00:00.000" },
                { "created_at", t8 } } },
        { "credits", { { "customer_id", "C0" } } },
        { "payments", { { "credit_id", "CR0" }, { "payment_date", t8 } } },
        { "stock_movements",
            { { "product_id", "products-1" }, { "movement_type", "IN" },
                { "movement_date", t8 } } },
        { "notes", { { "title", "Not" }, { "created_at", t8 } } },
        { "suppliers", { { "name", "Toptancı" }, { "created_at", t8 } } },
        { "invoices", { { "invoice_date", t8 }, { "created_at", t8 } } },
        { "supplier_payments",
            { { "supplier_id", "S0" }, { "amount", 5 }, { "payment_date", t8 },
                { "created_at", t8 } } },
        { "daily_incomes", { { "amount", 5 }, { "income_date", t8 }, { "created_at", t8 } } },
        { "expenses", { { "amount", 5 }, { "expense_date", t8 }, { "created_at", t8 } } },
        { "ocr_corrections", { { "ocr_text", "cay" }, { "user_corrected", "Çay" } } },
    };
    // A table added to the list of remoteDeleteTables without a row here fails at once. Only the
    // counts are compared, not the names.
    ASSERT_EQ(tables.size(), sync::remoteDeleteTables().size());
    for (const auto &[table, fields] : tables) {
        SCOPED_TRACE(qPrintable(table));
        const QString id = table + "-1";
        QJsonObject row = fields;
        row.insert("id", id);
        row.insert("user_id", "U");
        // A business row is itself the business and has no such column to fill.
        if (table != "businesses")
            row.insert("business_id", "B");
        row.insert("updated_at", serverTime(11));
        merge(table, row);
        EXPECT_EQ(column(table, id, "needs_sync").toInt(), 0);
        EXPECT_EQ(column(table, id, "updated_at").toLongLong(), secondsAt(11));

        row.insert("updated_at", serverTime(12));
        merge(table, row);
        // Van movements are never overwritten from the server.
        EXPECT_EQ(column(table, id, "updated_at").toLongLong(),
            table == "van_movements" ? secondsAt(11) : secondsAt(12));

        row.insert("updated_at", serverTime(13));
        row.insert("deleted_at", serverTime(13));
        // The deletion is merged as a page of one row instead of through merge(), and it has to
        // take effect in each table, van movements included, though those ignored the newer
        // version just before.
        ledger.sync([&](db::SqliteConnection &c) {
            db::inTransaction(c, [&] {
                sync::mergeDownloadedPage(c, table, { row }, sync::MergeContext { "B", now }, 0);
            });
        });
        EXPECT_EQ(column(table, id, "deleted_at").toLongLong(), secondsAt(13));
    }
}

// Filters the full table list through recordsConflicts. QStringList compares in order, so the test
// pins both which tables record conflicts and the order in which remoteDeleteTables names them.
TEST(MergeTables, ConflictsAreKeptForTheNineTablesOnly)
{
    QStringList recording;
    for (const QString &table : sync::remoteDeleteTables())
        if (sync::recordsConflicts(table))
            recording << table;
    EXPECT_EQ(recording,
        QStringList({ "products", "customers", "sales", "orders", "credits", "payments",
            "supplier_payments", "daily_incomes", "expenses" }));
}

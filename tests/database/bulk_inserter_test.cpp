/*
 * Runs BulkInserter against an in-memory database with the current schema and checks both what
 * lands in the tables and what it refuses. The fixture adds the business b1 first, because the
 * inserted customers refer to it. An inserter is built inside inTransaction for a table, a column
 * list and a conflict rule, and is then fed rows whose values match the columns by position. The
 * tests read the result back over the same connection, while the last one looks only at the
 * generated SQL text.
 */
#include "database/app_database.h"
#include "database/bulk_inserter.h"
#include "database/migrations/schema_migrator.h"

#include <gtest/gtest.h>

using namespace kp::db;

namespace {

class BulkInserterTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so each one starts from a freshly migrated
    // database holding this one business. Without it the foreign key would refuse every customer
    // row.
    void SetUp() override
    {
        migrateToCurrent(c);
        c.execute(QStringLiteral("INSERT INTO businesses (id, user_id, name) VALUES ('b1', 'u1', "
                                 "'Bakkal')"));
    }

    // The order here is a contract with row() and insert(): a value belongs to the column at its
    // position, so a change here must be made in the argument lists as well.
    QStringList customerColumns() const
    {
        return { "id", "user_id", "business_id", "name", "phone", "opening_balance" };
    }

    // An in-memory database lives as long as its connection, so nothing has to be cleaned up.
    SqliteConnection c { QStringLiteral(":memory:") };
};

} // namespace

TEST_F(BulkInserterTest, WritesTypedAndVariantRowsAsSingleInsertsWould)
{
    inTransaction(c, [&] {
        BulkInserter customers(c, Customer::table(), customerColumns());
        // One typed row may mix QString, string literals, a QByteArrayView and numbers; the empty
        // optional is stored as NULL.
        customers.row(QStringLiteral("k1"), "u1", QByteArrayView("b1"), QStringLiteral("Şükrü"),
            std::optional<QString>(), 12.5);
        customers.row(QStringLiteral("k2"), QStringLiteral("u1"), QStringLiteral("b1"),
            QStringLiteral("Çiğdem"), std::optional<QString>(QStringLiteral("0532")), 0);
        // The variant form can be used on the same inserter as the typed one, and both add to the
        // same count.
        customers.insert({ QStringLiteral("k3"), QStringLiteral("u1"), QStringLiteral("b1"),
            QStringLiteral("İsmail"), QVariant(), qint64(7) });
        EXPECT_EQ(customers.rowsWritten(), 3);
    });
    // Without ORDER BY the row order would be unspecified; with it rows[0] to rows[2] are k1 to
    // k3.
    const auto rows = c.query(QStringLiteral(
        "SELECT id, name, phone, opening_balance, typeof(opening_balance), deleted_at "
        "FROM customers ORDER BY id"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].at(1).toString(), QStringLiteral("Şükrü"));
    EXPECT_TRUE(rows[0].at(2).isNull());
    EXPECT_DOUBLE_EQ(rows[0].at(3).toDouble(), 12.5);
    EXPECT_EQ(rows[1].at(2).toString(), QStringLiteral("0532"));
    EXPECT_EQ(rows[2].at(1).toString(), QStringLiteral("İsmail"));
    EXPECT_DOUBLE_EQ(rows[2].at(3).toDouble(), 7);
    // Columns not given take their defaults.
    EXPECT_TRUE(rows[2].at(5).isNull());
}

TEST_F(BulkInserterTest, ConflictRulesDecideWhatAnExistingKeyDoes)
{
    struct Case
    {
        const char *name;
        BulkInserter::OnConflict rule;
        bool throws;
        QString storedName;
        qint64 written;
    };
    // Each case starts with k1 named Eski and tries to write k1 named Yeni. Fail throws and leaves
    // the old row, Ignore leaves it silently and counts 0, Replace stores the new name and counts
    // 1.
    const std::vector<Case> cases {
        { "fail", BulkInserter::OnConflict::Fail, true, QStringLiteral("Eski"), 0 },
        { "ignore", BulkInserter::OnConflict::Ignore, false, QStringLiteral("Eski"), 0 },
        { "replace", BulkInserter::OnConflict::Replace, false, QStringLiteral("Yeni"), 1 },
    };
    // Categories: customers are never replaced (see RefusesWhatWouldWriteWrongRows).
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The previous case may have changed k1, so the row is put back to its starting state.
        c.execute(QStringLiteral("DELETE FROM categories"));
        c.execute(QStringLiteral("INSERT INTO categories (id, user_id, business_id, name) "
                                 "VALUES ('k1', 'u1', 'b1', 'Eski')"));
        // No case expects -1, so a run that never reads the counter cannot pass by chance.
        qint64 written = -1;
        auto write = [&] {
            inTransaction(c, [&] {
                BulkInserter categories(
                    c, Category::table(), { "id", "user_id", "business_id", "name" }, k.rule);
                // The count has to be read while the inserter still exists, even when row()
                // throws. Rethrowing then lets inTransaction roll back and EXPECT_THROW see the
                // error.
                try {
                    categories.row("k1", "u1", "b1", QStringLiteral("Yeni"));
                } catch (...) {
                    written = categories.rowsWritten();
                    throw;
                }
                written = categories.rowsWritten();
            });
        };
        if (k.throws)
            EXPECT_THROW(write(), DbError);
        else
            EXPECT_NO_THROW(write());
        EXPECT_EQ(written, k.written);
        EXPECT_EQ(
            c.scalar(QStringLiteral("SELECT name FROM categories WHERE id = 'k1'")).toString(),
            k.storedName);
    }
}

TEST_F(BulkInserterTest, AFailedRowRollsTheWholeBatchBack)
{
    EXPECT_THROW(inTransaction(c,
                     [&] {
                         BulkInserter customers(
                             c, Customer::table(), { "id", "user_id", "business_id", "name" });
                         // Two good rows go first, so the final count of 0 proves that they were
                         // rolled back and not merely that the third was refused.
                         customers.row("k1", "u1", "b1", "Bir");
                         customers.row("k2", "u1", "b1", "İki");
                         // No such business: the foreign key refuses the row.
                         customers.row("k3", "u1", "yok", "Üç");
                     }),
        DbError);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt(), 0);
}

TEST_F(BulkInserterTest, RefusesWhatWouldWriteWrongRows)
{
    // Outside a transaction every row would commit on its own.
    EXPECT_THROW(BulkInserter(c, Customer::table(), customerColumns()), std::logic_error);
    inTransaction(c, [&] {
        EXPECT_THROW(
            BulkInserter(c, Customer::table(), { "id", "no_such_column" }), std::invalid_argument);
        BulkInserter customers(c, Customer::table(), { "id", "user_id", "business_id", "name" });
        // Four columns are named, so three typed values or a single variant do not fit. The count
        // at the end confirms that neither call left a row.
        EXPECT_THROW(customers.row("k1", "u1", "b1"), std::invalid_argument);
        EXPECT_THROW(customers.insert({ QStringLiteral("k1") }), std::invalid_argument);
        // SQLite drops a replaced row without its delete triggers: the customers' kept totals
        // would go on counting it, and the overdue change log would miss a credit's or a
        // payment's old customer.
        for (const TableInfo *table : { &Customer::table(), &Credit::table(), &Sale::table() }) {
            SCOPED_TRACE(table->name().toStdString());
            // The constructor itself refuses the rule, before any row is given.
            EXPECT_THROW(BulkInserter(c, *table, { "id", "user_id", "business_id" },
                             BulkInserter::OnConflict::Replace),
                std::invalid_argument);
        }
    });
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt(), 0);
}

TEST(BulkInserterSql, NamesTheConflictRuleAndQuotesNames)
{
    // Values stay out of the SQL: each column gets one placeholder. Fail needs no extra words,
    // because a plain INSERT in SQLite already fails on a conflict.
    EXPECT_EQ(BulkInserter::insertSql(QStringLiteral("sales"), { "id", "total_amount" },
                  BulkInserter::OnConflict::Fail),
        QStringLiteral("INSERT INTO \"sales\" (\"id\", \"total_amount\") VALUES (?, ?)"));
    EXPECT_EQ(BulkInserter::insertSql(
                  QStringLiteral("sales"), { "id" }, BulkInserter::OnConflict::Replace),
        QStringLiteral("INSERT OR REPLACE INTO \"sales\" (\"id\") VALUES (?)"));
    EXPECT_EQ(BulkInserter::insertSql(
                  QStringLiteral("sales"), { "id" }, BulkInserter::OnConflict::Ignore),
        QStringLiteral("INSERT OR IGNORE INTO \"sales\" (\"id\") VALUES (?)"));
}

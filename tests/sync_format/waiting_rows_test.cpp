#include "sync/waiting_rows.h"

#include "sample_rows.h"
#include "support/qstring_printing.h"
#include "support/test_ledger.h"

#include <QJsonArray>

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
    template <typename R, typename Edit> void put(Edit edit)
    {
        R row = sampleRecord<R>();
        edit(row);
        ledger.sync([&](db::SqliteConnection &c) {
            db::insertColumns(c, R::table(), db::rowColumns(row, false));
        });
    }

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
    const QDateTime gone = QDateTime(QDate(2025, 2, 1), QTime(8, 0), Qt::LocalTime);
    auto business = [&](const char *id, const char *name, bool waitingRow) {
        put<db::Business>([&](db::Business &b) {
            b.id = QLatin1String(id);
            b.name = QLatin1String(name);
            b.needsSync = waitingRow;
        });
    };
    business("b1", "Bakkal", true);
    business("b2", "Toptan", true);
    business("b3", "Kasap", false);
    auto customer = [&](const char *id, const char *biz, bool waitingRow,
                        std::optional<QDateTime> deletedAt = std::nullopt) {
        put<db::Customer>([&](db::Customer &r) {
            r.id = QLatin1String(id);
            r.businessId = QLatin1String(biz);
            r.needsSync = waitingRow;
            r.deletedAt = deletedAt;
        });
    };
    customer("c1", "b1", true);
    customer("c2", "b1", false);
    customer("c3", "b2", true);
    customer("c4", "b1", true, gone); // a soft delete travels as an upsert
    auto sale = [&](const char *id, const char *biz, bool waitingRow) {
        put<db::Sale>([&](db::Sale &r) {
            r.id = QLatin1String(id);
            r.businessId = QLatin1String(biz);
            r.saleNumber = QLatin1String(id);
            r.needsSync = waitingRow;
        });
    };
    sale("s1", "b1", false);
    sale("s2", "b2", true);
    sale("s3", "b1", false);
    auto item = [&](const char *id, const char *saleId, const char *storedBiz, bool waitingRow) {
        put<db::SaleItem>([&](db::SaleItem &r) {
            r.id = QLatin1String(id);
            r.saleId = QLatin1String(saleId);
            r.businessId = QLatin1String(storedBiz);
            r.needsSync = waitingRow;
        });
    };
    item("si1", "s1", "b2", true); // the stored business does not decide; the sale's does
    item("si2", "s2", "b1", true);
    item("si3", "s1", "b1", false);
    item("si4", "s3", "b1", true);
    auto credit = [&](const char *id, const char *biz) {
        put<db::Credit>([&](db::Credit &r) {
            r.id = QLatin1String(id);
            r.businessId = QLatin1String(biz);
            r.needsSync = false;
        });
    };
    credit("cr1", "b1");
    credit("cr2", "b2");
    auto payment = [&](const char *id, const char *creditId, bool waitingRow) {
        put<db::Payment>([&](db::Payment &r) {
            r.id = QLatin1String(id);
            r.creditId = QLatin1String(creditId);
            r.businessId = QStringLiteral("b2");
            r.needsSync = waitingRow;
        });
    };
    payment("p1", "cr1", true);
    payment("p2", "cr2", true);
    payment("p3", "cr1", false);
    auto correction = [&](const char *id, const char *biz, bool waitingRow) {
        put<db::OcrCorrection>([&](db::OcrCorrection &r) {
            r.id = QLatin1String(id);
            r.businessId = QLatin1String(biz);
            r.needsSync = waitingRow;
        });
    };
    correction("o1", "b1", true);
    correction("o2", "b2", true);
    correction("o3", "b3", false);

    struct Case
    {
        const char *table;
        QStringList expectedIds;
    };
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
    const QVector<QJsonObject> staff
        = waiting(QStringLiteral("products"), QStringLiteral("b1"), { {}, false });
    ASSERT_EQ(owner.size(), 1);
    ASSERT_EQ(staff.size(), 1);
    EXPECT_EQ(owner[0].value(QStringLiteral("purchase_price")), QJsonValue(4.5));
    EXPECT_FALSE(staff[0].contains(QStringLiteral("purchase_price")));
    EXPECT_EQ(staff[0].size(), owner[0].size() - 1);
}

// Through storage and back (whole seconds, booleans as 0/1), every table's row keeps the
// server form its record gives.
TEST_F(WaitingRowsTest, TheStoredRowOfEveryTableReadsBackToTheSameServerForm)
{
    kp::test::forEachUploadedRecordType([&]<typename R>(std::type_identity<R>) {
        put<R>([](R &) {});
        const QString table = QString::fromLatin1(R::tableName);
        const std::optional<QJsonObject> current = ledger.sync([&](db::SqliteConnection &c) {
            return currentServerRow(
                c, table, QStringLiteral("id"), { QStringLiteral("run"), true });
        });
        ASSERT_TRUE(current) << table;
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

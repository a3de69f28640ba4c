// The conflicts the sync looks up row by row are found off an index: each downloaded row of a
// table whose rows name a deleted parent reads its record's cards, and each row uploaded from a
// known version reads the card that kept this computer's version. A ledger that has settled
// many cards over the years must not read them all for every row of a page.

#include "merge_fixture.h"

#include "support/query_plans.h"
#include "sync/edit_versions.h"

using namespace kp;
using namespace kp::test;

namespace {

class ConflictLookups : public MergeFixture
{
};

} // namespace

TEST_F(ConflictLookups, EveryLookupOfARecordsCardsReadsOffAnIndex)
{
    ledger.exec("INSERT INTO sales (id, user_id, business_id, customer_id, sale_number, sale_type, "
                "total_amount, status, updated_at, needs_sync) VALUES ('S1', 'U', 'B', 'C0', "
                "'S-1', 'credit', 100, 'pending', ?, 0)",
        { secondsAt(12) });
    const QJsonObject sale { { "id", "S1" }, { "user_id", "U" }, { "business_id", "B" },
        { "customer_id", "C0" }, { "sale_number", "S-1" }, { "sale_date", serverTime(9) },
        { "sale_type", "credit" }, { "total_amount", 100 }, { "status", "pending" },
        { "updated_at", serverTime(13) }, { "parent_deleted_at", serverTime(12) } };

    StatementRecorder recorder;
    ledger.sync([&](db::SqliteConnection &c) { recorder.start(c); });
    // Marked: the sale's card is recorded once, however often the row comes. Then the mark is
    // gone (the customer came back): the open card closes.
    merge("sales", sale);
    merge("sales", sale);
    QJsonObject unmarked = sale;
    unmarked.insert("parent_deleted_at", QJsonValue::Null);
    unmarked.insert("updated_at", serverTime(14));
    merge("sales", unmarked);
    // An upload of a row edited from a known version asks for its kept columns.
    ledger.sync([&](db::SqliteConnection &c) {
        sync::keptColumnsOf(c, QStringLiteral("customers"), QStringLiteral("C0"),
            sync::EditBase { secondsAt(12), 1'740'830'400'000'001 });
        recorder.stop(c);
    });
    EXPECT_EQ(
        ledger.scalar("SELECT group_concat(resolution) FROM sync_conflicts WHERE record_id = 'S1'")
            .toString(),
        "server");

    QStringList lookups;
    for (const QString &sql : recorder.statements) {
        if (sql.contains(QStringLiteral("sync_conflicts"))
            && !sql.startsWith(QStringLiteral("INSERT")) && !lookups.contains(sql))
            lookups << sql;
    }
    // The download's reads of a record's cards (settled ones too, and the open ones) and the
    // upload's read of the kept card were all made.
    EXPECT_FALSE(lookups.filter(QStringLiteral("resolution IS NULL")).isEmpty());
    EXPECT_EQ(lookups.filter(QStringLiteral("resolution = 'local'")).size(), 1);
    ASSERT_GE(lookups.size(), 4) << lookups.join(QLatin1Char('\n')).toStdString();
    for (const QString &sql : lookups) {
        const QString plan = ledger.sync(
            [&](db::SqliteConnection &c) { return queryPlan(c, sql, QStringLiteral("x")); });
        EXPECT_TRUE(readsOffAnIndex(plan)) << sql.toStdString() << "\n  " << plan.toStdString();
    }
}

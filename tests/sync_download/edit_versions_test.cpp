// The ledger keeps the version each edit was made from (its stamp and the server's version), an
// edit is never stamped before it, and the merge uses it: an uploaded edit that a concurrent
// version replaces becomes a conflict (one that the winner saw does not), a one-way state stays
// in both directions, and a balance written from a sale is not an edit.

#include "merge_fixture.h"

#include "sync/action_queue.h"
#include "sync/edit_order.h"
#include "sync/edit_versions.h"
#include "sync/sync_conflict_list_model.h"
#include "sync/sync_conflict_repository.h"
#include "sync/waiting_rows.h"

using namespace kp;
using namespace kp::test;

namespace {

class EditVersions : public MergeFixture
{
protected:
    /// The server's versions: C1 as first sent, this computer's edit of it, a later one.
    static constexpr sync::ServerMicros kV1 = 1'740'830'400'000'001;
    static constexpr sync::ServerMicros kV2 = kV1 + 2'000'000;
    static constexpr sync::ServerMicros kV3 = kV1 + 4'000'000;

    /// C1 as the server last sent it: synced at 12:00, its server version kV1.
    void SetUp() override
    {
        MergeFixture::SetUp();
        ledger.exec(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, phone, "
                                   "updated_at, needs_sync, server_updated_at) VALUES ('C1', "
                                   "'U', 'B', 'Kaya Bakkal', '111', ?, 0, ?)"),
            { secondsAt(12), kV1 });
    }

    /// The server took this computer's edit of C1 as `version`.
    void acknowledge(sync::ServerMicros version)
    {
        ledger.exec("UPDATE customers SET needs_sync = 0, server_updated_at = ? WHERE id = 'C1'",
            { version });
        ledger.sync([&](db::SqliteConnection &c) {
            sync::rememberTakenEdit(
                c, QStringLiteral("customers"), QStringLiteral("C1"), version, false);
        });
    }

    void edit(const QString &set, qint64 stamp)
    {
        // `set` is one of the test's own fixed assignments.
        ledger.exec(QStringLiteral("UPDATE customers SET %1, needs_sync = 1, updated_at = ? WHERE "
                                   "id = 'C1'")
                        .arg(set),
            { stamp });
    }
    qint64 stamp()
    {
        return ledger.scalar("SELECT updated_at FROM customers WHERE id = 'C1'").toLongLong();
    }
    std::optional<qint64> base()
    {
        return ledger.sync([](db::SqliteConnection &c) {
            return sync::editBaseSeconds(c, QStringLiteral("customers"), QStringLiteral("C1"));
        });
    }
    std::optional<qint64> own()
    {
        return ledger.sync([](db::SqliteConnection &c) {
            return sync::ownEditSeconds(c, QStringLiteral("customers"), QStringLiteral("C1"));
        });
    }
    /// The server's version kV3 of C1 named `name`, written at `at` by computer `device` from
    /// the version `base`.
    QJsonObject serverVersion(const QString &name, const QString &at, const QJsonValue &base,
        const QString &device = QStringLiteral("baska-bilgisayar"))
    {
        QJsonObject row { { "id", "C1" }, { "user_id", "U" }, { "business_id", "B" },
            { "name", name }, { "phone", "111" }, { "updated_at", at },
            { "server_updated_at", sync::serverMicrosText(kV3) }, { "device_id", device } };
        if (!base.isUndefined())
            row.insert("base_version", base);
        return row;
    }
    int conflicts()
    {
        return ledger.count("SELECT COUNT(*) FROM sync_conflicts WHERE record_id = 'C1'");
    }
};

} // namespace

TEST_F(EditVersions, AnEditKeepsItsBaseAndIsNeverStampedBeforeIt)
{
    struct Case
    {
        const char *name;
        qint64 editedAt;
        qint64 stamped;
    };
    const Case cases[] = {
        { "clock right", secondsAt(12, 5), secondsAt(12, 5) },
        { "clock ten minutes behind", secondsAt(11, 50), secondsAt(12) + 1 },
        { "a minute behind", secondsAt(11, 59), secondsAt(12) + 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ledger.exec("UPDATE customers SET name = 'Kaya Bakkal', needs_sync = 0, updated_at = ? "
                    "WHERE id = 'C1'",
            { secondsAt(12) });
        ledger.exec("DELETE FROM sync_edit_versions");
        edit("name = 'Kaya Market'", c.editedAt);
        EXPECT_EQ(stamp(), c.stamped);
        EXPECT_EQ(base(), secondsAt(12));
        EXPECT_EQ(own(), c.stamped);
        EXPECT_EQ(
            ledger.scalar("SELECT base_server_version FROM sync_edit_versions").toLongLong(), kV1);
        EXPECT_EQ(
            ledger.scalar("SELECT edited_columns FROM sync_edit_versions").toString(), "name,");
    }
    // A second edit before the upload keeps the first one's base and never goes back in time.
    edit("phone = '222'", secondsAt(11));
    EXPECT_EQ(stamp(), secondsAt(12) + 1);
    EXPECT_EQ(base(), secondsAt(12));
    // Every edit's columns are kept; a stamp alone is none.
    EXPECT_EQ(ledger.sync([](db::SqliteConnection &c) {
        return sync::editedColumnsOf(c, QStringLiteral("customers"), QStringLiteral("C1"));
    }),
        QStringList({ "name", "phone" }));
    // The upload carries the base, as the edit's stamp and as the server's version.
    const QVector<QJsonObject> rows = ledger.sync([](db::SqliteConnection &c) {
        return sync::waitingServerRows(c, QStringLiteral("customers"), QStringLiteral("B"));
    });
    const auto mine = std::find_if(rows.begin(), rows.end(),
        [](const QJsonObject &r) { return r.value("id").toString() == QStringLiteral("C1"); });
    ASSERT_NE(mine, rows.end());
    EXPECT_EQ(mine->value("base_updated_at").toString(), "2025-03-01T12:00:00.000Z");
    EXPECT_EQ(mine->value("base_version").toString(), sync::serverMicrosText(kV1));
}

TEST_F(EditVersions, ABalanceWrittenFromASaleIsNotAnEdit)
{
    ledger.exec("UPDATE customers SET balance = 150 WHERE id = 'C1'");
    EXPECT_EQ(stamp(), secondsAt(12));
    EXPECT_EQ(ledger.count("SELECT needs_sync FROM customers WHERE id = 'C1'"), 0);
    EXPECT_EQ(base(), std::nullopt);
    EXPECT_EQ(own(), std::nullopt);
    // A newer server version never brings its own balance: the device's rebuild decides.
    merge("customers",
        QJsonObject { { "id", "C1" }, { "user_id", "U" }, { "business_id", "B" },
            { "name", "Kaya" }, { "balance", 999 }, { "updated_at", serverTime(13) } });
    EXPECT_EQ(ledger.scalar("SELECT balance FROM customers WHERE id = 'C1'").toDouble(), 150.0);
}

TEST_F(EditVersions, AnUploadedEditReplacedByAConcurrentVersionIsAConflict)
{
    const QString mineId = ledger.scalar("SELECT id FROM sync_device").toString();
    struct Case
    {
        const char *name;
        QJsonValue winnersBase;
        QString device;
        int conflicts;
    };
    const Case cases[] = {
        { "winner made from the version before mine", sync::serverMicrosText(kV1), {}, 1 },
        { "winner saw my edit", sync::serverMicrosText(kV2), {}, 0 },
        { "winner whose writer knew no base", QJsonValue(), {}, 1 },
        { "a server that names no versions", QJsonValue(QJsonValue::Undefined), {}, 0 },
        { "a later version of this computer's own", sync::serverMicrosText(kV1), mineId, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ledger.exec("DELETE FROM sync_conflicts");
        ledger.exec("UPDATE customers SET name = 'Kaya Bakkal', needs_sync = 0, updated_at = ?, "
                    "server_updated_at = ? WHERE id = 'C1'",
            { secondsAt(12), kV1 });
        ledger.exec("DELETE FROM sync_edit_versions");
        edit("name = 'Kaya Market'", secondsAt(12, 30));
        // The upload went through: the row is synced, still this computer's version.
        acknowledge(kV2);
        merge("customers",
            c.device.isEmpty()
                ? serverVersion("Kaya Toptan", serverTime(12, 40), c.winnersBase)
                : serverVersion("Kaya Toptan", serverTime(12, 40), c.winnersBase, c.device));
        EXPECT_EQ(
            ledger.scalar("SELECT name FROM customers WHERE id = 'C1'").toString(), "Kaya Toptan");
        EXPECT_EQ(
            ledger.scalar("SELECT server_updated_at FROM customers WHERE id = 'C1'").toLongLong(),
            kV3);
        EXPECT_EQ(conflicts(), c.conflicts);
    }
    // A version that names this computer's values of the columns it edited loses nothing.
    ledger.exec("DELETE FROM sync_conflicts");
    ledger.exec("UPDATE customers SET name = 'Kaya Bakkal', needs_sync = 0, server_updated_at = ? "
                "WHERE id = 'C1'",
        { kV1 });
    ledger.exec("DELETE FROM sync_edit_versions");
    edit("name = 'Kaya Market'", secondsAt(12, 30));
    acknowledge(kV2);
    QJsonObject phoneOnly = serverVersion("Kaya Market", serverTime(12, 40), QJsonValue());
    phoneOnly.insert("phone", "999");
    merge("customers", phoneOnly);
    EXPECT_EQ(conflicts(), 0);
    // The conflict names the dealer and what was replaced, and "keep mine" writes it back.
    const QVector<db::SyncConflictRecord> open = ledger.sync(
        [](db::SqliteConnection &c) { return sync::openConflicts(c, QStringLiteral("B")); });
    ledger.exec("DELETE FROM sync_conflicts");
    ledger.exec("UPDATE customers SET name = 'Kaya Bakkal', needs_sync = 0, updated_at = ? "
                "WHERE id = 'C1'",
        { secondsAt(12) });
    ledger.exec("DELETE FROM sync_edit_versions");
    ledger.exec("UPDATE customers SET server_updated_at = ? WHERE id = 'C1'", { kV1 });
    edit("name = 'Kaya Market'", secondsAt(12, 30));
    acknowledge(kV2);
    merge(
        "customers", serverVersion("Kaya Toptan", serverTime(12, 40), sync::serverMicrosText(kV1)));
    const QVector<db::SyncConflictRecord> recorded = ledger.sync(
        [](db::SqliteConnection &c) { return sync::openConflicts(c, QStringLiteral("B")); });
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(
        sync::conflictRecordName(recorded[0].localData, recorded[0].serverData), "Kaya Toptan");
    EXPECT_EQ(sync::conflictChangesText(recorded[0].localData, recorded[0].serverData),
        QStringLiteral("Ad: «Kaya Market» → «Kaya Toptan»"));
    // The lost edit's upload still waits in the queue (refused a while): keep mine's own upload
    // goes in its place, naming the card's column, so the server writes that column alone over
    // the version it holds.
    ledger.sync([&](db::SqliteConnection &c) {
        sync::enqueueUpsertRow(c, QStringLiteral("customers"),
            QJsonObject { { "id", "C1" }, { "name", "Kaya Market" } }, QStringLiteral("a-1"),
            QDateTime::fromSecsSinceEpoch(secondsAt(12, 31), Qt::UTC));
    });
    ledger.sync([&](db::SqliteConnection &c) {
        sync::keepLocalVersion(
            c, recorded[0].id, QDateTime::fromSecsSinceEpoch(secondsAt(12, 35), Qt::UTC));
    });
    EXPECT_EQ(
        ledger.scalar("SELECT name || '|' || needs_sync FROM customers WHERE id = 'C1'").toString(),
        "Kaya Market|1");
    EXPECT_FALSE(ledger.sync([](db::SqliteConnection &c) {
        return sync::hasLiveUpsert(c, QStringLiteral("customers"), QStringLiteral("C1"));
    }));
    const QVector<QJsonObject> waiting = ledger.sync([](db::SqliteConnection &c) {
        return sync::waitingServerRows(c, QStringLiteral("customers"), QStringLiteral("B"), {});
    });
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting[0].value(sync::kKeptColumnsKey).toString(), "name");
    // Written back after the version it replaces, whatever this computer's clock said, and made
    // from the version the lost edit was made from: the server weighs it as concurrent.
    EXPECT_EQ(stamp(), secondsAt(12, 40) + 1);
    EXPECT_EQ(base(), secondsAt(12, 40));
    EXPECT_EQ(
        ledger.scalar("SELECT base_server_version FROM sync_edit_versions").toLongLong(), kV1);
    EXPECT_EQ(ledger.scalar("SELECT resolution FROM sync_conflicts").toString(), "local");
}

// A cancel made elsewhere reaches a sale whose note edit here waits and weighs later: the cancel
// is taken, and the note stays this computer's one waiting edit (the cancel is not made an edit
// of this computer's).
TEST_F(EditVersions, ACancelFromElsewhereIsTakenUnderANoteEditThatWaits)
{
    ledger.exec("INSERT INTO sales (id, user_id, business_id, customer_id, sale_number, sale_type, "
                "total_amount, status, updated_at, needs_sync) VALUES ('S1', 'U', 'B', 'C1', "
                "'S-1', 'credit', 100, 'completed', ?, 0)",
        { secondsAt(12) });
    ledger.exec("UPDATE sales SET notes = 'Kapıya', updated_at = ?, needs_sync = 1 WHERE id = 'S1'",
        { secondsAt(14) });
    merge("sales",
        QJsonObject { { "id", "S1" }, { "user_id", "U" }, { "business_id", "B" },
            { "customer_id", "C1" }, { "sale_number", "S-1" }, { "sale_date", serverTime(9) },
            { "sale_type", "credit" }, { "total_amount", 100 }, { "status", "cancelled" },
            { "updated_at", serverTime(12, 30) } });
    EXPECT_EQ(ledger
                  .scalar("SELECT status || '|' || notes || '|' || needs_sync FROM sales WHERE "
                          "id = 'S1'")
                  .toString()
                  .toStdString(),
        "cancelled|Kapıya|1");
    EXPECT_EQ(ledger.sync([](db::SqliteConnection &c) {
        return sync::editedColumnsOf(c, QStringLiteral("sales"), QStringLiteral("S1"));
    }),
        QStringList { "notes" });
}

TEST_F(EditVersions, ACancelStaysAndACancelFromElsewhereIsTakenWhateverItsStamp)
{
    ledger.exec("INSERT INTO sales (id, user_id, business_id, customer_id, sale_number, sale_type, "
                "total_amount, status, notes, updated_at, needs_sync) VALUES ('S1', 'U', 'B', "
                "'C1', 'S-1', 'credit', 100, 'cancelled', NULL, ?, 0)",
        { secondsAt(12) });
    const QJsonObject live { { "id", "S1" }, { "user_id", "U" }, { "business_id", "B" },
        { "customer_id", "C1" }, { "sale_number", "S-1" }, { "sale_date", serverTime(9) },
        { "sale_type", "credit" }, { "total_amount", 100 }, { "status", "completed" },
        { "notes", "Kapıya" }, { "updated_at", serverTime(13) } };
    // A later version of another column: its note is taken, the cancel stays.
    merge("sales", live);
    EXPECT_EQ(ledger.scalar("SELECT status || '|' || notes FROM sales WHERE id = 'S1'").toString(),
        "cancelled|Kapıya");

    // A cancel that comes with an earlier stamp than the local live version still wins.
    ledger.exec(
        "UPDATE sales SET status = 'completed', updated_at = ?, needs_sync = 0 WHERE id = 'S1'",
        { secondsAt(14) });
    QJsonObject cancelled = live;
    cancelled.insert("status", "cancelled");
    cancelled.insert("updated_at", serverTime(12, 30));
    merge("sales", cancelled);
    EXPECT_EQ(ledger.scalar("SELECT status FROM sales WHERE id = 'S1'").toString(), "cancelled");
    EXPECT_EQ(
        ledger.scalar("SELECT updated_at FROM sales WHERE id = 'S1'").toLongLong(), secondsAt(14));

    // A cancel made here and not yet uploaded survives a newer version and still goes up.
    ledger.exec(
        "UPDATE sales SET status = 'cancelled', updated_at = ?, needs_sync = 1 WHERE id = 'S1'",
        { secondsAt(15) });
    QJsonObject newer = live;
    newer.insert("updated_at", serverTime(16));
    newer.insert("notes", "Sonra");
    merge("sales", newer);
    EXPECT_EQ(ledger
                  .scalar("SELECT status || '|' || notes || '|' || needs_sync FROM sales WHERE "
                          "id = 'S1'")
                  .toString(),
        "cancelled|Sonra|1");
}

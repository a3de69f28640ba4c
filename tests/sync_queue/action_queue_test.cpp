// The queue of row uploads: one live upload per table and row, the payload's exact text, the
// columns of a fresh action and the counts the sign-out guard and the settings screen read.

#include "queue_fixture.h"

#include "support/qstring_printing.h"

#include "database/rows/field_values.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::test;

namespace {

// Test fixture that holds the network at "none", so whatever a test puts in action_queue is still
// there to be counted and read. Tests queue rows through the processor or the sync functions,
// change next_try_at by direct SQL where a dead action is needed, and then check the stored rows.
class ActionQueueTest : public ::testing::Test, public QueueFixture
{
protected:
    // Queued actions stay put: no drain sends them while the computer is offline.
    void SetUp() override { connectivity.setKinds({ QStringLiteral("none") }); }

    // A failed ASSERT leaves only this helper, not the calling test, so a test goes on to its own
    // checks after a failed enqueue.
    void enqueue(const QString &table, const QJsonObject &row)
    {
        const Result<> r = awaitTask(processor.enqueueIfAbsent(row, table));
        ASSERT_TRUE(r.isSuccess()) << r.toString().toStdString();
    }
    // The list form: the rows go in one call, each must be handed over.
    void enqueueAll(const QString &table, const QVector<QJsonObject> &rows)
    {
        const QVector<std::optional<AppException>> outcomes
            = awaitTask(processor.enqueueAllAbsent(rows, table));
        // Checked before the loop: with an empty result the loop would run zero times and pass.
        // There is one outcome per row, in which an empty optional means the row was handed over.
        ASSERT_EQ(outcomes.size(), rows.size());
        for (const std::optional<AppException> &failure : outcomes)
            ASSERT_FALSE(failure) << failure->message().toStdString();
    }
    // An action is dead purely by its next_try_at. The update has no WHERE, so it kills whatever
    // is queued at that moment; call it before queuing the action that must stay live.
    void makeAllDead()
    {
        ledger.exec(QStringLiteral("UPDATE action_queue SET next_try_at = ?"),
            { db::unixSeconds(sync::deadLetterDate()) });
    }
};

// Two uploads queued one after the other, with the number of actions that must be in the queue
// afterwards.
struct DedupeCase
{
    const char *name;
    QString firstTable;
    QJsonObject first;
    QString secondTable;
    QJsonObject second;
    // Takes effect between the two uploads, so it can only be tried where they are separate calls.
    bool firstIsDead;
    // Counts dead actions too: "earlier upload is dead" expects 2, the dead one and the fresh one
    // beside it.
    int expectedActions;
};

TEST_F(ActionQueueTest, QueuesOneLiveUploadPerTableAndRow)
{
    const QString id = QStringLiteral("6f1c2d9e-0000-4000-8000-00000000abcd");
    const QString customers = QStringLiteral("customers");
    const QString sales = QStringLiteral("sales");
    // Order matters in the wildcard cases: the plain id is queued first and the id with the
    // wildcard is looked up second. An unescaped "a%id" would match the waiting "a-long-id", and
    // "a_" would match "ab", leaving 1 action instead of 2. The "abc"/"ABC" pair is there because
    // SQLite's LIKE ignores ASCII case by default, so a bare LIKE would merge them. Rows with no
    // id, an empty id or a numeric id can't be recognised again, so each one is queued.
    const QList<DedupeCase> cases {
        { "same row twice", customers, customerRow(id), customers, customerRow(id), false, 1 },
        { "a newer version of a waiting row", customers, customerRow(id, "2025-01-01T09:00:00Z"),
            customers, customerRow(id, "2025-01-01T09:05:00Z"), false, 1 },
        { "same id in two tables", customers, customerRow(id), sales, customerRow(id), false, 2 },
        { "earlier upload is dead", customers, customerRow(id), customers, customerRow(id), true,
            2 },
        { "row without id", customers, QJsonObject { { "name", "A" } }, customers,
            QJsonObject { { "name", "A" } }, false, 2 },
        { "empty id", customers, customerRow(QString()), customers, customerRow(QString()), false,
            2 },
        { "id that is not text", customers, QJsonObject { { "id", 7 } }, customers,
            QJsonObject { { "id", 7 } }, false, 2 },
        // The patterns are bound LIKE values with \ % _ escaped: wildcards in an id match only
        // themselves.
        { "percent in an id is no wildcard", customers, customerRow("a-long-id"), customers,
            customerRow("a%id"), false, 2 },
        { "underscore in an id is no wildcard", customers, customerRow("ab"), customers,
            customerRow("a_"), false, 2 },
        { "backslash and quote ids", customers, customerRow("a\\\"b"), customers,
            customerRow("a\\\"b"), false, 1 },
        { "ids differing in case", customers, customerRow("abc"), customers, customerRow("ABC"),
            false, 2 },
        { "a table whose name another contains", sales, customerRow(id), "sale_items",
            customerRow(id), false, 2 },
        // The row id of a nested value or the action's own id is not the row's id.
        { "id only in a nested value", customers,
            QJsonObject { { "id", "r1" }, { "note", QJsonObject { { "id", "r2" } } } }, customers,
            customerRow("r2"), false, 2 },
    };
    // Each case one row at a time, as two lists of one row, and (same table, nothing dead in
    // between) as one list of both rows: every form keeps the same rule.
    enum class Form { Single, TwoLists, OneList };
    for (const DedupeCase &c : cases) {
        for (const Form form : { Form::Single, Form::TwoLists, Form::OneList }) {
            if (form == Form::OneList && (c.firstIsDead || c.firstTable != c.secondTable))
                continue;
            // The trace ends in the form's number: 0 is Single, 1 is TwoLists, 2 is OneList.
            SCOPED_TRACE(std::string(c.name) + " / form " + std::to_string(int(form)));
            // The forms share one database, so each starts from an empty queue; otherwise the
            // counts would add up from one form to the next.
            ledger.exec(QStringLiteral("DELETE FROM action_queue"));
            // This form stops at the count. Which of two rows with the same id survives within one
            // list is checked in the PlanUploads test.
            if (form == Form::OneList) {
                enqueueAll(c.firstTable, { c.first, c.second });
                EXPECT_EQ(actions(), c.expectedActions);
                continue;
            }
            if (form == Form::Single)
                enqueue(c.firstTable, c.first);
            else
                enqueueAll(c.firstTable, { c.first });
            // Must stand between the two uploads: earlier there is nothing to kill, later the
            // second upload would die as well.
            if (c.firstIsDead)
                makeAllDead();
            if (form == Form::Single)
                enqueue(c.secondTable, c.second);
            else
                enqueueAll(c.secondTable, { c.second });
            EXPECT_EQ(actions(), c.expectedActions);
            // Only with a single action does the unordered SELECT below have one possible answer.
            if (c.expectedActions == 1) {
                // The one upload carries the row as it was queued last.
                const QJsonObject payload = QJsonDocument::fromJson(
                    ledger.scalar(QStringLiteral("SELECT payload FROM action_queue"))
                        .toString()
                        .toUtf8())
                                                .object();
                // Comparing the whole object shows that a duplicate is not just dropped: in the
                // "newer version" case the payload must hold 09:05, not the 09:00 it was queued
                // with.
                EXPECT_EQ(payload.value("data").toObject(), c.second);
            }
        }
    }
}

TEST_F(ActionQueueTest, AListQueuesOnlyTheRowsNoLiveUploadWaitsFor)
{
    const QString customers = QStringLiteral("customers");
    const QString waiting = queueRow(customers, customerRow(QStringLiteral("waiting")));
    queueRow(customers, customerRow(QStringLiteral("died")));
    // Only "waiting" and "died" are queued so far, so sparing the first kills exactly the second.
    // The sales row is queued after this update so that it stays live.
    ledger.exec(QStringLiteral("UPDATE action_queue SET next_try_at = ? WHERE id <> ?"),
        { db::unixSeconds(sync::deadLetterDate()), waiting });
    // A live upload with the same row id but another table must not keep the customers row out of
    // the queue.
    queueRow(QStringLiteral("sales"), customerRow(QStringLiteral("other-table")));

    // More rows than one write chunk, so the list spans several transactions.
    QVector<QJsonObject> rows { customerRow(QStringLiteral("waiting")),
        customerRow(QStringLiteral("died")), customerRow(QStringLiteral("other-table")) };
    // i and i + 600 give the same id, so n0 to n599 each come twice, 600 rows apart. They collapse
    // to 600 actions only if repeats are recognised across the whole list.
    for (int i = 0; i < 1200; ++i)
        rows << customerRow(QStringLiteral("n%1").arg(i % 600));
    enqueueAll(customers, rows);

    // Maps row id to action id for the live uploads of one table. "died" can only be in it through
    // its new upload, and "other-table" only through the customers one.
    const QHash<QString, QString> live = ledger.sync(
        [&](db::SqliteConnection &c) { return sync::liveUpsertActionIds(c, customers); });
    EXPECT_TRUE(live.contains(QStringLiteral("waiting")));
    EXPECT_TRUE(live.contains(QStringLiteral("died")));
    EXPECT_TRUE(live.contains(QStringLiteral("other-table")));
    EXPECT_TRUE(live.contains(QStringLiteral("n599")));
    // 1 waiting + 1 dead + 1 of sales before; "died", "other-table" and n0…n599 once each now.
    EXPECT_EQ(actions(), 3 + 2 + 600);
    // The quote before id keeps the pattern from matching the "action_id" key. One match means
    // that the waiting upload was reused and no second one was added.
    EXPECT_EQ(ledger
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM action_queue WHERE payload LIKE "
                                         "'%\"id\":\"waiting\"%'"))
                  .toInt(),
        1);
}

// Tests the planning step alone, without a database: the queue is a plain map and the new action
// ids come from a counter, so the whole plan can be compared.
TEST(PlanUploads, QueuesNewRowsAndWritesWaitingOnesIntoTheirUploads)
{
    // The name defaults to an empty string. Qt treats null and empty strings as equal, so a row
    // without a name also matches "" in the expected plans.
    const auto row = [](const QJsonValue &id, const QString &name = {}) {
        return QJsonObject { { "id", id }, { "name", name } };
    };
    // One planned row: its place, its action, whether it refreshes a waiting upload and the
    // name it carries.
    struct Planned
    {
        // A repeated id keeps the place where it first appeared: a, b, a gives "a" position 0,
        // although its data comes from the third row.
        int position;
        QString actionId;
        // True only if the action was in the queue before the run. A repeat within the list stays
        // false, since its action has yet to be inserted.
        bool refresh;
        QString name;
        // EXPECT_EQ on the two vectors needs this comparison.
        bool operator==(const Planned &) const = default;
    };
    struct Case
    {
        const char *name;
        QVector<QJsonObject> rows;
        // Row id to waiting action id, as known before planning.
        QHash<QString, QString> queued;
        QVector<Planned> plan;
        // The same map after planning, which adds the newly drawn ids to it.
        QHash<QString, QString> queuedAfter;
    };
    // In the repeated id case the first "a" draws n1, "b" draws n2, and the last "a" finds n1 and
    // replaces its data, giving two uploads for three rows. The case without usable ids starts
    // with "" mapped to q1 to show that an empty id is never looked up: all five rows draw n1 to
    // n5 and the map stays as it was.
    const QList<Case> cases {
        { "nothing queued", { row("a"), row("b") }, {},
            { { 0, "n1", false, "" }, { 1, "n2", false, "" } }, { { "a", "n1" }, { "b", "n2" } } },
        { "a waiting row goes into its upload", { row("a", "new"), row("b") }, { { "a", "q1" } },
            { { 0, "q1", true, "new" }, { 1, "n1", false, "" } },
            { { "a", "q1" }, { "b", "n1" } } },
        { "a repeated id goes once, as its last row",
            { row("a", "first"), row("b"), row("a", "last") }, {},
            { { 0, "n1", false, "last" }, { 1, "n2", false, "" } },
            { { "a", "n1" }, { "b", "n2" } } },
        { "no id, empty id and a number always go",
            { QJsonObject {}, row(""), row(7), QJsonObject {}, row(7) }, { { "", "q1" } },
            { { 0, "n1", false, "" }, { 1, "n2", false, "" }, { 2, "n3", false, "" },
                { 3, "n4", false, "" }, { 4, "n5", false, "" } },
            { { "", "q1" } } },
        { "ids differ by case", { row("abc") }, { { "ABC", "q1" } }, { { 0, "n1", false, "" } },
            { { "ABC", "q1" }, { "abc", "n1" } } },
        { "empty list", {}, { { "a", "q1" } }, {}, { { "a", "q1" } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because planUploads changes the map it is given and the case is const.
        QHash<QString, QString> queued = c.queued;
        // Restarts for each case, so new ids begin at n1. A refreshed row draws none: in the
        // second case "b" gets n1 although it is the second row.
        int drawn = 0;
        const QVector<sync::PlannedUpload> plan
            = sync::planUploads(c.rows, queued, [&] { return QStringLiteral("n%1").arg(++drawn); });
        QVector<Planned> got;
        for (const sync::PlannedUpload &p : plan)
            got << Planned { p.position, p.upload.actionId, p.refresh,
                p.upload.data.value("name").toString() };
        EXPECT_EQ(got, c.plan);
        EXPECT_EQ(queued, c.queuedAfter);
    }
}

// Covers the gap between planning and writing: the plan says that q is waiting, but by the time of
// the write q may have been sent or have died.
TEST_F(ActionQueueTest, ARowIsWrittenOnlyIntoAnUploadThatStillWaits)
{
    const QString customers = QStringLiteral("customers");
    struct Case
    {
        const char *name;
        /// What became of the waiting upload after the run read the queue.
        enum { stillWaiting, sent, died } since;
        // Each entry is the action id, a colon and the name in the payload, so "q:Yeni" is action
        // q carrying the new name.
        QStringList payloadsAfter; // the names the queue's uploads carry, by action id
    };
    const Case cases[] = {
        { "still waiting: written into it", Case::stillWaiting, { "q:Yeni" } },
        // The row waits for the next run, which queues it from the version the sent upload
        // left it on.
        { "sent meanwhile: nothing is queued", Case::sent, {} },
        { "dead meanwhile: it keeps its payload", Case::died, { "q:Eski" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ledger.exec(QStringLiteral("DELETE FROM action_queue"));
        QJsonObject old = customerRow(QStringLiteral("r"));
        old.insert("name", "Eski");
        const QDateTime now = clock.now();
        // Inside this lambda c is the connection and hides the loop's case.
        ledger.sync([&](db::SqliteConnection &c) {
            sync::enqueueUpsertRow(c, customers, old, QStringLiteral("q"), now);
        });
        // A sent upload is played by its row being gone from the queue.
        if (c.since == Case::sent)
            ledger.exec(QStringLiteral("DELETE FROM action_queue"));
        if (c.since == Case::died)
            makeAllDead();
        QJsonObject fresh = old;
        fresh.insert("name", "Yeni");
        // Built by hand as a plan made before the change above: refresh is true and names q,
        // whatever has become of q since. Inserting it regardless would leave "q:Yeni" in the sent
        // case, where the queue must stay empty.
        const sync::PlannedUpload planned { 0, { fresh, QStringLiteral("q") }, true };
        ledger.sync([&](db::SqliteConnection &c) {
            sync::writePlannedUploads(c, customers, { planned }, now);
        });
        QStringList payloads;
        for (const db::Row &row : ledger.sync([](db::SqliteConnection &c) {
                 return c.query(QStringLiteral("SELECT id, payload FROM action_queue ORDER BY id"));
             })) {
            const QJsonObject payload
                = QJsonDocument::fromJson(row.at(1).toString().toUtf8()).object();
            // A rewritten payload must still name the action whose row it is stored in.
            EXPECT_EQ(payload.value("action_id").toString(), row.at(0).toString());
            payloads << row.at(0).toString() + ':'
                    + payload.value("data").toObject().value("name").toString();
        }
        EXPECT_EQ(payloads, c.payloadsAfter);
    }
}

TEST_F(ActionQueueTest, DueAndEarliestTryQueriesReadTheIndexNotTheTable)
{
    struct Case
    {
        const char *name;
        QString sql;
        QString index;
    };
    // The unary plus in the first query keeps SQLite from using next_try_at to choose an index,
    // which leaves the ORDER BY to decide. The second query has the bare column, so the index on
    // it can serve both the range and the MIN.
    const QList<Case> cases {
        { "next due action",
            QStringLiteral("SELECT * FROM action_queue WHERE +next_try_at <= 5"
                           " ORDER BY priority DESC, created_at ASC, rowid ASC LIMIT 1"),
            QStringLiteral("idx_action_queue_due") },
        { "earliest live try",
            QStringLiteral("SELECT MIN(next_try_at) FROM action_queue WHERE next_try_at < 5"),
            QStringLiteral("idx_action_queue_next_try") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // EXPLAIN QUERY PLAN reports the chosen strategy without running the query, so the queue
        // can be empty here. The connection is called conn because c.sql is needed inside the
        // lambda.
        const QString plan = ledger.sync([&](db::SqliteConnection &conn) {
            QStringList details;
            for (const db::Row &r : conn.query(QStringLiteral("EXPLAIN QUERY PLAN ") + c.sql))
                details << r.value(QStringLiteral("detail")).toString();
            return details.join(QStringLiteral(" | "));
        });
        EXPECT_TRUE(plan.contains(c.index)) << plan.toStdString();
        // Any sort, even of the rows of one second, would read those rows (payloads included)
        // before the first is answered.
        EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << plan.toStdString();
    }
}

// Each payload ends with its action id under "action_id". A second row whose id equals that text
// must not be taken for the first, as a search for the bare value anywhere in the payload would
// do.
TEST_F(ActionQueueTest, ActionIdOfAnotherUploadIsNotARowId)
{
    enqueue(QStringLiteral("customers"), customerRow(QStringLiteral("r1")));
    const QString actionId
        = ledger.scalar(QStringLiteral("SELECT id FROM action_queue")).toString();
    enqueue(QStringLiteral("customers"), customerRow(actionId));
    EXPECT_EQ(actions(), 2);
}

TEST_F(ActionQueueTest, FreshActionIsLiveDueAndCarriesTheCompactPayload)
{
    // The 700 ms are deliberate: the times are compared in whole seconds below, so the fraction
    // must not round up to 31.
    clock.set(QDateTime(QDate(2025, 3, 4), QTime(10, 20, 30, 700), Qt::UTC));
    const QJsonObject row
        = customerRow(QStringLiteral("c-1"), QStringLiteral("2025-03-04T10:20:30Z"));
    const Result<QString> id = awaitTask(processor.enqueueUpsert(QStringLiteral("customers"), row));
    ASSERT_TRUE(id.isSuccess());
    const std::optional<sync::QueuedAction> a = action(id.value());
    // Stops the test here, as the lines below dereference the optional.
    ASSERT_TRUE(a);
    EXPECT_EQ(a->actionType, QStringLiteral("sync-upsert"));
    EXPECT_EQ(a->priority, 0);
    EXPECT_EQ(a->attemptCount, 0);
    EXPECT_EQ(a->maxRetries, 10);
    EXPECT_EQ(a->createdAt.toSecsSinceEpoch(), clock.nowSeconds());
    // The next try equals the creation time, so a fresh action is due at once.
    EXPECT_EQ(a->nextTryAt.toSecsSinceEpoch(), clock.nowSeconds());
    EXPECT_FALSE(a->lastError);
    EXPECT_EQ(a->payload,
        QStringLiteral("{\"table\":\"customers\",\"data\":{\"id\":\"c-1\",\"name\":\"Ayşe\","
                       "\"updated_at\":\"2025-03-04T10:20:30Z\"},\"action_id\":\"")
            + id.value() + QStringLiteral("\"}"));
}

// The payload's table and action id are written by hand beside the row that JSON's own writer
// writes, and the queue finds a row again by the text the writer gives its id: both must escape
// a text alike, so an id with quotes, backslashes or control characters still dedupes.
TEST_F(ActionQueueTest, EveryTextIsWrittenInThePayloadAsTheJsonWriterWritesIt)
{
    // Covers plain non-ASCII letters, the quote and backslash, the control characters with short
    // escapes, others without one, and an emoji that QString stores as a surrogate pair.
    const QString texts[] = {
        QStringLiteral("düz-çay"),
        QStringLiteral("tırnak\"ve\\ters"),
        QStringLiteral("satır\nsekme\tgeri\rbe\bfe\f"),
        QString(QChar(0x01)) + QChar(0x1f) + QChar(0x7f) + QStringLiteral("/</"),
        QStringLiteral("😀 ğüşİıöç"),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QJsonObject row { { QStringLiteral("id"), text } };
        // The same text serves as table, row id and action id, so the hand-written parts and the
        // JSON writer's part are all tried with it.
        const QByteArray payload = sync::upsertPayload(text, row, text);
        const QJsonObject read = QJsonDocument::fromJson(payload).object();
        EXPECT_EQ(read.value(QStringLiteral("table")).toString(), text);
        EXPECT_EQ(read.value(QStringLiteral("action_id")).toString(), text);
        // The whole text is what the writer makes of the same object, keys in the queue's order.
        const QByteArray quoted = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
        // QJsonDocument holds only an object or an array, so the text is wrapped in an array and
        // the brackets are cut off: ["x"] becomes "x", quotes included.
        const QByteArray writerText = quoted.mid(1, quoted.size() - 2);
        EXPECT_EQ(payload,
            "{\"table\":" + writerText
                + ",\"data\":" + QJsonDocument(row).toJson(QJsonDocument::Compact)
                + ",\"action_id\":" + writerText + '}');

        ledger.exec(QStringLiteral("DELETE FROM action_queue"));
        enqueue(text, row);
        enqueue(text, row);
        EXPECT_EQ(actions(), 1) << "the second upload of the row is a duplicate";
        EXPECT_TRUE(ledger.sync(
            [&](db::SqliteConnection &c) { return sync::hasLiveUpsert(c, text, text); }));
    }
}

TEST_F(ActionQueueTest, DeadLetterDateSplitsLiveFromDeadActions)
{
    // The date is in local time, so its Unix value depends on the machine's time zone. That is why
    // the tests take it from deadLetterDate() and don't write a number.
    EXPECT_EQ(sync::deadLetterDate(), QDateTime(QDate(9000, 1, 1), QTime(0, 0), Qt::LocalTime));
    const QString a = queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("a")));
    const QString b = queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("b")));
    queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("c")));
    const qint64 dead = db::unixSeconds(sync::deadLetterDate());
    ledger.exec(
        QStringLiteral("UPDATE action_queue SET next_try_at = ? WHERE id = ?"), { dead, a });
    // One second below the limit still counts as live. With a exactly on the limit, b just under
    // it and c untouched, the result is 2 live and 1 dead.
    ledger.exec(
        QStringLiteral("UPDATE action_queue SET next_try_at = ? WHERE id = ?"), { dead - 1, b });
    EXPECT_EQ(ledger.sync([](db::SqliteConnection &c) { return sync::countLiveActions(c); }), 2);
    EXPECT_EQ(ledger.sync([](db::SqliteConnection &c) { return sync::countDeadActions(c); }), 1);
    // The processor's own count must agree with the direct query.
    EXPECT_EQ(awaitTask(processor.countLive()).value(), 2);
}

TEST_F(ActionQueueTest, DeletingLiveUploadsOfARowKeepsOthersAndTheDead)
{
    // Queued and killed first, so that the live upload of the same row, added next, is the only
    // one the deletion may take.
    const QString dead = queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("r")));
    ledger.exec(QStringLiteral("UPDATE action_queue SET next_try_at = ?"),
        { db::unixSeconds(sync::deadLetterDate()) });
    queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("r")));
    const QString otherTable = queueRow(QStringLiteral("sales"), customerRow(QStringLiteral("r")));
    const QString otherRow
        = queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("s")));
    ledger.sync([](db::SqliteConnection &c) {
        sync::deleteLiveUpserts(c, QStringLiteral("customers"), QStringLiteral("r"));
    });
    const QStringList left = [&] {
        QStringList ids;
        for (const QString &id : { dead, otherTable, otherRow })
            if (action(id))
                ids << id;
        return ids;
    }();
    EXPECT_EQ(left, QStringList({ dead, otherTable, otherRow }));
    // Four actions were queued and the three kept ids were found above, so a total of 3 proves
    // that the live upload of "r" is the one that went.
    EXPECT_EQ(actions(), 3);
}

TEST_F(ActionQueueTest, CountsWaitingRowsOfEverySyncedTable)
{
    EXPECT_EQ(ledger.sync([](db::SqliteConnection &c) { return sync::countUnsyncedRows(c); }), 0);
    // An empty QVariant is bound as NULL, which leaves deleted_at unset for a row that is not
    // deleted.
    const auto customer = [&](const QString &id, int needsSync, bool deleted) {
        ledger.exec(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name,"
                                   " needs_sync, deleted_at) VALUES (?, 'u', 'b', 'Ali', ?, ?)"),
            { id, needsSync, deleted ? QVariant(clock.nowSeconds()) : QVariant() });
    };
    customer(QStringLiteral("c1"), 1, false);
    customer(QStringLiteral("c2"), 1, true); // a soft-deleted row still has to reach the backend
    customer(QStringLiteral("c3"), 0, false);
    ledger.exec(QStringLiteral("INSERT INTO businesses (id, user_id, name, needs_sync)"
                               " VALUES ('b2', 'u', 'Dükkan', 1)"));
    ledger.exec(QStringLiteral("INSERT INTO van_movements (id, user_id, business_id, van_day_id,"
                               " product_name, quantity, type, needs_sync)"
                               " VALUES ('m1', 'u', 'b', 'd', 'Çay', 1, 'load', 1)"));
    // c1, c2, b2 and m1 make 4; c3 has needs_sync 0 and is left out. The rows lie in three tables,
    // so a count of customers alone would give 2.
    EXPECT_EQ(ledger.sync([](db::SqliteConnection &c) { return sync::countUnsyncedRows(c); }), 4);
}

} // namespace

// The action queue against a real gateway: a row upload lands on the backend and marks the
// local row synced; a server fault is retried with the doubling backoff on a fake clock until
// the last attempt makes the action dead; a refusal by the database's access rules is dead at
// once, and the whole table of error classes holds for the gateway's own answers; a dead letter
// goes once its row reaches the server; a credit whose sale is late waits for the sale; a batch
// the database refuses for one row lands every other row and leaves the bad one alone with its
// error class.

#include "client_fixture.h"

#include "support/await_task.h"
#include "support/log_capture.h"
#include "support/test_ledger.h"

#include "core/clock.h"
#include "core/connectivity.h"
#include "database/rows/field_values.h"
#include "sync/action_queue.h"
#include "sync/action_queue_processor.h"
#include "sync/waiting_rows.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>

using namespace kp;
using namespace kp::test;
using kpb::test::row;

namespace {

// Drives the queue processor over a local ledger, a fake clock and a signed-in HTTP client, then
// compares what the ledger and the backend hold afterwards. A test writes a waiting customer to
// the ledger, queues it in server form and lets the drain finish; the outcome is read from the
// action row, the customer's needs_sync mark and the backend's table. Two tests plant faults for
// the gateway to answer with, while the others let the database itself accept or refuse the rows.
// Time moves only when a test sets the clock, so waits can be checked to the second.
class QueueBackendTest : public ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the setup would go on with a broken backend.
        if (HasFatalFailure())
            return;
        m_user = account("kuyruk@example.com");
        ASSERT_FALSE(m_user.isEmpty());
        // The same business id is put on the server here and in the ledger below, both owned by
        // m_user, so a customer of "B" finds its parent on either side.
        seed("businesses", { row({ { "id", "B" }, { "user_id", m_user }, { "name", "Dükkan" } }) });
        m_client = makeClient();
        const auto signedIn
            = awaitTask(m_client->signInWithPassword({ "kuyruk@example.com", {} }, kPassword));
        ASSERT_TRUE(signedIn.isSuccess()) << qPrintable(signedIn.failure().toString());
        // Built only after the sign-in has succeeded, so its first drain already has a session to
        // send with.
        m_processor = std::make_unique<sync::ActionQueueProcessor>(
            m_ledger.handle(), *m_client, m_connectivity, m_clock, m_ids);
        m_ledger.exec(QStringLiteral("INSERT INTO businesses (id, user_id, name) VALUES (?, ?, ?)"),
            { QStringLiteral("B"), m_user, QStringLiteral("Dükkan") });
    }
    void TearDown() override
    {
        // The processor works through the client and the ledger, so it goes before the base class
        // takes its part down. The reset does nothing when SetUp stopped before making a
        // processor.
        m_processor.reset();
        ClientTest::TearDown();
    }

    /// A local customer waiting for upload.
    void writeCustomer(const QString &id, const QString &business, const QString &name)
    {
        m_ledger.exec(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name,"
                                     " needs_sync) VALUES (?, ?, ?, ?, 1)"),
            { id, m_user, business, name });
    }
    /// The waiting customer in server form, queued as the upload run queues it.
    QString queueCustomer(const QString &id, const QString &business)
    {
        // Lists every customer of the business that still waits, which may include rows left over
        // from earlier steps; the loop below queues only the one asked for.
        const QVector<QJsonObject> rows = m_ledger.sync([&](db::SqliteConnection &c) {
            return sync::waitingServerRows(c, QStringLiteral("customers"), business);
        });
        for (const QJsonObject &r : rows) {
            if (r.value("id").toString() != id)
                continue;
            const Result<> queued
                = awaitTask(m_processor->enqueueIfAbsent(r, QStringLiteral("customers")));
            EXPECT_TRUE(queued.isSuccess());
            // Read before the drain the enqueue woke can send (and delete) the action: its
            // answer needs this thread's event loop.
            const QString actionId
                = m_ledger
                      .scalar(
                          QStringLiteral("SELECT id FROM action_queue ORDER BY rowid DESC LIMIT 1"))
                      .toString();
            // The enqueue has started a drain, so when this wait ends the first attempt is already
            // over. Callers therefore find attemptCount and nextTryAt as that attempt left them,
            // or no action at all if the row was accepted.
            EXPECT_TRUE(m_ledger.settleUntil([&] { return !m_processor->isProcessing(); }, 20000));
            // Lets work that follows the drain finish too, such as the re-arming of the retry
            // timer, before the test reads times or moves the clock.
            m_ledger.settle();
            return actionId;
        }
        // This failure does not stop the test by itself; the empty id returned makes the caller's
        // own check on the action fail.
        ADD_FAILURE() << "no waiting customer " << id.toStdString();
        return {};
    }
    // Empty when the queue holds no action with this id, which the tests read as sent and deleted.
    std::optional<sync::QueuedAction> action(const QString &id)
    {
        return m_ledger.sync([&](db::SqliteConnection &c) { return sync::actionById(c, id); });
    }
    int needsSync(const QString &id)
    {
        // Here count() reads the flag's value from the single matching row, not a number of rows:
        // 1 is still waiting, 0 is synced.
        return m_ledger.count(
            QStringLiteral("SELECT needs_sync FROM customers WHERE id = ?"), { id });
    }
    QJsonArray serverCustomers() { return dump(QStringLiteral("customers")); }

    // The id the backend gave the test account; local and server rows carry it as their owner.
    QString m_user;
    std::unique_ptr<HttpBackendClient> m_client;
    TestLedger m_ledger;
    FakeClock m_clock;
    SequentialIds m_ids;
    ManualConnectivity m_connectivity;
    // Declared last so that it is destroyed first, before the ledger, clock and client it was
    // built on, even when TearDown has not run.
    std::unique_ptr<sync::ActionQueueProcessor> m_processor;
};

TEST_F(QueueBackendTest, UploadLandsTheRowMergesAnEditAndMarksItSynced)
{
    writeCustomer(QStringLiteral("c1"), QStringLiteral("B"), QStringLiteral("Ayşe Yılmaz"));
    // The enqueue wakes the processor, which sends the row at once.
    queueCustomer(QStringLiteral("c1"), QStringLiteral("B"));
    ASSERT_TRUE(m_ledger.settleUntil([&] { return needsSync(QStringLiteral("c1")) == 0; }));
    QJsonArray server = serverCustomers();
    ASSERT_EQ(server.size(), 1);
    EXPECT_EQ(server.at(0).toObject().value("name").toString(), QStringLiteral("Ayşe Yılmaz"));
    EXPECT_EQ(m_ledger.count(QStringLiteral("SELECT COUNT(*) FROM action_queue")), 0);

    // An edit goes up as an upsert of the same key: the server row changes, no second row.
    m_clock.set(m_clock.now().addSecs(60));
    m_ledger.exec(QStringLiteral("UPDATE customers SET name = 'Ayşe Demir', needs_sync = 1,"
                                 " updated_at = updated_at + 60 WHERE id = 'c1'"));
    queueCustomer(QStringLiteral("c1"), QStringLiteral("B"));
    ASSERT_TRUE(m_ledger.settleUntil([&] { return needsSync(QStringLiteral("c1")) == 0; }));
    server = serverCustomers();
    ASSERT_EQ(server.size(), 1);
    EXPECT_EQ(server.at(0).toObject().value("name").toString(), QStringLiteral("Ayşe Demir"));
}

TEST_F(QueueBackendTest, ServerFaultsBackOffUntilTheLastAttemptMakesTheActionDead)
{
    // Eleven faulty answers cover the first attempt, made inside queueCustomer, and the ten
    // retries the loop drives. The upload after those meets no fault and can land.
    addFault({ { "target", "table:customers" }, { "status", 500 }, { "code", "XX000" },
        { "message", "sunucu hatası" }, { "times", 11 } });
    writeCustomer(QStringLiteral("c1"), QStringLiteral("B"), QStringLiteral("Ali"));
    LogCapture log;
    const QString id = queueCustomer(QStringLiteral("c1"), QStringLiteral("B"));
    ASSERT_FALSE(id.isEmpty());

    QList<qint64> delays;
    for (int attempt = 1; attempt <= 11; ++attempt) {
        // Attempt 1 has already run when the loop starts, so the first pass only reads its result;
        // each later pass makes exactly one attempt.
        if (attempt > 1)
            awaitTask(m_processor->processQueue());
        const auto a = action(id);
        ASSERT_TRUE(a);
        ASSERT_EQ(a->attemptCount, attempt);
        // A dead action is told by its next try lying at or beyond the dead letter date. Leaving
        // here keeps that far date out of the delays and the clock, so eleven attempts give ten
        // delays.
        if (a->nextTryAt >= sync::deadLetterDate())
            break;
        // Each delay is measured from the time of the attempt just made, and the clock then jumps
        // to the moment the action falls due. After attempt 3 the difference is 8 seconds, after
        // attempt 10 it is 1024: two to the power of the attempt.
        delays << a->nextTryAt.toSecsSinceEpoch() - m_clock.nowSeconds();
        m_clock.set(a->nextTryAt);
    }
    EXPECT_EQ(delays, QList<qint64>({ 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024 }));
    const auto dead = action(id);
    ASSERT_TRUE(dead);
    EXPECT_GE(dead->nextTryAt, sync::deadLetterDate());
    EXPECT_EQ(dead->lastError.value_or(QString()),
        QStringLiteral("DEAD: Postgrest (XX000) sunucu hatası"));
    EXPECT_EQ(requestsTo(QStringLiteral("table:customers")), 11);
    const QStringList errors = log.errors();
    // Looks for an entry equal to the whole text and gives -1 if there is none, hence the check
    // before the next entry is read. The line naming the action must follow directly; another
    // error logged between the two fails the test.
    const qsizetype maxLine
        = errors.indexOf(QStringLiteral("☠️ Max retries reached. Moving to DLQ."));
    ASSERT_GE(maxLine, 0) << errors.join('\n').toStdString();
    EXPECT_EQ(errors.at(maxLine + 1),
        QStringLiteral("ActionQueue işi kalıcı başarısız: sync-upsert (id=") + id
            + QStringLiteral(", deneme=10)"));
    EXPECT_TRUE(serverCustomers().isEmpty());
    EXPECT_EQ(needsSync(QStringLiteral("c1")), 1) << "the row still waits for upload";

    // The dead action does not hold the row back: queued again, it goes up, and the dead
    // letter of a row that is now on the server goes with it.
    const QString again = queueCustomer(QStringLiteral("c1"), QStringLiteral("B"));
    // A different id shows that a dead action does not count as present for enqueueIfAbsent: a new
    // action is written and the dead one is not revived.
    EXPECT_NE(again, id);
    ASSERT_TRUE(m_ledger.settleUntil([&] { return needsSync(QStringLiteral("c1")) == 0; }));
    EXPECT_EQ(serverCustomers().size(), 1);
    EXPECT_FALSE(action(id)) << "the dead letter of a row sent since stays behind";
    EXPECT_EQ(m_ledger.count(QStringLiteral("SELECT COUNT(*) FROM action_queue")), 0);
}

TEST_F(QueueBackendTest, TheGatewaysRefusalsDecideBackoffOrDeadLetterByTheirClass)
{
    // One planted answer and the state the action must be in after its first attempt.
    struct Case
    {
        const char *name;
        int status;
        const char *code;
        /// Seconds to the next try after the first attempt, or -1: dead.
        qint64 next;
        const char *lastError;
        /// Retries the first attempt spent (a row waiting for its parent spends none).
        int attempts = 1;
    };
    // Classes that may heal wait 2 seconds, the first step of the backoff. A missing parent waits
    // 300 seconds and leaves the attempt count at 0, so waiting for it does not bring the action
    // nearer to its last attempt. The refusals are dead after a single attempt, and their error
    // text gains the "DEAD:" prefix.
    const Case cases[] = {
        { "server error", 500, "XX000", 2, "Postgrest (XX000) hata" },
        { "unique key", 409, "23505", 2, "Postgrest (23505) hata" },
        { "parent not there yet", 409, "23503", 300, "Postgrest (23503) hata", 0 },
        { "access rules", 403, "42501", -1, "DEAD: Sunucu reddetti (42501): hata" },
        { "check violation", 400, "23514", -1, "DEAD: Sunucu reddetti (23514): hata" },
        { "missing value", 400, "23502", -1, "DEAD: Sunucu reddetti (23502): hata" },
        { "unreadable value", 400, "22P02", -1, "DEAD: Sunucu reddetti (22P02): hata" },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a customer of its own, k1 to k7, because the refused ones stay in the
        // ledger still marked as waiting.
        const QString customer = QStringLiteral("k%1").arg(++n);
        addFault({ { "target", "table:customers" }, { "status", c.status }, { "code", c.code },
            { "message", "hata" }, { "times", 1 } });
        writeCustomer(customer, QStringLiteral("B"), QStringLiteral("Müşteri %1").arg(n));
        const QString id = queueCustomer(customer, QStringLiteral("B"));
        const auto a = action(id);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->attemptCount, c.attempts);
        EXPECT_EQ(a->lastError.value_or(QString()), QString::fromUtf8(c.lastError));
        if (c.next < 0)
            EXPECT_GE(a->nextTryAt, sync::deadLetterDate());
        else
            EXPECT_EQ(a->nextTryAt.toSecsSinceEpoch() - m_clock.nowSeconds(), c.next);
        // Empties the queue so that the next case's single planted fault meets only its own row.
        m_ledger.exec(QStringLiteral("DELETE FROM action_queue"));
    }
}

TEST_F(QueueBackendTest, ACreditWhoseSaleIsLateIsSentRightAfterTheSaleArrives)
{
    // The customer goes up first, so the sale is the only parent the credit still lacks on the
    // server.
    writeCustomer(QStringLiteral("c1"), QStringLiteral("B"), QStringLiteral("Ayşe"));
    queueCustomer(QStringLiteral("c1"), QStringLiteral("B"));
    ASSERT_TRUE(m_ledger.settleUntil([&] { return needsSync(QStringLiteral("c1")) == 0; }));
    m_ledger.exec(QStringLiteral("INSERT INTO sales (id, user_id, business_id, customer_id, "
                                 "sale_number, sale_type, total_amount, needs_sync) VALUES ('s1', "
                                 "?, 'B', 'c1', 'S-1', 'credit', 50, 1)"),
        { m_user });
    m_ledger.exec(QStringLiteral("INSERT INTO credits (id, user_id, business_id, customer_id, "
                                 "sale_id, total_amount, needs_sync) VALUES ('cr1', ?, 'B', 'c1', "
                                 "'s1', 50, 1)"),
        { m_user });
    // Queues the one waiting row of a table and lets the drain it wakes run out. An ASSERT that
    // fails in here leaves only the lambda, not the test.
    const auto queue = [&](const QString &table) {
        const QVector<QJsonObject> rows = m_ledger.sync([&](db::SqliteConnection &c) {
            return sync::waitingServerRows(c, table, QStringLiteral("B"));
        });
        ASSERT_EQ(rows.size(), 1);
        ASSERT_TRUE(awaitTask(m_processor->enqueueIfAbsent(rows.first(), table)).isSuccess());
        ASSERT_TRUE(m_ledger.settleUntil([&] { return !m_processor->isProcessing(); }, 20000));
        m_ledger.settle();
    };
    // The credit goes first: its sale is not on the server yet (23503).
    queue(QStringLiteral("credits"));
    // No ordering is needed: the customer's action went with its upload, so the credit's is the
    // only one left.
    const QString creditAction
        = m_ledger.scalar(QStringLiteral("SELECT id FROM action_queue")).toString();
    const auto waiting = action(creditAction);
    ASSERT_TRUE(waiting);
    EXPECT_LT(waiting->nextTryAt, sync::deadLetterDate()) << "a late parent is not a refusal";
    EXPECT_TRUE(
        waiting->lastError.value_or(QString()).startsWith(QStringLiteral("Postgrest (23503)")));
    // The sale arrives; the credit follows in the same drain, without waiting for its backoff.
    queue(QStringLiteral("sales"));
    // The clock has not moved since the credit was put off, so its wait cannot have run out. The
    // queue can only empty here if the sale's arrival released the credit.
    ASSERT_TRUE(m_ledger.settleUntil(
        [&] { return m_ledger.count(QStringLiteral("SELECT COUNT(*) FROM action_queue")) == 0; }));
    EXPECT_EQ(dump(QStringLiteral("credits")).size(), 1);
    EXPECT_EQ(m_ledger.count(QStringLiteral("SELECT needs_sync FROM credits WHERE id = 'cr1'")), 0);
}

TEST_F(QueueBackendTest, ABatchWithOneRefusedRowLandsTheOthersAndOnlyTheBadOneTakesItsClass)
{
    const QString stranger = account("baska@example.com");
    seed("businesses", { row({ { "id", "X" }, { "user_id", stranger }, { "name", "Başkası" } }) });
    // This customer exists on the server alone and holds the share link that the second case
    // copies, so the clash shows up only when the batch reaches the database.
    seed("customers",
        { row({ { "id", "held" }, { "user_id", m_user }, { "business_id", "B" }, { "name", "Eski" },
            { "share_token", "paylasim-1" } }) });
    m_ledger.exec(QStringLiteral("INSERT INTO businesses (id, user_id, name) VALUES ('X', ?, 'B')"),
        { stranger });
    // A way to spoil one row of six, and the error code and fate its action must end with.
    struct Case
    {
        const char *name;
        /// Makes the local row k3 the one the database refuses.
        const char *spoil;
        const char *code;
        bool dead;
    };
    // Each statement takes exactly one bound value, as all are run with the same 201-letter text.
    // Only the first uses it, as the name; the other two take it up with a condition that is
    // always true.
    const Case cases[] = {
        { "a name longer than the server takes", "UPDATE customers SET name = ? WHERE id = 'k3'",
            "23514", true },
        { "a share link another customer holds",
            "UPDATE customers SET share_token = 'paylasim-1' WHERE id = 'k3' AND ? IS NOT NULL",
            "23505", false },
        { "a business of another shop",
            "UPDATE customers SET business_id = 'X' WHERE id = 'k3' "
            "AND ? IS NOT NULL",
            "42501", true },
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        QStringList ids;
        for (int i = 0; i < 6; ++i) {
            // The round number keeps ids apart, as in r1-k0 and r2-k0, because rows that landed in
            // earlier rounds stay on the server.
            ids << QStringLiteral("r%1-k%2").arg(round).arg(i);
            writeCustomer(ids.last(), QStringLiteral("B"), QStringLiteral("Müşteri %1").arg(i));
        }
        const QString bad = ids.at(3);
        // The placeholder id in the statement becomes this round's fourth row, so in round 2 'k3'
        // turns into 'r2-k3'.
        m_ledger.exec(QString::fromLatin1(c.spoil).replace(
                          QStringLiteral("'k3'"), QStringLiteral("'") + bad + QStringLiteral("'")),
            { QString(201, QLatin1Char('a')) });
        // Every row in server form, as the upload run queues them, before one drain sends them.
        QStringList actionIds;
        m_ledger.sync([&](db::SqliteConnection &c) {
            QVector<sync::NewUpload> uploads;
            // Both businesses are asked because the third case moves its bad row to "X", where a
            // search of "B" alone would miss it.
            for (const QString &business : { QStringLiteral("B"), QStringLiteral("X") })
                for (const QJsonObject &r :
                    sync::waitingServerRows(c, QStringLiteral("customers"), business)) {
                    // The bad rows of earlier rounds still wait in the ledger; without this check
                    // r1-k3 would join the batch of round 2.
                    if (!ids.contains(r.value("id").toString()))
                        continue;
                    uploads << sync::NewUpload { r,
                        QStringLiteral("a-") + r.value("id").toString() };
                }
            // Puts the rows back in the order k0 to k5. In the third case the bad row is found
            // last, under "X", and without the sort it would sit at the end of the batch with no
            // rows after it.
            std::sort(uploads.begin(), uploads.end(),
                [](const auto &a, const auto &b) { return a.actionId < b.actionId; });
            for (const sync::NewUpload &u : uploads)
                actionIds << u.actionId;
            // Writes the actions straight into the queue without waking the processor, so all six
            // are there when the drain below starts.
            sync::enqueueUpsertRows(c, QStringLiteral("customers"), uploads, m_clock.now());
        });
        ASSERT_EQ(actionIds.size(), 6);
        // The request count runs on over all rounds, so each round compares against its own
        // starting point.
        const int before = requestsTo(QStringLiteral("table:customers"));

        awaitTask(m_processor->processQueue());

        // The refused batch, then the rows before the named one, then those after it.
        EXPECT_EQ(requestsTo(QStringLiteral("table:customers")) - before, 3);
        QSet<QString> onServer;
        for (const QJsonValue &v : serverCustomers())
            onServer.insert(v.toObject().value("id").toString());
        for (const QString &id : ids) {
            SCOPED_TRACE(id.toStdString());
            if (id == bad) {
                EXPECT_FALSE(onServer.contains(id));
                EXPECT_EQ(needsSync(id), 1);
                continue;
            }
            EXPECT_TRUE(onServer.contains(id));
            EXPECT_EQ(needsSync(id), 0);
            EXPECT_FALSE(action(QStringLiteral("a-") + id));
        }
        const auto refused = action(QStringLiteral("a-") + bad);
        ASSERT_TRUE(refused);
        // The bad row went out only in the first, refused batch and was left out of the two that
        // followed, so it has spent one attempt.
        EXPECT_EQ(refused->attemptCount, 1);
        EXPECT_TRUE(refused->lastError.value_or(QString()).contains(QString::fromLatin1(c.code)))
            << refused->lastError.value_or(QString()).toStdString();
        if (c.dead)
            EXPECT_GE(refused->nextTryAt, sync::deadLetterDate());
        else
            EXPECT_EQ(refused->nextTryAt.toSecsSinceEpoch() - m_clock.nowSeconds(), 2);
        // Takes the refused action out, so that the next round's requests come from its own six
        // rows alone.
        m_ledger.exec(QStringLiteral("DELETE FROM action_queue"));
    }
}

TEST_F(QueueBackendTest, RowRefusedByTheAccessRulesIsDeadAtOnce)
{
    const QString stranger = account("yabanci@example.com");
    seed("businesses", { row({ { "id", "X" }, { "user_id", stranger }, { "name", "Başkası" } }) });
    // The ledger knows the stranger's business too, so the customer can be written and queued
    // locally; the refusal comes from the server's own rules, with no planted fault.
    m_ledger.exec(QStringLiteral("INSERT INTO businesses (id, user_id, name) VALUES ('X', ?, 'B')"),
        { stranger });
    writeCustomer(QStringLiteral("c2"), QStringLiteral("X"), QStringLiteral("Veli"));
    LogCapture log;
    const QString id = queueCustomer(QStringLiteral("c2"), QStringLiteral("X"));
    const auto a = action(id);
    ASSERT_TRUE(a);
    EXPECT_GE(a->nextTryAt, sync::deadLetterDate());
    EXPECT_EQ(a->attemptCount, 1);
    // Only the beginning is compared, since the rest of the text is the database's own wording.
    EXPECT_TRUE(a->lastError.value_or(QString()).startsWith(
        QStringLiteral("DEAD: Sunucu reddetti (42501): ")))
        << a->lastError.value_or(QString()).toStdString();
    // One request in all shows that the refusal was not tried again, and the row keeps its waiting
    // mark.
    EXPECT_EQ(requestsTo(QStringLiteral("table:customers")), 1);
    EXPECT_EQ(needsSync(QStringLiteral("c2")), 1);
}

} // namespace

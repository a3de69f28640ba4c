// The processor: order of sending, the one wake-up timer on the fake clock, silence while
// offline, one drain at a time, the error classes with their backoff and dead letters, the
// stale upload that must not reach the server, and the drain before a sign-out.

#include "queue_fixture.h"

#include "backend_client/backend_client.h"

#include "support/log_capture.h"
#include "support/qstring_printing.h"

#include "database/rows/field_values.h"
#include "sync/waiting_rows.h"

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::test;

namespace {

// Times in these helpers are counted from the fake clock, and queue rows are read back through the
// fixture, so a test can state a schedule as plain seconds without waiting for real time.
class ProcessorTest : public ::testing::Test, public QueueFixture
{
protected:
    /// Seconds from now to the action's next try; -1 for a dead action, -2 for a sent one.
    qint64 nextTryIn(const QString &id)
    {
        // A missing action is taken as sent. The helper sees just the empty queue slot, so tests
        // that must tell a sent upload from a dropped one also look at backend.sent.
        const auto a = action(id);
        if (!a)
            return -2;
        // This check has to come before the subtraction: a dead action carries a far-off date as
        // its next try, which would otherwise come out as a huge number of seconds.
        if (a->nextTryAt >= sync::deadLetterDate())
            return -1;
        // An action due right now gives 0, one put off by the first back-off gives 2.
        return a->nextTryAt.toSecsSinceEpoch() - clock.nowSeconds();
    }
    /// Local customers waiting for upload, each queued in its server form as the upload run
    /// queues it; answers the action ids in the same order.
    QStringList queueWaitingCustomers(const QStringList &ids)
    {
        // The rows are written straight into the table with needs_sync = 1 and business 'b', the
        // same business the read below asks for. The name holds the id, so a test can tell which
        // version of a row went up.
        for (const QString &id : ids)
            ledger.exec(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name,"
                                       " needs_sync) VALUES (?, 'u', 'b', ?, 1)"),
                { id, QStringLiteral("Müşteri ") + id });
        const QVector<QJsonObject> rows = ledger.sync([](db::SqliteConnection &c) {
            return sync::waitingServerRows(c, QStringLiteral("customers"), QStringLiteral("b"));
        });
        QStringList actions;
        for (const QString &id : ids) {
            // Matching by id keeps the answer in the order of ids, whatever order the read
            // returns. An id the read did not return adds nothing, so callers compare the sizes
            // before they use positions.
            for (const QJsonObject &row : rows)
                if (row.value(QStringLiteral("id")).toString() == id)
                    actions << queueRow(QStringLiteral("customers"), row);
        }
        return actions;
    }
    // Answers 1 while the local row still waits for upload and 0 once an upload of its present
    // version has landed.
    int needsSync(const QString &id)
    {
        return ledger.count(
            QStringLiteral("SELECT needs_sync FROM customers WHERE id = ?"), { id });
    }
    // Rewrites just the time, as seconds since the epoch; the action keeps its attempts and its
    // last error.
    void setNextTry(const QString &id, qint64 secondsFromNow)
    {
        ledger.exec(QStringLiteral("UPDATE action_queue SET next_try_at = ? WHERE id = ?"),
            { clock.nowSeconds() + secondsFromNow, id });
    }
};

// Both markers match what nextTryIn answers and are negative, so they cannot be mixed up with a
// wait written in a test table.
constexpr qint64 kDead = -1;
constexpr qint64 kSent = -2;

// The actions are queued out of age order by moving the clock back and forth, so the order of
// insertion alone would give the wrong result.
TEST_F(ProcessorTest, SendsDueActionsByPriorityThenAgeAndDeletesEach)
{
    const QDateTime start = clock.now();
    clock.set(start.addSecs(3));
    const QString newest = queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("c3")));
    clock.set(start.addSecs(1));
    const QString oldest = queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("c1")));
    clock.set(start.addSecs(2));
    const QString middle = queueRow(QStringLiteral("sales"), customerRow(QStringLiteral("s2")));
    // The last move leaves the clock at start + 4 s, past the creation time of the other three, so
    // all four are due when the drain runs.
    clock.set(start.addSecs(4));
    const QString urgent = queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("c9")));
    // Priority beats age: c9 is the youngest of the four due actions and still has to go first.
    ledger.exec(QStringLiteral("UPDATE action_queue SET priority = 1 WHERE id = ?"), { urgent });
    const QString waiting = queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("w")));
    // A minute ahead of the clock, so this one has to survive the drain untouched.
    setNextTry(waiting, 60);

    drain();

    // Worked out: c9 leads by priority, then age decides between c1 (1 s), s2 (2 s) and c3 (3 s).
    EXPECT_EQ(backend.sentIds(),
        QStringList({ QStringLiteral("c9"), QStringLiteral("c1"), QStringLiteral("s2"),
            QStringLiteral("c3") }));
    // The two due customers next to each other in the queue travel as one request.
    EXPECT_EQ(backend.sentBatches(),
        QList<QStringList>({ { QStringLiteral("c9"), QStringLiteral("c1") },
            { QStringLiteral("s2") }, { QStringLiteral("c3") } }));
    EXPECT_EQ(backend.sent.at(1).target, QStringLiteral("sales"));
    // The first request holds c9 and c1 and so travels as an array, even though the two differ in
    // priority.
    EXPECT_TRUE(backend.sent.at(0).body.isArray());
    EXPECT_TRUE(backend.sent.at(1).body.isObject()) << "a single row travels as an object";
    for (RestRequest::Method m : backend.methods)
        EXPECT_EQ(m, RestRequest::Method::Upsert);
    for (const QString &id : { newest, oldest, middle, urgent })
        EXPECT_FALSE(action(id)) << id.toStdString();
    EXPECT_TRUE(action(waiting));
    EXPECT_FALSE(processor.isProcessing());
}

// The queue below is laid out so that each border between two requests has one cause: another
// table, other keys, a repeated id, a function call or the row limit.
TEST_F(ProcessorTest, ABatchHoldsNextUploadsOfOneTableWithTheSameKeysUpToItsLimits)
{
    // The price decides the set of keys, not just a value. The rows of one request must have the
    // same keys, so p1 cannot share a request with p2.
    const auto product = [](const char *id, bool withPrice) {
        QJsonObject row { { QStringLiteral("id"), QString::fromLatin1(id) },
            { QStringLiteral("name"), QStringLiteral("Çay") } };
        if (withPrice)
            row.insert(QStringLiteral("purchase_price"), 12.5);
        return row;
    };
    for (const char *id : { "c1", "c2" })
        queueRow(QStringLiteral("customers"), customerRow(QString::fromLatin1(id)));
    queueRow(QStringLiteral("products"), product("p1", true));
    queueRow(QStringLiteral("products"), product("p2", false));
    queueRow(QStringLiteral("products"), product("p3", false));
    queueRow(QStringLiteral("sales"), customerRow(QStringLiteral("s1")));
    queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("c3")));
    // PostgreSQL refuses an upsert statement that touches one row twice, so the repeated id must
    // start a new request.
    queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("c3")));
    // The function's payload has an id of its own, so the call shows up as "f" among the sent
    // batches and its place in the order can be checked.
    queueFunction(QStringLiteral("rapor"), QStringLiteral("{\"id\":\"f\"}"));
    for (const char *id : { "c4", "c5", "c6", "c7" })
        queueRow(QStringLiteral("customers"), customerRow(QString::fromLatin1(id)));
    // Three rows at most, with the byte limit left at its usual value, so that here the size of
    // the payloads does not end a batch.
    processor.setBatchLimits(3, sync::ActionQueueProcessor::kBatchBytes);

    drain();

    // A row with purchase_price never travels beside one without it; the same row twice goes
    // in two requests; a function call between uploads ends the batch; three rows at most.
    EXPECT_EQ(backend.sentBatches(),
        QList<QStringList>({ { "c1", "c2" }, { "p1" }, { "p2", "p3" }, { "s1" }, { "c3" }, { "c3" },
            { "f" }, { "c4", "c5", "c6" }, { "c7" } }));
    // Position 6 follows from the list above: c1 and c2, p1, p2 and p3, s1, c3, and c3 again fill
    // positions 0 to 5.
    EXPECT_EQ(backend.sent.at(6).target, QStringLiteral("fn:rapor"));
    EXPECT_EQ(actions(), 0);

    backend.reset();
    for (const char *id : { "d1", "d2", "d3" })
        queueRow(QStringLiteral("customers"), customerRow(QString::fromLatin1(id)));
    // The limit is taken from the stored payloads rather than written as a number, so the test
    // holds when the form of a row changes.
    const qsizetype onePayload = ledger
                                     .scalar(QStringLiteral("SELECT MAX(LENGTH(payload)) FROM "
                                                            "action_queue"))
                                     .toLongLong();
    // Room for two payloads, with the limit of 100 rows far out of reach: d3 is pushed into a
    // second request by size alone.
    processor.setBatchLimits(100, 2 * onePayload);
    drain();
    EXPECT_EQ(backend.sentBatches(), QList<QStringList>({ { "d1", "d2" }, { "d3" } }))
        << "the byte limit ends a batch too";
}

/// One bad row among five good ones of a batch: how the backend refuses it and what follows.
struct RefusedRowCase
{
    const char *name;
    // Position of the bad row among the five queued rows, counted from 0.
    int bad;
    // The SQLSTATE the backend answers with; it decides whether the row is dead, waits for its
    // parent or backs off.
    const char *code;
    /// The backend names the refused row's position, as the gateway's hint does.
    bool named;
    /// The bad row's upload is dead at once (else it backs off 2 s).
    bool dead;
    // Requests in the whole drain, the refused ones included. With k2 named there are three: all
    // five rows, then k0 with k1, then k3 with k4. A named row takes its error from the first
    // refusal and is not sent again alone.
    int requests;
};

// A request lands or fails as a whole, so one bad row holds back its neighbours until the batch is
// cut around it. A named position gives the cut directly; without one the batch is halved until
// the bad row stands alone.
TEST_F(ProcessorTest, ARefusedBatchIsSplitSoTheGoodRowsLandAndOnlyTheBadOneTakesItsError)
{
    const RefusedRowCase cases[] = {
        { "named in the middle, invalid value", 2, "22P02", true, true, 3 },
        { "named first, access rules", 0, "42501", true, true, 2 },
        { "named last, parent missing", 4, "23503", true, false, 2 },
        { "not named: halves", 2, "23505", false, false, 5 },
    };
    for (const RefusedRowCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Rows, actions and the backend's record are cleared together, since the same ids k0 to k4
        // come back in the next case.
        ledger.exec(QStringLiteral("DELETE FROM customers"));
        ledger.exec(QStringLiteral("DELETE FROM action_queue"));
        backend.reset();
        const QStringList ids { "k0", "k1", "k2", "k3", "k4" };
        const QStringList actionIds = queueWaitingCustomers(ids);
        // Positions in actionIds are used below as positions in ids, which holds only if no row
        // was skipped while queueing.
        ASSERT_EQ(actionIds.size(), ids.size());
        const QString badId = ids.at(c.bad);
        // Plays a server that refuses any request holding the bad row and accepts the rest. It
        // refers to locals of this pass, so it is set anew for each case.
        backend.restAnswer = [&](const RestRequest &r) -> Result<QJsonValue> {
            const QStringList sentIds = FakeBackend::rowIds(r.body);
            const qsizetype at = sentIds.indexOf(badId);
            if (at < 0)
                return Success(r.body);
            const RemoteFailure refused(QStringLiteral("reddedildi"), QString::fromLatin1(c.code));
            // The position is counted within this request, not within the five rows: after a split
            // the same row stands elsewhere. A request of one row needs no position.
            if (c.named && sentIds.size() > 1)
                return Failure(withRefusedRow(refused, int(at)));
            return Failure(refused);
        };

        drain();

        EXPECT_EQ(backend.sent.size(), c.requests);
        QStringList landed;
        // Requests with the bad row in them were refused whole, so nothing from them counts as
        // landed.
        for (const SentRequest &r : backend.sent)
            if (!FakeBackend::rowIds(r.body).contains(badId))
                landed << FakeBackend::rowIds(r.body);
        landed.sort();
        QStringList good = ids;
        good.removeAll(badId);
        // A row sent up twice would appear twice in the sorted list and break the comparison, just
        // as a lost one would.
        EXPECT_EQ(landed, good) << "every good row went up exactly once";
        for (int i = 0; i < ids.size(); ++i) {
            SCOPED_TRACE(ids[i].toStdString());
            if (i == c.bad)
                continue;
            EXPECT_EQ(needsSync(ids[i]), 0);
            EXPECT_FALSE(action(actionIds[i]));
        }
        EXPECT_EQ(needsSync(badId), 1) << "the refused row still waits";
        const auto bad = action(actionIds.at(c.bad));
        // The checks after this read through the optional, so the test stops here if the refused
        // upload has left the queue.
        ASSERT_TRUE(bad);
        // A row whose parent is not there yet waits for it without spending a retry.
        const bool waitsForParent = QLatin1String(c.code) == QLatin1String("23503");
        EXPECT_EQ(bad->attemptCount, waitsForParent ? 0 : 1);
        // The outcomes by code: 22P02 and 42501 are dead, 23503 waits 300 s, and 23505 backs off 2
        // s after its first attempt.
        EXPECT_EQ(nextTryIn(bad->id), c.dead ? kDead : waitsForParent ? 300 : 2);
        EXPECT_TRUE(bad->lastError.value_or(QString()).contains(QString::fromLatin1(c.code)));
    }
}

// A batch is read as two requests' worth of rows, and both requests travel before either
// answer is taken: a refused row in one is then found in its own request's parts, and every
// good row of both lands once.
TEST_F(ProcessorTest, TheRequestsOfABatchTravelAtOnceAndARefusalStaysInItsOwnRequest)
{
    struct Case
    {
        const char *name;
        // Ids the fake server refuses; the position it names is worked out for each request.
        QStringList bad;
        // The expected requests in sending order, which shows that the second full request leaves
        // before any part of the first is tried again.
        QList<QStringList> requests;
    };
    // Traced for k1: the first request is refused at position 1, the second lands, then k0 and k2
    // go up as the parts on either side of the refused row. With k0 and k5 bad, one part remains
    // on each side, k1 with k2 and k3 with k4.
    const Case cases[] = {
        { "a bad row in the first request", { "k1" },
            { { "k0", "k1", "k2" }, { "k3", "k4", "k5" }, { "k0" }, { "k2" } } },
        { "a bad row in the second request", { "k4" },
            { { "k0", "k1", "k2" }, { "k3", "k4", "k5" }, { "k3" }, { "k5" } } },
        { "a bad row in each", { "k0", "k5" },
            { { "k0", "k1", "k2" }, { "k3", "k4", "k5" }, { "k1", "k2" }, { "k3", "k4" } } },
        { "no bad row", {}, { { "k0", "k1", "k2" }, { "k3", "k4", "k5" }, { "k6" } } },
    };
    // With three rows to a request, the six rows k0 to k5 make exactly two full requests, which is
    // what the queue reads at a time.
    processor.setBatchLimits(3, sync::ActionQueueProcessor::kBatchBytes);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ledger.exec(QStringLiteral("DELETE FROM customers"));
        ledger.exec(QStringLiteral("DELETE FROM action_queue"));
        backend.reset();
        QStringList ids { "k0", "k1", "k2", "k3", "k4", "k5" };
        // A seventh row goes beyond the first read of two requests, so {k6} as a third request
        // shows that the drain reads on after both have landed.
        if (c.bad.isEmpty())
            ids << QStringLiteral("k6");
        const QStringList actionIds = queueWaitingCustomers(ids);
        ASSERT_EQ(actionIds.size(), ids.size());
        // The first bad id found decides the answer. In the cases here no request holds two of
        // them, so one named position is enough.
        backend.restAnswer = [&](const RestRequest &r) -> Result<QJsonValue> {
            const QStringList sentIds = FakeBackend::rowIds(r.body);
            for (const QString &bad : c.bad) {
                const qsizetype at = sentIds.indexOf(bad);
                if (at < 0)
                    continue;
                // The parent-missing code keeps the refused row alive, so the test can check that
                // the wait of 300 s falls on it and not on its neighbours.
                const RemoteFailure refused(
                    QStringLiteral("üst kayıt yok"), QStringLiteral("23503"));
                if (sentIds.size() > 1)
                    return Failure(withRefusedRow(refused, int(at)));
                return Failure(refused);
            }
            return Success(r.body);
        };

        drain();

        // The lists are compared with their order: parts sent before the second full request would
        // fail here.
        EXPECT_EQ(backend.sentBatches(), c.requests);
        for (int i = 0; i < ids.size(); ++i) {
            SCOPED_TRACE(ids[i].toStdString());
            if (c.bad.contains(ids[i])) {
                EXPECT_EQ(needsSync(ids[i]), 1) << "the refused row still waits";
                const auto bad = action(actionIds[i]);
                ASSERT_TRUE(bad);
                EXPECT_EQ(bad->attemptCount, 0) << "waiting for a parent spends no retry";
                EXPECT_EQ(nextTryIn(bad->id), 300) << "it alone waits";
                continue;
            }
            EXPECT_EQ(needsSync(ids[i]), 0);
            EXPECT_FALSE(action(actionIds[i]));
        }
    }
}

// A 503 does not say whether one batch was too much or the whole server is down. Splitting once
// tells them apart: if a half lands the rest is worth trying, if both halves fail the drain stops
// asking.
TEST_F(ProcessorTest, APassingServerFaultSplitsTheBatchAndAnOutageBacksOffEveryRow)
{
    struct Case
    {
        const char *name;
        /// Requests the server fails before it answers again (-1: it stays down).
        int failures;
        // All requests of the drain, both failed and answered.
        int requests;
        bool landed;
    };
    // With one failure: a to d fail, then two halves land, 3 in all. With two: one half fails as
    // well and goes up as two single rows, 1 + 2 + 2 = 5. With a lasting outage it ends at 3
    // instead of the 7 that splitting down to single rows would take.
    const Case cases[] = {
        { "one failed request: the halves land", 1, 3, true },
        { "two failed requests: a half is split again", 2, 5, true },
        { "the server stays down: three requests, then every row backs off", -1, 3, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ledger.exec(QStringLiteral("DELETE FROM customers"));
        ledger.exec(QStringLiteral("DELETE FROM action_queue"));
        backend.reset();
        const QStringList ids { "a", "b", "c", "d" };
        const QStringList actionIds = queueWaitingCustomers(ids);
        int failuresLeft = c.failures;
        backend.restAnswer = [&](const RestRequest &r) -> Result<QJsonValue> {
            // Starting from -1 the counter moves away from 0 with each request, so the server in
            // the last case does not come back.
            if (failuresLeft == 0)
                return Success(r.body);
            --failuresLeft;
            return Failure(RemoteFailure(QStringLiteral("sunucu meşgul"), QStringLiteral("503")));
        };
        drain();
        EXPECT_EQ(backend.sent.size(), c.requests);
        for (int i = 0; i < ids.size(); ++i) {
            SCOPED_TRACE(ids[i].toStdString());
            EXPECT_EQ(needsSync(ids[i]), c.landed ? 0 : 1);
            if (c.landed) {
                EXPECT_FALSE(action(actionIds[i]));
            } else {
                // Three failed requests went out, but each row is charged as for a first attempt:
                // the wait is 2 s and not a longer step.
                EXPECT_EQ(nextTryIn(actionIds[i]), 2);
                EXPECT_EQ(action(actionIds[i])->lastError.value_or(QString()),
                    QStringLiteral("Postgrest (503) sunucu meşgul"));
            }
        }
    }
}

// An upload that lands may clear needs_sync only on a row that still stands as it was sent;
// clearing it blindly would leave the edit on this device for good.
TEST_F(ProcessorTest, ARowEditedWhileItsBatchIsOnTheWayStaysWaitingForUpload)
{
    const QStringList actionIds = queueWaitingCustomers({ "a", "b", "c" });
    // The answer is worked out after the payload has left the queue and before the processor marks
    // the rows, which is exactly the gap the test needs.
    backend.restAnswer = [&](const RestRequest &r) -> Result<QJsonValue> {
        // The shop owner changes b between the send and the answer.
        ledger.exec(QStringLiteral("UPDATE customers SET name = 'Yeni ad', needs_sync = 1 "
                                   "WHERE id = 'b'"));
        return Success(r.body);
    };
    drain();
    ASSERT_EQ(backend.sentBatches(), QList<QStringList>({ { "a", "b", "c" } }));
    EXPECT_EQ(needsSync(QStringLiteral("a")), 0);
    EXPECT_EQ(needsSync(QStringLiteral("c")), 0);
    // All three rows were accepted in one request, so the difference between b and its neighbours
    // comes from the edit alone.
    EXPECT_EQ(needsSync(QStringLiteral("b")), 1) << "the edit was not what went up";
    EXPECT_EQ(ledger.scalar(QStringLiteral("SELECT name FROM customers WHERE id = 'b'")).toString(),
        QStringLiteral("Yeni ad"));
    // The action for b goes too, because its upload did land. The flag left on the row is what
    // makes a later upload run queue the new name.
    EXPECT_EQ(actions(), 0);
}

TEST_F(ProcessorTest, ALaterEditOfARowWhoseUploadWaitsGoesUpAsTheRowNowStands)
{
    // The customer is renamed while its upload waits, and the upload run queues the waiting
    // rows again: the upload that waits carries the new name from then on, so the rename goes
    // up with it instead of after the older payload has landed. An upload on its way lands as
    // it was sent and leaves the queue: the rename waits for the next run, which queues it from
    // the version the landed upload gave the row.
    const auto renameAndQueueAgain = [&] {
        // Does what an edit in the app followed by an upload run does: change the row, set the
        // flag, read the waiting rows in server form and offer them to the queue.
        ledger.exec(QStringLiteral("UPDATE customers SET name = 'Yeni ad', needs_sync = 1 "
                                   "WHERE id = 'a'"));
        const QVector<QJsonObject> rows = ledger.sync([](db::SqliteConnection &c) {
            return sync::waitingServerRows(c, QStringLiteral("customers"), QStringLiteral("b"));
        });
        // One outcome comes back per row, and an empty one means there was no error. An upload
        // that was already in the queue gives an empty outcome too.
        const QVector<std::optional<AppException>> outcomes
            = awaitTask(processor.enqueueAllAbsent(rows, QStringLiteral("customers")));
        // A failed ASSERT leaves just this lambda, not the test around it; the checks after the
        // call then show the consequence.
        ASSERT_EQ(outcomes, QVector<std::optional<AppException>>(rows.size()));
    };
    // A row may travel as an object or inside an array, so the name is read from either form.
    const auto nameSent = [&](qsizetype request) {
        const QJsonValue body = backend.sent.at(request).body;
        return (body.isArray() ? body.toArray().first() : body).toObject().value("name").toString();
    };
    struct Case
    {
        const char *name;
        /// The rename comes while the upload travels (else while it waits out a back-off).
        bool whileTravelling;
    };
    for (const Case &c :
        { Case { "waiting out a back-off", false }, Case { "on its way to the server", true } }) {
        SCOPED_TRACE(c.name);
        ledger.exec(QStringLiteral("DELETE FROM customers"));
        ledger.exec(QStringLiteral("DELETE FROM action_queue"));
        backend.reset();
        const QString actionId = queueWaitingCustomers({ "a" }).first();
        int calls = 0;
        backend.restAnswer = [&](const RestRequest &r) -> Result<QJsonValue> {
            // Only the first request of a case meets the special treatment; from the second on the
            // server accepts what it gets.
            if (++calls > 1)
                return Success(r.body);
            if (c.whileTravelling) {
                // The rename and the second queueing run inside the answer, while the action is
                // still in the queue but its payload is already out. Nothing new is queued for the
                // row then, which is why the queue is empty after this drain.
                renameAndQueueAgain();
                return Success(r.body);
            }
            return Failure(RemoteFailure(QStringLiteral("sunucu meşgul"), QStringLiteral("503")));
        };
        drain();
        if (!c.whileTravelling) {
            // The upload must really be waiting out its back-off before the rename, or the case
            // would test the same thing as the other one.
            ASSERT_EQ(nextTryIn(actionId), 2);
            renameAndQueueAgain();
            // The drain the queueing woke ends: nothing is due before the back-off ends.
            ASSERT_TRUE(settled());
            // One upload still, in its place, with its tries and its next try.
            EXPECT_EQ(actions(), 1);
            // Replacing the payload must not reset the count, or a row edited often would begin
            // its back-off again with each edit.
            EXPECT_EQ(action(actionId)->attemptCount, 1);
            EXPECT_EQ(nextTryIn(actionId), 2);
            // Exactly the back-off, so the upload becomes due and the retry timer may already
            // start a drain of its own. Settling below covers both ways in.
            clock.advance(2'000);
            drain();
        } else {
            ASSERT_TRUE(settled());
            EXPECT_EQ(actions(), 0);
            EXPECT_EQ(needsSync(QStringLiteral("a")), 1);
            // The next upload run: the row still has needs_sync = 1 and no action any more, so
            // this time it gets a new one with the new name.
            renameAndQueueAgain();
            drain();
        }
        ASSERT_TRUE(settled());
        // Two requests in both cases: the refused one and its retry, or the old version and the
        // new one.
        ASSERT_EQ(backend.sent.size(), 2);
        EXPECT_EQ(nameSent(0), QStringLiteral("Müşteri a"));
        EXPECT_EQ(nameSent(1), QStringLiteral("Yeni ad"));
        EXPECT_EQ(needsSync(QStringLiteral("a")), 0) << "the rename is still waiting";
        EXPECT_EQ(actions(), 0);
    }
}

TEST_F(ProcessorTest, AnUploadScheduledUnderAClockThatWasAheadIsDueOnceTheClockIsBack)
{
    // A queue written while the computer's clock was days ahead (since put right), or a
    // clock set back while uploads wait: the next tries of the earlier clock lie far beyond
    // any wait the queue sets, and such an upload goes now. Waits the queue did set (the
    // longest is an hour's back-off) are kept, and so is anything within six hours.
    struct Case
    {
        const char *name;
        // Seconds from the clock's present time to the next try written into the queue.
        qint64 nextTryIn;
        bool sent;
    };
    // The border belongs to the waits that are kept: 6 * 3600 = 21600 s ahead stays put, 21601 s
    // ahead is sent at once.
    const Case cases[] = {
        { "a back-off of two seconds", 2, false },
        { "the longest back-off, an hour", 3600, false },
        { "six hours ahead", 6 * 3600, false },
        { "six hours and a second ahead", 6 * 3600 + 1, true },
        { "three days ahead, queued by a clock that was", 3 * 24 * 3600, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ledger.exec(QStringLiteral("DELETE FROM customers"));
        ledger.exec(QStringLiteral("DELETE FROM action_queue"));
        backend.reset();
        const QString actionId = queueWaitingCustomers({ "a" }).first();
        // Both times move together, as a clock that ran ahead would have written them. The
        // statement needs no WHERE, since the queue holds this one action.
        ledger.exec(QStringLiteral("UPDATE action_queue SET created_at = ?, next_try_at = ?"),
            { clock.nowSeconds() + c.nextTryIn, clock.nowSeconds() + c.nextTryIn });
        drain();
        ASSERT_TRUE(settled());
        EXPECT_EQ(backend.sent.size(), c.sent ? 1 : 0);
        EXPECT_EQ(needsSync(QStringLiteral("a")), c.sent ? 0 : 1);
        // A kept upload must show its old wait unchanged: the drain may skip it but not reschedule
        // it.
        EXPECT_EQ(nextTryIn(actionId), c.sent ? kSent : c.nextTryIn);
    }
}

// The floor keeps a nearly due action from waking the processor too often; the ceiling makes it
// look at the queue again during a long wait.
TEST_F(ProcessorTest, TimerWakesAtTheNextTryClampedToTwoSecondsAndTwoHours)
{
    const QString soon = queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("a")));
    // One second is below the floor, so the timer has to be set for 2 s instead.
    setNextTry(soon, 1);
    drain();
    EXPECT_TRUE(backend.sent.isEmpty());
    ASSERT_TRUE(processor.hasRetryTimer());
    // 1999 ms is past the action's own time and still one short of the floor, so an upload here
    // would mean the timer had not been held back.
    clock.advance(1999);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(backend.sent.isEmpty()) << "woken before the 2 s floor";
    clock.advance(1);
    ASSERT_TRUE(settled([&] { return !backend.sent.isEmpty(); }));
    EXPECT_EQ(backend.sentIds(), QStringList { QStringLiteral("a") });
    EXPECT_FALSE(processor.hasRetryTimer()) << "an empty queue leaves no timer";

    const QString late = queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("b")));
    // Five hours are covered in three steps: wake-ups after 2 h and 4 h that find nothing due,
    // then one after the last hour.
    setNextTry(late, 5 * 3600);
    drain();
    for (int wake = 1; wake <= 2; ++wake) {
        SCOPED_TRACE(wake);
        // One millisecond short of the ceiling; the single step after it is what must fire the
        // timer.
        clock.advance(2 * 3600 * 1000 - 1);
        ASSERT_TRUE(settled());
        // The one request counted here is the upload of "a" from the first half of the test.
        EXPECT_EQ(backend.sent.size(), 1);
        clock.advance(1); // the 2 h ceiling: wakes, finds nothing due, arms again
        ASSERT_TRUE(settled());
        EXPECT_EQ(backend.sent.size(), 1);
        EXPECT_TRUE(processor.hasRetryTimer());
        EXPECT_EQ(clock.pending(), 1) << "one timer at a time";
    }
    clock.advance(3600 * 1000); // the remaining hour
    ASSERT_TRUE(settled([&] { return backend.sent.size() == 2; }));
    EXPECT_FALSE(action(late));
}

// The flag that marks a running drain has to be up before the first suspension. If it were raised
// later, calls made during the connectivity check would each begin a drain and send the rows
// again.
TEST_F(ProcessorTest, TenWakeUpsWhileADrainRunsStartNoSecond)
{
    for (const char *id : { "a", "b", "c" })
        queueRow(QStringLiteral("customers"), customerRow(QString::fromLatin1(id)));
    // The first drain waits for the connectivity answer; the flag must already stand then.
    connectivity.setAnswersLater(true);
    // A QCoro task starts running as soon as it is called, so the drain has already reached its
    // first wait when the flag is checked on the next line.
    auto first = processor.processQueue();
    EXPECT_TRUE(processor.isProcessing());
    std::vector<QCoro::Task<void>> more;
    for (int i = 0; i < 10; ++i)
        more.push_back(processor.processQueue());
    ledger.hold(); // and later on the database: wake-ups in the middle of the drain
    // These calls have to end at once although the database is held. One that joined the drain
    // would wait for the release, which comes only after the loop.
    for (int i = 0; i < 10; ++i)
        awaitTask(processor.processQueue());
    // The release must come before the first drain is awaited, since that drain cannot finish
    // while the database is held.
    ledger.release();
    awaitTask(std::move(first));
    for (QCoro::Task<void> &task : more)
        awaitTask(std::move(task));
    // 21 calls were made and one connectivity check ran, so 20 of them turned back at the flag.
    EXPECT_EQ(connectivity.checks(), 1);
    EXPECT_EQ(backend.sentIds(),
        QStringList({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }));
    EXPECT_EQ(actions(), 0);
}

TEST_F(ProcessorTest, OfflineSendsNothingArmsNoTimerAndAConnectionWakesIt)
{
    const QString later = queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("x")));
    setNextTry(later, 30); // would arm a timer if the drain ran
    queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("a")));
    // Three ways to be offline: "none" alone, an empty list, and "none" beside another kind. In
    // the last one "none" decides, although wifi is listed too.
    for (const QStringList &offline : { QStringList { QStringLiteral("none") }, QStringList {},
             QStringList { QStringLiteral("wifi"), QStringLiteral("none") } }) {
        SCOPED_TRACE(offline.join(QLatin1Char(',')).toStdString());
        connectivity.setKinds(offline);
        drain();
        EXPECT_TRUE(backend.sent.isEmpty());
        EXPECT_FALSE(processor.hasRetryTimer());
        // The fake clock is asked as well, so a timer the processor no longer reports would still
        // be noticed.
        EXPECT_EQ(clock.pending(), 0);
    }
    {
        LogCapture log;
        connectivity.setKinds({ QStringLiteral("wifi") });
        // The kind says wifi, yet the check itself fails. Not knowing counts as offline, and the
        // running flag must still come down so that a later drain can begin.
        connectivity.failNextCheck(AppFailure(QStringLiteral("ağ durumu yok")));
        drain();
        EXPECT_TRUE(backend.sent.isEmpty()) << "a failed check sends nothing";
        EXPECT_FALSE(processor.isProcessing());
        EXPECT_EQ(clock.pending(), 0);
    }
    connectivity.setKinds({ QStringLiteral("none") });
    // The passes above drained by hand. From here on the test makes no drain() call, so the upload
    // has to come from the change of connection.
    processor.start();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(backend.sent.isEmpty());
    connectivity.setKinds({ QStringLiteral("mobile") }); // the connection comes back
    ASSERT_TRUE(settled([&] { return backend.sent.size() == 1; }));
    EXPECT_EQ(backend.sentIds(), QStringList { QStringLiteral("a") });
    // The drain really ran this time: it sent the due action and set the timer for the one 30 s
    // ahead.
    EXPECT_TRUE(processor.hasRetryTimer()) << "the waiting action arms the timer";
}

// Having no session is checked before anything is sent, because the refusal that would follow is
// of the kind that makes an upload dead at once.
TEST_F(ProcessorTest, WithoutASessionNothingIsSentOrGivenUpAndASignInSendsIt)
{
    // A session lost while rows wait (a token that could not be refreshed, a sign-in not yet
    // made after a start): the server would refuse each row as a stranger's for good.
    backend.restAnswer = [](const RestRequest &) -> Result<QJsonValue> {
        // If a request did go out, 42501 would turn the waiting row dead, and the checks below
        // would see that.
        return Failure(
            RemoteFailure(QStringLiteral("permission denied"), QStringLiteral("42501"), 403));
    };
    backend.setSignedIn(false);
    const QString waiting = queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("a")));
    processor.start();
    ASSERT_TRUE(settled());
    drain();
    EXPECT_TRUE(backend.sent.isEmpty());
    EXPECT_EQ(actions(), 1);
    EXPECT_EQ(nextTryIn(waiting), 0) << "still due, neither dead nor put off";
    // An empty function gives the fake its usual accepting answer back, before the sign-in can
    // wake the processor.
    backend.restAnswer = nullptr;
    backend.setSignedIn(true);
    // No drain() and no step of the clock: the sign-in alone has to set off the sending.
    ASSERT_TRUE(settled([&] { return actions() == 0; }));
    EXPECT_EQ(backend.sentIds(), QStringList { QStringLiteral("a") });
}

// The action goes in through the processor's own enqueue and not through the fixture, and neither
// start() nor drain() is called, so the sending can only come from the enqueue itself.
TEST_F(ProcessorTest, EnqueueWakesTheProcessor)
{
    const Result<QString> id
        = awaitTask(processor.enqueueUpsert(QStringLiteral("customers"), customerRow("n")));
    ASSERT_TRUE(id.isSuccess());
    ASSERT_TRUE(settled([&] { return actions() == 0; }));
    EXPECT_EQ(backend.sentIds(), QStringList { QStringLiteral("n") });
}

/// How the fake backend fails one action, the action it fails, and what follows.
struct ErrorCase
{
    const char *name;
    // Sets the answers of the fake backend. It is empty for payloads that fail before a request is
    // made.
    std::function<void(FakeBackend &)> fail;
    /// A function name; empty for a row upload.
    QString function;
    /// The payload text of a function action (a row upload's is made by the queue).
    QString payload;
    /// Per failed attempt: seconds to the next try, or kDead.
    QList<qint64> schedule;
    /// last_error after the last attempt.
    QString lastError;
    /// A logError message the failures report (empty: none required).
    QString reported;
};

// The HTTP status stays 400 for each code, so different outcomes in the table must come from the
// code and not from the status.
Result<QJsonValue> restError(const QString &code, const QString &message)
{
    return Failure(RemoteFailure(message, code, 400));
}

// The call itself succeeds and brings back an error status, so the processor has to judge the
// status and not just the Result. Both values are captured by copy, since the answer is used long
// after this function has returned.
std::function<void(FakeBackend &)> functionAnswers(int status, QJsonValue details)
{
    return [status, details](FakeBackend &b) {
        b.functionAnswer = [status, details](const QString &, const QJsonValue &) {
            return Result<FunctionResponse>(Success(FunctionResponse { status, details }));
        };
    };
}

// Each case is one action that fails repeatedly, with the clock moved to its next try between
// drains. The list of waits therefore shows the whole back-off, and a dead action ends it.
TEST_F(ProcessorTest, ErrorClassesDecideBackoffOrDeadLetter)
{
    const QString fkMessage = QStringLiteral("insert or update on table violates foreign key");
    // The details are part of the stored text: an object appears as compact JSON, a string as it
    // is.
    const QString fnText404 = QStringLiteral(
        "FunctionException(rapor-gonder, status: 404, details: {\"error\":\"yok\"})");
    const QString fnText401
        = QStringLiteral("FunctionException(rapor-gonder, status: 401, details: oturum yok)");
    const QString fnText503
        = QStringLiteral("FunctionException(rapor-gonder, status: 503, details: meşgul)");
    const QString body = QStringLiteral("{\"rapor\":1}");
    const QList<ErrorCase> cases {
        { "invalid text is dead at once",
            [](FakeBackend &b) {
                b.restAnswer = [](auto &) { return restError("22P02", "bad uuid"); };
            },
            {}, {}, { kDead }, "DEAD: Sunucu reddetti (22P02): bad uuid", {} },
        { "unique-key violation backs off",
            [](FakeBackend &b) {
                b.restAnswer = [](auto &) { return restError("23505", "duplicate key"); };
            },
            {}, {}, { 2, 4, 8, 16 }, "Postgrest (23505) duplicate key", {} },
        { "REST error without a code",
            [](FakeBackend &b) { b.restAnswer = [](auto &) { return restError("", "bozuk"); }; },
            {}, {}, { 2 }, "Postgrest bozuk", {} },
        { "no connection backs off",
            [](FakeBackend &b) {
                b.restAnswer = [](auto &) {
                    // last_error takes the technical text, the third argument, instead of the
                    // message in the first one.
                    return Result<QJsonValue>(Failure(OfflineFailure(
                        QStringLiteral("İnternet bağlantısı yok"), QStringLiteral("network_error"),
                        QStringLiteral("SocketException: refused"))));
                };
            },
            {}, {}, { 2, 4 }, "SocketException: refused", {} },
        { "function 404 is dead at the fourth attempt",
            functionAnswers(404, QJsonObject { { "error", "yok" } }), "rapor-gonder", body,
            { 2, 4, 8, kDead }, "DEAD: " + fnText404, {} },
        { "function 401 is retried five seconds later",
            functionAnswers(401, QStringLiteral("oturum yok")), "rapor-gonder", body,
            { 5, 5, 5, 5, 5 }, fnText401, "🔒 401 Unauthorized." },
        { "function 409 is dead with its details",
            functionAnswers(409, QStringLiteral("kayıt zaten var")), "rapor-gonder", body,
            { kDead }, "DEAD: 409 Conflict: kayıt zaten var", {} },
        { "function 503 backs off", functionAnswers(503, QStringLiteral("meşgul")), "rapor-gonder",
            body, { 2, 4, 8, 16, 32 }, fnText503, {} },
        { "payload that is not an object backs off", [](FakeBackend &) {}, "rapor-gonder", "[1,2]",
            { 2, 4 }, "FormatException: payload is not a JSON object (no error occurred)", {} },
        { "row upload without data backs off", [](FakeBackend &) {}, "sync-upsert",
            "{\"table\":\"customers\",\"action_id\":\"x\"}", { 2 },
            "FormatException: \"data\" is not an object", {} },
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.name);
        ledger.exec(QStringLiteral("DELETE FROM action_queue"));
        backend.reset();
        c.fail(backend);
        LogCapture log;
        // An empty function name picks the row upload, whose payload the queue builds itself;
        // otherwise the given text is queued as it is, even when it is not valid for its kind.
        const QString id = c.function.isEmpty()
            ? queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("c1")))
            : queueFunction(c.function, c.payload);
        QList<qint64> schedule;
        for (int attempt = 1; attempt <= c.schedule.size(); ++attempt) {
            drain();
            schedule << nextTryIn(id);
            // A dead action has no next try to move the clock to, so the loop ends here. If it
            // died too early, the shorter list fails the comparison below.
            if (schedule.last() < 0)
                break;
            // Moving exactly to the next try makes the action due again, and the wait measured
            // after the next drain starts from that moment.
            clock.set(action(id)->nextTryAt);
        }
        EXPECT_EQ(schedule, c.schedule);
        const auto a = action(id);
        ASSERT_TRUE(a);
        // The attempt that made the action dead is counted too: a function that answers 404 ends
        // at 4.
        EXPECT_EQ(a->attemptCount, c.schedule.size());
        EXPECT_EQ(a->lastError.value_or(QString()), c.lastError);
        if (!c.reported.isEmpty()) {
            EXPECT_TRUE(log.errors().contains(c.reported)) << log.errors().join('\n').toStdString();
        }
        // The number in this log line is the attempts before the last one, so 3 for the function
        // that died at its fourth. The line about the dead-letter queue has to follow it.
        if (schedule.last() == kDead) {
            EXPECT_TRUE(log.errors().contains(QStringLiteral("ActionQueue işi kalıcı başarısız: ")
                + a->actionType + QStringLiteral(" (id=") + id + QStringLiteral(", deneme=")
                + QString::number(c.schedule.size() - 1) + QStringLiteral(")")));
            EXPECT_EQ(log.errors().last(), QStringLiteral("❌ Job Permanently Failed → DLQ: ") + id);
            EXPECT_FALSE(processor.hasRetryTimer()) << "a dead action never wakes the processor";
        }
    }
}

// Rows can be queued before the row they point to. Such an upload is not faulty, so waiting must
// not use up its retries, and any row that lands is a reason to try it again.
TEST_F(ProcessorTest, AnUploadWaitingForItsParentSpendsNoRetriesAndGoesWhenAnotherRowLands)
{
    const QString fkMessage = QStringLiteral("insert or update on table violates foreign key");
    backend.restAnswer = [&](const RestRequest &r) -> Result<QJsonValue> {
        if (FakeBackend::rowIds(r.body).contains(QStringLiteral("orphan")))
            return restError("23503", fkMessage);
        return Success(r.body);
    };
    const QString id = queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("orphan")));
    // Two retries against five refusals: if a refusal counted, the upload would be dead well
    // before the loop ends.
    ledger.exec(QStringLiteral("UPDATE action_queue SET max_retries = 2"));
    // Many more refusals than the upload has retries: it waits on, never dead.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        drain();
        const auto waiting = action(id);
        ASSERT_TRUE(waiting);
        EXPECT_EQ(waiting->attemptCount, 0);
        EXPECT_EQ(nextTryIn(id), 300);
        EXPECT_EQ(waiting->lastError.value_or(QString()), "Postgrest (23503) " + fkMessage);
        // After the fifth refusal the clock stays where it is, so the upload is still 300 s from
        // being due when the parent is queued below.
        if (attempt < 5)
            clock.set(waiting->nextTryAt);
    }
    // Another row reaching the server may be its parent: the waiting upload, not due yet, is
    // due at once and goes in the same drain.
    const qsizetype before = backend.sent.size();
    queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("parent")));
    drain();
    EXPECT_EQ(nextTryIn(id), 300) << "tried again right after the other row landed";
    // The clock has not moved since the last refusal, so these requests are what shows the new
    // try: first the parent, then the orphan, within one drain.
    EXPECT_GE(backend.sent.size(), before + 2);
    EXPECT_TRUE(FakeBackend::rowIds(backend.sent.last().body).contains(QStringLiteral("orphan")));
}

// A 401 is retried without end as far as its class goes, so here only the retry limit can make the
// action dead.
TEST_F(ProcessorTest, MaxRetriesMakesARetryableFailureDeadAfterTheLastAttempt)
{
    backend.functionAnswer = [](const QString &, const QJsonValue &) {
        return Result<FunctionResponse>(Success(FunctionResponse { 401, QStringLiteral("x") }));
    };
    const QString id = queueFunction(QStringLiteral("f"), QStringLiteral("{}"));
    // Two retries come on top of the first attempt, so the third failure is the last one.
    ledger.exec(QStringLiteral("UPDATE action_queue SET max_retries = 2"));
    LogCapture log;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        drain();
        if (attempt < 3)
            clock.set(action(id)->nextTryAt);
    }
    EXPECT_EQ(nextTryIn(id), kDead);
    EXPECT_EQ(action(id)->attemptCount, 3);
    const QStringList errors = log.errors();
    // The reason is logged right before the permanent failure, so the two lines are checked as
    // neighbours.
    const qsizetype maxLine
        = errors.indexOf(QStringLiteral("☠️ Max retries reached. Moving to DLQ."));
    ASSERT_GE(maxLine, 0);
    EXPECT_TRUE(
        errors.at(maxLine + 1).startsWith(QStringLiteral("ActionQueue işi kalıcı başarısız: f")));
    EXPECT_EQ(backend.sent.size(), 3);
}

TEST_F(ProcessorTest, BackoffDoublesUpToAnHour)
{
    // The wait is 2 to the power of the attempt, capped: attempt 11 gives 2048 s, attempt 12 would
    // give 4096 and is held at 3600. Attempts 40 and 200 check that the power does not overflow on
    // large counts.
    const QList<std::pair<int, qint64>> table { { 1, 2 }, { 2, 4 }, { 5, 32 }, { 10, 1024 },
        { 11, 2048 }, { 12, 3600 }, { 13, 3600 }, { 40, 3600 }, { 200, 3600 } };
    for (const auto &[attempt, seconds] : table)
        EXPECT_EQ(sync::ActionQueueProcessor::backoffSeconds(attempt), seconds) << attempt;
}

// Sending and removing the action are two steps. If the second fails, the action must stay and be
// tried again, because a row sent twice is merged while a lost one is not.
TEST_F(ProcessorTest, FailureAfterASuccessfulSendIsRetriedLikeAFailedSend)
{
    const QString id = queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("c1")));
    // The trigger blocks deletes alone: the upload gets through, its action cannot be removed, and
    // the error can still be written by an update.
    ledger.exec(QStringLiteral("CREATE TRIGGER keep_actions BEFORE DELETE ON action_queue"
                               " BEGIN SELECT RAISE(ABORT, 'silme engellendi'); END"));
    drain();
    EXPECT_EQ(backend.sent.size(), 1);
    EXPECT_EQ(nextTryIn(id), 2);
    EXPECT_TRUE(
        action(id)->lastError.value_or(QString()).contains(QStringLiteral("silme engellendi")));
    ledger.exec(QStringLiteral("DROP TRIGGER keep_actions"));
    // With the trigger gone, the second try sends the row again and this time removes its action.
    clock.set(action(id)->nextTryAt);
    drain();
    EXPECT_EQ(backend.sent.size(), 2) << "sent again; the backend's merge makes it harmless";
    EXPECT_FALSE(action(id));
}

// When a failure cannot even be written down, the drain cannot go on. What matters then is that
// the running flag comes down and a timer is left, or the queue would stand still.
TEST_F(ProcessorTest, QueueBrokenMidDrainReportsACrashAndStillArmsTheTimer)
{
    queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("c1")));
    // The first action's failure cannot be written: the drain ends with the crash report.
    backend.restAnswer
        = [](auto &) { return restError(QStringLiteral("23505"), QStringLiteral("dup")); };
    // Updates are blocked and the answer is an error, so the processor fails while storing the
    // back-off and not while sending.
    ledger.exec(QStringLiteral("CREATE TRIGGER no_updates BEFORE UPDATE ON action_queue"
                               " BEGIN SELECT RAISE(ABORT, 'kilitli'); END"));
    LogCapture log;
    drain();
    EXPECT_FALSE(processor.isProcessing());
    EXPECT_TRUE(log.errors().filter(QStringLiteral("🔥 Queue Processor Crashed: ")).size() == 1)
        << log.errors().join('\n').toStdString();
    // The next try was not changed, so the action is still due; the timer's floor turns that into
    // 2 s.
    EXPECT_TRUE(processor.hasRetryTimer()) << "a due action is tried again 2 s later";
}

struct StaleCase
{
    const char *name;
    // 1 if the local row has changes of its own waiting, 0 if it matches what the server last
    // gave.
    int localNeedsSync;
    qint64 localUpdatedOffset; // local updated_at minus the payload's, in seconds
    bool deleted;
    // Whether the upload must reach the server; its action is gone in both outcomes.
    bool sent;
};

// An upload is stale when the local row is already synced and its version is newer than the one in
// the payload: the newer version came from the server, and the old payload would overwrite it.
TEST_F(ProcessorTest, AnUploadOlderThanTheServerVersionIsDroppedUnsent)
{
    const QDateTime queuedAt(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC);
    // A row 60 s newer is dropped if synced, deleted or not, but sent if it still waits, since its
    // newer time is then a local edit. An equal time is not newer, so it is sent as well.
    const QList<StaleCase> cases {
        { "server version newer", 0, 60, false, false },
        { "server deleted the row later", 0, 60, true, false },
        { "local row still waiting", 1, 60, false, true },
        { "already synced, same version", 0, 0, false, true },
    };
    for (const StaleCase &c : cases) {
        SCOPED_TRACE(c.name);
        ledger.exec(QStringLiteral("DELETE FROM customers"));
        ledger.exec(QStringLiteral("DELETE FROM action_queue"));
        backend.reset();
        // For a deleted row deleted_at gets the same time as updated_at, since the deletion is the
        // newer version; otherwise it stays NULL.
        ledger.exec(
            QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, needs_sync,"
                           " updated_at, deleted_at) VALUES ('c1', 'u', 'b', 'Ayşe', ?, ?, ?)"),
            { c.localNeedsSync, queuedAt.toSecsSinceEpoch() + c.localUpdatedOffset,
                c.deleted ? QVariant(queuedAt.toSecsSinceEpoch() + c.localUpdatedOffset)
                          : QVariant() });
        const QString id = queueRow(QStringLiteral("customers"),
            customerRow(QStringLiteral("c1"), queuedAt.toString(Qt::ISODate)));
        drain();
        EXPECT_EQ(backend.sent.size(), c.sent ? 1 : 0);
        EXPECT_FALSE(action(id)) << "the action leaves the queue either way";
    }
}

// The number answered is what a sign-out would leave behind, so it covers waiting and refused
// actions alike and reaches 0 only when the queue holds no live ones.
TEST_F(ProcessorTest, DrainBeforeSignOutAnswersTheLiveActionsLeft)
{
    for (const char *id : { "a", "b" })
        queueRow(QStringLiteral("customers"), customerRow(QString::fromLatin1(id)));
    // Offline: no progress, both left.
    connectivity.setKinds({ QStringLiteral("none") });
    EXPECT_EQ(awaitTask(processor.drainBeforeSignOut()).value(), 2);
    // Online but the backend refuses one: the other is sent, the refused one left.
    connectivity.setKinds({ QStringLiteral("ethernet") });
    // Refuses any request with b in it and names no position, so the pair a and b is split and a
    // lands alone.
    backend.restAnswer = [](const RestRequest &r) {
        if (FakeBackend::rowIds(r.body).contains(QStringLiteral("b")))
            return restError(QStringLiteral("23505"), QStringLiteral("dup"));
        return Result<QJsonValue>(Success(QJsonValue()));
    };
    EXPECT_EQ(awaitTask(processor.drainBeforeSignOut()).value(), 1);
    // The backend answers again and the retry is due: everything goes.
    backend.restAnswer = nullptr;
    // Two seconds is the back-off after the first 23505, so the retry timer sends b without a
    // drain being called.
    clock.advance(2000);
    ASSERT_TRUE(settled());
    // A fresh action, so that the last call has something to send and its 0 does not merely report
    // an empty queue.
    queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("c")));
    EXPECT_EQ(awaitTask(processor.drainBeforeSignOut()).value(), 0);
    EXPECT_EQ(actions(), 0);
}

// A second drain cannot start while one runs, so the sign-out waits by looking again at intervals
// on the fake clock and counts what is left once the other has ended.
TEST_F(ProcessorTest, DrainBeforeSignOutPollsWhileAnotherDrainRunsAndStopsAtItsDeadline)
{
    queueRow(QStringLiteral("customers"), customerRow(QStringLiteral("a")));
    // The held database stops the first drain halfway, with the running flag up.
    ledger.hold();
    auto running = processor.processQueue();
    ASSERT_TRUE(processor.isProcessing());
    // Shared between the test and the coroutine, so an empty value can be read as "not finished
    // yet" while the coroutine is suspended.
    auto outcome = std::make_shared<std::optional<Result<int>>>();
    // The lambda takes what it needs as parameters and captures nothing: the lambda object is gone
    // after this statement, while parameters live in the coroutine's own frame until it ends.
    auto waiter = [](sync::ActionQueueProcessor &p,
                      std::shared_ptr<std::optional<Result<int>>> out) -> QCoro::Task<void> {
        auto t = p.drainBeforeSignOut(1000);
        Result<int> r = co_await t;
        *out = r;
    }(processor, outcome);
    // Four steps of 200 ms make 800 of the 1000 ms allowed, so the deadline cannot be what ends
    // the wait yet.
    for (int poll = 0; poll < 4; ++poll)
        clock.advance(200);
    EXPECT_FALSE(*outcome) << "still polling while the other drain runs";
    ledger.release();
    awaitTask(std::move(running));
    // The waiter sleeps on the fake clock and needs one more step to see that the other drain has
    // ended.
    clock.advance(200);
    awaitTask(std::move(waiter));
    ASSERT_TRUE(*outcome);
    EXPECT_EQ(outcome->value().value(), 0);
    // One request in all: the waiter found the row already sent and did not send it again.
    EXPECT_EQ(backend.sent.size(), 1);
}

// A count that cannot be read must come back as a failure. Answering 0 instead would tell the
// sign-out that nothing is left to lose.
TEST_F(ProcessorTest, CountFailureReachesTheSignOutGuard)
{
    sync::ActionQueueProcessor closed(closedLedger(), backend, connectivity, clock, ids);
    EXPECT_TRUE(awaitTask(closed.drainBeforeSignOut()).isFailure());
    EXPECT_TRUE(awaitTask(closed.countLive()).isFailure());
}

} // namespace

#pragma once

// The action queue over a test ledger, a fake backend that records what it is sent and answers
// as the test says, a connectivity set by hand and a fake clock that drives the retry timer.

#include "support/await_task.h"
#include "support/test_ledger.h"

#include "backend_client/backend_client.h"
#include "core/clock.h"
#include "core/connectivity.h"
#include "sync/action_queue.h"
#include "sync/action_queue_processor.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

namespace kp::test {

/// One request the fake backend received: a REST upsert (table, row) or a function call.
struct SentRequest
{
    QString target; // the table, or "fn:" + the function name
    QJsonValue body;
    bool operator==(const SentRequest &) const = default;
};

class FakeBackend : public BackendClient
{
public:
    bool isConfigured() const override { return true; }
    std::optional<BackendSession> currentSession() const override
    {
        if (!signedIn)
            return std::nullopt;
        BackendSession session;
        session.userId = QStringLiteral("user-1");
        return session;
    }
    /// Whether a user is signed in; a change is told as the real client tells it.
    void setSignedIn(bool on)
    {
        signedIn = on;
        emit sessionChanged();
    }
    bool signedIn = true;
    QCoro::Task<Result<QJsonValue>> rpc(QString, QJsonObject) override
    {
        co_return Failure(AppFailure(QStringLiteral("no procedures here")));
    }
    QCoro::Task<Result<QJsonValue>> rest(RestRequest request) override
    {
        sent << SentRequest { request.table, request.body };
        methods << request.method;
        if (restAnswer)
            co_return restAnswer(request);
        co_return Success(QJsonValue(QJsonArray { request.body }));
    }
    QCoro::Task<Result<FunctionResponse>> invokeFunction(
        QString name, QJsonValue body, qint64) override
    {
        sent << SentRequest { QStringLiteral("fn:") + name, body };
        if (functionAnswer)
            co_return functionAnswer(name, body);
        co_return Success(FunctionResponse { 200, QJsonObject {} });
    }

    /// The "id" of each row a request body carries: the object's own, or each element's of an
    /// array of rows.
    static QStringList rowIds(const QJsonValue &body)
    {
        QStringList ids;
        const QJsonArray rows = body.isArray() ? body.toArray() : QJsonArray { body };
        for (const QJsonValue &row : rows)
            ids << row.toObject().value(QStringLiteral("id")).toString();
        return ids;
    }
    /// The ids of the rows (or function bodies) sent, in order, batches flattened.
    QStringList sentIds() const
    {
        QStringList ids;
        for (const SentRequest &r : sent)
            ids << rowIds(r.body);
        return ids;
    }
    /// The ids each request carried, one list per request.
    QList<QStringList> sentBatches() const
    {
        QList<QStringList> batches;
        for (const SentRequest &r : sent)
            batches << rowIds(r.body);
        return batches;
    }

    /// Forgets what was sent and answers every call with success again.
    void reset()
    {
        restAnswer = nullptr;
        functionAnswer = nullptr;
        sent.clear();
        methods.clear();
    }

    std::function<Result<QJsonValue>(const RestRequest &)> restAnswer;
    std::function<Result<FunctionResponse>(const QString &, const QJsonValue &)> functionAnswer;
    QList<SentRequest> sent;
    QList<RestRequest::Method> methods;
};

/// A customer row in server form.
inline QJsonObject customerRow(const QString &id, const QString &updatedAt = {})
{
    QJsonObject row { { QStringLiteral("id"), id },
        { QStringLiteral("name"), QStringLiteral("Ayşe") } };
    if (!updatedAt.isEmpty())
        row.insert(QStringLiteral("updated_at"), updatedAt);
    return row;
}

class QueueFixture
{
public:
    QueueFixture()
        : ledger(TestLedgerOptions { .foreignKeys = false })
        , processor(ledger.handle(), backend, connectivity, clock, ids)
    { }

    /// Writes a due "sync-upsert" action straight into the queue, without waking the processor.
    QString queueRow(const QString &table, const QJsonObject &data)
    {
        const QString id = ids.newId();
        const QDateTime now = clock.now();
        ledger.sync(
            [&](db::SqliteConnection &c) { sync::enqueueUpsertRow(c, table, data, id, now); });
        return id;
    }
    /// Writes an action of another kind (an edge function) with the given payload text.
    QString queueFunction(const QString &name, const QString &payload)
    {
        const QString id = ids.newId();
        ledger.exec(QStringLiteral("INSERT INTO action_queue (id, action_type, payload, created_at,"
                                   " next_try_at) VALUES (?, ?, ?, ?, ?)"),
            { id, name, payload, clock.nowSeconds(), clock.nowSeconds() });
        return id;
    }
    std::optional<sync::QueuedAction> action(const QString &id)
    {
        return ledger.sync([&](db::SqliteConnection &c) { return sync::actionById(c, id); });
    }
    int actions() { return ledger.count(QStringLiteral("SELECT COUNT(*) FROM action_queue")); }
    void drain() { awaitTask(processor.processQueue()); }
    /// Lets background drains (woken by enqueue, connectivity or the timer) run to their end,
    /// the re-arming of the timer after a drain included.
    bool settled(const std::function<bool()> &also = [] { return true; })
    {
        const bool done = ledger.settleUntil([&] { return also() && !processor.isProcessing(); });
        ledger.settle();
        return done;
    }

    TestLedger ledger;
    FakeClock clock;
    SequentialIds ids;
    FakeBackend backend;
    ManualConnectivity connectivity;
    sync::ActionQueueProcessor processor;
};

} // namespace kp::test

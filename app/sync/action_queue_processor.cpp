#include "sync/action_queue_processor.h"

#include "backend/backend_client.h"
#include "core/connectivity.h"
#include "sync/action_queue.h"

#include <QPointer>

namespace kp::sync {

namespace {
QPointer<ActionQueueProcessor> &current()
{
    static QPointer<ActionQueueProcessor> processor;
    return processor;
}
} // namespace

ActionQueueProcessor::ActionQueueProcessor(db::DatabaseHandle db, BackendClient &client,
    Connectivity &connectivity, Clock &clock, IdSource &ids, QObject *parent)
    : QObject(parent)
    , m_db(std::move(db))
    , m_client(client)
    , m_connectivity(connectivity)
    , m_clock(clock)
    , m_ids(ids)
{ }

ActionQueueProcessor::~ActionQueueProcessor()
{
    if (m_retryTimer)
        m_clock.cancel(*m_retryTimer);
}

ActionQueueProcessor *ActionQueueProcessor::instance()
{
    return current().data();
}

void ActionQueueProcessor::setInstance(ActionQueueProcessor *processor)
{
    current() = processor;
}

void ActionQueueProcessor::start() { }

QCoro::Task<void> ActionQueueProcessor::processQueue()
{
    co_return;
}

QCoro::Task<Result<>> ActionQueueProcessor::enqueueIfAbsent(QJsonObject, QString)
{
    co_return Success();
}

QCoro::Task<Result<QString>> ActionQueueProcessor::enqueueUpsert(QString, QJsonObject)
{
    co_return Success(m_ids.newId());
}

QCoro::Task<Result<int>> ActionQueueProcessor::countLive()
{
    co_return Success(0);
}

QCoro::Task<int> ActionQueueProcessor::drainBeforeSignOut(qint64)
{
    co_return 0;
}

qint64 ActionQueueProcessor::backoffSeconds(int attempt)
{
    return attempt >= 12 ? 3600 : qMin<qint64>(qint64(1) << qMax(attempt, 0), 3600);
}

} // namespace kp::sync

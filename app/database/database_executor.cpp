#include "database/database_executor.h"

#include <QMetaObject>

namespace kp::db {

DatabaseExecutor::DatabaseExecutor(QObject *parent)
    : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("kp-database"));
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

DatabaseExecutor::~DatabaseExecutor()
{
    close().waitForFinished();
    m_thread.quit();
    m_thread.wait();
}

void DatabaseExecutor::stop()
{
    if (m_stopping.exchange(true))
        return;
    if (!m_thread.isRunning())
        return;
    // The close is queued behind the jobs already handed over; each of them fails at once
    // (throwWhenStopping), so only the job in hand delays the end.
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            m_connection.reset();
            m_open = false;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    m_thread.wait();
}

void DatabaseExecutor::throwWhenStopping() const
{
    if (m_stopping.load())
        throw DbError(1, 1, QStringLiteral("closed"));
}

void DatabaseExecutor::post(std::function<void()> job)
{
    // After stop() the thread and its worker are gone; every job then fails where it stands
    // (each one begins with throwWhenStopping).
    if (m_stopping.load() && m_thread.isFinished()) {
        job();
        return;
    }
    QMetaObject::invokeMethod(m_worker, std::move(job), Qt::QueuedConnection);
}

SqliteConnection &DatabaseExecutor::connection()
{
    if (!m_connection)
        throw DbError(1, 1, QStringLiteral("not_initialized"));
    return *m_connection;
}

QFuture<void> DatabaseExecutor::open(Factory factory)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    post([this, promise, factory = std::move(factory)] {
        try {
            throwWhenStopping();
            m_connection.reset();
            m_open = false;
            m_connection = factory();
            m_open = m_connection != nullptr;
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

QFuture<void> DatabaseExecutor::close()
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    if (!m_thread.isRunning()) {
        promise->finish();
        return future;
    }
    post([this, promise] {
        m_connection.reset();
        m_open = false;
        promise->finish();
    });
    return future;
}

} // namespace kp::db

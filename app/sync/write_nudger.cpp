/*
 * Starts an upload shortly after local writes. A table change reported by the watched database
 * restarts a timer, and when it fires, push uploads the watched business through the target.
 * Nothing is scheduled until watch has named a business. A push that finds another sync step
 * running goes back to the timer.
 */
#include "sync/write_nudger.h"

#include "core/background_task.h"
#include "core/clock.h"
#include "core/log.h"
#include "database/app_database.h"
#include "database/database_handle.h"

namespace kp::sync {

namespace {

WriteNudger *&sharedNudger()
{
    static WriteNudger *nudger = nullptr;
    return nudger;
}

} // namespace

WriteNudger::Target WriteNudger::targetOf(SyncService &service)
{
    // The target may outlive the service, so both callbacks check the pointer first: a service
    // that is gone counts as not running, and an upload then answers a failure.
    QPointer<SyncService> guarded(&service);
    return { [guarded] { return guarded && guarded->isRunning(); },
        [guarded](QString businessId) -> QCoro::Task<Result<SyncReport>> {
            if (!guarded)
                co_return Failure(AppFailure(QStringLiteral("sync service gone")));
            auto upload = guarded->uploadAllExclusive(businessId);
            co_return co_await upload;
        } };
}

WriteNudger::WriteNudger(Target target, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_target(std::move(target))
    , m_clock(clock)
{ }

WriteNudger::~WriteNudger()
{
    if (m_timer)
        m_clock.cancel(*m_timer);
    QObject::disconnect(m_subscription);
    // Clears the shared pointer only if it still points here, so a nudger installed later stays in
    // place.
    if (sharedNudger() == this)
        sharedNudger() = nullptr;
}

WriteNudger *WriteNudger::instance()
{
    return sharedNudger();
}

void WriteNudger::setInstance(WriteNudger *nudger)
{
    sharedNudger() = nudger;
}

bool WriteNudger::isIgnoredTable(const QString &table)
{
    // Uploading itself queues actions, so counting writes to action_queue would let a push trigger
    // the next one.
    return table == QStringLiteral("action_queue") || table == QStringLiteral("sync_conflicts")
        || table == QStringLiteral("sync_deletions");
}

void WriteNudger::watch(const QString &businessId, db::AppDatabase *database)
{
    if (m_businessId == businessId && m_subscription && m_database == database)
        return;
    m_businessId = businessId;
    // Dropping the old connection first keeps one write from being reported twice, or by a
    // database no longer watched.
    QObject::disconnect(m_subscription);
    m_subscription = {};
    m_database = database;
    if (database) {
        m_subscription = connect(
            database, &db::AppDatabase::tablesChanged, this, &WriteNudger::onTablesChanged);
    }
    logLine(QStringLiteral("⏱️ [DÜRTÜ] Yazma sonrası anlık push açık: ") + businessId);
}

void WriteNudger::onTablesChanged(const QSet<QString> &tables)
{
    for (const QString &table : tables) {
        if (!isIgnoredTable(table)) {
            schedulePush();
            return;
        }
    }
}

void WriteNudger::schedulePush()
{
    if (!m_businessId)
        return;
    // Each write restarts the delay, so a burst ends in one push, kPushDelayMs after its last
    // write.
    if (m_timer)
        m_clock.cancel(*m_timer);
    QPointer<WriteNudger> self(this);
    m_timer = m_clock.schedule(kPushDelayMs, [self] {
        if (!self)
            return;
        // Must come before push, which may schedule again and store a new timer that a later reset
        // would lose.
        self->m_timer.reset();
        startInBackground(self->push(), QStringLiteral("⏱️ [DÜRTÜ] Push başarısız: "),
            BackgroundFailure::line);
    });
}

QCoro::Task<void> WriteNudger::push()
{
    if (!m_businessId)
        co_return;
    // A push that meets a running upload of its own or another sync step comes back after the
    // delay: dropping it would leave the writes that triggered it waiting for some later write.
    if (m_pushing || (m_target.isRunning && m_target.isRunning())) {
        schedulePush();
        co_return;
    }
    QPointer<WriteNudger> self(this);
    m_pushing = true;
    // Copied because watch may switch the business while the upload is awaited.
    const QString businessId = *m_businessId;
    try {
        auto upload = m_target.upload(businessId);
        co_await upload;
    } catch (...) {
        // The exception ends here, so the flag below is still cleared and later pushes can run.
        logLine(QStringLiteral("⏱️ [DÜRTÜ] Push başarısız (kuyruk tekrar deneyecek): ")
            + db::errorText(std::current_exception()));
    }
    // The nudger may have been destroyed during the wait.
    if (self)
        self->m_pushing = false;
}

} // namespace kp::sync

/*
 * Connects the calls of the conflict screen to the database and keeps list and state in step. Each
 * call starts a coroutine in the background; its SQL runs as a job or transaction on the database
 * thread, and the model changes only after the wait. A write that succeeds takes its card off the
 * list or replaces the whole list, while one that fails leaves the list alone. The coroutines hold
 * a weak token across each wait and leave the screen untouched once it has expired, though the
 * write itself may have gone through.
 */
#include "sync/sync_conflicts_controller.h"

#include "core/background_task.h"
#include "core/log.h"
#include "core/translation_service.h"
#include "features/orders/order_reminder_service.h"
#include "sync/deleted_parent_conflicts.h"
#include "sync/sync_conflict_repository.h"
#include "ui/ledger_screen_session.h"

namespace kp::sync {

namespace {

/// Closes one conflict on the database thread; a failure is logged and answered false.
QCoro::Task<bool> writeAcknowledgement(db::DatabaseHandle database, QString id, QDateTime now)
{
    // Id and time are captured by value, since the job runs on another thread.
    auto writing
        = database.job([id, now](db::SqliteConnection &c) { acknowledgeConflict(c, id, now); });
    const Result<> written = co_await writing;
    if (written.isFailure())
        logError(QStringLiteral("Sync conflict could not be acknowledged: ")
            + db::failureText(written.failure()));
    co_return written.isSuccess();
}

} // namespace

SyncConflictsController::SyncConflictsController(QObject *parent)
    : ScreenStateBase(parent)
    , m_conflicts(new SyncConflictListModel(this))
{ }

// Looked up afresh at each call, so a handle given through setDatabase counts from the next read
// or write on.
db::DatabaseHandle SyncConflictsController::database() const
{
    if (m_database)
        return *m_database;
    if (db::AppDatabase *database = session().database())
        return db::DatabaseHandle(database);
    return db::DatabaseHandle();
}

// Silent when the state stays the same, which is why showList signals that case itself.
void SyncConflictsController::setState(ScreenState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

// Takes the state from the model's count, so it must run after the model has changed. One signal
// goes out either way: from two cards to one the state stays Listed and the emit here tells QML,
// from one to none setState does.
void SyncConflictsController::showList()
{
    const ScreenState shown = m_conflicts->count() > 0 ? ScreenState::Listed : ScreenState::Empty;
    if (shown == m_state)
        emit stateChanged(); // the list changed: whether "Tümünü Onayla" shows may have
    setState(shown);
}

void SyncConflictsController::load()
{
    startInBackground(loadConflicts(), QStringLiteral("Sync conflicts: "));
}

void SyncConflictsController::acknowledge(const QString &conflictId)
{
    startInBackground(acknowledgeOne(conflictId), QStringLiteral("Sync conflicts: "));
}

// Uses the same test as acknowledgeAll, so the button shows just when there is something to close:
// with three cards of which two have a deleted parent it shows, with only those two it does not.
bool SyncConflictsController::showsAcknowledgeAll() const
{
    if (m_state != ScreenState::Listed)
        return false;
    for (const db::SyncConflictRecord &c : m_conflicts->rows()) {
        if (!isDeletedParentConflict(c.localData))
            return true;
    }
    return false;
}

void SyncConflictsController::acknowledgeAll()
{
    // The ids are copied before the first write, so the run covers what was listed at the call
    // even if the model changes while it waits.
    QStringList ids;
    for (const db::SyncConflictRecord &c : m_conflicts->rows()) {
        if (!isDeletedParentConflict(c.localData))
            ids << c.id;
    }
    startInBackground(acknowledgeEvery(ids), QStringLiteral("Sync conflicts: "));
}

void SyncConflictsController::keepMine(const QString &conflictId)
{
    startInBackground(keepMineOf(conflictId), QStringLiteral("Sync conflicts: "));
}

// Takes the id by value because the coroutine outlives the caller's reference. Writing the row
// back and closing the conflict share one transaction, so neither stands without the other.
QCoro::Task<void> SyncConflictsController::keepMineOf(QString conflictId)
{
    const std::weak_ptr<int> token = alive();
    const QDateTime now = session().clock().now();
    auto writing = database().transaction(
        [conflictId, now](db::SqliteConnection &c) { keepLocalVersion(c, conflictId, now); },
        { AppFailure(translate(QStringLiteral("Değişiklik geri yazılamadı")),
            QStringLiteral("conflict_not_restorable")) });
    const Result<> written = co_await writing;
    if (token.expired())
        co_return;
    if (written.isFailure()) {
        logError(QStringLiteral("Sync conflict could not be kept: ")
            + db::failureText(written.failure()));
        showError(written.failure().message());
        co_return;
    }
    m_conflicts->removeId(conflictId);
    showList();
    showSuccess(translate(QStringLiteral("Değişikliğiniz yeniden kaydedildi")));
}

void SyncConflictsController::bringBack(const QString &conflictId)
{
    startInBackground(settleDeletedParent(conflictId, true), QStringLiteral("Sync conflicts: "));
}

void SyncConflictsController::cancelRecord(const QString &conflictId)
{
    startInBackground(settleDeletedParent(conflictId, false), QStringLiteral("Sync conflicts: "));
}

namespace {

/// What settling a deleted-parent card wrote: the parent a bring-back made live ("customers" or
/// "products"), the notifications of the reminders a cancelled order closed, and the open
/// conflicts after it.
struct Settled
{
    // Stays empty when the record was cancelled.
    QString parentTable;
    QList<qint64> notifications;
    QVector<db::SyncConflictRecord> open;
};

} // namespace

QCoro::Task<void> SyncConflictsController::settleDeletedParent(QString conflictId, bool bringBack)
{
    // Everything the work needs is fetched from the session before the wait; the lambda does not
    // capture the screen, which may be gone while it runs.
    const std::weak_ptr<int> token = alive();
    Clock *clock = &session().clock();
    IdSource *ids = &session().ids();
    const QString businessId = session().businessId();
    auto writing = database().transaction(
        [conflictId, bringBack, clock, ids, businessId](db::SqliteConnection &c) {
            Settled settled;
            if (bringBack)
                settled.parentTable = bringBackDeletedParent(c, conflictId, clock->now()).table;
            else
                settled.notifications = cancelDeletedParentRecord(c, conflictId, *clock, *ids);
            // Read inside the same transaction, so the list shows exactly what the settling left.
            // It can also bring in conflicts recorded since the screen was opened.
            settled.open = openConflicts(c, businessId);
            return settled;
        },
        { AppFailure(translate(QStringLiteral("Değişiklik geri yazılamadı")),
            QStringLiteral("conflict_not_restorable")) });
    const auto written = co_await writing;
    if (token.expired())
        co_return;
    if (written.isFailure()) {
        logError(QStringLiteral("Sync conflict could not be settled: ")
            + db::failureText(written.failure()));
        showError(written.failure().message());
        co_return;
    }
    // A bring-back settles every card of the customer or product: the list is the one read
    // after it.
    const Settled &settled = written.value();
    // Reminders are cancelled only after the write succeeded: a cancellation that failed must
    // leave the order its notifications. After a bring-back the list is empty.
    if (const auto reminders = OrderReminderService::instance();
        reminders && !settled.notifications.isEmpty())
        reminders->cancelNotifications(settled.notifications);
    m_conflicts->setRows(settled.open);
    showList();
    // The cancel case is tested first because it leaves parentTable empty, which would otherwise
    // fall through to the customer message.
    if (!bringBack)
        showSuccess(translate(QStringLiteral("Kayıt iptal edildi")));
    else if (settled.parentTable == QLatin1String("products"))
        showSuccess(translate(QStringLiteral("Ürün geri getirildi")));
    else
        showSuccess(translate(QStringLiteral("Müşteri geri getirildi")));
}

QCoro::Task<void> SyncConflictsController::loadConflicts()
{
    const QString businessId = session().businessId();
    // Without a business nothing is read and nothing waited for, so this path needs no token.
    if (businessId.isEmpty()) {
        m_conflicts->setRows({});
        setState(ScreenState::Empty);
        co_return;
    }
    const std::weak_ptr<int> token = alive();
    auto reading = database().job(
        [businessId](db::SqliteConnection &c) { return openConflicts(c, businessId); });
    auto read = co_await reading;
    // Logged before the token is checked, so a failed read leaves a trace even when the screen has
    // closed.
    if (read.isFailure())
        logError(
            QStringLiteral("Sync conflicts could not be read: ") + db::failureText(read.failure()));
    if (token.expired() || read.isFailure())
        co_return;
    m_conflicts->setRows(read.value());
    showList();
}

QCoro::Task<void> SyncConflictsController::acknowledgeOne(QString conflictId)
{
    const std::weak_ptr<int> token = alive();
    auto writing = writeAcknowledgement(database(), conflictId, session().clock().now());
    const bool written = co_await writing;
    if (token.expired() || !written)
        co_return;
    m_conflicts->removeId(conflictId);
    showList();
    showSuccess(translate(QStringLiteral("Çakışma onaylandı")));
}

// Each id is its own job, not one transaction. If the second of three fails, the first stays
// closed in the database, the third is not tried, and all three cards stay listed until the next
// load; acknowledging the first again does no harm.
QCoro::Task<void> SyncConflictsController::acknowledgeEvery(QStringList ids)
{
    const std::weak_ptr<int> token = alive();
    for (const QString &id : ids) {
        auto writing = writeAcknowledgement(database(), id, session().clock().now());
        const bool written = co_await writing;
        // Must come before the next round, which uses the session and database of this screen
        // again.
        if (token.expired() || !written)
            co_return;
    }
    // A record written for a deleted customer stays listed: it waits for its own choice.
    for (const QString &id : ids)
        m_conflicts->removeId(id);
    showList();
    showSuccess(translate(QStringLiteral("Tüm çakışmalar onaylandı")));
}

} // namespace kp::sync

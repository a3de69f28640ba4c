/*
 * Keeps the reminder rows of orders and the device notifications behind them in step. The database
 * can roll back and a scheduled notification cannot, so the two are handled in a fixed order: a
 * new notification is scheduled before its row is written, and an old one is cancelled only after
 * the transaction that closed its row has succeeded. Closing is a soft delete, and one shared
 * filter decides what counts as open for both reading and closing. The static closing step can
 * also run inside another class's transaction, which then has to pass the returned ids to the
 * cancelling step.
 */
#include "features/orders/order_reminder_service.h"

#include "core/log.h"
#include "core/process_wide.h"
#include "core/stable_hash.h"
#include "core/translation_service.h"

#include "database/record_statements.h"

namespace kp {

using db::SqliteConnection;

namespace {

class DesktopReminderNotifier : public OrderReminderNotifier
{
public:
    bool schedule(
        const QString &, const QString &, qint64, const QString &, const QDateTime &) override
    {
        // This answer sends scheduleReminder into its refusal branch before any transaction
        // starts, so no row is written.
        return false;
    }
    void cancel(qint64) override { }
};

// Both conditions must hold for a reminder to be open, and closing a row breaks both. There is one
// placeholder, so callers bind exactly the order id.
const QString kOpenOfOrder
    = QStringLiteral("\"order_id\" = ? AND \"deleted_at\" IS NULL AND \"is_done\" = 0");

} // namespace

std::shared_ptr<OrderReminderNotifier> OrderReminderNotifier::platform()
{
    return std::make_shared<DesktopReminderNotifier>();
}

// The clock and the id source are held by reference and must outlive the service.
OrderReminderService::OrderReminderService(db::DatabaseHandle database, Clock &clock, IdSource &ids,
    std::shared_ptr<OrderReminderNotifier> notifier)
    : m_database(std::move(database))
    , m_clock(clock)
    , m_ids(ids)
    , m_notifier(std::move(notifier))
{ }

std::shared_ptr<OrderReminderService> OrderReminderService::instance()
{
    // Built without arguments, so the shared service runs on the constructor's defaults, the
    // platform notifier among them.
    return processWide<OrderReminderService>(
        [] { return std::make_shared<OrderReminderService>(); });
}

void OrderReminderService::setInstance(std::shared_ptr<OrderReminderService> service)
{
    processWideSlot<OrderReminderService>() = std::move(service);
}

qint64 OrderReminderService::notificationIdFor(const QString &reminderId)
{
    return stableStringHash(reminderId);
}

QList<qint64> OrderReminderService::closeOpenReminders(
    SqliteConnection &c, const QString &orderId, const QDateTime &now)
{
    QList<qint64> ids;
    // The ids are collected before the update, because afterwards the closed rows no longer match
    // the filter.
    for (const db::Reminder &r : db::selectRecords<db::Reminder>(c, kOpenOfOrder, { orderId }))
        ids << r.notificationId;
    db::updateRecords(c,
        db::RemindersCompanion {
            .isDone = true, .needsSync = true, .updatedAt = now, .deletedAt = now },
        kOpenOfOrder, { orderId });
    return ids;
}

void OrderReminderService::cancelNotifications(const QList<qint64> &notificationIds)
{
    for (qint64 id : notificationIds)
        m_notifier->cancel(id);
}

QCoro::Task<Result<QString>> OrderReminderService::scheduleReminder(ReminderRequest request)
{
    const QDateTime now = m_clock.now();
    // Written as a negated "later than", so a time exactly equal to now is refused too.
    if (!(request.remindAt > now)) {
        co_return Failure(ValidationFailure(
            translate(QStringLiteral("Hatırlatıcı geçmiş bir zamana kurulamaz"))));
    }
    // The id is drawn before the row exists because the notification id is derived from it and the
    // notification carries it as payload.
    const QString id = m_ids.newId();
    const qint64 notificationId = notificationIdFor(id);
    // The new notification first: when the platform refuses it, the order keeps the reminder
    // it had instead of losing it to a cancel that came too early.
    if (!m_notifier->schedule(request.title, request.body, notificationId, id, request.remindAt)) {
        co_return Failure(
            AppFailure(translate(QStringLiteral(
                           "Cihaz hatırlatıcıyı kuramadı. Bildirim izni kapalı olabilir.")),
                QStringLiteral("notification_not_scheduled")));
    }
    auto job = [id, notificationId, request, now](SqliteConnection &c) {
        QList<qint64> closed;
        // Earlier reminders are closed before the insert; the other way round, the filter could
        // match the new row and close it as well. A request without an order closes nothing.
        if (request.orderId)
            closed = closeOpenReminders(c, *request.orderId, now);
        db::insertRecord(c,
            db::RemindersCompanion::insert(id, request.userId, request.businessId, request.title,
                request.remindAt, notificationId,
                { .orderId = request.orderId,
                    .customerId = request.customerId,
                    .body = request.body,
                    .repeatRule = QStringLiteral("once"),
                    .needsSync = true,
                    .createdAt = now,
                    .updatedAt = now }));
        return closed;
    };
    auto task = m_database.transaction(std::move(job));
    auto result = co_await task;
    if (result.isFailure()) {
        // The row was not stored, so the notification scheduled above is taken back; otherwise it
        // would fire for a reminder that does not exist.
        m_notifier->cancel(notificationId);
        co_return db::withMessageOnly(Result<QString>(Failure(result.failure())),
            QStringLiteral("❌ Hatırlatıcı kurulamadı: "),
            QStringLiteral("Hatırlatıcı kaydedilemedi: {0}"));
    }
    // Only now are the replaced reminders certain to be closed, so their notifications can go.
    cancelNotifications(result.value());
    co_return Success(id);
}

QCoro::Task<Result<std::optional<db::Reminder>>> OrderReminderService::fetchReminder(
    QString orderId)
{
    auto job = [orderId](SqliteConnection &c) -> std::optional<db::Reminder> {
        // If several rows are open, the earliest time wins. No row is a success holding nullopt,
        // not a failure.
        const auto rows = db::selectRecords<db::Reminder>(
            c, kOpenOfOrder, { orderId }, QStringLiteral("\"remind_at\" ASC LIMIT 1"));
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first();
    };
    auto task = m_database.job(std::move(job));
    auto result = co_await task;
    if (result.isFailure()) {
        co_return Failure(AppFailure(translate(
            QStringLiteral("Hatırlatıcı okunamadı: {0}"), { db::failureText(result.failure()) })));
    }
    co_return result;
}

QCoro::Task<Result<>> OrderReminderService::cancelReminder(QString reminderId)
{
    // The clock is read once, so updatedAt and deletedAt carry the same moment.
    auto job = [reminderId, now = m_clock.now()](SqliteConnection &c) -> std::optional<qint64> {
        const auto row = db::findRecordById<db::Reminder>(c, reminderId);
        if (!row)
            return std::nullopt;
        db::updateRecordById(c, reminderId,
            db::RemindersCompanion {
                .isDone = true, .needsSync = true, .updatedAt = now, .deletedAt = now });
        return row->notificationId;
    };
    auto task = m_database.transaction(std::move(job));
    auto result = co_await task;
    if (result.isFailure()) {
        co_return db::withMessageOnly(Result<>(Failure(result.failure())),
            QStringLiteral("❌ Hatırlatıcı iptal edilemedi: "),
            QStringLiteral("Hatırlatıcı iptal edilemedi: {0}"));
    }
    // Empty when the id was unknown; there is then no notification to cancel.
    if (result.value())
        m_notifier->cancel(*result.value());
    co_return Success();
}

QCoro::Task<void> OrderReminderService::cancelForOrder(QString orderId)
{
    auto job = [orderId, now = m_clock.now()](
                   SqliteConnection &c) { return closeOpenReminders(c, orderId, now); };
    auto task = m_database.transaction(std::move(job));
    auto result = co_await task;
    // A failed transaction is dropped without a message: the rows stay open and keep their
    // notifications.
    if (result.isSuccess())
        cancelNotifications(result.value());
}

} // namespace kp

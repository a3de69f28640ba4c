/*
 * Runs three COUNT queries for one business as coroutines. Each public function supplies its SQL,
 * failure text and failure code to one shared helper, which runs the query as a database job and
 * hands back a Result, so the three differ only in what they count and how a failure is named.
 */
#include "features/orders/order_counts.h"

#include "core/translation_service.h"

namespace kp {

namespace {

// Parameters are taken by value because the coroutine frame must own them across the suspension;
// references to a caller's temporaries could dangle.
QCoro::Task<Result<int>> countOf(db::DatabaseHandle database, QString sql, QString businessId,
    QString failureKey, QString failureCode)
{
    // The failure is built, and its text translated, before the job is handed over.
    auto task = database.job(
        [sql = std::move(sql), businessId](
            db::SqliteConnection &c) { return c.scalar(sql, { businessId }).toInt(); },
        { AppFailure(translate(failureKey), failureCode) });
    auto result = co_await task;
    co_return result;
}

} // namespace

QCoro::Task<Result<int>> countOrders(db::DatabaseHandle database, QString businessId)
{
    auto task = countOf(std::move(database),
        QStringLiteral("SELECT COUNT(*) FROM orders WHERE business_id = ? AND deleted_at IS NULL"),
        std::move(businessId), QStringLiteral("Siparişler sayılamadı"),
        QStringLiteral("count_orders_failed"));
    co_return co_await task;
}

QCoro::Task<Result<int>> countOpenOrders(db::DatabaseHandle database, QString businessId)
{
    auto task = countOf(std::move(database),
        // Open as the status rule reads it: a stored word it does not know is a draft.
        QStringLiteral("SELECT COUNT(*) FROM orders WHERE business_id = ? AND deleted_at IS NULL "
                       "AND status NOT IN ('delivered', 'cancelled')"),
        std::move(businessId), QStringLiteral("Siparişler sayılamadı"),
        QStringLiteral("count_orders_failed"));
    co_return co_await task;
}

// An unresolved conflict is one whose resolution is NULL.
QCoro::Task<Result<int>> countOpenConflicts(db::DatabaseHandle database, QString businessId)
{
    auto task = countOf(std::move(database),
        QStringLiteral(
            "SELECT COUNT(*) FROM sync_conflicts WHERE business_id = ? AND resolution IS NULL"),
        std::move(businessId), QStringLiteral("Senkronizasyon çakışmaları sayılamadı"),
        QStringLiteral("count_conflicts_failed"));
    co_return co_await task;
}

} // namespace kp

#include "features/field/van_stock_counts.h"

#include "core/log.h"

namespace kp {

QCoro::Task<std::optional<int>> countVanItems(
    db::DatabaseHandle database, QString businessId, QString userId)
{
    // The newest open day of the user; its lines are the products its live movements touch.
    auto task = database.job([businessId, userId](db::SqliteConnection &c) -> std::optional<int> {
        const QVariant day = c.scalar(
            QStringLiteral("SELECT id FROM van_days WHERE business_id = ? AND user_id = ? "
                           "AND status = 'open' AND closed_at IS NULL AND deleted_at IS NULL "
                           "ORDER BY opened_at DESC LIMIT 1"),
            { businessId, userId });
        if (day.isNull() || !day.isValid())
            return std::nullopt;
        return c
            .scalar(
                QStringLiteral("SELECT COUNT(DISTINCT COALESCE(product_id, product_name)) "
                               "FROM van_movements WHERE van_day_id = ? AND deleted_at IS NULL"),
                { day })
            .toInt();
    });
    const Result<std::optional<int>> result = co_await task;
    if (result.isFailure()) {
        logLine(QStringLiteral("❌ Açık araç günü okunamadı: ") + db::failureText(result.failure()));
        co_return std::nullopt;
    }
    co_return result.value();
}

} // namespace kp

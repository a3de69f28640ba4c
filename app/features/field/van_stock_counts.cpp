/*
 * Counts the stock lines of the user's open van day in one database job; having no open day and
 * failing to read both come back as an empty optional, and only the failure is logged.
 */
#include "features/field/van_stock_counts.h"

#include "core/log.h"
#include "features/field/van_stock_writer.h"

namespace kp {

QCoro::Task<std::optional<int>> countVanItems(
    db::DatabaseHandle database, QString businessId, QString userId)
{
    // The same open day and stock lines the van screens show (VanStockWriter).
    auto task = database.job([businessId, userId](db::SqliteConnection &c) -> std::optional<int> {
        VanStockWriter reader(c, Clock::system(), IdSource::system());
        const std::optional<db::VanDay> day = reader.findOpenDay(businessId, userId);
        if (!day)
            return std::nullopt;
        return int(reader.stock(day->id).size());
    });
    const Result<std::optional<int>> result = co_await task;
    if (result.isFailure()) {
        logLine(QStringLiteral("❌ Açık araç günü okunamadı: ") + db::failureText(result.failure()));
        co_return std::nullopt;
    }
    // An inner empty optional, meaning no open day, passes through here as a success.
    co_return result.value();
}

} // namespace kp

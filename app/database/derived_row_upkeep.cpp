#include "database/derived_row_upkeep.h"

#include "database/customer_search_keys.h"
#include "database/migrations/customer_totals.h"

namespace kp::db {

namespace {

/// The triggers of the customers' derived rows, each rebuilt from the rows when missing.
constexpr const char *kUpkeepTriggers[]
    = { "customer_search_keys_insert", "customer_search_keys_update", "customer_search_keys_delete",
          "customer_totals_insert", "customer_totals_update", "customer_totals_delete" };

} // namespace

void pauseDerivedRowUpkeep(SqliteConnection &c)
{
    for (const char *trigger : kUpkeepTriggers)
        c.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(trigger)));
}

bool derivedRowUpkeepPaused(SqliteConnection &c)
{
    for (const char *trigger : kUpkeepTriggers)
        if (!c.scalar(
                  QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = ?"),
                  { QString::fromLatin1(trigger) })
                 .isValid())
            return true;
    return false;
}

void rebuildDerivedRows(SqliteConnection &c)
{
    if (!derivedRowUpkeepPaused(c))
        return;
    ensureCustomerSearchKeys(c);
    ensureCustomerTotals(c);
}

} // namespace kp::db

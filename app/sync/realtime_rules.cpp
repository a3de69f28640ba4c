/*
 * Answers the questions live sync asks about a table, a channel or an incoming row, mostly as pure
 * functions on strings and flags. routeOf sorts tables on top of the realtimeTables list, and
 * channelName and channelFilter build what a subscription is opened with. PendingEventBuffer is
 * the one piece with state: add fills it, and after an overflow drain or clear must run before it
 * holds events again.
 */
#include "sync/realtime_rules.h"

#include <QSet>

namespace kp::sync {

const QStringList &realtimeTables()
{
    static const QStringList tables {
        QStringLiteral("businesses"),
        QStringLiteral("business_members"),
        QStringLiteral("categories"),
        QStringLiteral("products"),
        QStringLiteral("customers"),
        QStringLiteral("sales"),
        QStringLiteral("sale_items"),
        QStringLiteral("credits"),
        QStringLiteral("payments"),
        QStringLiteral("stock_movements"),
        QStringLiteral("notes"),
        QStringLiteral("orders"),
        QStringLiteral("order_items"),
        QStringLiteral("route_visits"),
        QStringLiteral("van_days"),
        QStringLiteral("van_movements"),
        QStringLiteral("cash_handovers"),
        QStringLiteral("suppliers"),
        QStringLiteral("invoices"),
        QStringLiteral("supplier_payments"),
        QStringLiteral("daily_incomes"),
        QStringLiteral("product_costs"),
        QStringLiteral("expenses"),
    };
    return tables;
}

// The direct set is asked first, then the full list: of the 23 tables, 10 are direct and the other
// 13 come out as syncOnly. A table added to the direct set alone would be routed as direct yet get
// no channel.
RealtimeRoute routeOf(const QString &table)
{
    static const QSet<QString> direct { QStringLiteral("businesses"), QStringLiteral("categories"),
        QStringLiteral("products"), QStringLiteral("customers"), QStringLiteral("sales"),
        QStringLiteral("sale_items"), QStringLiteral("credits"), QStringLiteral("payments"),
        QStringLiteral("stock_movements"), QStringLiteral("notes") };
    if (direct.contains(table))
        return RealtimeRoute::direct;
    return realtimeTables().contains(table) ? RealtimeRoute::syncOnly : RealtimeRoute::unknown;
}

bool isBalanceBearing(const QString &table)
{
    return table == QLatin1String("sales") || table == QLatin1String("credits")
        || table == QLatin1String("payments");
}

QString channelName(const QString &businessId, const QString &table)
{
    return QStringLiteral("sync_") + businessId + QLatin1Char('_') + table;
}

QString channelFilter(const QString &businessId, const QString &table)
{
    const QString column = table == QLatin1String("businesses") ? QStringLiteral("id")
                                                                : QStringLiteral("business_id");
    return column + QStringLiteral("=eq.") + businessId;
}

SyncEventType eventTypeOf(const QString &wireType)
{
    const QString t = wireType.toUpper();
    if (t == QLatin1String("INSERT"))
        return SyncEventType::insert;
    if (t == QLatin1String("DELETE"))
        return SyncEventType::remove;
    return SyncEventType::update;
}

bool isPermanentChannelFailure(bool timedOut, const QString &reason)
{
    // The time-out is weighed first, so a timed-out channel stays retryable even with "invalid" in
    // its reason.
    if (timedOut || reason.isEmpty())
        return false;
    // Matching is by lower-case fragment: "Permission denied" becomes "permission denied",
    // contains "permission" and is final, while "socket closed" matches no word and may be
    // retried.
    const QString text = reason.toLower();
    static const char *const words[] = { "unauthorized", "permission", "not allowed", "mismatch",
        "filter", "does not exist", "invalid" };
    for (const char *w : words) {
        if (text.contains(QLatin1String(w)))
            return true;
    }
    return false;
}

IncomingChangeDecision decideRemoteChange(bool localNeedsSync, bool localExists, bool stampsKnown)
{
    if (!localExists || !localNeedsSync)
        return IncomingChangeDecision::apply;
    if (!stampsKnown)
        return IncomingChangeDecision::keepLocal;
    return IncomingChangeDecision::conflict;
}

PendingEventBuffer::Answer PendingEventBuffer::add(RealtimeChangeEvent event)
{
    if (m_overflowed)
        return Answer::fullDownloadNeeded;
    if (m_events.size() < m_limit) {
        m_events.append(std::move(event));
        return Answer::held;
    }
    // With a limit of 500, the 501st event is dropped together with the 500 held ones. The mark
    // then outlives the emptied list, so size() is 0 while isEmpty() is still false.
    m_overflowed = true;
    m_events.clear();
    return Answer::fullDownloadNeeded;
}

QList<RealtimeChangeEvent> PendingEventBuffer::drain()
{
    if (m_overflowed) {
        clear();
        return {};
    }
    return std::exchange(m_events, {});
}

void PendingEventBuffer::clear()
{
    m_overflowed = false;
    m_events.clear();
}

} // namespace kp::sync

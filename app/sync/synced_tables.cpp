#include "sync/synced_tables.h"

namespace kp::sync {

const QStringList &uploadTableOrder()
{
    static const QStringList order {
        QStringLiteral("businesses"),
        QStringLiteral("categories"),
        QStringLiteral("products"),
        QStringLiteral("customers"),
        QStringLiteral("sales"),
        QStringLiteral("sale_items"),
        QStringLiteral("orders"),
        QStringLiteral("order_items"),
        QStringLiteral("reminders"),
        QStringLiteral("van_days"),
        QStringLiteral("van_movements"),
        QStringLiteral("route_visits"),
        QStringLiteral("credits"),
        QStringLiteral("payments"),
        QStringLiteral("stock_movements"),
        QStringLiteral("notes"),
        QStringLiteral("suppliers"),
        QStringLiteral("invoices"),
        QStringLiteral("ocr_corrections"),
        QStringLiteral("supplier_payments"),
        QStringLiteral("daily_incomes"),
        QStringLiteral("expenses"),
    };
    return order;
}

const QStringList &unsyncedCountOrder()
{
    static const QStringList order {
        QStringLiteral("businesses"),
        QStringLiteral("categories"),
        QStringLiteral("products"),
        QStringLiteral("customers"),
        QStringLiteral("suppliers"),
        QStringLiteral("sales"),
        QStringLiteral("sale_items"),
        QStringLiteral("credits"),
        QStringLiteral("payments"),
        QStringLiteral("stock_movements"),
        QStringLiteral("invoices"),
        QStringLiteral("notes"),
        QStringLiteral("ocr_corrections"),
        QStringLiteral("supplier_payments"),
        QStringLiteral("daily_incomes"),
        QStringLiteral("expenses"),
        QStringLiteral("orders"),
        QStringLiteral("order_items"),
        QStringLiteral("reminders"),
        QStringLiteral("route_visits"),
        QStringLiteral("van_days"),
        QStringLiteral("van_movements"),
    };
    return order;
}

const QStringList &backupCountOrder()
{
    static const QStringList order {
        QStringLiteral("businesses"),
        QStringLiteral("categories"),
        QStringLiteral("products"),
        QStringLiteral("customers"),
        QStringLiteral("sales"),
        QStringLiteral("sale_items"),
        QStringLiteral("credits"),
        QStringLiteral("payments"),
        QStringLiteral("orders"),
        QStringLiteral("order_items"),
        QStringLiteral("reminders"),
        QStringLiteral("van_days"),
        QStringLiteral("van_movements"),
        QStringLiteral("route_visits"),
        QStringLiteral("stock_movements"),
        QStringLiteral("notes"),
        QStringLiteral("suppliers"),
        QStringLiteral("supplier_payments"),
        QStringLiteral("daily_incomes"),
        QStringLiteral("expenses"),
        QStringLiteral("invoices"),
        QStringLiteral("ocr_corrections"),
    };
    return order;
}

bool isUploadedTable(const QString &table)
{
    return uploadTableOrder().contains(table);
}

} // namespace kp::sync

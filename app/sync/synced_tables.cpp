/*
 * Keeps the uploaded table names in three walking orders, each list built on first use and then
 * handed out by reference, and derives the membership test from the upload order. Also builds the
 * marks for statements that bind a list of ids.
 */
#include "sync/synced_tables.h"

#include <initializer_list>

namespace kp::sync {

namespace {

QStringList names(std::initializer_list<const char *> tables)
{
    QStringList out;
    for (const char *t : tables)
        out << QLatin1String(t);
    return out;
}

} // namespace

const QStringList &uploadTableOrder()
{
    // Parents stand before their children here, such as sales before sale_items and credits before
    // payments. The three lists are written out separately, so a new table must be added to each,
    // and to UploadedRecords in waiting_rows.cpp.
    static const QStringList order = names({ "businesses", "categories", "products", "customers",
        "sales", "sale_items", "orders", "order_items", "reminders", "van_days", "van_movements",
        "route_visits", "credits", "payments", "stock_movements", "notes", "suppliers", "invoices",
        "ocr_corrections", "supplier_payments", "daily_incomes", "expenses" });
    return order;
}

const QStringList &unsyncedCountOrder()
{
    static const QStringList order = names({ "businesses", "categories", "products", "customers",
        "suppliers", "sales", "sale_items", "credits", "payments", "stock_movements", "invoices",
        "notes", "ocr_corrections", "supplier_payments", "daily_incomes", "expenses", "orders",
        "order_items", "reminders", "route_visits", "van_days", "van_movements" });
    return order;
}

const QStringList &backupCountOrder()
{
    static const QStringList order = names({ "businesses", "categories", "products", "customers",
        "sales", "sale_items", "credits", "payments", "orders", "order_items", "reminders",
        "van_days", "van_movements", "route_visits", "stock_movements", "notes", "suppliers",
        "supplier_payments", "daily_incomes", "expenses", "invoices", "ocr_corrections" });
    return order;
}

bool isUploadedTable(const QString &table)
{
    return uploadTableOrder().contains(table);
}

QString placeholderList(qsizetype n)
{
    // Each id after the first adds ",?", so n = 3 gives "?,?,?". An n of 0 still gives one mark,
    // which would need a bound value.
    return QStringLiteral("?") + QStringLiteral(",?").repeated(qMax<qsizetype>(n, 1) - 1);
}

} // namespace kp::sync

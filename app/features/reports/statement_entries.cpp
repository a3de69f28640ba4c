/*
 * Reads a customer's sales with one query, fetches their product lines in groups and joins the two
 * in memory by sale id. readStatementEntries does this on whatever connection it is handed;
 * loadStatementEntries wraps it in a database job for callers that have no connection. Kinds and
 * notes go through statementKindOf and statementNote, so the entries come out ready for
 * buildStatementData.
 */
#include "features/reports/statement_entries.h"

#include "core/translation_service.h"

#include "database/record_statements.h"
#include "database/rows/records.h"

#include <QHash>

namespace kp {

namespace {

QHash<QString, QVector<StatementItem>> readItems(
    db::SqliteConnection &c, const QVector<db::Sale> &sales)
{
    QHash<QString, QVector<StatementItem>> bySale;
    // With 1200 sales the loop runs three queries, for 500, 500 and 200 ids; the last group is cut
    // to what is left.
    for (qsizetype from = 0; from < sales.size(); from += kStatementItemGroup) {
        const qsizetype count = std::min<qsizetype>(kStatementItemGroup, sales.size() - from);
        QVariantList ids;
        ids.reserve(count);
        for (qsizetype i = from; i < from + count; ++i)
            ids << sales[i].id;
        // One placeholder per id keeps the ids bound values: three ids give "sale_id IN (?,?,?)".
        QStringList marks(count, QStringLiteral("?"));
        const QVector<db::SaleItem> items = db::selectRecords<db::SaleItem>(c,
            QStringLiteral("sale_id IN (") + marks.join(QLatin1Char(','))
                + QStringLiteral(") AND deleted_at IS NULL"),
            ids, QStringLiteral("created_at ASC"));
        for (const db::SaleItem &item : items)
            bySale[item.saleId].append(StatementItem {
                item.productName, item.quantity, item.unit, item.unitPrice, item.totalAmount });
    }
    return bySale;
}

/// The one item of an amount-only credit sale names no product.
bool isPlaceholderLine(const QVector<StatementItem> &items)
{
    if (items.size() != 1)
        return false;
    const QString name = items.first().productName.trimmed().toLower();
    return name == QLatin1String("veresiye") || name == QLatin1String("credit");
}

} // namespace

QVector<StatementEntry> readStatementEntries(db::SqliteConnection &c, const QString &customerId)
{
    // IS NOT keeps sales whose status is NULL; with <> the comparison would yield NULL and drop
    // them.
    const QVector<db::Sale> sales = db::selectRecords<db::Sale>(c,
        QStringLiteral("customer_id = ? AND deleted_at IS NULL AND status IS NOT 'cancelled'"),
        { customerId });
    if (sales.isEmpty())
        return {};
    const QHash<QString, QVector<StatementItem>> items = readItems(c, sales);
    QVector<StatementEntry> entries;
    entries.reserve(sales.size());
    for (const db::Sale &sale : sales) {
        StatementEntry e;
        e.date = sale.saleDate.toLocalTime();
        e.kind = statementKindOf(sale.saleType);
        e.documentNumber = sale.saleNumber;
        e.amount = sale.totalAmount;
        e.paymentMethod = sale.paymentMethod;
        e.note = statementNote(sale.notes);
        // A sale without live items has no key in the hash, and value() then gives an empty list.
        e.items = items.value(sale.id);
        if (isPlaceholderLine(e.items))
            e.items.clear();
        entries.append(std::move(e));
    }
    return entries;
}

QCoro::Task<Result<QVector<StatementEntry>>> loadStatementEntries(
    db::DatabaseHandle database, QString customerId)
{
    auto task = database.job(
        [customerId](db::SqliteConnection &c) { return readStatementEntries(c, customerId); },
        { AppFailure(translate(QStringLiteral("Müşteri kayıtları okunamadı")),
            QStringLiteral("statement_read_failed")) });
    auto result = co_await task;
    co_return result;
}

} // namespace kp

/*
 * Runs the finance queries and updates on a connection the caller hands in, and keeps no state
 * between calls. Reads pair a WHERE text of positional ? marks with an argument list in the same
 * order, and turn date bounds into whole seconds before comparing. Updates and soft deletes share
 * one row condition and judge success by the number of changed rows, where zero becomes a
 * not-found failure. No transaction is opened here, so a find followed by a replace is only as
 * atomic as the caller makes it.
 */
#include "features/finance/finance_repository.h"

#include "core/result.h"
#include "core/translation_service.h"

#include "database/record_statements.h"

namespace kp {

using db::SqliteConnection;

namespace {

// The id is bound first and the business second, so callers pass { id, businessId }. Deleted rows
// do not match, so a second delete changes nothing and the first deleted_at stands.
const QString kLiveOfBusiness
    = QStringLiteral("\"id\" = ? AND business_id = ? AND deleted_at IS NULL");

// Drops the milliseconds, so 10:00:00.900 binds the same value as 10:00:00.
qint64 secs(const QDateTime &t)
{
    return t.toSecsSinceEpoch();
}

/// The soft delete every finance table shares; the entity names the row in "{0} bulunamadı".
template <typename Companion>
void softDelete(SqliteConnection &c, const QString &businessId, const QString &id,
    const QDateTime &now, const QString &entity)
{
    // No table name is passed, so the Companion type has to select the table. Designated
    // initializers must follow declaration order, so each Companion needs needsSync, updatedAt and
    // deletedAt in this order.
    const int changed
        = db::updateRecords(c, Companion { .needsSync = true, .updatedAt = now, .deletedAt = now },
            kLiveOfBusiness, { id, businessId });
    if (changed == 0)
        throw AppFailure::notFound(entity);
}

} // namespace

ExpenseTotals expenseTotals(
    SqliteConnection &c, const QString &businessId, const QDateTime &start, const QDateTime &end)
{
    const auto rows = c.query(
        QStringLiteral("SELECT COUNT(*), SUM(amount) FROM expenses WHERE business_id = ? "
                       "AND deleted_at IS NULL AND expense_date >= ? AND expense_date <= ?"),
        { businessId, secs(start), secs(end) });
    ExpenseTotals totals;
    // An aggregate without GROUP BY gives one row even when nothing matches; the check only guards
    // first().
    if (!rows.isEmpty()) {
        totals.count = rows.first().at(0).toInt();
        totals.amount = rows.first().at(1).toDouble(); // a null sum reads as 0
    }
    return totals;
}

QVector<db::DailyIncome> FinanceRepository::getDailyIncomes(SqliteConnection &c,
    const QString &businessId, const QDateTime &start, const QDateTime &end,
    const std::optional<QString> &incomeType)
{
    // The ? marks are filled by position, so the optional clause and its argument are both added
    // last.
    QString where = QStringLiteral("business_id = ? AND deleted_at IS NULL AND income_date >= ? "
                                   "AND income_date <= ?");
    QVariantList args { businessId, secs(start), secs(end) };
    if (incomeType) {
        where += QStringLiteral(" AND income_type = ?");
        args << *incomeType;
    }
    return db::selectRecords<db::DailyIncome>(
        c, where, args, QStringLiteral("income_date DESC, rowid DESC"));
}

QVector<db::SupplierPayment> FinanceRepository::getSupplierPayments(SqliteConnection &c,
    const QString &businessId, const std::optional<QDateTime> &start,
    const std::optional<QDateTime> &end, const std::optional<QString> &entryType)
{
    // Each filter adds its clause and its argument together, which keeps both in step. With only
    // an end given, the arguments are the business and the end, and the range is open at the
    // start.
    QString where = QStringLiteral("business_id = ? AND deleted_at IS NULL");
    QVariantList args { businessId };
    if (entryType) {
        where += QStringLiteral(" AND entry_type = ?");
        args << *entryType;
    }
    if (start) {
        where += QStringLiteral(" AND payment_date >= ?");
        args << secs(*start);
    }
    if (end) {
        where += QStringLiteral(" AND payment_date <= ?");
        args << secs(*end);
    }
    return db::selectRecords<db::SupplierPayment>(
        c, where, args, QStringLiteral("payment_date DESC, rowid DESC"));
}

QVector<db::Expense> FinanceRepository::getExpenses(SqliteConnection &c, const QString &businessId,
    const QDateTime &start, const QDateTime &end, int limit)
{
    // The limit goes last in the arguments because its ? sits in the ordering text, after the
    // WHERE marks. The rowid settles expenses with equal dates, so the cut at the limit is
    // repeatable.
    return db::selectRecords<db::Expense>(c,
        QStringLiteral("business_id = ? AND deleted_at IS NULL AND expense_date >= ? AND "
                       "expense_date <= ?"),
        { businessId, secs(start), secs(end), limit },
        QStringLiteral("expense_date DESC, rowid DESC LIMIT ?"));
}

QVector<db::Supplier> FinanceRepository::getSuppliers(
    SqliteConnection &c, const QString &businessId)
{
    return db::selectRecords<db::Supplier>(c,
        QStringLiteral("business_id = ? AND deleted_at IS NULL"), { businessId },
        QStringLiteral("name, rowid"));
}

std::optional<db::DailyIncome> FinanceRepository::findDailyIncomeOfDay(SqliteConnection &c,
    const QString &businessId, const QDateTime &date, const QString &incomeType)
{
    const QDateTime dayStart(date.toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
    const QDateTime dayEnd = dayStart.addSecs(24 * 3600);
    // Two rows are enough to tell a single income from duplicates, so no more are read.
    const auto rows = db::selectRecords<db::DailyIncome>(c,
        QStringLiteral("business_id = ? AND income_type = ? AND income_date >= ? AND "
                       "income_date < ? AND deleted_at IS NULL"),
        { businessId, incomeType, secs(dayStart), secs(dayEnd) }, QStringLiteral("rowid LIMIT 2"));
    // Picking one of several rows could make a later replace change the wrong one, so the call
    // fails instead.
    if (rows.size() > 1)
        throw AppFailure(translate(QStringLiteral("Bu gün için birden fazla gelir kaydı var")),
            QStringLiteral("duplicate_daily_income"));
    return rows.isEmpty() ? std::nullopt : std::optional<db::DailyIncome>(rows.first());
}

double FinanceRepository::purchasesTotal(
    SqliteConnection &c, const QString &businessId, const QDateTime &start, const QDateTime &end)
{
    // TOTAL gives 0.0 where SUM would give null, so a range without invoices needs no special
    // case.
    return c
        .scalar(QStringLiteral("SELECT TOTAL(total_amount) FROM invoices WHERE business_id = ? "
                               "AND deleted_at IS NULL AND invoice_date >= ? AND "
                               "invoice_date <= ?"),
            { businessId, secs(start), secs(end) })
        .toDouble();
}

void FinanceRepository::replaceDailyIncome(SqliteConnection &c, const db::DailyIncome &row)
{
    // The income's date and type are not written. needsSync and updatedAt are taken from the row
    // as it stands, so the caller must set them before the call, unlike in softDelete.
    const int changed = db::updateRecords(c,
        db::DailyIncomesCompanion { .amount = row.amount,
            .description = row.description,
            .notes = row.notes,
            .needsSync = row.needsSync,
            .updatedAt = row.updatedAt },
        kLiveOfBusiness, { row.id, row.businessId });
    if (changed == 0)
        throw AppFailure::notFound(translate(QStringLiteral("Gelir")));
}

void FinanceRepository::softDeleteSupplierPayment(
    SqliteConnection &c, const QString &businessId, const QString &id, const QDateTime &now)
{
    softDelete<db::SupplierPaymentsCompanion>(
        c, businessId, id, now, translate(QStringLiteral("Ödeme")));
}

void FinanceRepository::softDeleteDailyIncome(
    SqliteConnection &c, const QString &businessId, const QString &id, const QDateTime &now)
{
    softDelete<db::DailyIncomesCompanion>(
        c, businessId, id, now, translate(QStringLiteral("Gelir")));
}

void FinanceRepository::softDeleteExpense(
    SqliteConnection &c, const QString &businessId, const QString &id, const QDateTime &now)
{
    softDelete<db::ExpensesCompanion>(c, businessId, id, now, translate(QStringLiteral("Gider")));
}

} // namespace kp

#pragma once

// The figures of a customer statement ("döküm"): the customer's ledger records of a period with
// the debt carried in from before it, a running balance after every record, the totals and the
// debt left at its end. Pure computation over records read beforehand (statement_entries.h);
// the document is statement_pdf.h.
//
//   StatementData data = buildStatementData(options, entries, customer.openingBalance,
//   now);

#include "features/customers/statement_options.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <optional>

namespace kp {

/// The kind of a ledger record on the statement.
enum class EkstreTur {
    veresiye, ///< a credit purchase: raises the debt
    odeme, ///< a payment: lowers the debt
    pesin, ///< a cash purchase: paid at once, the debt stays
};

/// One product line of a record.
struct StatementItem
{
    QString productName {};
    double quantity = 0;
    QString unit {};
    double unitPrice = 0;
    double lineTotal = 0;
    bool operator==(const StatementItem &) const = default;
};

/// One ledger record of the customer.
struct StatementEntry
{
    /// The sale's date, local time.
    QDateTime date {};
    EkstreTur kind = EkstreTur::veresiye;
    QString documentNumber {};
    /// Positive.
    double amount = 0;
    QString paymentMethod {};
    /// None for an empty note and for the default notes quick entry stores.
    std::optional<QString> note {};
    QVector<StatementItem> items {};
    bool operator==(const StatementEntry &) const = default;
};

/// One printed line: the record and where the balances stand after it.
struct StatementRow
{
    StatementEntry entry {};
    /// The debt after the record (unrounded).
    double balance = 0;
    /// The purchases of the printed lines so far (unrounded).
    double purchases = 0;
};

struct StatementData
{
    StatementOptions options {};
    /// Local midnight of the first day shown.
    QDateTime periodStart {};
    /// Local midnight of the last day chosen, or the time of the computation.
    QDateTime periodEnd {};
    /// The debt before the period, rounded to the kuruş (the opening balance without a start).
    double previousBalance = 0;
    /// Credit and (when included) cash purchases of the period.
    double purchaseTotal = 0;
    /// Payments and (when included) cash purchases of the period.
    double paymentTotal = 0;
    int purchaseCount = 0;
    int paymentCount = 0;
    /// The debt at the period's end; negative when the customer paid more.
    double closingBalance = 0;
    QVector<StatementRow> rows {};
};

/// The kind of a sale type: "credit" veresiye, "payment" odeme, any other type pesin.
EkstreTur statementKindOf(const QString &saleType);

/// The note a statement shows: trimmed; none when empty or one of the default notes of quick
/// entry ("hızlı kayıt", "quick entry", "satış", "sale", in any case).
std::optional<QString> statementNote(const std::optional<QString> &notes);

/// The statement of the records for the options. Totals and counts cover every record of the
/// period whatever the content choice, which only decides the printed lines. The period's
/// bounds are calendar days of local time: the start day from its midnight, the end day to the
/// midnight that starts the next day, whatever the clocks do in between. `now` is the end
/// without an end date and gives today when there are no records and no start.
StatementData buildStatementData(const StatementOptions &options,
    const QVector<StatementEntry> &entries, double openingBalance, const QDateTime &now);

} // namespace kp

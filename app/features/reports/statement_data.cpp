/*
 * Turns debt records and an opening balance into statement rows with running balances, plus totals
 * for a period. buildStatementData walks the records once in date order: those before the period
 * just move the balance carried in, the first one after its last day ends the walk, and the rest
 * are counted and, if the content option allows, listed. The other functions sort sale types into
 * kinds and drop notes that say nothing.
 */
#include "features/reports/statement_data.h"

#include "core/money.h"

#include <algorithm>

namespace kp {

namespace {

QDateTime localMidnight(const QDate &day)
{
    return QDateTime(day, QTime(0, 0), Qt::LocalTime);
}

/// The part a record plays in the debt.
double debtEffect(const StatementEntry &e)
{
    switch (e.kind) {
    case EkstreTur::veresiye:
        return e.amount;
    case EkstreTur::odeme:
        return -e.amount;
    case EkstreTur::pesin:
        break;
    }
    // A cash sale is bought and paid at once, so the debt stays the same.
    return 0;
}

bool listed(EkstreIcerik content, EkstreTur kind)
{
    // Cash sales are listed with purchases but not with payments, although the totals count them
    // as both.
    switch (content) {
    case EkstreIcerik::alinanlar:
        return kind != EkstreTur::odeme;
    case EkstreIcerik::odemeler:
        return kind == EkstreTur::odeme;
    case EkstreIcerik::hepsi:
        break;
    }
    return true;
}

} // namespace

EkstreTur statementKindOf(const QString &saleType)
{
    if (saleType == QLatin1String("credit"))
        return EkstreTur::veresiye;
    if (saleType == QLatin1String("payment"))
        return EkstreTur::odeme;
    // Any unknown type lands here too, and so never changes the balance.
    return EkstreTur::pesin;
}

std::optional<QString> statementNote(const std::optional<QString> &notes)
{
    if (!notes)
        return std::nullopt;
    const QString trimmed = notes->trimmed();
    // QString::toLower maps without a locale: "SATIŞ" becomes "satiş" (dotted i), which is not
    // a default note and stays.
    const QString folded = trimmed.toLower();
    static const QStringList defaults { QStringLiteral("hızlı kayıt"),
        QStringLiteral("quick entry"), QStringLiteral("satış"), QStringLiteral("sale") };
    // " Quick Entry " gives no note; other notes keep their own upper and lower case.
    if (trimmed.isEmpty() || defaults.contains(folded))
        return std::nullopt;
    return trimmed;
}

StatementData buildStatementData(const StatementOptions &options,
    const QVector<StatementEntry> &entries, double openingBalance, const QDateTime &now)
{
    QVector<StatementEntry> sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
        if (a.date != b.date)
            return a.date < b.date;
        return a.documentNumber < b.documentNumber;
    });
    // Bounds by calendar day, never by adding hours: a day with a clock change is 23 or 25
    // hours long and must still count as one day.
    const std::optional<QDateTime> startBound = options.startDate
        ? std::optional(localMidnight(options.startDate->toLocalTime().date()))
        : std::nullopt;
    const std::optional<QDate> endDay
        = options.endDate ? std::optional(options.endDate->toLocalTime().date()) : std::nullopt;
    // Exclusive: an end day of 31 March gives 1 April 00:00, so the whole last day counts.
    const std::optional<QDateTime> endBound
        = endDay ? std::optional(localMidnight(endDay->addDays(1))) : std::nullopt;

    StatementData data;
    data.options = options;
    double balance = openingBalance;
    double previous = openingBalance;
    double purchases = 0;
    for (const StatementEntry &e : sorted) {
        if (endBound && e.date >= *endBound)
            break;
        // Done before any record is skipped, so unlisted ones still move the balance. Opening at
        // 100, a credit of 50 before the start makes previous 150; a payment of 30 inside the
        // period then gives 120.
        balance += debtEffect(e);
        if (startBound && e.date < *startBound) {
            previous = balance;
            continue;
        }
        if (e.kind == EkstreTur::pesin && !options.includeCashSales)
            continue;
        if (e.kind != EkstreTur::odeme) {
            ++data.purchaseCount;
            data.purchaseTotal += e.amount;
        }
        if (e.kind != EkstreTur::veresiye) {
            ++data.paymentCount;
            data.paymentTotal += e.amount;
        }
        if (!listed(options.content, e.kind))
            continue;
        // Runs over listed rows only, unlike purchaseTotal; a payment row repeats the sum so far.
        if (e.kind != EkstreTur::odeme)
            purchases += e.amount;
        data.rows.append(StatementRow { e, balance, purchases });
    }

    const QDate firstDay
        = sorted.isEmpty() ? now.toLocalTime().date() : sorted.first().date.toLocalTime().date();
    data.periodStart = startBound ? *startBound : localMidnight(firstDay);
    data.periodEnd = endDay ? localMidnight(*endDay) : now.toLocalTime();
    // Rounded once at the end, so rounding errors do not add up; the rows keep unrounded values.
    data.previousBalance = roundToKurus(previous);
    data.purchaseTotal = roundToKurus(data.purchaseTotal);
    data.paymentTotal = roundToKurus(data.paymentTotal);
    data.closingBalance = roundToKurus(balance);
    return data;
}

} // namespace kp

/*
 * Pure functions over handover and sale lists: they add up amounts per member and local calendar
 * day, compare handed with collected money, and turn amounts and states into text. They keep no
 * state of their own.
 */
#include "features/field/cash_handover_rules.h"

#include "core/money.h"
#include "core/money_input_rules.h"
#include "core/translation_service.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace kp {

QString handoverDayKey(const QString &userId, const QDate &day)
{
    return userId + QLatin1Char('|') + QString::number(day.year()) + QLatin1Char('-')
        + QString::number(day.month()) + QLatin1Char('-') + QString::number(day.day());
}

std::optional<double> parseHandoverAmount(const QString &text)
{
    const std::optional<double> value = readMoneyInput(text);
    // The sign is tested in whole cents, so a positive value too small to make one cent is refused
    // like zero.
    if (!value || toCents(*value) <= 0 || !isMoneyWithinLimit(roundToKurus(*value)))
        return std::nullopt;
    return roundToKurus(*value);
}

double handedForDay(const QList<CashHandover> &list, const QString &userId, const QDate &day)
{
    double sum = 0;
    for (const CashHandover &h : list)
        if (h.userId == userId && !h.rejectedAt && h.forDate.date() == day)
            sum += h.amount;
    return sum;
}

std::optional<double> remainingToHandOver(
    double suggested, const QList<CashHandover> &list, const QString &userId, const QDate &day)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(suggested > 0))
        return std::nullopt;
    // With 500 suggested and 300 already handed over, 200 is left; with 500 or more handed over
    // the result is none.
    const double remaining = suggested - handedForDay(list, userId, day);
    return remaining > 0 ? std::optional(remaining) : std::nullopt;
}

QString handoverAmountFieldText(double amount)
{
    return moneyFieldText(amount);
}

QHash<QString, double> collectionsByMemberDay(const QVector<db::Sale> &sales)
{
    QHash<QString, double> sums;
    for (const db::Sale &sale : sales) {
        if (sale.saleType != u"cash" && sale.saleType != u"payment")
            continue;
        if (sale.status == u"cancelled" || sale.deletedAt)
            continue;
        // A missing key starts at 0. The local date is taken because near midnight the UTC date
        // can be a different day.
        sums[handoverDayKey(sale.userId, sale.createdAt.toLocalTime().date())] += sale.totalAmount;
    }
    return sums;
}

QString handoverStatusLabel(const CashHandover &h)
{
    if (h.confirmedAt)
        return translate(QStringLiteral("Alındı"));
    if (!h.rejectedAt)
        return translate(QStringLiteral("Onay bekliyor"));
    return translate(QStringLiteral("Reddedildi"));
}

QString reconciliationState(double handed, double collected)
{
    const double difference = handed - collected;
    // The tolerance absorbs rounding noise from summing doubles: 150 against 100 is "over", 80
    // against 100 is "short".
    if (std::abs(difference) < 0.01)
        return QStringLiteral("ok");
    return difference > 0 ? QStringLiteral("over") : QStringLiteral("short");
}

} // namespace kp

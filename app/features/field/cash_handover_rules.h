#pragma once

// The arithmetic of the cash handover screen, apart from any window: the key of a member's
// day, the amount field's reading, what a member handed over for a day, how much is still to
// hand over of a suggested amount, and what each member collected per day from the local cash
// and payment sales (credit sales are no cash).

#include "features/field/cash_handover_service.h"

#include "database/rows/sale.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QVector>

#include <optional>

namespace kp {

/// "user|2024-3-5": the member and the calendar day, numbers without leading zeros.
QString handoverDayKey(const QString &userId, const QDate &day);

/// The amount field's text as an amount, read by the one money reader ("1.250,50" is 1250.5),
/// rounded to the kuruş and above 0; none for a blank, refused or zero text.
std::optional<double> parseHandoverAmount(const QString &text);

/// The amounts of the member's records for the day that were not rejected.
double handedForDay(const QList<CashHandover> &list, const QString &userId, const QDate &day);

/// What is left of a suggested amount once the member's records for the day (not rejected)
/// are counted; none when nothing is left.
std::optional<double> remainingToHandOver(
    double suggested, const QList<CashHandover> &list, const QString &userId, const QDate &day);

/// The amount written for the field as every money field holds it ("150,50" in Turkish).
QString handoverAmountFieldText(double amount);

/// Per handoverDayKey, the totals of the cash and payment sales (whoever recorded them, on the
/// local day of their creation); credit sales and cancelled sales do not count.
QHash<QString, double> collectionsByMemberDay(const QVector<db::Sale> &sales);

/// "Alındı" when confirmed (whatever else is set), else "Onay bekliyor" while not rejected,
/// else "Reddedildi".
QString handoverStatusLabel(const CashHandover &h);

/// The reconciliation of handed against collected: "ok" within a kuruş, "over" or "short".
QString reconciliationState(double handed, double collected);

} // namespace kp

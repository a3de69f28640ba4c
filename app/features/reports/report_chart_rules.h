#pragma once

// How the reports draw their figures: short money labels on the trend's value axis, the grid
// interval, which days the time axis names, and the colours that carry a meaning.

#include <QColor>
#include <QString>
#include <QVector>

namespace kp {

/// The currency's sign before a short amount ("₺", "$", "€"; any other code as it is).
QString currencySign(const QString &currency);

/// A short amount for the trend's value axis, the currency's own sign first: from a thousand up
/// one decimal at most ("₺1,5B", "₺2Mn", "₺3,1Mr" in Turkish; "₺1.5K", "₺2M", "₺3.1B" in
/// English), below a thousand the whole amount ("₺856").
QString compactMoneyLabel(double value, const QString &currency);

/// The trend's grid interval: the ceiling of max / 4, or 1000 when max is not above 0.
double trendGridInterval(double max);

/// Every k-th day is named on the time axis: 1 up to 7 points, 2 up to 14, 5 beyond.
int trendLabelStep(int points);

namespace reportColors {
/// Sales green, payments and collections blue, receivables amber, expenses and low stock red.
QColor sales();
QColor payments();
QColor receivables();
QColor expenses();
/// The category ring's colours, used in this order and repeated.
QColor category(int index);
} // namespace reportColors

} // namespace kp

/*
 * Cleans typed quantity text and reads it as a number, giving QML an invalid QVariant when there
 * is no usable quantity.
 */
#include "features/ledger/product_line_rules.h"

#include "core/number_format.h"

#include <QRegularExpression>

#include <cmath>

namespace kp {

QString filterQuantityText(const QString &text)
{
    // Every part is optional, so the pattern always matches: "12,5kg" gives "12,5" and "abc" gives
    // an empty string.
    static const QRegularExpression start(QStringLiteral("^\\d*[.,]?\\d*"));
    return start.match(text).captured(0);
}

std::optional<double> readQuantityInput(const QString &text)
{
    const std::optional<double> value = readQuantityText(text);
    if (!value || !(*value > 0))
        return std::nullopt;
    return value;
}

QVariant ProductLineRules::quantityOf(const QString &text) const
{
    const auto q = readQuantityInput(text);
    return q ? QVariant(*q) : QVariant();
}

} // namespace kp

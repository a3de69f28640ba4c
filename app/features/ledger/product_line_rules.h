#pragma once

// The product line editor's rules: what its quantity input accepts, when its minus button
// works, when stock runs short, and a line's total.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kp {

/// The longest start of the text that reads digits, at most one "." or ",", digits
/// ("1.2.3" keeps "1.2"; letters are dropped from where they start).
QString filterQuantityText(const QString &text);

/// The typed quantity when it is a number above 0 ("2,5" is 2.5); none for an empty input,
/// zero or a lone separator, which leave the line's quantity as it was.
std::optional<double> readQuantityInput(const QString &text);

/// The minus button works above a quantity of 1.
inline bool quantityCanDecrease(double quantity)
{
    return quantity > 1;
}

/// The product's stock is below the quantity (the line can still be saved).
inline bool stockShort(double stock, double quantity)
{
    return stock < quantity;
}

class ProductLineRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString filterQuantity(const QString &text) const
    {
        return filterQuantityText(text);
    }
    /// The quantity, or null when the text leaves the line as it is.
    Q_INVOKABLE QVariant quantityOf(const QString &text) const;
    Q_INVOKABLE bool canDecrease(double quantity) const { return quantityCanDecrease(quantity); }
    Q_INVOKABLE bool isStockShort(double stock, double quantity) const
    {
        return stockShort(stock, quantity);
    }
};

} // namespace kp

#pragma once

// What a van carries, as lines of product and unit. The van's stock is never stored: it is
// summed from the movements of the van day every time it is read, so a sale, a return or a
// count written on another device counts as soon as it arrives.

#include <QHash>
#include <QString>
#include <QVector>

#include <optional>

namespace kp {

/// One product line handed to a van write (load, return, sale).
struct VanLoadLine
{
    /// The product, or none for goods known only by name.
    std::optional<QString> productId;
    QString productName;
    /// The unit of the quantity; a product's line is converted into the product's unit.
    QString unit = QStringLiteral("adet");
    double quantity = 0;
    bool operator==(const VanLoadLine &o) const = default;
};

/// One line of a van's stock: what went in and out of it today.
struct VanStockLine
{
    std::optional<QString> productId;
    QString productName;
    QString unit;
    double loaded = 0;
    double sold = 0;
    /// Goods a dealer gave back: they are in the van again.
    double returned = 0;
    /// Signed: count differences and damaged goods.
    double adjusted = 0;

    /// What should be in the van now.
    double remaining() const { return loaded - sold + returned + adjusted; }
    bool operator==(const VanStockLine &o) const = default;
};

/// The key of a stock line, shared by the stock list, the evening count and closing: the
/// product id, else the product name in lower case (not trimmed), then "|" and the unit as
/// stored. "Su 0,5" in "koli" without a product is "su 0,5|koli".
QString vanStockKey(
    const std::optional<QString> &productId, const QString &productName, const QString &unit);
QString vanStockKey(const VanStockLine &line);

/// A line whose count differs from what should have been in the van.
struct CountDifference
{
    QString productName;
    QString unit;
    /// The remaining quantity before the count.
    double expected = 0;
    double counted = 0;
    /// More in the van than expected ("fazla"); less is a shortage.
    bool isExcess() const { return counted - expected > 0; }
    bool operator==(const CountDifference &o) const = default;
};

/// The outcome of closing a van day: the differences in stock-list order.
struct VanDayCloseResult
{
    /// The day that was closed.
    QString vanDayId;
    QVector<CountDifference> differences;
    /// The products put back into the shop's stock at the close, in the product's unit.
    QVector<VanLoadLine> backToShop;
    /// The day's loads came from the shop's stock (a day loaded before that rule did not).
    bool loadedFromShop = false;
    /// The count agreed with the stock everywhere.
    bool agreed() const { return differences.isEmpty(); }
    bool operator==(const VanDayCloseResult &o) const = default;
};

/// Counted quantities by vanStockKey; a line without an entry was not counted.
using VanCounts = QHash<QString, double>;

/// One line of the morning's load suggestion.
struct LoadSuggestion
{
    std::optional<QString> productId;
    QString productName;
    QString unit;
    double quantity = 0;
    bool operator==(const LoadSuggestion &o) const = default;
};

} // namespace kp

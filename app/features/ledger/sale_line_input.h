#pragma once

#include "core/money.h"

#include <QString>

#include <optional>

namespace kp {

/// One product line handed to the ledger writers. A line without a product id is a free line
/// (the quick entry's single "Veresiye" line, for one): it is sold but moves no stock.
struct SaleLineInput
{
    /// The product sold, or none for a free line.
    std::optional<QString> productId {};
    /// Copied into the item row as the shop named it at the time of sale.
    QString productName {};
    /// In the line's unit.
    double quantity = 0;
    double unitPrice = 0;
    /// None is stored as "adet".
    std::optional<QString> unit {};

    /// The line's amount as written: lineAmount(quantity, unitPrice), rounded to the kuruş.
    double total() const { return lineAmount(quantity, unitPrice); }
};

} // namespace kp

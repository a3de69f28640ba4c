#pragma once

// What the result sheet of a goods receipt shows: a headline, a summary (the product and its
// new stock, or the number of lines booked; the supplier; the amount booked to the supplier's
// debt) and which of the next steps it offers. The sheet carries none of them out; the screen
// acts on the step chosen.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kp {

/// The facts of one booked receipt.
struct StockEntryOutcome
{
    int itemCount = 0;
    /// The product the screen was opened for, read back after saving.
    std::optional<QString> productName {};
    std::optional<double> newStock {};
    std::optional<QString> unit {};
    std::optional<QString> supplierName {};
    /// What this receipt booked to the supplier's debt; none when nothing was booked.
    std::optional<double> supplierDebt {};
    QString currency = QStringLiteral("TRY");
    bool hasProductId = false;
};

/// The sheet's texts and buttons.
struct StockEntryResultView
{
    Q_GADGET
    QML_VALUE_TYPE(stockEntryResultView)
    /// "{0} kalem stoka eklendi".
    Q_PROPERTY(QString title MEMBER title)
    /// Empty when no product name is given.
    Q_PROPERTY(QString productName MEMBER productName)
    /// "12 adet", "2.50 adet"; empty without a new stock figure.
    Q_PROPERTY(QString newStockText MEMBER newStockText)
    /// The count of lines, shown only without a product name.
    Q_PROPERTY(QString itemCountText MEMBER itemCountText)
    Q_PROPERTY(QString supplierName MEMBER supplierName)
    /// The debt as money in the business's currency; empty without one.
    Q_PROPERTY(QString debtText MEMBER debtText)
    /// "Ürünü Gör" and "Toptancıyı Gör" are offered.
    Q_PROPERTY(bool offersProduct MEMBER offersProduct)
    Q_PROPERTY(bool offersSupplier MEMBER offersSupplier)

public:
    QString title;
    QString productName;
    QString newStockText;
    QString itemCountText;
    QString supplierName;
    QString debtText;
    bool offersProduct = false;
    bool offersSupplier = false;
    bool operator==(const StockEntryResultView &) const = default;
};

StockEntryResultView stockEntryResultView(const StockEntryOutcome &outcome);

} // namespace kp

#pragma once

// The product list of the full credit form: each product of the business that matches the
// search, with the line the form holds for it (ticked, quantity, unit price) and the texts its
// card shows. The form rebuilds a row when its line changes; only that row's delegate updates,
// so a quantity typed in one card keeps its focus while the total moves.

#include "database/rows/product.h"

#include "ui/row_list_model.h"

#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace kp {

/// One product card of the credit form.
struct CreditProductRow
{
    db::Product product;
    /// The product is a line of the sale.
    bool selected = false;
    /// The line's quantity, 1 while not selected.
    double quantity = 1;
    /// The line's unit price, the sale price while not selected.
    double unitPrice = 0;
    /// lineAmount(quantity, unitPrice).
    double lineTotal = 0;
    /// "Stok: {0} {1}".
    QString stockText;
    /// A selected line asks for more than the stock holds.
    bool stockShort = false;
    /// The sale price in money.
    QString priceText;
    /// The line total in money.
    QString lineTotalText;

    bool operator==(const CreditProductRow &other) const;
};

// moc is shown the QObject base the template adds nothing to, so the QML tools see the
// inherited list properties (see ui/row_list_model.h).
#ifdef Q_MOC_RUN
class CreditProductListModel : public kp::CountedListModel
#else
class CreditProductListModel : public RowListModel<CreditProductRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by AddCreditForm")

public:
    enum Role {
        ProductIdRole = Qt::UserRole, ///< the product's id
        NameRole, ///< the product's name
        BarcodeRole, ///< the barcode, empty without one
        SalePriceRole, ///< the product's sale price
        StockQuantityRole, ///< the stock in the product's unit
        UnitRole, ///< the product's unit ("adet", "kg", ...)
        SelectedRole, ///< the product is a line of the sale
        QuantityRole, ///< the line's quantity (1 while not selected)
        UnitPriceRole, ///< the line's unit price (the sale price while not selected)
        LineTotalRole, ///< quantity × unit price, rounded to the kuruş
        StockTextRole, ///< "Stok: {0} {1}"
        StockShortRole, ///< a selected line asks for more than the stock
        PriceTextRole, ///< the sale price in money
        LineTotalTextRole, ///< the line total in money
    };
    Q_ENUM(Role)

    using RowListModel::RowListModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// The row of the product, -1 when the list does not show it.
    int indexOf(const QString &productId) const;

    /// A scanned product the search did not show goes on top.
    void prepend(const CreditProductRow &row);
    /// Replaces one row in place; nothing happens when it is unchanged.
    void updateRow(int index, const CreditProductRow &row);
};

} // namespace kp

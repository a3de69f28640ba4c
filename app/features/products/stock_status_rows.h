#pragma once

// The product cards of the stock screen: the low-stock shopping list and the search results.

#include "database/rows/records.h"
#include "ui/gadget_row_list_model.h"

#include <QtQml/qqmlregistration.h>

namespace kp {

/// One product card as the stock screen shows it.
struct StockCardRow
{
    Q_GADGET
    QML_VALUE_TYPE(stockCardRow)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    /// "SKU: …"; empty without one.
    Q_PROPERTY(QString skuText MEMBER skuText)
    /// "STOKTA YOK", "DÜŞÜK STOK" or empty.
    Q_PROPERTY(QString badge MEMBER badge)
    /// A badge shows: the badge and the quantity are drawn in the danger colour.
    Q_PROPERTY(bool alert MEMBER alert)
    /// The sale price in the business's currency.
    Q_PROPERTY(QString priceText MEMBER priceText)
    Q_PROPERTY(QString quantityText MEMBER quantityText)
    /// The unit as stored, in capitals.
    Q_PROPERTY(QString unitText MEMBER unitText)
    /// The add-stock dialog: "Stok Ekle: {name}" and "Mevcut stok: {quantity}".
    Q_PROPERTY(QString dialogTitle MEMBER dialogTitle)
    Q_PROPERTY(QString currentStockText MEMBER currentStockText)

public:
    QString id;
    QString name;
    QString skuText;
    QString badge;
    bool alert = false;
    QString priceText;
    QString quantityText;
    QString unitText;
    QString dialogTitle;
    QString currentStockText;
    bool operator==(const StockCardRow &) const = default;
};

#ifdef Q_MOC_RUN
class StockCardListModel : public kp::CountedListModel
#else
class StockCardListModel : public GadgetRowListModel<StockCardRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by StockStatusState")
public:
    using GadgetRowListModel::GadgetRowListModel;
};

} // namespace kp

#pragma once

// The rows of the two stock history screens. Both show a movement's direction ("IN" is
// incoming, anything else outgoing), its date and its optional lines (the note through the
// translation table, "Fatura: {0}" for a goods receipt); they differ in how they write the
// quantity and the price: the business's list rounds to whole numbers and writes "₺" after two
// decimals, a product's own list keeps up to three decimals with the unit word and writes the
// price as money.
//
// The received amount is written in the product's own unit (converted_quantity): 2 cases of 12
// read "+24 adet", never "+24 koli", with the price of one piece. Only when the product is gone is
// the movement's own quantity and unit written, which always agree with each other.

#include "features/products/stock_entry_service.h"
#include "ui/gadget_row_list_model.h"

#include <QtQml/qqmlregistration.h>

namespace kp {

/// One stock movement as a history card shows it.
struct StockHistoryRow
{
    Q_GADGET
    QML_VALUE_TYPE(stockHistoryRow)
    /// Green with "+" and the incoming icon; else red with "-".
    Q_PROPERTY(bool incoming MEMBER incoming)
    /// The product's name ("Bilinmeyen Ürün" when it is gone), or on a product's own list the
    /// signed quantity with its unit ("+2,5 kg").
    Q_PROPERTY(QString title MEMBER title)
    /// "dd.MM.yyyy HH:mm".
    Q_PROPERTY(QString dateText MEMBER dateText)
    /// "Birim fiyat: …" on a product's own list; empty otherwise.
    Q_PROPERTY(QString unitPriceText MEMBER unitPriceText)
    /// The translated note; empty without one.
    Q_PROPERTY(QString notesText MEMBER notesText)
    /// "Fatura: {0}" with the receipt's supplier (or invoice number), "Mal girişi faturası"
    /// when it names neither; empty unless the movement came from a goods receipt.
    Q_PROPERTY(QString invoiceText MEMBER invoiceText)
    /// The business's list: "+3", the unit word under it and "12,50 ₺".
    Q_PROPERTY(QString quantityText MEMBER quantityText)
    Q_PROPERTY(QString unitText MEMBER unitText)
    Q_PROPERTY(QString priceText MEMBER priceText)

public:
    bool incoming = false;
    QString title;
    QString dateText;
    QString unitPriceText;
    QString notesText;
    QString invoiceText;
    QString quantityText;
    QString unitText;
    QString priceText;
    bool operator==(const StockHistoryRow &) const = default;
};

/// A card of the business's history.
StockHistoryRow businessHistoryRow(const StockHistoryItem &item);
/// A card of a product's own history; the product's unit when it is known, and the source of
/// the goods receipt it came from (StockHistoryItem::receiptSource).
StockHistoryRow productHistoryRow(const db::StockMovement &movement,
    const std::optional<QString> &productUnit, const QString &receiptSource = {});

#ifdef Q_MOC_RUN
class StockHistoryListModel : public kp::CountedListModel
#else
class StockHistoryListModel : public GadgetRowListModel<StockHistoryRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a stock history screen")
public:
    using GadgetRowListModel::GadgetRowListModel;
};

} // namespace kp

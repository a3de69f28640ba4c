#pragma once

// The lists of the goods receipt screen: the received lines, the business's suppliers and the
// name suggestions of the hand-entry sheet.

#include "ui/gadget_row_list_model.h"

#include <QtQml/qqmlregistration.h>

namespace kp {

/// One received line as its row shows it.
struct ReceiptLineRow
{
    Q_GADGET
    QML_VALUE_TYPE(receiptLineRow)
    Q_PROPERTY(QString name MEMBER name)
    /// Only selected lines are booked; an unselected one is struck through and grey.
    Q_PROPERTY(bool selected MEMBER selected)
    /// A product of the business matches the name: "Eşleşti" (green), else "Yeni" (orange).
    Q_PROPERTY(bool matched MEMBER matched)
    Q_PROPERTY(QString badge MEMBER badge)
    /// The fields' texts: as typed, else the line's values in the language's form ("2,5";
    /// "12,50").
    Q_PROPERTY(QString quantityText MEMBER quantityText)
    Q_PROPERTY(QString unit MEMBER unit)
    Q_PROPERTY(QString priceText MEMBER priceText)
    /// Why the typed unit price is refused (translated); empty when it reads.
    Q_PROPERTY(QString priceError MEMBER priceError)
    /// quantity × unit price as money.
    Q_PROPERTY(QString amountText MEMBER amountText)

public:
    QString name;
    bool selected = true;
    bool matched = false;
    QString badge;
    QString quantityText;
    QString unit;
    QString priceText;
    QString priceError;
    QString amountText;
    bool operator==(const ReceiptLineRow &) const = default;
};

/// A supplier in the drop-down, or a product in the sheet's suggestions.
struct NamedRow
{
    Q_GADGET
    QML_VALUE_TYPE(namedRow)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)

public:
    QString id;
    QString name;
    bool operator==(const NamedRow &) const = default;
};

#ifdef Q_MOC_RUN
class ReceiptLineListModel : public kp::CountedListModel
#else
class ReceiptLineListModel : public GadgetRowListModel<ReceiptLineRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by GoodsReceiptState")
public:
    using GadgetRowListModel::GadgetRowListModel;
};

#ifdef Q_MOC_RUN
class NamedRowListModel : public kp::CountedListModel
#else
class NamedRowListModel : public GadgetRowListModel<NamedRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a screen's state")
public:
    using GadgetRowListModel::GadgetRowListModel;
};

} // namespace kp

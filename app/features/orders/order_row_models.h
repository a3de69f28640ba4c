#pragma once

// The short lists of the order screens, each row a gadget whose properties are its roles.

#include "ui/gadget_row_list_model.h"

#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace kp {

/// One item of the order detail.
struct OrderItemRow
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    /// "5 koli × ₺40,00"
    Q_PROPERTY(QString quantityLine MEMBER quantityLine)
    Q_PROPERTY(QString totalText MEMBER totalText)
public:
    QString name;
    QString quantityLine;
    QString totalText;
    bool operator==(const OrderItemRow &) const = default;
};

/// One line of the delivery page.
struct DeliveryLineRow
{
    Q_GADGET
    Q_PROPERTY(QString itemId MEMBER itemId)
    Q_PROPERTY(QString name MEMBER name)
    /// "5 koli" when complete, else "2,50 / 5 koli".
    Q_PROPERTY(QString quantityText MEMBER quantityText)
    /// Given less than ordered (the amber quantity).
    Q_PROPERTY(bool partial MEMBER partial)
    /// Nothing given: the name struck through on a red tint.
    Q_PROPERTY(bool missing MEMBER missing)
    /// The quantity came from barcode counting.
    Q_PROPERTY(bool scanned MEMBER scanned)
    /// 0 unchecked, 1 part, 2 checked (Qt.CheckState).
    Q_PROPERTY(int checkState MEMBER checkState)
    Q_PROPERTY(bool canLower MEMBER canLower)
    Q_PROPERTY(bool canRaise MEMBER canRaise)
public:
    QString itemId;
    QString name;
    QString quantityText;
    bool partial = false;
    bool missing = false;
    bool scanned = false;
    int checkState = 0;
    bool canLower = false;
    bool canRaise = false;
    bool operator==(const DeliveryLineRow &) const = default;
};

/// One line of barcode counting.
struct CountLineRow
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    /// "3 / 5 koli"
    Q_PROPERTY(QString countText MEMBER countText)
    /// "done", "partial" or "none".
    Q_PROPERTY(QString progress MEMBER progress)
public:
    QString name;
    QString countText;
    QString progress;
    bool operator==(const CountLineRow &) const = default;
};

/// One editable line of the order form.
struct OrderFormLineRow
{
    Q_GADGET
    Q_PROPERTY(QString productName MEMBER productName)
    Q_PROPERTY(QString quantityText MEMBER quantityText)
    Q_PROPERTY(QString unit MEMBER unit)
    Q_PROPERTY(QString priceText MEMBER priceText)
    /// The money reader's refusal of the typed unit price, shown under it; empty when it reads.
    Q_PROPERTY(QString priceError MEMBER priceError)
    Q_PROPERTY(QString lineTotalText MEMBER lineTotalText)
    /// "Katalogdan seçin", "Stokta yok", "Stok: 12 adet" or empty.
    Q_PROPERTY(QString stockHint MEMBER stockHint)
    Q_PROPERTY(bool stockWarning MEMBER stockWarning)
    /// The units the line may be written in, and their labels.
    Q_PROPERTY(QStringList units MEMBER units)
    Q_PROPERTY(QStringList unitLabels MEMBER unitLabels)
public:
    QString productName;
    QString quantityText;
    QString unit;
    QString priceText;
    QString priceError;
    QString lineTotalText;
    QString stockHint;
    bool stockWarning = false;
    QStringList units;
    QStringList unitLabels;
    bool operator==(const OrderFormLineRow &) const = default;
};

#ifdef Q_MOC_RUN
class OrderItemListModel : public kp::CountedListModel
#else
class OrderItemListModel : public GadgetRowListModel<OrderItemRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the order screens")
public:
    using GadgetRowListModel::GadgetRowListModel;
};

#ifdef Q_MOC_RUN
class DeliveryLineListModel : public kp::CountedListModel
#else
class DeliveryLineListModel : public GadgetRowListModel<DeliveryLineRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the delivery page")
public:
    using GadgetRowListModel::GadgetRowListModel;
};

#ifdef Q_MOC_RUN
class CountLineListModel : public kp::CountedListModel
#else
class CountLineListModel : public GadgetRowListModel<CountLineRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the delivery page")
public:
    using GadgetRowListModel::GadgetRowListModel;
};

#ifdef Q_MOC_RUN
class OrderFormLineListModel : public kp::CountedListModel
#else
class OrderFormLineListModel : public GadgetRowListModel<OrderFormLineRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the order form")
public:
    using GadgetRowListModel::GadgetRowListModel;
};

} // namespace kp

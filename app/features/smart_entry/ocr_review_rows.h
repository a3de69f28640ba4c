#pragma once

// The lists of the photo review: one page per record (kept by the record's key, so a page that
// stays keeps its state when another leaves), the product lines of a page and the customers a
// page offers.

#include "ui/gadget_row_list_model.h"

#include <QtQml/qqmlregistration.h>

namespace kp {

/// One page of the review: the record it shows.
struct ReviewPageRow
{
    Q_GADGET
    QML_VALUE_TYPE(reviewPageRow)
    /// The record's key, as text (QML numbers cannot hold every 64-bit key).
    Q_PROPERTY(QString recordKey MEMBER recordKey)

public:
    QString recordKey;
    bool operator==(const ReviewPageRow &) const = default;
};

/// One product line as its ReviewRowTile shows it.
struct ReviewLineRow
{
    Q_GADGET
    QML_VALUE_TYPE(reviewLineRow)
    /// Position + 1, in the round badge.
    Q_PROPERTY(int number MEMBER number)
    Q_PROPERTY(QString productName MEMBER productName)
    /// The fields' texts: quantity without decimals when whole, price with two.
    Q_PROPERTY(QString quantityText MEMBER quantityText)
    Q_PROPERTY(QString priceText MEMBER priceText)
    /// The quantity's suffix: the line's unit, "adet" without one.
    Q_PROPERTY(QString unitText MEMBER unitText)
    /// quantity × price as money.
    Q_PROPERTY(QString totalText MEMBER totalText)
    /// "high", "medium" or "low": the card's border and the badge's colour.
    Q_PROPERTY(QString band MEMBER band)
    /// "93%".
    Q_PROPERTY(QString confidenceText MEMBER confidenceText)
    /// "Orijinal: {0}" for a line read from the photo; empty for a typed one.
    Q_PROPERTY(QString originalText MEMBER originalText)

public:
    int number = 0;
    QString productName;
    QString quantityText;
    QString priceText;
    QString unitText;
    QString totalText;
    QString band;
    QString confidenceText;
    QString originalText;
    bool operator==(const ReviewLineRow &) const = default;
};

/// A customer in a page's registered-customer list.
struct ReviewCustomerRow
{
    Q_GADGET
    QML_VALUE_TYPE(reviewCustomerRow)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    /// The page's chosen customer: a check mark and bold.
    Q_PROPERTY(bool selected MEMBER selected)

public:
    QString id;
    QString name;
    bool selected = false;
    bool operator==(const ReviewCustomerRow &) const = default;
};

#ifdef Q_MOC_RUN
class ReviewPageListModel : public kp::CountedListModel
#else
class ReviewPageListModel : public GadgetRowListModel<ReviewPageRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by OcrReviewScreenState")
public:
    using GadgetRowListModel::GadgetRowListModel;
    /// Follows the records: pages of records that left are removed one by one and new records
    /// appended, so the pages that stay keep their delegates; any other change resets.
    void follow(const QVector<ReviewPageRow> &pages);
};

#ifdef Q_MOC_RUN
class ReviewLineListModel : public kp::CountedListModel
#else
class ReviewLineListModel : public GadgetRowListModel<ReviewLineRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by OcrReviewPageState")
public:
    using GadgetRowListModel::GadgetRowListModel;
};

#ifdef Q_MOC_RUN
class ReviewCustomerListModel : public kp::CountedListModel
#else
class ReviewCustomerListModel : public GadgetRowListModel<ReviewCustomerRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by OcrReviewPageState")
public:
    using GadgetRowListModel::GadgetRowListModel;
};

} // namespace kp

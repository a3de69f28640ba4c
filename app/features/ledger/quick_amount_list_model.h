#pragma once

// The quick amount buttons of quick entry ("+250", "+500", "+1000", "+2500"): round sums a shop
// types most, each added to the typed amount with one tap.

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace kp {

class QuickAmountListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by QuickTransactionState")

public:
    enum Role {
        LabelRole = Qt::UserRole, ///< the button's text, "+250"
        ValueRole, ///< the amount the button adds
    };
    Q_ENUM(Role)

    /// The amounts, smallest first.
    static constexpr int kAmounts[] = { 250, 500, 1000, 2500 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace kp

#pragma once

// The status filter chips of the orders list, one per status in the status order.

#include "features/orders/order_status.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace kp {

class OrderFilterChipModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the orders list")
public:
    enum Role {
        LabelRole = Qt::UserRole, ///< the status's translated chip label
        SelectedRole, ///< the status is in the filter
        ColorRole, ///< the status's colour
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setSelected(const QList<OrderStatus> &selected);
    /// The filter with the row's status added or removed, in the status order.
    QList<OrderStatus> toggled(int row) const;

private:
    QList<OrderStatus> m_selected;
};

} // namespace kp

#pragma once

// The orders as cards: the dealer's name, the status chip, the delivery day and the total.

#include "database/rows/records.h"

#include <QAbstractListModel>
#include <QHash>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace kp {

class OrderCardListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the orders screens")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        IdRole = Qt::UserRole, ///< the order's id
        DealerNameRole, ///< the dealer's name, "Bayi" while unknown
        NumberRole, ///< the order number
        StatusTextRole, ///< the translated chip label
        StatusIconRole, ///< the status's glyph
        StatusColorRole, ///< the status's colour
        DeliveryTextRole, ///< "Teslim: Cuma, 7.03" or "Teslim günü belirsiz"
        TotalTextRole, ///< the total in the default currency
        StatusLineRole, ///< the status label, " · " and the total (dealer card)
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int count() const { return int(m_orders.size()); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setOrders(const QVector<db::Order> &orders);
    /// Dealer id → name; rows of dealers not named show "Bayi".
    void setDealerNames(const QHash<QString, QString> &names);
    const QVector<db::Order> &orders() const { return m_orders; }

Q_SIGNALS:
    void countChanged();

private:
    QVector<db::Order> m_orders;
    QHash<QString, QString> m_names;
};

} // namespace kp

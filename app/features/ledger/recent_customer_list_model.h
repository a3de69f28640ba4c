#pragma once

// The customers quick entry offers to tap while none is chosen: favourites first, then the
// most recently active, as the customer directory answers them.

#include "database/rows/customer.h"

#include <QAbstractListModel>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace kp {

class RecentCustomerListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by QuickTransactionState")
    /// Number of customers.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole, ///< the customer's id
        NameRole, ///< display name
        IsFavoriteRole, ///< marked as a favourite
        LabelRole, ///< the button's text: "★ " before a favourite's name
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QVector<db::Customer> &rows() const { return m_rows; }
    /// A fresh answer of the directory (resets the view).
    void setRows(QVector<db::Customer> rows);

Q_SIGNALS:
    void countChanged();

private:
    QVector<db::Customer> m_rows;
};

} // namespace kp

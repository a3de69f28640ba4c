#pragma once

// The customers quick entry's picker finds for the typed text, in the order the customer search
// ranks them.

#include "database/rows/customer.h"

#include <QAbstractListModel>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace kp {

class CustomerMatchListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by QuickCustomerPickerState")
    /// Number of matches.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole, ///< the customer's id
        NameRole, ///< display name
        BalanceRole, ///< what the customer owes, rounded to the kuruş
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QVector<db::Customer> &rows() const { return m_rows; }
    /// A fresh search answer (resets the view).
    void setRows(QVector<db::Customer> rows);

Q_SIGNALS:
    void countChanged();

private:
    QVector<db::Customer> m_rows;
};

} // namespace kp

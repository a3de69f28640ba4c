#pragma once

// The live items of the sale a detail screen holds, in the order they were written.

#include "database/rows/sale_item.h"

#include <QAbstractListModel>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace kp {

class SaleItemListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by TransactionNotifier")
    /// Number of items.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole, ///< the item's id
        ProductIdRole, ///< the product's id; empty for a free line
        ProductNameRole, ///< the product's name as written at the time of sale
        QuantityRole, ///< in the item's unit
        UnitRole, ///< "adet", "kg", …
        UnitPriceRole, ///< the price of one unit
        TotalAmountRole, ///< the line's amount, rounded to the kuruş
        NotesRole, ///< the item's note; empty without one
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QVector<db::SaleItem> &rows() const { return m_rows; }
    /// The items of a newly held sale, or none (resets the view).
    void setRows(QVector<db::SaleItem> rows);

Q_SIGNALS:
    void countChanged();

private:
    QVector<db::SaleItem> m_rows;
};

} // namespace kp

#pragma once

// The products quick entry's product picker finds for the typed text.

#include "database/rows/product.h"

#include <QAbstractListModel>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace kp {

/// One found product and its price as shown.
struct ProductMatchRow
{
    db::Product product;
    /// The sale price in the business's money.
    QString priceText;
};

class ProductMatchListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ProductSearchState")
    /// Number of matches.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole, ///< the product's id
        NameRole, ///< the product's name
        SalePriceRole, ///< the sale price
        UnitRole, ///< the product's unit
        PriceTextRole, ///< the sale price in money
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QVector<ProductMatchRow> &rows() const { return m_rows; }
    /// A fresh search answer (resets the view).
    void setRows(QVector<ProductMatchRow> rows);

Q_SIGNALS:
    void countChanged();

private:
    QVector<ProductMatchRow> m_rows;
};

} // namespace kp

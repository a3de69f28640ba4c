#pragma once

// The products the picker sheet shows, one row per product with the texts its row draws. The
// picker fills it a page at a time: a fresh search replaces the rows, a further page is
// inserted after them, so rows already shown keep their delegates.
//
//   ListView { model: picker.products
//              delegate: PickerProductRow { required property string name ... } }

#include "database/rows/records.h"

#include <QAbstractListModel>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace kp {

class PickerProductListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The product picker owns its list")
    /// The number of products shown.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole, ///< the product's id
        NameRole, ///< the product's name
        StockLevelRole, ///< a StockLevel: no stock, at or below its minimum, or in stock
        StockTextRole, ///< the stock line ("Stok yok", "Stok 3 adet (az)")
        PriceTextRole, ///< the sale price in the business's currency
    };
    Q_ENUM(Role)

    /// The stock state a row is drawn in (red, amber or green).
    enum StockLevel { OutOfStock, LowStock, InStock };
    Q_ENUM(StockLevel)

    explicit PickerProductListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }

    const QVector<db::Product> &rows() const { return m_rows; }
    /// Replaces every row (a fresh search).
    void setRows(const QVector<db::Product> &rows);
    /// Adds a further page after the rows shown.
    void appendRows(const QVector<db::Product> &rows);
    /// The currency the prices are written in ("TRY" when empty); a change rewrites the prices.
    void setCurrency(const QString &currency);

Q_SIGNALS:
    void countChanged();

private:
    QVector<db::Product> m_rows;
    QString m_currency = QStringLiteral("TRY");
};

} // namespace kp

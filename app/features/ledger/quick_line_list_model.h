#pragma once

// The product lines of quick entry as the screen lists them. The holder hands the whole list
// after each change; the model turns the difference into the one insert, removal or row change
// it is, so a "+" on one line redraws that line only.

#include <QAbstractListModel>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace kp {

/// One product line of quick entry as shown.
struct QuickLineRow
{
    QString productId;
    QString productName;
    /// The quantity as a number text ("3", "1,5").
    QString quantityText;
    /// "3 adet × ₺20,00".
    QString detailText;

    bool operator==(const QuickLineRow &other) const = default;
};

class QuickLineListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by QuickTransactionState")
    /// Number of lines.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        ProductIdRole = Qt::UserRole, ///< the product's id
        ProductNameRole, ///< the product's name
        QuantityTextRole, ///< the quantity as a number text
        DetailTextRole, ///< quantity, unit and unit price in money
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QVector<QuickLineRow> &rows() const { return m_rows; }

    /// Makes the list equal to `rows`: one appended line, one removed line and changed lines
    /// update in place; any other difference resets the view.
    void sync(const QVector<QuickLineRow> &rows);

Q_SIGNALS:
    void countChanged();

private:
    QVector<QuickLineRow> m_rows;
};

} // namespace kp

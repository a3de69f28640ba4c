#pragma once

// The catalogue suggestions the picker offers under its products: names that are not yet
// products of the business, at most a handful.

#include "features/products/product_suggestion_source.h"

#include <QAbstractListModel>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace kp {

class ProductSuggestionListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The product picker owns its suggestions")
    /// The number of suggestions shown.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        NameRole = Qt::UserRole, ///< the suggested product name
        UnitRole, ///< its usual unit; empty when the catalogue has none
        BarcodeRole, ///< its barcode; empty when the catalogue has none
    };
    Q_ENUM(Role)

    explicit ProductSuggestionListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }

    const QVector<ProductSuggestion> &rows() const { return m_rows; }
    void setRows(const QVector<ProductSuggestion> &rows);

Q_SIGNALS:
    void countChanged();

private:
    QVector<ProductSuggestion> m_rows;
};

} // namespace kp

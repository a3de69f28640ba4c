#pragma once

// The catalogue suggestions the picker offers under its products: names that are not yet
// products of the business, at most a handful.

#include "features/products/product_suggestion_source.h"

#include "ui/row_list_model.h"

#include <QtQml/qqmlregistration.h>

namespace kp {

// moc is shown the QObject base the template adds nothing to, so the QML tools see the
// inherited list properties (see ui/row_list_model.h).
#ifdef Q_MOC_RUN
class ProductSuggestionListModel : public kp::CountedListModel
#else
class ProductSuggestionListModel : public RowListModel<ProductSuggestion>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The product picker owns its suggestions")

public:
    enum Role {
        NameRole = Qt::UserRole, ///< the suggested product name
        UnitRole, ///< its usual unit; empty when the catalogue has none
        BarcodeRole, ///< its barcode; empty when the catalogue has none
    };
    Q_ENUM(Role)

    using RowListModel::RowListModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    /// The suggestions in order; an empty answer over an empty list changes nothing.
    void setRows(QVector<ProductSuggestion> rows);
};

} // namespace kp

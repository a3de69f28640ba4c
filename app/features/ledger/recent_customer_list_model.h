#pragma once

// The customers quick entry offers to tap while none is chosen: favourites first, then the
// most recently active, as the customer directory answers them.

#include "database/rows/customer.h"

#include "ui/row_list_model.h"

#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace kp {

// moc is shown the QObject base the template adds nothing to, so the QML tools see the
// inherited list properties (see ui/row_list_model.h).
#ifdef Q_MOC_RUN
class RecentCustomerListModel : public kp::CountedListModel
#else
class RecentCustomerListModel : public RowListModel<db::Customer>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by QuickTransactionState")

public:
    enum Role {
        IdRole = Qt::UserRole, ///< the customer's id
        NameRole, ///< display name
        IsFavoriteRole, ///< marked as a favourite
        LabelRole, ///< the button's text: "★ " before a favourite's name
    };
    Q_ENUM(Role)

    using RowListModel::RowListModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace kp

#pragma once

// The customers quick entry's picker finds for the typed text, in the order the customer search
// ranks them.

#include "database/rows/customer.h"

#include "ui/row_list_model.h"

#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace kp {

// moc is shown the QObject base the template adds nothing to, so the QML tools see the
// inherited list properties (see ui/row_list_model.h).
#ifdef Q_MOC_RUN
class CustomerMatchListModel : public kp::CountedListModel
#else
class CustomerMatchListModel : public RowListModel<db::Customer>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by QuickCustomerPickerState")

public:
    enum Role {
        IdRole = Qt::UserRole, ///< the customer's id
        NameRole, ///< display name
        BalanceRole, ///< what the customer owes, rounded to the kuruş
        BalanceTextRole, ///< "Borç: ₺20,00", or "Alacak ₺20,00" for a credit
    };
    Q_ENUM(Role)

    using RowListModel::RowListModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace kp

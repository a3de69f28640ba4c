#pragma once

// The quick amount buttons of the quick payment dialog: a quarter, half and all of the debt.

#include "features/customers/quick_payment_choice.h"

#include "ui/row_list_model.h"

#include <QtQml/qqmlregistration.h>

namespace kp {

// moc is shown the QObject base the template adds nothing to, so the QML tools see the
// inherited list properties (see ui/row_list_model.h).
#ifdef Q_MOC_RUN
class QuickPaymentChoiceListModel : public kp::CountedListModel
#else
class QuickPaymentChoiceListModel : public RowListModel<QuickPaymentChoice>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by QuickPaymentForm")

public:
    enum Role {
        LabelRole = Qt::UserRole, ///< the button's caption, "Yarısı (100 ₺)"
        FillTextRole, ///< the text the button writes into the amount field
        AmountRole, ///< the amount it stands for, rounded to the kuruş
    };
    Q_ENUM(Role)

    using RowListModel::RowListModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace kp

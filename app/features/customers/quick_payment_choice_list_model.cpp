/*
 * Serves the label, fill text and amount of each quick payment choice to a view through named
 * roles.
 */
#include "features/customers/quick_payment_choice_list_model.h"

namespace kp {

QVariant QuickPaymentChoiceListModel::data(const QModelIndex &index, int role) const
{
    // An invalid or out-of-range index stops here, before it can reach m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QuickPaymentChoice &c = m_rows[index.row()];
    switch (role) {
    case LabelRole:
        return c.label;
    case FillTextRole:
        return c.fillText;
    case AmountRole:
        return c.amount;
    default:
        return {};
    }
}

QHash<int, QByteArray> QuickPaymentChoiceListModel::roleNames() const
{
    return { { LabelRole, "label" }, { FillTextRole, "fillText" }, { AmountRole, "amount" } };
}

} // namespace kp

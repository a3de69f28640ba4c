/*
 * Serves the fixed amounts in kAmounts as list rows; they are compile-time constants, so the model
 * sends no change signals and a new amount needs an edit there alone.
 */
#include "features/ledger/quick_amount_list_model.h"

#include <iterator>

namespace kp {

int QuickAmountListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(std::size(kAmounts));
}

QVariant QuickAmountListModel::data(const QModelIndex &index, int role) const
{
    // Row numbers outside the list stop here, before they index kAmounts.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int value = kAmounts[index.row()];
    switch (role) {
    case LabelRole:
        return QStringLiteral("+") + QString::number(value);
    case ValueRole:
        return double(value);
    default:
        return {};
    }
}

QHash<int, QByteArray> QuickAmountListModel::roleNames() const
{
    return { { LabelRole, "label" }, { ValueRole, "value" } };
}

} // namespace kp

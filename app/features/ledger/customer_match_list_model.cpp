/*
 * Serves the found customers to QML by role; the balance line is made anew from the stored balance
 * at each read.
 */
#include "features/ledger/customer_match_list_model.h"

#include "features/ledger/quick_customer_picker_rules.h"

namespace kp {

QVariant CustomerMatchListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const db::Customer &c = m_rows[index.row()];
    switch (role) {
    case IdRole:
        return c.id;
    case NameRole:
        return c.name;
    case BalanceRole:
        return c.balance;
    case BalanceTextRole:
        // The currency is fixed to lira here. Only the pattern for a debt is handed over; the
        // wording for a credit comes from balanceLineText.
        return balanceLineText(QStringLiteral("Borç: {0}"), c.balance, QStringLiteral("TRY"));
    default:
        return {};
    }
}

QHash<int, QByteArray> CustomerMatchListModel::roleNames() const
{
    return { { IdRole, "id" }, { NameRole, "name" }, { BalanceRole, "balance" },
        { BalanceTextRole, "balanceText" } };
}

} // namespace kp

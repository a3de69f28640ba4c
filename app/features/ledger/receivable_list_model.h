#pragma once

// One tab of the receivables screen: a customer's overdue debt, or one credit that falls due
// this week, as the row shows it (badge, name, line under it, amount).

#include "ui/row_list_model.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kp {

struct ReceivableRow
{
    QString customerId;
    QString name;
    /// Days overdue (overdue tab) or days until due, at least 0 (upcoming tab).
    int badge = 0;
    /// "danger" from 60 days overdue, "warning" below; "neutral" for the upcoming tab.
    QString tone;
    /// "Vade: d.M.yyyy" / "{0} veresiye" / "{0} gün sonra · d.M.yyyy" / "Bugün vadesi doluyor".
    QString detail;
    /// The amount in the business's currency.
    QString amountText;
};

// moc is shown the QObject base the template adds nothing to, so the QML tools see the
// inherited list properties (see ui/row_list_model.h).
#ifdef Q_MOC_RUN
class ReceivableListModel : public kp::CountedListModel
#else
class ReceivableListModel : public RowListModel<ReceivableRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ReceivablesState")

public:
    enum Role {
        CustomerIdRole = Qt::UserRole, ///< the customer's id
        NameRole, ///< the customer's name
        BadgeRole, ///< the day count in the badge
        ToneRole, ///< the badge's colour role
        DetailRole, ///< the line under the name
        AmountTextRole, ///< the amount
    };
    Q_ENUM(Role)

    using RowListModel::RowListModel;

    /// Adds rows after the last one without resetting the view.
    void appendRows(QVector<ReceivableRow> rows)
    {
        if (rows.isEmpty())
            return;
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
        m_rows.append(std::move(rows));
        endInsertRows();
        emit countChanged();
    }

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace kp

#pragma once

// The rows of one customer's ledger as its page and its history show them: a sale (credit or
// payment) or an order, each with the texts of its card already written and the route its tap
// opens.

#include "ui/row_list_model.h"

#include <QDateTime>
#include <QString>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace kp {

/// One entry of a customer's ledger.
struct CustomerEntryRow
{
    /// The sale's or order's id.
    QString id;
    /// "/transactions/detail" for a sale, "/orders/detail" for an order.
    QString route;
    /// The card's first line (the amount of a sale, the number of an order).
    QString title;
    /// The card's second line: the date and the document number, method or status.
    QString subtitle;
    /// The text at the card's end (an order's amount); empty for a chevron.
    QString endText;
    /// "credit", "payment", … for a sale; "order" for an order.
    QString saleType;
    QString status;
    double amount = 0;
    QDateTime date;
    bool cancelled = false;
};

/// The value of one of CustomerEntryListModel's roles for the row (shared by the paged list of
/// the history).
QVariant customerEntryField(const CustomerEntryRow &row, int role);
/// The role names of the customer entry lists.
QHash<int, QByteArray> customerEntryRoleNames();

class CustomerEntryListModel : public RowListModel<CustomerEntryRow>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a customer screen's state")

public:
    enum Role {
        IdRole = Qt::UserRole, ///< the sale's or order's id
        RouteRole, ///< the route its tap opens
        TitleRole, ///< the first line
        SubtitleRole, ///< the second line
        EndTextRole, ///< the end text; empty for a chevron
        SaleTypeRole, ///< "credit", "payment", … or "order"
        StatusRole, ///< the stored status
        AmountRole, ///< the total amount
        DateRole, ///< the sale date or the order's creation time
        CancelledRole, ///< the entry was cancelled
    };
    Q_ENUM(Role)

    using RowListModel::RowListModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace kp

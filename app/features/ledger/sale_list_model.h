#pragma once

// The sales a ledger list shows, newest sale date first, as TransactionNotifier loads them: a
// new first page resets the view, a further page is inserted below, a cancelled sale changes
// its own row and a deleted one leaves alone.

#include "database/rows/sale.h"

#include <QAbstractListModel>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace kp {

class SaleListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by TransactionNotifier")

public:
    enum Role {
        IdRole = Qt::UserRole, ///< the sale's id
        CustomerIdRole, ///< the customer's id; empty for a sale without customer
        SaleNumberRole, ///< "VRS-…", "ODM-…", "NAK-…"
        SaleTypeRole, ///< "credit", "payment", "cash", …
        PaymentMethodRole, ///< "cash" or "card"
        TotalAmountRole, ///< the sale's amount, rounded to the kuruş
        PaidAmountRole, ///< the part paid
        NotesRole, ///< the note; empty without one
        SaleDateRole, ///< when the sale happened
        StatusRole, ///< "pending", "completed", "cancelled", …
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QVector<db::Sale> &rows() const { return m_rows; }
    /// A first page, or an empty list (resets the view).
    void setRows(QVector<db::Sale> rows);
    /// A further page, below the rows shown.
    void append(const QVector<db::Sale> &page);
    /// The listed sale with this one's id takes its values; false when it is not listed.
    bool replace(const db::Sale &sale);
    /// Takes the sale with this id out; false when it is not listed.
    bool removeId(const QString &saleId);

private:
    int indexOf(const QString &saleId) const;

    QVector<db::Sale> m_rows;
};

} // namespace kp

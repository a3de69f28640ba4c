#pragma once

// The businesses the signed-in user may open, in the selection screen's order, with the labels
// each card shows. BusinessService fills it whenever its list or the signed-in user changes;
// an unchanged list leaves the view alone.

#include "database/rows/business.h"

#include <QAbstractListModel>
#include <QVector>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kp {

class BusinessListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("BusinessService owns the list of businesses")
    /// The number of businesses listed.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole, ///< the business's id
        NameRole, ///< its name
        DescriptionRole, ///< its description; empty when it has none
        LogoUrlRole, ///< its logo's address; empty when it has none
        CurrencyRole, ///< its currency code ("TRY" when none is stored)
        ModeLabelRole, ///< the short label of its mode, translated
        TypeLabelRole, ///< the label of its sector
        IsOwnedRole, ///< the signed-in user owns it
        /// someone else's business the user works in ("Katıldığım"): owned neither by the
        /// signed-in user nor, without an account, by the account-less user of this computer
        IsJoinedRole,
    };
    Q_ENUM(Role)

    explicit BusinessListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }

    /// Shows these businesses for this user; nothing moves when both are unchanged.
    void setBusinesses(const QVector<db::Business> &rows, const std::optional<QString> &userId);

Q_SIGNALS:
    void countChanged();

private:
    QVector<db::Business> m_rows;
    std::optional<QString> m_userId;
};

} // namespace kp

/*
 * Presents a flat list of businesses to QML, working out labels and ownership from the raw rows
 * each time a role is read. The rows and the user id are replaced together in setBusinesses(),
 * because the ownership roles depend on both.
 */
#include "features/business/business_list_model.h"

#include "core/language_change.h"

#include "core/translation_service.h"
#include "features/business/business_mode.h"

namespace kp {

BusinessListModel::BusinessListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    followLanguage(this);
}

int BusinessListModel::rowCount(const QModelIndex &parent) const
{
    // A row has no children, so a valid parent gets zero; otherwise a view could treat the list as
    // a tree.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BusinessListModel::data(const QModelIndex &index, int role) const
{
    // Also rejects a row outside the list, which m_rows.at() below relies on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const db::Business &b = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return b.id;
    case NameRole:
        return b.name;
    case DescriptionRole:
        return b.description.value_or(QString());
    case LogoUrlRole:
        return b.logoUrl.value_or(QString());
    case CurrencyRole:
        return b.currency.isEmpty() ? QStringLiteral("TRY") : b.currency;
    case ModeLabelRole:
        return translate(businessModeShortLabel(parseBusinessMode(b.businessMode)));
    case TypeLabelRole:
        return translate(businessTypeLabel(b.businessType));
    case IsOwnedRole:
        return m_userId.has_value() && *m_userId == b.userId;
    case IsJoinedRole:
        // For user "u1", a row of "u2" is joined and not owned. Without an account nothing is
        // owned, and the guest's own shop is not joined either.
        return m_userId ? *m_userId != b.userId : b.userId != QLatin1String("guest-local-user");
    default:
        return {};
    }
}

QHash<int, QByteArray> BusinessListModel::roleNames() const
{
    return { { IdRole, "businessId" }, { NameRole, "name" }, { DescriptionRole, "description" },
        { LogoUrlRole, "logoUrl" }, { CurrencyRole, "currency" }, { ModeLabelRole, "modeLabel" },
        { TypeLabelRole, "typeLabel" }, { IsOwnedRole, "isOwned" }, { IsJoinedRole, "isJoined" } };
}

void BusinessListModel::setBusinesses(
    const QVector<db::Business> &rows, const std::optional<QString> &userId)
{
    if (rows == m_rows && userId == m_userId)
        return;
    const int before = count();
    beginResetModel();
    m_rows = rows;
    m_userId = userId;
    endResetModel();
    // Replacing two rows with two others resets the view but leaves the count signal silent.
    if (count() != before)
        emit countChanged();
}

} // namespace kp

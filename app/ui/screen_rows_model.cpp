/*
 * Serves key-value maps to a view as rows, turning role numbers into map keys. roleNames() and
 * data() must keep the same numbering. Changes to the number of rows run between Qt's begin and
 * end calls and then emit countChanged; updateRow() keeps the count and emits dataChanged instead.
 */
#include "ui/screen_rows_model.h"

namespace kp {

ScreenRowsModel::ScreenRowsModel(QStringList roles, QObject *parent)
    : QAbstractListModel(parent), m_roles(std::move(roles))
{
}

int ScreenRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ScreenRowsModel::data(const QModelIndex &index, int role) const
{
    // Undoes the numbering of roleNames(): Qt::UserRole + 1 gives 0, the first key, while built-in
    // roles such as Qt::DisplayRole come out negative and get an empty value.
    const int r = role - Qt::UserRole - 1;
    if (!index.isValid() || index.row() >= m_rows.size() || r < 0 || r >= m_roles.size())
        return {};
    return m_rows[index.row()].value(m_roles[r]);
}

QHash<int, QByteArray> ScreenRowsModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, m_roles[i].toUtf8());
    return names;
}

QVariantMap ScreenRowsModel::get(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows[index] : QVariantMap();
}

void ScreenRowsModel::setRows(QVector<QVariantMap> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    emit countChanged();
}

void ScreenRowsModel::appendRows(const QVector<QVariantMap> &rows)
{
    if (rows.isEmpty())
        return;
    // The last position is inclusive: adding 10 rows to 20 announces 20 to 29.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
    m_rows += rows;
    endInsertRows();
    emit countChanged();
}

void ScreenRowsModel::removeAt(int index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    beginRemoveRows({}, index, index);
    m_rows.removeAt(index);
    endRemoveRows();
    emit countChanged();
}

void ScreenRowsModel::updateRow(int index, const QVariantMap &row)
{
    if (index < 0 || index >= m_rows.size() || m_rows[index] == row)
        return;
    m_rows[index] = row;
    emit dataChanged(this->index(index), this->index(index));
}

} // namespace kp

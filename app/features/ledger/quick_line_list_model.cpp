/*
 * Keeps the shown lines and answers a view's reads from them. sync is the one place that changes
 * the rows: it compares the new list with the old and sends the smallest signal it recognises, so
 * the view can keep the rows that did not change.
 */
#include "features/ledger/quick_line_list_model.h"

#include <algorithm>

namespace kp {

int QuickLineListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant QuickLineListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QuickLineRow &r = m_rows[index.row()];
    switch (role) {
    case ProductIdRole:
        return r.productId;
    case ProductNameRole:
        return r.productName;
    case QuantityTextRole:
        return r.quantityText;
    case DetailTextRole:
        return r.detailText;
    default:
        return {};
    }
}

QHash<int, QByteArray> QuickLineListModel::roleNames() const
{
    return { { ProductIdRole, "productId" }, { ProductNameRole, "productName" },
        { QuantityTextRole, "quantityText" }, { DetailTextRole, "detailText" } };
}

void QuickLineListModel::sync(const QVector<QuickLineRow> &rows)
{
    const qsizetype before = m_rows.size();
    // Equal length is compared place by place: going from one A and one B to one A and two B
    // signals row 1 only. The count is the same, so countChanged stays silent.
    if (rows.size() == before) {
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i] == m_rows[i])
                continue;
            m_rows[i] = rows[i];
            emit dataChanged(index(i), index(i));
        }
        return;
    }
    const auto firstDifference
        = [](const QVector<QuickLineRow> &a, const QVector<QuickLineRow> &b) {
              const qsizetype n = std::min(a.size(), b.size());
              qsizetype i = 0;
              while (i < n && a[i] == b[i])
                  ++i;
              return int(i);
          };
    // The first differing row is where a single insert or removal must have happened; the rest of
    // both lists then has to agree, shifted by one. From A, B, C to A, C the difference is at 1,
    // and C equals C after it, so row 1 is removed. For an appended line it is the old length.
    const int at = firstDifference(m_rows, rows);
    if (rows.size() == before + 1
        && std::equal(rows.cbegin() + at + 1, rows.cend(), m_rows.cbegin() + at, m_rows.cend())) {
        // m_rows may change only between the begin and end calls, because views rely on the row
        // count matching what was announced.
        beginInsertRows({}, at, at);
        m_rows.insert(at, rows[at]);
        endInsertRows();
    } else if (rows.size() == before - 1
        && std::equal(m_rows.cbegin() + at + 1, m_rows.cend(), rows.cbegin() + at, rows.cend())) {
        beginRemoveRows({}, at, at);
        m_rows.removeAt(at);
        endRemoveRows();
    } else {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    emit countChanged();
}

} // namespace kp

/*
 * Serves one option list to QML by role and converts between row numbers and stored keys, so that
 * a form can keep the key and find its row again.
 */
#include "features/business/business_option_list_model.h"

namespace kp {

QVariant BusinessOptionListModel::data(const QModelIndex &index, int role) const
{
    // Refuses an invalid, nested, foreign or out-of-range index, which is what makes the unchecked
    // row access below valid.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const BusinessOption &o = m_rows[index.row()];
    switch (role) {
    case KeyRole:
        return o.key;
    case LabelRole:
        return o.label;
    case SubtitleRole:
        return o.subtitle;
    case ShortLabelRole:
        return o.shortLabel;
    case FeaturesRole:
        return o.features;
    default:
        return {};
    }
}

QHash<int, QByteArray> BusinessOptionListModel::roleNames() const
{
    return { { KeyRole, "key" }, { LabelRole, "label" }, { SubtitleRole, "subtitle" },
        { ShortLabelRole, "shortLabel" }, { FeaturesRole, "features" } };
}

QString BusinessOptionListModel::keyAt(int row) const
{
    // A view without a selection usually passes -1, which gives an empty key.
    return row >= 0 && row < m_rows.size() ? m_rows[row].key : QString();
}

int BusinessOptionListModel::rowOfKey(const QString &key) const
{
    // With duplicate keys the first row wins.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].key == key)
            return i;
    }
    return -1;
}

} // namespace kp

/*
 * Updates the page list with as few row changes as it can: pages A, B, C followed by A, C, D lose
 * B and gain D.
 */
#include "features/smart_entry/ocr_review_rows.h"

namespace kp {

void ReviewPageListModel::follow(const QVector<ReviewPageRow> &pages)
{
    // Drop the pages whose record left, from the end so positions stay right.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (pages.contains(m_rows[i]))
            continue;
        beginRemoveRows({}, i, i);
        m_rows.removeAt(i);
        endRemoveRows();
        emit countChanged();
    }
    // The size test must come first, since std::equal reads as many entries from pages as there
    // are rows left.
    const bool prefix = m_rows.size() <= pages.size()
        && std::equal(m_rows.cbegin(), m_rows.cend(), pages.cbegin());
    if (!prefix) {
        setRows(pages);
        return;
    }
    if (pages.size() > m_rows.size()) {
        beginInsertRows({}, int(m_rows.size()), int(pages.size()) - 1);
        for (qsizetype i = m_rows.size(); i < pages.size(); ++i)
            m_rows.append(pages[i]);
        endInsertRows();
        emit countChanged();
    }
}

} // namespace kp

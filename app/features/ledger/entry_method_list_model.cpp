#include "features/ledger/entry_method_list_model.h"

namespace kp {

namespace {

QString iconOf(const QString &method)
{
    if (method == QLatin1String("manual"))
        return QStringLiteral("✎");
    if (method == QLatin1String("voice"))
        return QStringLiteral("♪");
    if (method == QLatin1String("photo"))
        return QStringLiteral("◎");
    if (method == QLatin1String("barcode"))
        return QStringLiteral("▦");
    return {};
}

} // namespace

int EntryMethodListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant EntryMethodListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const EntryMethod &m = m_rows[index.row()];
    switch (role) {
    case MethodRole:
        return m.method;
    case TitleRole:
        return m.title;
    case SubtitleRole:
        return m.subtitle;
    case IconTextRole:
        return iconOf(m.method);
    default:
        return {};
    }
}

QHash<int, QByteArray> EntryMethodListModel::roleNames() const
{
    return { { MethodRole, "method" }, { TitleRole, "title" }, { SubtitleRole, "subtitle" },
        { IconTextRole, "iconText" } };
}

void EntryMethodListModel::setRows(QVector<EntryMethod> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

const EntryMethod *EntryMethodListModel::find(const QString &method) const
{
    for (const EntryMethod &m : m_rows)
        if (m.method == method)
            return &m;
    return nullptr;
}

} // namespace kp

/*
 * Builds the rows that home views draw for navigation targets and serves them to QML by role. A
 * row starts as the tile featureTileFor gives for the target and mode; its keys are translated
 * while the row is built, so it holds finished text and must be built again to show another
 * language. The drawer and quick-action builders both go through tileRows, then mark section
 * starts or drop rows.
 */
#include "features/home/nav_tile_list_model.h"

#include "core/translation_service.h"

namespace kp {

NavTileRow NavTileRow::of(NavHedef target, BusinessMode mode)
{
    const FeatureTile tile = featureTileFor(target, mode);
    NavTileRow row;
    row.target = int(target);
    row.label = translate(tile.labelKey);
    row.icon = tile.icon;
    // A target without a route gets an empty string, which quickActionTiles tests to leave the row
    // out.
    row.route = tile.route.value_or(QString());
    row.description = tile.descriptionKey ? translate(*tile.descriptionKey) : QString();
    return row;
}

QVector<NavTileRow> tileRows(const QList<NavEntry> &entries, BusinessMode mode)
{
    QVector<NavTileRow> rows;
    for (const NavEntry &e : entries)
        rows.append(NavTileRow::of(e.target, mode));
    return rows;
}

QVector<NavTileRow> drawerRows(const QList<NavSection> &sections, BusinessMode mode)
{
    QVector<NavTileRow> rows;
    for (const NavSection &s : sections) {
        QVector<NavTileRow> sectionRows = tileRows(s.entries, mode);
        // An empty section must be skipped before first(), which needs at least one element.
        if (sectionRows.isEmpty())
            continue;
        sectionRows.first().firstInSection = true;
        // An untitled section still sets firstInSection, so its start is marked although
        // sectionTitle stays empty.
        if (s.titleKey)
            sectionRows.first().sectionTitle = translate(*s.titleKey);
        rows.append(sectionRows);
    }
    return rows;
}

QVector<NavTileRow> quickActionTiles(const NavigationPlan &plan, BusinessMode mode)
{
    QVector<NavTileRow> rows;
    for (const NavTileRow &row : tileRows(plan.quickActions, mode))
        if (!row.route.isEmpty())
            rows.append(row);
    return rows;
}

QVariant NavTileListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid, out-of-range and nested indexes, so the m_rows access below stays in
    // bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const NavTileRow &r = m_rows[index.row()];
    switch (role) {
    case TargetRole:
        return r.target;
    case LabelRole:
        return r.label;
    case IconRole:
        return r.icon;
    case RouteRole:
        return r.route;
    case DescriptionRole:
        return r.description;
    case SectionTitleRole:
        return r.sectionTitle;
    case FirstInSectionRole:
        return r.firstInSection;
    case TileRole:
        return QVariant::fromValue(r);
    default:
        return {};
    }
}

QHash<int, QByteArray> NavTileListModel::roleNames() const
{
    return { { TargetRole, "target" }, { LabelRole, "label" }, { IconRole, "glyph" },
        { RouteRole, "route" }, { DescriptionRole, "description" },
        { SectionTitleRole, "sectionTitle" }, { FirstInSectionRole, "firstInSection" },
        { TileRole, "tile" } };
}

NavTileRow NavTileListModel::tileAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row] : NavTileRow {};
}

int NavTileListModel::rowOfTarget(int target) const
{
    // Linear search; if a target occurs twice, the first row wins.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].target == target)
            return i;
    return -1;
}

} // namespace kp

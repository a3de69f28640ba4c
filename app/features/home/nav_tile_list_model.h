#pragma once

// The rows the home draws for navigation targets (rail destinations, drawer entries, hub cards,
// quick-action tiles), each already translated, and the list that hands them to QML.
//
//   model.setRows(quickActionTiles(plan, BusinessMode::retail));  // only tiles with a route

#include "features/home/navigation_policy.h"
#include "ui/row_list_model.h"

#include <QObject>
#include <QVector>
#include <QtQml/qqmlregistration.h>

namespace kp {

/// One navigation target as a view draws it.
struct NavTileRow
{
    Q_GADGET
    QML_VALUE_TYPE(navTileRow)
    /// The target's index in NavHedef.
    Q_PROPERTY(int target MEMBER target)
    /// The translated label.
    Q_PROPERTY(QString label MEMBER label)
    /// The tile's glyph.
    Q_PROPERTY(QString icon MEMBER icon)
    /// The route the tile opens; empty for tab targets and the account tile.
    Q_PROPERTY(QString route MEMBER route)
    /// The translated description; empty when the tile has none.
    Q_PROPERTY(QString description MEMBER description)
    /// The translated title of the drawer section the row opens; empty for none.
    Q_PROPERTY(QString sectionTitle MEMBER sectionTitle)
    /// The row is the first of its drawer section (a divider is drawn above it unless it is
    /// the very first row).
    Q_PROPERTY(bool firstInSection MEMBER firstInSection)

public:
    int target = 0;
    QString label;
    QString icon;
    QString route;
    QString description;
    QString sectionTitle;
    bool firstInSection = false;

    /// The row of a target in a business of this mode, in the current language.
    static NavTileRow of(NavHedef target, BusinessMode mode);
    NavHedef hedef() const { return NavHedef(target); }
    bool operator==(const NavTileRow &) const = default;
};

/// One row per entry, in order.
QVector<NavTileRow> tileRows(const QList<NavEntry> &entries, BusinessMode mode);
/// The drawer's rows: every section's entries with the section's title on its first row.
QVector<NavTileRow> drawerRows(const QList<NavSection> &sections, BusinessMode mode);
/// The plan's quick actions as tiles, leaving out any without a route (nothing to open).
QVector<NavTileRow> quickActionTiles(const NavigationPlan &plan, BusinessMode mode);

#ifdef Q_MOC_RUN
class NavTileListModel : public kp::CountedListModel
#else
class NavTileListModel : public RowListModel<NavTileRow>
#endif
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a home state holder")

public:
    enum Role {
        TargetRole = Qt::UserRole, ///< the target's index in NavHedef
        LabelRole, ///< translated label
        IconRole, ///< glyph (role name "glyph": buttons own an "icon")
        RouteRole, ///< the route opened; empty for none
        DescriptionRole, ///< translated description; empty for none
        SectionTitleRole, ///< the drawer section's title on the section's first row
        FirstInSectionRole, ///< the row opens a drawer section
        TileRole, ///< the whole row as a NavTileRow
    };
    Q_ENUM(Role)

    using RowListModel::RowListModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// The row at `row`; an empty row out of range.
    Q_INVOKABLE kp::NavTileRow tileAt(int row) const;
    /// The row of the target, -1 when the list does not hold it.
    Q_INVOKABLE int rowOfTarget(int target) const;
};

} // namespace kp

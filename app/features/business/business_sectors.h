#pragma once

// The sectors a business can belong to (its `business_type`), the spellings people type for
// them, and the product categories each sector starts with. The table is fixed: its keys are
// stored in the ledger and on the backend, and the Turkish category names feed the ids of the
// default categories, so reordering or renaming an entry changes data on every device.

#include <QList>
#include <QString>

#include <optional>

namespace kp {

/// One default category of a sector: its Turkish name (also the id seed) and its English name.
struct SectorCategory
{
    QString turkish;
    QString english;
};

/// One row of the sector table.
struct SectorDefaults
{
    /// Stored in `business_type`.
    QString key;
    /// Turkish label, translated when shown.
    QString label;
    /// Glyph name for the pickers.
    QString icon;
    QList<SectorCategory> categories;
};

/// The 19 sectors in the order the pickers list them; "other" is last.
const QList<SectorDefaults> &sectorTable();

/// The sector of a key or alias: lower-cased and trimmed, aliases ("bakkal", "nalbur", ...)
/// replaced, then matched exactly against the table's keys; none when nothing matches.
std::optional<SectorDefaults> sectorDefaults(const QString &keyOrAlias);

/// The sector's category names in order; for an unknown or empty key those of "other".
QList<SectorCategory> defaultCategoryNames(const QString &keyOrAlias);

/// The key of the sector a stored type belongs to, "other" when none matches (the edit form
/// and the analytics segment read it this way).
QString sectorKeyOrOther(const QString &keyOrAlias);

/// The name a default category gets in the given language: the Turkish name for "tr", else
/// its English name (the Turkish one when it has none).
QString localizedCategoryName(const SectorCategory &category, const QString &languageCode);

} // namespace kp

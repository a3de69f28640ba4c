#pragma once

#include <QString>
#include <QStringList>

namespace kp {

/// One entry of the business forms' fixed lists (a sector, a currency, a mode, a set-up
/// answer), its texts already translated.
struct BusinessOption
{
    QString key; ///< the stored value: a sector key, a currency code, a mode key
    QString label; ///< the entry's caption or title
    QString subtitle; ///< the line under the title (a mode's description); may be empty
    QString shortLabel; ///< a mode's short name; empty for the other lists
    QStringList features; ///< a mode's feature lines; empty for the other lists

    bool operator==(const BusinessOption &) const = default;
};

} // namespace kp

/*
 * Turns a loosely typed route argument into repeat lines, keeping their order and duplicates.
 */
#include "features/ledger/repeat_line.h"

#include <QVariantMap>

namespace kp {

QVector<RepeatLine> repeatLinesFrom(const QVariantList &argument)
{
    QVector<RepeatLine> lines;
    for (const QVariant &entry : argument) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap m = entry.toMap();
        bool numeric = false;
        const double q = m.value(QStringLiteral("quantity")).toDouble(&numeric);
        // The flag rejects text that is no number: "2.5" gives 2.5, while "abc", 0 and -3 give 1.
        lines.append({ m.value(QStringLiteral("productId")).toString(), numeric && q > 0 ? q : 1 });
    }
    return lines;
}

} // namespace kp

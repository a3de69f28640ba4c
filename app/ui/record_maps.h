#pragma once

// Ledger rows as maps for the views: one entry per field under its camelCase name, nulls as
// undefined, times as date-times.

#include "database/rows/field_values.h"

#include <QVariantList>
#include <QVariantMap>
#include <QVector>

namespace kp {

template <typename R> QVariantMap recordMap(const R &record)
{
    QVariantMap map;
    R::forEachColumn(record, [&](const auto &column, const auto &value) {
        map.insert(QLatin1String(column.field), db::fieldVariant(value));
    });
    return map;
}

template <typename R> QVariantList recordMaps(const QVector<R> &records)
{
    QVariantList maps;
    maps.reserve(records.size());
    for (const R &r : records)
        maps.append(recordMap(r));
    return maps;
}

} // namespace kp

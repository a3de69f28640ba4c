#pragma once

// The names of the customers a ledger list shows, read by id. Deleted customers keep their
// names here: an old sale of a customer who has since been removed still says whose it was.

#include "database/database_handle.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kp {

/// Id → name for the ids that exist (no business or deleted filter). An empty list answers an
/// empty map without reading; a failed read logs and answers an empty map.
QCoro::Task<QHash<QString, QString>> customerNamesByIds(
    db::DatabaseHandle database, QStringList ids);

} // namespace kp

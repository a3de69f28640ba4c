#include "sync/mark_synced.h"

#include "core/log.h"
#include "database/record_statements.h"
#include "database/rows/field_values.h"
#include "sync/edit_versions.h"
#include "sync/server_row_format.h"
#include "sync/synced_tables.h"
#include "sync/waiting_rows.h"

#include <QSet>

namespace kp::sync {

namespace {

const QString updatedAtKey = QStringLiteral("updated_at");

/// Local times are whole Unix seconds, so an uploaded stamp is compared in that form.
std::optional<qint64> stampSeconds(const QJsonValue &value)
{
    const std::optional<QDateTime> time = readServerTime(value);
    if (!time)
        return std::nullopt;
    return db::unixSeconds(*time);
}

/// The uploaded data equals the current server form: the same keys with the same values; an
/// "updated_at" is compared as a stamp in whole seconds, and left out when the upload has none
/// that reads as a time.
bool sameServerForm(const QJsonObject &uploaded, const QJsonObject &current)
{
    QSet<QString> keys;
    for (auto it = uploaded.begin(); it != uploaded.end(); ++it)
        keys.insert(it.key());
    for (auto it = current.begin(); it != current.end(); ++it)
        keys.insert(it.key());
    for (const QString &key : std::as_const(keys)) {
        if (key == kBaseUpdatedAtKey)
            continue; // what the edit was made from, not a column of the row
        if (key == updatedAtKey) {
            // Missing or no time text: the other keys still decide.
            const std::optional<qint64> sent = stampSeconds(uploaded.value(key));
            if (sent && sent != stampSeconds(current.value(key)))
                return false;
            continue;
        }
        if (!uploaded.contains(key) || !current.contains(key))
            return false;
        if (uploaded.value(key) != current.value(key))
            return false;
    }
    return true;
}

/// The options under which the current row maps to the form that was uploaded: the business
/// id the run put in, and purchase_price only when the uploader was allowed to send it.
PushOptions optionsOfUpload(const QJsonObject &uploaded)
{
    PushOptions options;
    options.runBusinessId = uploaded.value(QStringLiteral("business_id")).toString();
    options.includePurchasePrice = uploaded.contains(QStringLiteral("purchase_price"));
    return options;
}

} // namespace

MarkOutcome markSyncedIfUnchanged(db::SqliteConnection &c, const QString &table,
    const QJsonObject &uploadedData, const QDateTime &now)
{
    if (table == QLatin1String("business_members"))
        return MarkOutcome::notMarked;
    const db::TableInfo *info = uploadedTableInfo(table);
    if (!info) {
        logError(QStringLiteral("❌ markSyncedById: işaretleme dalı yok → ") + table);
        return MarkOutcome::unknownTable;
    }
    const std::optional<QString> id = matchRowById(uploadedData);
    if (!id)
        return MarkOutcome::missing;
    const std::optional<db::ColumnValues> row = currentLocalRow(c, table, *id);
    if (!row)
        return MarkOutcome::missing;
    if (!sameServerForm(uploadedData, pushRow(table, *row, optionsOfUpload(uploadedData))))
        return MarkOutcome::changedSinceUpload;

    db::ColumnValues values;
    values.append({ QStringLiteral("needs_sync"), db::ColumnKind::Boolean, false, {} });
    values.append({ QStringLiteral("last_synced_at"), db::ColumnKind::DateTime, now, {} });
    db::updateColumns(c, *info, values, QStringLiteral("\"id\" = ?"), { *id });
    return MarkOutcome::marked;
}

bool isStaleUpsert(db::SqliteConnection &c, const QString &table, const QJsonObject &uploadedData)
{
    if (!uploadedTableInfo(table))
        return false;
    const std::optional<QString> id = matchRowById(uploadedData);
    const std::optional<qint64> sent = stampSeconds(uploadedData.value(updatedAtKey));
    if (!id || !sent)
        return false;
    const std::optional<db::ColumnValues> row = currentLocalRow(c, table, *id);
    if (!row)
        return false;
    const bool waiting = row->value(QStringLiteral("needs_sync")).toBool();
    const QDateTime stored = row->value(updatedAtKey).toDateTime();
    return !waiting && stored.isValid() && db::unixSeconds(stored) > *sent;
}

} // namespace kp::sync

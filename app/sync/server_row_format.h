#pragma once

// The server form of a synced row: the JSON object that stands for one local row on the wire,
// with snake_case keys equal to the column names, times as UTC ISO-8601 text ending in "Z",
// booleans as true/false. The keys and their kinds come from the one column catalogue; what
// differs per table (key order, left-out columns, the run's business id) is data in
// server_row_format.cpp derived from it. The reverse codecs turn server values back into local
// column values for the download and realtime writers.

#include "database/column_def.h"
#include "database/column_values.h"
#include "database/rows/ordered_json.h"
#include "database/sqlite_connection.h"
#include "database/table_info.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariant>

#include <optional>

namespace kp::sync {

/// An instant as UTC ISO-8601 text with milliseconds: 2025-01-31T09:15:02.000Z.
QString toServerTime(const QDateTime &instant);
/// A local wall-clock time without zone designator: 2025-01-31T09:15:02.000 (route visits'
/// visit_date, which names a day and hour of the shop, not an instant).
QString toServerLocalTime(const QDateTime &instant);

/// A loosely typed server value read as a time: null gives none; a date-time is returned
/// unchanged; text is read as parseServerMicros reads it (a "Z" or offset names that instant,
/// no designator means local wall-clock time; milliseconds kept) and gives none when it does
/// not parse; an integer is taken as
/// milliseconds since the Unix epoch (a local time of that instant); anything else gives none.
std::optional<QDateTime> readServerTime(const QVariant &value);
std::optional<QDateTime> readServerTime(const QJsonValue &value);

inline constexpr qint64 kMicrosPerSecond = 1'000'000;

/// a / b rounded down (towards minus infinity), for splitting instants before 1970 too.
constexpr qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

/// An instant as the server stamps it: microseconds since the Unix epoch (UTC).
using ServerMicros = qint64;

/// ISO-8601 text (date, time, optional fraction down to microseconds, optional "Z" or numeric
/// offset) as an instant; text without a designator is local wall-clock time. None when it
/// does not parse.
std::optional<ServerMicros> parseServerMicros(const QString &text);

/// The instant as the server's UTC text with microseconds when it has any
/// (2025-01-31T09:15:02.123456Z), else with milliseconds (2025-01-31T09:15:02.123Z).
QString serverMicrosText(ServerMicros micros);

/// The instant as a QDateTime (milliseconds kept, microseconds dropped), in local time.
QDateTime serverMicrosToDateTime(ServerMicros micros);

/// What the upload leaves out or puts in besides the stored row.
struct PushOptions
{
    /// The business of the upload run: the business_id that sale_items and payments rows carry
    /// (the business of their parent sale or credit). Empty: the row's own business_id.
    QString runBusinessId;
    /// False for staff: products go up without purchase_price.
    bool includePurchasePrice = true;
};

/// The descriptor of an uploaded table, or null for any other name.
const db::TableInfo *uploadedTableInfo(const QString &table);

/// The keys of `table`'s server form in their fixed order, customers' assigned_user_id (sent
/// only when set) last. Empty for a table that is not uploaded.
const QStringList &serverKeys(const QString &table);

/// The server form of one local row of `table` (a generic row of plain values, e.g.
/// record.toColumns()), keys in the table's fixed order, reals kept as reals: the form that is
/// queued and sent. A column missing from `row` goes up as null. Empty for a table that is not
/// uploaded.
db::OrderedJsonObject pushRowOrdered(
    const QString &table, const db::ColumnValues &row, const PushOptions &options = {});

/// pushRowOrdered as a QJsonObject (which sorts its keys: serialise pushRowOrdered where the
/// order of the text matters).
QJsonObject pushRow(
    const QString &table, const db::ColumnValues &row, const PushOptions &options = {});

/// The stored columns of `table` for a SELECT list that storedServerForm reads: the server
/// form's columns in its key order, customers' assigned_user_id, then the columns that never
/// travel; quoted and comma-separated. Empty for a table that is not uploaded.
QString storedFormSelectList(const QString &table);

/// pushRow of a stored row, made straight from the stored values (no record, no local times)
/// that the statement's current row holds from result column `first` on, in the order of
/// storedFormSelectList. None when a value (of any column) is not stored as the row records keep
/// its column's kind (text in a text column, an integer in an integer or flag column, a number in a
/// real column, Unix seconds of a year 1..9999 in a time column) or a column that admits no null
/// holds none: such a row is read through its record, which converts or refuses the value.
std::optional<QJsonObject> storedServerForm(
    const QString &table, const db::Statement &st, int first, const PushOptions &options = {});
/// The same form as its keys and values in the form's order, for a caller that only compares
/// it (building the object costs more than the comparison).
struct StoredServerForm
{
    QVarLengthArray<std::pair<QLatin1String, QJsonValue>, 48> entries;
};
std::optional<StoredServerForm> storedServerValues(
    const QString &table, const db::Statement &st, int first, const PushOptions &options = {});

/// An ordered object of plain values (null, boolean, integer, real, text) as a QJsonObject.
QJsonObject toQJsonObject(const db::OrderedJsonObject &object);

/// A server JSON value turned into the plain value of a local column, as db::ColumnValue holds
/// it (QString, qint64, double, bool, QDateTime; an invalid QVariant for null). Times are read
/// with readServerTime, except a visit_date (route visits), whose date and clock time are taken
/// as local wall-clock time whatever zone the server added. `ok` is set to false (and an
/// invalid QVariant returned) when the value cannot be read as the column's kind.
QVariant localValueFromServer(
    const db::ColumnDef &column, const QJsonValue &value, bool *ok = nullptr);
/// The time column travels as local wall-clock time (visit_date), not as an instant.
bool isWallClockColumn(const db::ColumnDef &column);

/// The id a server row matches locally: the text under its "id" key; none without one (or
/// when it is not a text), so such a row updates or deletes nothing.
std::optional<QString> matchRowById(const QJsonObject &serverRow);

} // namespace kp::sync

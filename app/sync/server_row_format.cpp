#include "sync/server_row_format.h"

#include "database/app_database.h"
#include "database/rows/field_values.h"
#include "database/sqlite_connection.h"
#include "sync/synced_tables.h"

#include <QHash>
#include <QJsonArray>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace kp::sync {

namespace {

// ---- how the server form departs from the catalogue ----
//
// The server form of a table is its catalogue columns in catalogue order, with these changes:
//   - the sync bookkeeping columns never travel;
//   - the moves below put a column directly after another (applied in the order given); a
//     table without moves only puts updated_at before created_at;
//   - per table, further columns left out, and customers' assigned_user_id, sent only when set
//     (then last), so that a row without an assignee leaves the server's value alone.
// Every name here is checked against the catalogue when the forms are built.

const char *const bookkeepingColumns[]
    = { "version", "server_updated_at", "last_synced_at", "needs_sync" };

struct KeyMove
{
    const char *column;
    const char *after;
};

struct FormRule
{
    const char *table;
    QList<KeyMove> moves;
    QList<const char *> leftOut = {};
};

const QList<KeyMove> stampsFirst = { { "created_at", "updated_at" } };

const FormRule formRules[] = {
    { "businesses",
        { { "updated_at", "name" }, { "created_at", "updated_at" },
            { "is_active", "created_at" } } },
    { "categories",
        { { "updated_at", "name" }, { "created_at", "updated_at" },
            { "is_active", "created_at" } } },
    { "products",
        { { "sale_price", "name" }, { "updated_at", "sale_price" }, { "created_at", "updated_at" },
            { "is_active", "created_at" } } },
    { "customers",
        { { "updated_at", "email" }, { "created_at", "updated_at" }, { "is_active", "created_at" },
            { "is_favorite", "opening_balance" } } },
    { "sales", { { "updated_at", "sale_number" }, { "created_at", "updated_at" } } },
    { "sale_items", { { "updated_at", "product_name" }, { "created_at", "updated_at" } } },
    { "credits", { { "updated_at", "customer_id" }, { "created_at", "updated_at" } } },
    { "payments", { { "updated_at", "credit_id" }, { "created_at", "updated_at" } } },
    // A correction's deletion never travels: the server keeps what it learned.
    { "ocr_corrections", stampsFirst, { "deleted_at" } },
};

/// Sent only when set, and then last.
const QString assigneeColumn = QStringLiteral("assigned_user_id");
const QString assigneeTable = QStringLiteral("customers");
/// Tables whose business_id is the upload run's (the business of the parent sale or credit).
const QStringList runBusinessTables = { QStringLiteral("sale_items"), QStringLiteral("payments") };
/// Sent as local wall-clock time without zone: the day and hour of a route visit.
const QString wallClockColumn = QStringLiteral("visit_date");
const QString purchasePriceColumn = QStringLiteral("purchase_price");
const QString businessIdColumn = QStringLiteral("business_id");

struct ServerForm
{
    const db::TableInfo *table = nullptr;
    /// The keys in order, without the assignee.
    QVector<const db::ColumnDef *> columns;
    const db::ColumnDef *assignee = nullptr;
    bool runBusinessId = false;
    /// The names of the columns, then the assignee when the table has one.
    QStringList allKeys;
    /// The table's columns that never travel (bookkeeping, left out), in catalogue order.
    QVector<const db::ColumnDef *> unsent;
};

[[noreturn]] void catalogueMismatch(const QString &table, const char *column)
{
    // The rules above name a column the catalogue lacks: a programming error caught by the
    // tests the first time the forms are built.
    throw std::logic_error(
        ("server form of " + table.toStdString() + ": no column " + std::string(column)));
}

ServerForm buildForm(const db::TableInfo &table)
{
    const FormRule *rule = nullptr;
    for (const FormRule &r : formRules) {
        if (table.name() == QLatin1String(r.table))
            rule = &r;
    }
    const QList<KeyMove> &moves = rule ? rule->moves : stampsFirst;

    ServerForm form;
    form.table = &table;
    form.runBusinessId = runBusinessTables.contains(table.name());
    QVector<const db::ColumnDef *> order;
    for (const db::ColumnDef &c : table.columns()) {
        const QLatin1String name(c.name);
        bool skip = false;
        for (const char *b : bookkeepingColumns)
            skip = skip || name == QLatin1String(b);
        if (rule) {
            for (const char *l : rule->leftOut)
                skip = skip || name == QLatin1String(l);
        }
        if (table.name() == assigneeTable && name == assigneeColumn) {
            form.assignee = &c;
            skip = true;
        }
        if (!skip)
            order << &c;
        else if (form.assignee != &c)
            form.unsent << &c;
    }
    auto indexOf = [&](const char *column) {
        for (int i = 0; i < order.size(); ++i) {
            if (QLatin1String(order[i]->name) == QLatin1String(column))
                return i;
        }
        catalogueMismatch(table.name(), column);
    };
    for (const KeyMove &m : moves) {
        const db::ColumnDef *moved = order.takeAt(indexOf(m.column));
        order.insert(indexOf(m.after) + 1, moved);
    }
    form.columns = order;
    for (const db::ColumnDef *c : order)
        form.allKeys << QString::fromLatin1(c->name);
    if (form.assignee)
        form.allKeys << assigneeColumn;
    return form;
}

const QHash<QString, ServerForm> &serverForms()
{
    static const QHash<QString, ServerForm> forms = [] {
        QHash<QString, ServerForm> out;
        for (const db::TableInfo *t : db::AppDatabase::allTables()) {
            if (isUploadedTable(t->name()))
                out.insert(t->name(), buildForm(*t));
        }
        return out;
    }();
    return forms;
}

const ServerForm *formOf(const QString &table)
{
    const auto &forms = serverForms();
    const auto it = forms.constFind(table);
    return it == forms.constEnd() ? nullptr : &*it;
}

db::JsonValue serverValue(const db::ColumnDef &column, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (column.kind) {
    case db::ColumnKind::Text:
        return value.toString();
    case db::ColumnKind::Integer:
        return value.toLongLong();
    case db::ColumnKind::Real:
        return value.toDouble();
    case db::ColumnKind::Boolean:
        return value.toBool();
    case db::ColumnKind::DateTime: {
        const QDateTime time = value.toDateTime();
        if (!time.isValid())
            return {};
        return QLatin1String(column.name) == wallClockColumn ? toServerLocalTime(time)
                                                             : toServerTime(time);
    }
    }
    return {};
}

QVariant plainValue(const db::ColumnValues &row, const QString &column)
{
    const db::ColumnValue *v = row.find(column);
    // Rows read from the database hold plain values; an SQL expression has no server form.
    return v && !v->isExpression() ? v->value : QVariant();
}

/// A JSON number that stands for an integer: whole and within the range of qint64.
bool isWholeNumber(double d)
{
    return std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18;
}

/// The time when it is one the server form writes back as it came: valid, and in the years
/// 1 to 9999 in UTC ("9999-12-31T23:30:00-01:00" is in the year 10000 there, which no
/// server time text holds).
std::optional<QDateTime> dateTimeIfValid(const QDateTime &time)
{
    if (!time.isValid())
        return std::nullopt;
    const int year = time.toUTC().date().year();
    return year >= 1 && year <= 9999 ? std::optional(time) : std::nullopt;
}

/// The local time that many milliseconds after the epoch; none beyond the dates QDateTime holds.
std::optional<QDateTime> fromEpochMilliseconds(qint64 ms)
{
    return dateTimeIfValid(QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime));
}

/// A non-null server value as the plain value of the column's kind; none when it is not one.
std::optional<QVariant> plainValueFromServer(const db::ColumnDef &column, const QJsonValue &value)
{
    switch (column.kind) {
    case db::ColumnKind::Text:
        return value.isString() ? std::optional(QVariant(value.toString())) : std::nullopt;
    case db::ColumnKind::Integer:
        if (!value.isDouble() || !isWholeNumber(value.toDouble()))
            return std::nullopt;
        return QVariant(qint64(value.toInteger()));
    case db::ColumnKind::Real:
        return value.isDouble() ? std::optional(QVariant(value.toDouble())) : std::nullopt;
    case db::ColumnKind::Boolean:
        return value.isBool() ? std::optional(QVariant(value.toBool())) : std::nullopt;
    case db::ColumnKind::DateTime: {
        std::optional<QDateTime> time = readServerTime(value);
        if (!time)
            return std::nullopt;
        if (QLatin1String(column.name) == wallClockColumn && time->timeSpec() != Qt::LocalTime) {
            // The day and hour the shop wrote, whatever zone the server put on them.
            time = QDateTime(time->date(), time->time(), Qt::LocalTime);
        }
        return QVariant(*time);
    }
    }
    return std::nullopt;
}

/// Reads an ISO time as the server writes it, by hand: the download reads three of them per
/// row, and a regular expression cost a tenth of a merge. Accepted:
/// "YYYY-MM-DD" then optionally "T" or " " and "HH:MM", ":SS" and "." or "," with one to nine
/// digits of a second, then optionally blanks and "Z", "z", "+HH", "+HHMM" or "+HH:MM" (or
/// "-"). Nothing else may follow.
struct IsoTime
{
    QDate date;
    QTime time;
    /// The microseconds within the second (digits past the sixth are dropped).
    qint64 micros = 0;
    enum class Zone { none, utc, offset } zone = Zone::none;
    int offsetSeconds = 0;
};

std::optional<IsoTime> readIsoTime(QStringView s)
{
    qsizetype i = 0;
    const auto at = [&](char16_t ch) { return i < s.size() && s[i].unicode() == ch; };
    const auto isDigit = [&](qsizetype k) {
        return k < s.size() && s[k].unicode() >= u'0' && s[k].unicode() <= u'9';
    };
    const auto number = [&](int width, int &out) {
        int value = 0;
        for (int k = 0; k < width; ++k) {
            if (!isDigit(i + k))
                return false;
            value = value * 10 + (s[i + k].unicode() - u'0');
        }
        out = value;
        i += width;
        return true;
    };
    int year = 0, month = 0, day = 0;
    if (!number(4, year) || !at(u'-'))
        return std::nullopt;
    ++i;
    if (!number(2, month) || !at(u'-'))
        return std::nullopt;
    ++i;
    if (!number(2, day))
        return std::nullopt;

    IsoTime out;
    int hour = 0, minute = 0, second = 0;
    // The time of day; after a blank it may be missing, and the blank then leads to the zone.
    const qsizetype beforeTime = i;
    const auto readClock = [&] {
        ++i;
        if (!number(2, hour) || !at(u':'))
            return false;
        ++i;
        if (!number(2, minute))
            return false;
        if (!at(u':'))
            return true;
        ++i;
        if (!number(2, second))
            return false;
        if (!at(u'.') && !at(u','))
            return true;
        ++i;
        int digits = 0;
        qint64 micros = 0;
        while (isDigit(i) && digits < 9) {
            if (digits < 6)
                micros = micros * 10 + (s[i].unicode() - u'0');
            ++digits;
            ++i;
        }
        if (digits == 0)
            return false;
        for (int k = digits; k < 6; ++k)
            micros *= 10;
        out.micros = micros;
        return true;
    };
    if (at(u'T')) {
        if (!readClock())
            return std::nullopt;
    } else if (at(u' ')) {
        if (!readClock()) {
            i = beforeTime;
            hour = minute = second = 0;
            out.micros = 0;
        }
    }
    while (i < s.size() && s[i].isSpace())
        ++i;
    if (at(u'Z') || at(u'z')) {
        out.zone = IsoTime::Zone::utc;
        ++i;
    } else if (at(u'+') || at(u'-')) {
        const int sign = at(u'-') ? -1 : 1;
        ++i;
        int hours = 0, minutes = 0;
        if (!number(2, hours))
            return std::nullopt;
        if (at(u':') ? isDigit(i + 1) && isDigit(i + 2) : isDigit(i) && isDigit(i + 1)) {
            if (at(u':'))
                ++i;
            number(2, minutes);
        }
        out.zone = IsoTime::Zone::offset;
        out.offsetSeconds = sign * (hours * 3600 + minutes * 60);
    }
    if (i != s.size())
        return std::nullopt;
    out.date = QDate(year, month, day);
    out.time = QTime(hour, minute, second);
    if (!out.date.isValid() || !out.time.isValid())
        return std::nullopt;
    return out;
}

/// The instant of a read time, in microseconds since the epoch.
std::optional<ServerMicros> instantOf(const IsoTime &t)
{
    constexpr qint64 kUnixEpochJulianDay = 2440588;
    constexpr int kLargestOffset = 14 * 3600;
    qint64 seconds = 0;
    switch (t.zone) {
    case IsoTime::Zone::none: {
        const QDateTime local(t.date, t.time, Qt::LocalTime);
        if (!local.isValid())
            return std::nullopt;
        return local.toMSecsSinceEpoch() * 1000 + t.micros;
    }
    case IsoTime::Zone::offset:
        if (std::abs(t.offsetSeconds) > kLargestOffset)
            return std::nullopt;
        seconds = -t.offsetSeconds;
        break;
    case IsoTime::Zone::utc:
        break;
    }
    seconds += (t.date.toJulianDay() - kUnixEpochJulianDay) * 86400
        + t.time.msecsSinceStartOfDay() / 1000;
    return seconds * kMicrosPerSecond + t.micros;
}

} // namespace

namespace {

/// The instant that many milliseconds after the epoch as the server's UTC text, formatted by
/// hand: uploads and downloads format a few stamps per row, and the formatting by pattern cost
/// more than the rest of a row's mapping. None for years outside 1..9999 (never a ledger's).
std::optional<QString> serverTimeOfMs(qint64 ms)
{
    constexpr qint64 msPerDay = 86'400'000;
    // Ten thousand years either side of 1970 hold every year the text shows.
    constexpr qint64 farMs = msPerDay * 366 * 10'000;
    if (ms > farMs || ms < -farMs)
        return std::nullopt;
    const qint64 days = floorDiv(ms, msPerDay);
    const QDate date = QDate(1970, 1, 1).addDays(days);
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    const qint64 inDay = ms - days * msPerDay;
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", date.year(),
        date.month(), date.day(), int(inDay / 3'600'000), int(inDay / 60'000 % 60),
        int(inDay / 1000 % 60), int(inDay % 1000));
    return QString::fromLatin1(text);
}

} // namespace

QString toServerTime(const QDateTime &instant)
{
    // Invalid times and years outside 1..9999 keep the pattern's own form.
    if (instant.isValid()) {
        if (std::optional<QString> text = serverTimeOfMs(instant.toMSecsSinceEpoch()))
            return *text;
    }
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz'Z'"));
}

QString toServerLocalTime(const QDateTime &instant)
{
    return instant.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> readServerTime(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return value.toDateTime().isValid() ? std::optional(value.toDateTime()) : std::nullopt;
    case QMetaType::QString: {
        const QString text = value.toString();
        const std::optional<IsoTime> read = readIsoTime(QStringView(text).trimmed());
        if (!read)
            return std::nullopt;
        const QTime time = read->time.addMSecs(int(read->micros / 1000));
        switch (read->zone) {
        case IsoTime::Zone::none:
            return dateTimeIfValid(QDateTime(read->date, time, Qt::LocalTime));
        case IsoTime::Zone::utc:
            return dateTimeIfValid(QDateTime(read->date, time, Qt::UTC));
        case IsoTime::Zone::offset:
            return dateTimeIfValid(QDateTime(read->date, time, QTimeZone(read->offsetSeconds)));
        }
        return std::nullopt;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return fromEpochMilliseconds(value.toLongLong());
    case QMetaType::Double:
        // JSON has one number type: a whole number is an integer.
        if (isWholeNumber(value.toDouble()))
            return fromEpochMilliseconds(qint64(value.toDouble()));
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<ServerMicros> parseServerMicros(const QString &text)
{
    const std::optional<IsoTime> read = readIsoTime(QStringView(text).trimmed());
    return read ? instantOf(*read) : std::nullopt;
}

QString serverMicrosText(ServerMicros micros)
{
    const qint64 ms = floorDiv(micros, 1000);
    const qint64 rest = micros - ms * 1000;
    QString text = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
                       .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (rest != 0)
        text += QStringLiteral("%1").arg(rest, 3, 10, QLatin1Char('0'));
    return text + QLatin1Char('Z');
}

QDateTime serverMicrosToDateTime(ServerMicros micros)
{
    return QDateTime::fromMSecsSinceEpoch(floorDiv(micros, 1000), Qt::LocalTime);
}

std::optional<QDateTime> readServerTime(const QJsonValue &value)
{
    return readServerTime(value.toVariant());
}

const db::TableInfo *uploadedTableInfo(const QString &table)
{
    const ServerForm *form = formOf(table);
    return form ? form->table : nullptr;
}

const QStringList &serverKeys(const QString &table)
{
    static const QStringList none;
    const ServerForm *form = formOf(table);
    return form ? form->allKeys : none;
}

db::OrderedJsonObject pushRowOrdered(
    const QString &table, const db::ColumnValues &row, const PushOptions &options)
{
    db::OrderedJsonObject out;
    const ServerForm *form = formOf(table);
    if (!form)
        return out;
    for (const db::ColumnDef *c : form->columns) {
        const QString key = QString::fromLatin1(c->name);
        if (key == purchasePriceColumn && !options.includePurchasePrice)
            continue;
        if (key == businessIdColumn && form->runBusinessId && !options.runBusinessId.isEmpty()) {
            out.insert(key, options.runBusinessId);
            continue;
        }
        out.insert(key, serverValue(*c, plainValue(row, key)));
    }
    if (form->assignee) {
        const db::JsonValue assignee
            = serverValue(*form->assignee, plainValue(row, assigneeColumn));
        if (!assignee.isNull())
            out.insert(assigneeColumn, assignee);
    }
    return out;
}

QJsonObject toQJsonObject(const db::OrderedJsonObject &object)
{
    QJsonObject out;
    for (const auto &[key, value] : object.entries()) {
        if (value.isBool())
            out.insert(key, value.toBool());
        else if (value.isInteger())
            out.insert(key, value.toInteger());
        else if (value.isReal())
            out.insert(key, value.toReal());
        else if (value.isString())
            out.insert(key, value.toString());
        else if (value.isObject())
            out.insert(key, toQJsonObject(value.toObject()));
        else
            out.insert(key, QJsonValue::Null);
    }
    return out;
}

QJsonObject pushRow(const QString &table, const db::ColumnValues &row, const PushOptions &options)
{
    return toQJsonObject(pushRowOrdered(table, row, options));
}

namespace {

/// The JSON value of a stored value of the column, as its record and serverValue make it, or
/// none when the value is not stored as the records keep the column's kind.
std::optional<QJsonValue> storedValue(const db::ColumnDef &column, const QVariant &stored)
{
    if (stored.isNull() || !stored.isValid()) {
        // A record refuses a null where the column admits none.
        return column.nullable ? std::optional(QJsonValue(QJsonValue::Null)) : std::nullopt;
    }
    const int type = stored.metaType().id();
    switch (column.kind) {
    case db::ColumnKind::Text:
        if (type == QMetaType::QString)
            return QJsonValue(stored.toString());
        return std::nullopt;
    case db::ColumnKind::Integer:
        if (type == QMetaType::LongLong)
            return QJsonValue(stored.toLongLong());
        return std::nullopt;
    case db::ColumnKind::Real:
        if (type == QMetaType::Double || type == QMetaType::LongLong)
            return QJsonValue(stored.toDouble());
        return std::nullopt;
    case db::ColumnKind::Boolean:
        if (type == QMetaType::LongLong)
            return QJsonValue(stored.toLongLong() != 0);
        return std::nullopt;
    case db::ColumnKind::DateTime: {
        if (type != QMetaType::LongLong)
            return std::nullopt;
        const qint64 seconds = stored.toLongLong();
        // Far beyond any ledger's dates the milliseconds would not fit.
        constexpr qint64 farSeconds = qint64(1) << 40;
        if (seconds > farSeconds || seconds < -farSeconds)
            return std::nullopt;
        if (QLatin1String(column.name) == wallClockColumn)
            return QJsonValue(toServerLocalTime(db::fromUnixSeconds(seconds)));
        const std::optional<QString> text = serverTimeOfMs(seconds * 1000);
        return text ? std::optional(QJsonValue(*text)) : std::nullopt;
    }
    }
    return std::nullopt;
}

} // namespace

QString storedFormSelectList(const QString &table)
{
    const ServerForm *form = formOf(table);
    if (!form)
        return {};
    QStringList names;
    for (const db::ColumnDef *c : form->columns)
        names << db::quoteIdentifier(QString::fromLatin1(c->name));
    if (form->assignee)
        names << db::quoteIdentifier(assigneeColumn);
    for (const db::ColumnDef *c : form->unsent)
        names << db::quoteIdentifier(QString::fromLatin1(c->name));
    return names.join(QStringLiteral(", "));
}

std::optional<StoredServerForm> storedServerValues(
    const QString &table, const db::Statement &st, int first, const PushOptions &options)
{
    StoredServerForm out;
    const ServerForm *form = formOf(table);
    if (!form)
        return out;
    int at = first;
    for (const db::ColumnDef *c : form->columns) {
        std::optional<QJsonValue> value = storedValue(*c, st.column(at++));
        if (!value)
            return std::nullopt;
        const QLatin1String name(c->name);
        if (name == purchasePriceColumn && !options.includePurchasePrice)
            continue;
        if (name == businessIdColumn && form->runBusinessId && !options.runBusinessId.isEmpty())
            value = QJsonValue(options.runBusinessId);
        out.entries.append({ name, std::move(*value) });
    }
    if (form->assignee) {
        std::optional<QJsonValue> assignee = storedValue(*form->assignee, st.column(at++));
        if (!assignee)
            return std::nullopt;
        if (!assignee->isNull())
            out.entries.append({ QLatin1String(form->assignee->name), std::move(*assignee) });
    }
    // The columns that do not travel are read too, so a row its record would refuse is
    // refused here as well.
    for (const db::ColumnDef *c : form->unsent) {
        if (!storedValue(*c, st.column(at++)))
            return std::nullopt;
    }
    return out;
}

std::optional<QJsonObject> storedServerForm(
    const QString &table, const db::Statement &st, int first, const PushOptions &options)
{
    std::optional<StoredServerForm> values = storedServerValues(table, st, first, options);
    if (!values)
        return std::nullopt;
    // An object keeps its keys sorted: inserted in that order, each lands at the end instead of
    // moving the ones after it (a queued page builds thousands of these).
    auto &entries = values->entries;
    std::sort(entries.begin(), entries.end(),
        [](const auto &a, const auto &b) { return a.first < b.first; });
    QJsonObject out;
    for (const auto &[key, value] : std::as_const(entries))
        out.insert(key, value);
    return out;
}

QVariant localValueFromServer(const db::ColumnDef &column, const QJsonValue &value, bool *ok)
{
    // null stays null; whether the column admits it is the write check's business
    const std::optional<QVariant> read = value.isNull() || value.isUndefined()
        ? std::optional(QVariant())
        : plainValueFromServer(column, value);
    if (ok)
        *ok = read.has_value();
    return read.value_or(QVariant());
}

bool isWallClockColumn(const db::ColumnDef &column)
{
    return QLatin1String(column.name) == wallClockColumn;
}

std::optional<QString> matchRowById(const QJsonObject &serverRow)
{
    const QJsonValue id = serverRow.value(QStringLiteral("id"));
    if (!id.isString() || id.toString().isEmpty())
        return std::nullopt;
    return id.toString();
}

} // namespace kp::sync

#include "rest_api.h"

#include "pg.h"
#include "rest_query.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace kpb {

namespace {

struct Preferences
{
    bool representation = false;
    bool mergeDuplicates = false;
    bool ignoreDuplicates = false;
    /// count=exact, planned or estimated: the answer says how many rows match. Every form is
    /// served as the exact count, which the books' tables are small enough to afford.
    bool count = false;
    /// missing=default: a key a row of an insert leaves out takes the column's default.
    bool missingDefault = false;
};

/// The most rows one read answers, as the hosted service caps them; a client pages past it.
constexpr qint64 kMaxRows = 1000;

Preferences preferencesOf(const HttpRequest &request)
{
    Preferences p;
    for (const QByteArray &item : request.header("prefer").split(',')) {
        const QByteArray t = item.trimmed();
        if (t == "return=representation")
            p.representation = true;
        else if (t == "resolution=merge-duplicates")
            p.mergeDuplicates = true;
        else if (t == "resolution=ignore-duplicates")
            p.ignoreDuplicates = true;
        else if (t == "count=exact" || t == "count=planned" || t == "count=estimated")
            p.count = true;
        else if (t == "missing=default")
            p.missingDefault = true;
    }
    return p;
}

// PostgreSQL binds at most this many parameters to one statement; a filter naming more values
// could never run. The body goes in as one more.
constexpr int maxBindParameters = 65535 - 1;

ApiError badBody(const QString &message)
{
    return { 400, QStringLiteral("PGRST102"), message, {}, {} };
}

HttpReply jsonReply(int status, const QByteArray &body)
{
    HttpReply r;
    r.status = status;
    r.body = body;
    return r;
}

// Where the answered rows stand in the whole: the first row's position and, with a count
// asked for, how many rows match ("0-1/4", "*/4" for none or a bare count, "*/*" unknown).
struct RowRange
{
    qint64 first = 0;
    std::optional<qint64> total {};
};

QByteArray contentRange(const RowRange &range, int rows)
{
    const QByteArray total = range.total ? QByteArray::number(*range.total) : QByteArray("*");
    if (rows == 0)
        return "*/" + total;
    return QByteArray::number(range.first) + '-' + QByteArray::number(range.first + rows - 1) + '/'
        + total;
}

// The rows of a write or read, as the caller asked for them: the array, one object for the
// single-object media type, or nothing for return=minimal.
HttpReply rowsReply(const HttpRequest &request, int status, const QByteArray &rowsJson, int rows,
    bool withBody, const RowRange &range = {})
{
    if (request.header("accept").contains("application/vnd.pgrst.object+json")) {
        if (rows != 1)
            return ApiError {
                406, QStringLiteral("PGRST116"),
                QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                QStringLiteral("The result contains %1 rows").arg(rows), {}
            }.reply();
        const QJsonArray a = QJsonDocument::fromJson(rowsJson).array();
        return jsonReply(
            status, QJsonDocument(a.first().toObject()).toJson(QJsonDocument::Compact));
    }
    if (!withBody) {
        HttpReply r;
        r.status = status == 200 ? 204 : status;
        r.contentType.clear();
        if (range.total)
            r.headers.append({ "Content-Range", "*/" + QByteArray::number(*range.total) });
        return r;
    }
    HttpReply r = jsonReply(status, rowsJson);
    r.headers.append({ "Content-Range", contentRange(range, rows) });
    return r;
}

// The rows a read skips and answers: limit and offset from the query, else a "Range: a-b"
// header, and never more than the cap.
std::pair<qint64, qint64> readWindow(const RestQuery &query, const HttpRequest &request)
{
    qint64 offset = query.offset.value_or(0);
    std::optional<qint64> limit = query.limit;
    const QByteArray header = request.header("range").trimmed();
    if (!query.limit && !query.offset && !header.isEmpty()) {
        const QList<QByteArray> ends = header.split('-');
        bool firstOk = false, lastOk = false;
        const qint64 first = ends.value(0).trimmed().toLongLong(&firstOk);
        const qint64 last = ends.value(1).trimmed().toLongLong(&lastOk);
        if (ends.size() == 2 && firstOk && first >= 0) {
            offset = first;
            if (lastOk && last >= first)
                limit = last - first + 1;
        }
    }
    return { offset, qMin(limit.value_or(kMaxRows), kMaxRows) };
}

// A JSON value as the text a typed parameter is read from.
std::optional<QByteArray> parameterText(const QJsonValue &v, const QString &type)
{
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    const bool jsonType = type == QStringLiteral("json") || type == QStringLiteral("jsonb");
    if (jsonType || v.isArray() || v.isObject()) {
        const QJsonArray wrapper { v };
        QByteArray text = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
        return text.mid(1, text.size() - 2);
    }
    if (v.isBool())
        return v.toBool() ? QByteArray("true") : QByteArray("false");
    if (v.isDouble()) {
        const QJsonArray wrapper { v };
        const QByteArray text = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
        return text.mid(1, text.size() - 2);
    }
    return v.toString().toUtf8();
}

// The range of a write's answer: the written rows, counted where a count was asked for.
RowRange writtenRange(const Preferences &prefer, int count)
{
    RowRange range;
    if (prefer.count)
        range.total = count;
    return range;
}

// A refusal that lies in the rows a write carries (a rule, a constraint, a bad value), as
// opposed to the database being unreachable or busy: the same rows are refused again.
bool isRowFault(const ApiError &error)
{
    const QString &s = error.code;
    return error.status >= 400 && error.status < 500 && s != QStringLiteral("40001")
        && s != QStringLiteral("40P01") && s != QStringLiteral("42P10")
        && (s.startsWith(QStringLiteral("22")) || s.startsWith(QStringLiteral("23"))
            || s == QStringLiteral("42501") || s == QStringLiteral("P0001")
            || s == QStringLiteral("42804") || s == QStringLiteral("21000"));
}

// The step that makes a request transaction the caller's: role, claims, time limit and whether
// the commit waits for the disk.
PgStep callerStep(const RequestContext &context, bool readOnly)
{
    const QByteArray claims = QJsonDocument(context.claims).toJson(QJsonDocument::Compact);
    // A caller signed in by this service (their token names its session) whose account is gone
    // is refused at once, though the token has not run out: the role to take is then one that
    // does not exist, which ends the transaction before the statement runs.
    return { "SELECT set_config('role', CASE WHEN $1 <> 'authenticated'"
             " OR NOT ($3::text::jsonb ? 'session_id') OR EXISTS (SELECT 1 FROM kp_auth.users"
             " WHERE id::text = $2) THEN $1 ELSE 'kp_account_gone' END, true),"
             " set_config('request.jwt.claim.sub', $2, true),"
             " set_config('request.jwt.claims', $3, true),"
             " set_config('statement_timeout', '30s', true),"
             " set_config('synchronous_commit', $4, true)",
        { context.role.toUtf8(), context.userId.toUtf8(), claims,
            QByteArray(readOnly ? "on" : "off") } };
}

// A batch is refused as a whole, as the hosted service refuses a statement: nothing of it is
// written. So that a client need not split it blindly, the error names the first row at fault:
// the shortest refused prefix of the batch, found by halving in transactions that are rolled
// back (a prefix of a refused batch that holds the refused row is refused with the same code).
template <typename WriteOf>
void nameRefusedRow(PgConnection &c, const RequestContext &context, const QJsonArray &rows,
    WriteOf writeOf, const QList<PgParam> &params, ApiError *error)
{
    // Whether the first prefix rows are refused as the whole batch was; nullopt when a probe
    // could not tell (the database went away, another fault).
    auto refused = [&](int prefix) -> std::optional<bool> {
        QByteArray statement;
        QJsonArray part;
        for (int i = 0; i < prefix; ++i)
            part.append(rows.at(i));
        if (!writeOf(part, &statement))
            return std::nullopt;
        PgError e;
        const auto results = c.pipeline({ { "BEGIN", {} }, callerStep(context, false),
                                            { statement, params }, { "ROLLBACK", {} } },
            &e);
        if (c.inTransaction())
            c.run("ROLLBACK");
        if (results.has_value())
            return false;
        if (e.sqlState == error->code)
            return true;
        return std::nullopt;
    };
    int low = 1;
    int high = int(rows.size()); // the whole batch is refused
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const std::optional<bool> answer = refused(middle);
        if (!answer)
            return;
        if (*answer)
            high = middle;
        else
            low = middle + 1;
    }
    const int at = low - 1;
    const QJsonValue id = rows.at(at).toObject().value(QStringLiteral("id"));
    const QString named
        = id.isString() ? QStringLiteral(" (id \"%1\")").arg(id.toString()) : QString();
    error->hint
        = QStringLiteral("the row at index %1 of %2%3 is the first row refused; no row of the "
                         "request was written, send the others without it")
              .arg(at)
              .arg(rows.size())
              .arg(named);
}

const QString kStamp = QStringLiteral("server_updated_at");

bool namesStamp(const QList<Condition> &conditions)
{
    return std::any_of(conditions.begin(), conditions.end(),
        [](const Condition &c) { return c.column == kStamp || namesStamp(c.children); });
}

// A read that pages or filters by the change stamp answers only rows stamped below the
// watermark its transaction computed before the read's snapshot: a row stamped below it is
// committed or never will be, so a client paging by (server_updated_at, id) never passes a
// stamp that a writer still in flight commits later; rows written since show up on its next
// read. Reads that do not go by the stamp (a row by its key) see every committed row at once.
void readBelowWatermark(const TableInfo &table, const RestQuery &query, QByteArray *where)
{
    const bool byStamp = namesStamp(query.filters)
        || std::any_of(query.order.begin(), query.order.end(),
            [](const OrderTerm &t) { return t.column == kStamp; });
    if (!byStamp || !table.column(kStamp))
        return;
    const QByteArray below = "(server_updated_at IS NULL OR server_updated_at < "
                             "current_setting('kp.read_below')::timestamptz)";
    *where = where->isEmpty() ? " WHERE " + below : *where + " AND " + below;
}

// One INSERT of rows that all name the given keys, with the conflict clause the preferences
// ask for; the rows are bound as one JSON parameter.
bool insertStatement(const TableInfo &table, SqlBuilder &sql, const RestQuery &query,
    const Preferences &prefer, const QStringList &keys, const QJsonArray &rows, QByteArray *out,
    ApiError *error)
{
    const QByteArray t = sql.qualifiedTable();
    QList<QByteArray> cols;
    for (const QString &k : keys)
        cols.append(quoteIdent(k));
    const QByteArray columnList = cols.join(", ");
    QByteArray statement = "INSERT INTO " + t + " (" + columnList + ") SELECT " + columnList
        + " FROM json_populate_recordset(NULL::" + t + ", "
        + sql.bind(QJsonDocument(rows).toJson(QJsonDocument::Compact)) + "::json)";
    if (prefer.mergeDuplicates || prefer.ignoreDuplicates) {
        const QStringList target = query.onConflict.isEmpty() ? table.primaryKey : query.onConflict;
        if (target.isEmpty()) {
            *error = { 400, QStringLiteral("PGRST100"),
                QStringLiteral("%1 has no key to merge on").arg(table.name), {}, {} };
            return false;
        }
        QList<QByteArray> targetCols, updates;
        for (const QString &k : target) {
            if (!table.column(k)) {
                *error = { 400, QStringLiteral("42703"),
                    QStringLiteral("column %1.%2 does not exist").arg(table.name, k), {}, {} };
                return false;
            }
            targetCols.append(quoteIdent(k));
        }
        for (const QString &k : keys)
            if (!target.contains(k))
                updates.append(quoteIdent(k) + " = EXCLUDED." + quoteIdent(k));
        statement += " ON CONFLICT (" + targetCols.join(", ") + ")";
        if (prefer.ignoreDuplicates || updates.isEmpty())
            statement += " DO NOTHING";
        else
            statement += " DO UPDATE SET " + updates.join(", ");
    }
    *out = statement;
    return true;
}

} // namespace

std::optional<QByteArray> RestApi::runAsCaller(PgConnection &c, const RequestContext &context,
    bool readOnly, const QByteArray &statement, const QList<std::optional<QByteArray>> &params,
    ApiError *error, int *rowCount, qint64 *total)
{
    const bool anonymous = context.role != QStringLiteral("authenticated");
    for (int attempt = 0;; ++attempt) {
        PgError e;
        if (!c.ensureAlive()) {
            *error = { 503, QStringLiteral("08006"),
                QStringLiteral("the database is not reachable"), {}, {} };
            return std::nullopt;
        }
        // One round trip: open, set the caller, run, commit. A write commits without waiting
        // for the disk, so the change-stamp holder it announced is gone at once (readers wait
        // for it to pass the stamp watermark), and then waits for the disk outside the
        // transaction: a synchronous commit of a new transaction id flushes the log up to and
        // past this commit. The caller hears of success only once the write is durable, while
        // concurrent writers share flushes.
        QList<PgStep> steps {
            { readOnly ? "BEGIN READ ONLY" : "BEGIN", {} },
            callerStep(context, readOnly),
            { statement, params },
            { "COMMIT", {} },
        };
        // A read computes the stamp watermark in a statement of its own, before the statement
        // whose snapshot it reads (see readBelowWatermark).
        if (readOnly)
            steps.insert(2,
                PgStep {
                    "SELECT set_config('kp.read_below', kp.stamp_watermark()::text, true)", {} });
        if (!readOnly)
            steps.append(PgStep { "SELECT pg_current_xact_id()", {} });
        const auto results = c.pipeline(steps, &e);
        const bool ok = results.has_value() && results->size() == size_t(steps.size());
        const PgResult *result = ok ? &(*results)[readOnly ? 3 : 2] : nullptr;
        if (ok) {
            if (rowCount)
                *rowCount = result->columns() > 1 ? result->text(0, 1).toInt() : 0;
            if (total)
                *total = result->columns() > 2 ? result->text(0, 2).toLongLong() : 0;
            return result->rows() > 0 ? result->value(0, 0) : QByteArray("null");
        }
        if (c.inTransaction())
            c.run("ROLLBACK");
        if (isRetryable(e) && attempt < 4)
            continue;
        if (e.message.contains(QLatin1String("kp_account_gone"))) {
            *error = { 401, QStringLiteral("PGRST301"),
                QStringLiteral("the account of this token no longer exists"), {}, {} };
            return std::nullopt;
        }
        *error = fromPgError(e, anonymous);
        return std::nullopt;
    }
}

HttpReply RestApi::table(PgConnection &c, const RequestContext &context, const HttpRequest &request,
    const QString &tableName) const
{
    const TableInfo *table = m_catalog.table(tableName);
    if (!table)
        return ApiError {
            404, QStringLiteral("PGRST205"),
            QStringLiteral("Could not find the table 'public.%1' in the schema cache")
                .arg(tableName),
            {}, {}
        }.reply();
    // Rows are answered as JSON only: a caller asking for another form (CSV) is told so rather
    // than handed JSON it will not read.
    const QByteArray accept = request.header("accept");
    if (!accept.isEmpty() && !accept.contains("json") && !accept.contains("*/*"))
        return ApiError {
            406, QStringLiteral("PGRST107"),
            QStringLiteral("None of these media types are available: %1")
                .arg(QString::fromLatin1(accept)),
            {}, {}
        }.reply();
    ApiError error;
    const auto query = parseRestQuery(request.query, &error);
    if (!query)
        return error.reply();
    QList<PgParam> params;
    SqlBuilder sql(*table, params);
    QByteArray where, order, returning;
    if (!sql.where(query->filters, &where, &error) || !sql.orderBy(query->order, &order, &error)
        || !sql.columns(query->select, &returning, &error))
        return error.reply();
    if (params.size() > maxBindParameters)
        return ApiError { 400, QStringLiteral("PGRST100"),
            QStringLiteral("the filters name more than %1 values").arg(maxBindParameters), {},
            QStringLiteral("Split the request into smaller ones.") }
            .reply();
    const QByteArray t = sql.qualifiedTable();
    const Preferences prefer = preferencesOf(request);
    const QByteArray method = request.method;

    if (method == "GET" || method == "HEAD") {
        const auto [offset, limit] = readWindow(*query, request);
        readBelowWatermark(*table, *query, &where);
        QByteArray statement = "SELECT coalesce(json_agg(_r), '[]')::text, count(*)";
        if (prefer.count)
            statement += ", (SELECT count(*) FROM " + t + where + ")";
        statement += " FROM (SELECT " + returning + " FROM " + t + where + order + " LIMIT "
            + QByteArray::number(limit);
        if (offset > 0)
            statement += " OFFSET " + QByteArray::number(offset);
        statement += ") _r";
        int rows = 0;
        qint64 total = 0;
        const auto body = runAsCaller(
            c, context, true, statement, params, &error, &rows, prefer.count ? &total : nullptr);
        if (!body)
            return error.reply();
        // A window that begins past the end of a counted whole cannot be given.
        if (prefer.count && offset > total) {
            HttpReply refused = ApiError { 416, QStringLiteral("PGRST103"),
                QStringLiteral("Requested range not satisfiable"),
                QStringLiteral("An offset of %1 was requested, but there are only %2 rows.")
                    .arg(offset)
                    .arg(total),
                {} }.reply();
            refused.headers.append({ "Content-Range", "*/" + QByteArray::number(total) });
            return refused;
        }
        RowRange range { offset, {} };
        if (prefer.count)
            range.total = total;
        HttpReply reply = rowsReply(request, 200, *body, rows, true, range);
        // A count that the answered rows do not cover makes the answer a part of the whole.
        if (reply.status == 200 && prefer.count && rows < total)
            reply.status = 206;
        if (method == "HEAD" && prefer.count)
            reply.headers = { { "Content-Range", "*/" + QByteArray::number(total) } };
        return reply;
    }

    // Writes: the body must be JSON of the right shape, its keys columns of the table.
    QJsonParseError parseError;
    const QJsonDocument doc
        = method == "DELETE" ? QJsonDocument() : QJsonDocument::fromJson(request.body, &parseError);
    if (method != "DELETE" && parseError.error != QJsonParseError::NoError)
        return badBody(
            QStringLiteral("the body is not valid JSON: %1").arg(parseError.errorString()))
            .reply();
    QStringList keys;
    auto collectKeys = [&](const QJsonObject &o) -> bool {
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!table->column(it.key())) {
                error = { 400, QStringLiteral("PGRST204"),
                    QStringLiteral("Could not find the '%1' column of '%2' in the schema cache")
                        .arg(it.key(), table->name),
                    {}, {} };
                return false;
            }
            if (!keys.contains(it.key()))
                keys.append(it.key());
        }
        return true;
    };

    if (method == "POST") {
        QJsonArray rows;
        if (doc.isObject())
            rows.append(doc.object());
        else if (doc.isArray())
            rows = doc.array();
        else
            return badBody(QStringLiteral("the body must be a JSON object or an array of objects"))
                .reply();
        for (const QJsonValue &row : rows) {
            if (!row.isObject())
                return badBody(QStringLiteral("every element of the body must be an object"))
                    .reply();
            if (!collectKeys(row.toObject()))
                return error.reply();
        }
        if (rows.isEmpty() || keys.isEmpty())
            return rowsReply(request, 201, "[]", 0, prefer.representation);
        // Rows travel as one insert naming every key any row has, so a key a row leaves out is
        // written as null; with missing=default, rows are grouped by the keys they have and each
        // group names only its own, so the left-out columns take their defaults.
        const QList<PgParam> filterParams = params;
        auto writeOf = [&](const QJsonArray &batch, QByteArray *statement) {
            params = filterParams;
            QList<QPair<QStringList, QJsonArray>> groups;
            if (prefer.missingDefault) {
                for (const QJsonValue &row : batch) {
                    const QStringList rowKeys = row.toObject().keys();
                    auto group = std::find_if(groups.begin(), groups.end(),
                        [&](const auto &g) { return g.first == rowKeys; });
                    if (group == groups.end())
                        groups.append({ rowKeys, QJsonArray { row } });
                    else
                        group->second.append(row);
                }
            } else {
                groups.append({ keys, batch });
            }
            QList<QByteArray> inserts, parts;
            for (const auto &[groupKeys, groupRows] : std::as_const(groups)) {
                QByteArray insert;
                if (!insertStatement(
                        *table, sql, *query, prefer, groupKeys, groupRows, &insert, &error))
                    return false;
                const QByteArray name = "_w" + QByteArray::number(inserts.size());
                inserts.append(name + " AS (" + insert + " RETURNING " + returning + ')');
                parts.append("SELECT * FROM " + name);
            }
            *statement = "WITH " + inserts.join(", ") + ", _w AS (" + parts.join(" UNION ALL ")
                + ") SELECT coalesce(json_agg(_w), '[]')::text, count(*) FROM _w";
            return true;
        };
        QByteArray statement;
        if (!writeOf(rows, &statement))
            return error.reply();
        int count = 0;
        const auto body = runAsCaller(c, context, false, statement, params, &error, &count);
        // A merge target without a unique index is the caller's mistake, not the server's.
        if (!body && error.code == QStringLiteral("42P10"))
            error.status = 400;
        if (!body) {
            if (rows.size() > 1 && isRowFault(error))
                nameRefusedRow(c, context, rows, writeOf, params, &error);
            return error.reply();
        }
        return rowsReply(
            request, 201, *body, count, prefer.representation, writtenRange(prefer, count));
    }

    if (method == "PATCH" || method == "DELETE") {
        // A write without a filter would touch every row the caller may see: refused, since
        // no client of a shop's books means that.
        if (query->filters.isEmpty())
            return ApiError {
                400, QStringLiteral("PGRST106"),
                QStringLiteral("%1 needs at least one filter").arg(QString::fromLatin1(method)), {},
                {}
            }.reply();
        QByteArray statement;
        if (method == "PATCH") {
            if (!doc.isObject())
                return badBody(QStringLiteral("the body of an update must be a JSON object"))
                    .reply();
            if (!collectKeys(doc.object()))
                return error.reply();
            if (keys.isEmpty())
                return rowsReply(request, 200, "[]", 0, prefer.representation);
            QList<QByteArray> sets;
            for (const QString &k : keys)
                sets.append(quoteIdent(k) + " = _b." + quoteIdent(k));
            statement = "WITH _w AS (UPDATE " + t + " SET " + sets.join(", ")
                + " FROM json_populate_record(NULL::" + t + ", "
                + sql.bind(QJsonDocument(doc.object()).toJson(QJsonDocument::Compact))
                + "::json) _b" + where + " RETURNING " + returning + ")";
        } else {
            statement = "WITH _w AS (DELETE FROM " + t + where + " RETURNING " + returning + ")";
        }
        statement += " SELECT coalesce(json_agg(_w), '[]')::text, count(*) FROM _w";
        // The filters were bound before the body: renumbering is not needed because the body
        // parameter is appended after them and named by its own position.
        int count = 0;
        const auto body = runAsCaller(c, context, false, statement, params, &error, &count);
        if (!body)
            return error.reply();
        return rowsReply(
            request, 200, *body, count, prefer.representation, writtenRange(prefer, count));
    }

    return ApiError {
        405, QStringLiteral("PGRST117"),
        QStringLiteral("unsupported method %1").arg(QString::fromLatin1(method)), {}, {}
    }.reply();
}

HttpReply RestApi::rpc(PgConnection &c, const RequestContext &context, const HttpRequest &request,
    const QString &functionName) const
{
    const FunctionInfo *f = m_catalog.function(functionName);
    if (!f)
        return ApiError {
            404, QStringLiteral("PGRST202"),
            QStringLiteral("Could not find the function public.%1").arg(functionName), {}, {}
        }.reply();
    QJsonObject args;
    if (!request.body.trimmed().isEmpty()) {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject())
            return badBody(QStringLiteral("the body of a procedure call must be a JSON object"))
                .reply();
        args = doc.object();
    }
    for (auto it = args.begin(); it != args.end(); ++it)
        if (!f->argNames.contains(it.key()))
            return ApiError {
                404, QStringLiteral("PGRST202"),
                QStringLiteral("Could not find the function public.%1 with the "
                               "parameter %2")
                    .arg(functionName, it.key()),
                {}, {}
            }.reply();
    QList<PgParam> params;
    QList<QByteArray> named;
    const int required = int(f->argNames.size()) - f->defaults;
    for (int i = 0; i < f->argNames.size(); ++i) {
        const QString &name = f->argNames[i];
        if (!args.contains(name)) {
            if (i < required)
                return ApiError {
                    404, QStringLiteral("PGRST202"),
                    QStringLiteral("Could not find the function public.%1 without "
                                   "the parameter %2")
                        .arg(functionName, name),
                    {}, {}
                }.reply();
            continue;
        }
        params.append(parameterText(args.value(name), f->argTypes[i]));
        named.append(quoteIdent(name) + " => $" + QByteArray::number(params.size())
            + "::" + f->argTypes[i].toUtf8());
    }
    const QByteArray call = quoteIdent(f->name) + '(' + named.join(", ") + ')';
    QByteArray statement;
    if (f->returnsSet)
        statement = "SELECT coalesce(json_agg(_r), '[]')::text FROM " + call + " _r";
    else if (f->returnType == QStringLiteral("void"))
        statement = "SELECT 'null' FROM (SELECT " + call + ") _r";
    else
        // A procedure that answers SQL null answers the JSON null, as the hosted API does.
        statement = "SELECT coalesce(to_json(" + call + ")::text, 'null')";
    ApiError error;
    const auto body = runAsCaller(c, context, false, statement, params, &error);
    if (!body)
        return error.reply();
    return jsonReply(200, *body);
}

} // namespace kpb

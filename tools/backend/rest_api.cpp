/*
 * Turns HTTP requests for tables and stored procedures into SQL, and the outcome back into JSON
 * replies. A table request is checked against the catalogue, its filters are bound as parameters,
 * and one statement is built in which PostgreSQL itself assembles the JSON array and counts the
 * rows. A procedure call becomes a single SELECT with named, typed arguments. Both paths run
 * through runAsCaller, which opens a transaction under the caller's role and claims, so the
 * database applies that caller's rights. Failures travel as an ApiError that the entry methods
 * turn into the reply.
 */
#include "rest_api.h"

#include "pg.h"
#include "rest_query.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace kpb {

namespace {

// What the Prefer header asked of a write. Both duplicate flags can be set at once; the insert
// code then lets ignoring win over merging.
struct Preferences
{
    // While false, a successful write answers without a body, unless the caller asked for the
    // single-object media type.
    bool representation = false;
    bool mergeDuplicates = false;
    bool ignoreDuplicates = false;
};

// Splits the header at commas and compares each trimmed item exactly, so "return=representation,
// resolution=merge-duplicates" sets two flags. Items it does not know are passed over without an
// error, and a missing return preference counts as minimal.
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

// The rows of a write or read, as the caller asked for them: the array, one object for the
// single-object media type, or nothing for return=minimal.
HttpReply rowsReply(
    const HttpRequest &request, int status, const QByteArray &rowsJson, int rows, bool withBody)
{
    // Tested before withBody, so a caller that accepts only a single object gets the row even when
    // no representation was requested.
    if (request.header("accept").contains("application/vnd.pgrst.object+json")) {
        if (rows != 1)
            return ApiError {
                406, QStringLiteral("PGRST116"),
                QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                QStringLiteral("The result contains %1 rows").arg(rows), {}
            }.reply();
        // The database always hands over an array here, so the one row is unwrapped from it:
        // [{"id":1}] becomes {"id":1}.
        const QJsonArray a = QJsonDocument::fromJson(rowsJson).array();
        return jsonReply(
            status, QJsonDocument(a.first().toObject()).toJson(QJsonDocument::Compact));
    }
    if (!withBody) {
        HttpReply r;
        // A 200 without content becomes 204, while the 201 of an insert keeps its status.
        r.status = status == 200 ? 204 : status;
        r.contentType.clear();
        return r;
    }
    HttpReply r = jsonReply(status, rowsJson);
    r.headers.append({ "Content-Range",
        rows == 0 ? QByteArray("*/*") : "0-" + QByteArray::number(rows - 1) + "/*" });
    return r;
}

// A JSON value as the text a typed parameter is read from.
std::optional<QByteArray> parameterText(const QJsonValue &v, const QString &type)
{
    // JSON null becomes SQL NULL for every type, json and jsonb included.
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    const bool jsonType = type == QStringLiteral("json") || type == QStringLiteral("jsonb");
    if (jsonType || v.isArray() || v.isObject()) {
        // A QJsonDocument holds only an array or an object at its top, so the value is wrapped in
        // a one-element array and the two brackets are cut off again. For a json parameter the
        // string abc becomes ["abc"] and then "abc", keeping the quotes that make it valid JSON.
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
    // Strings for other types go in without quotes or escapes, as PostgreSQL's own input text for
    // the type.
    return v.toString().toUtf8();
}

} // namespace

// Runs one statement in a transaction of its own as the caller and returns the first column of its
// first row. If the statement yields a second column, rowCount takes it as the number of rows. On
// failure it returns nothing and fills error, so callers must test the result before using it. The
// true passed to each set_config limits the setting to this transaction, so role and claims do not
// carry over to the connection's next user.
std::optional<QByteArray> RestApi::runAsCaller(PgConnection &c, const RequestContext &context,
    bool readOnly, const QByteArray &statement, const QList<std::optional<QByteArray>> &params,
    ApiError *error, int *rowCount)
{
    const bool anonymous = context.role != QStringLiteral("authenticated");
    const QByteArray claims = QJsonDocument(context.claims).toJson(QJsonDocument::Compact);
    for (int attempt = 0;; ++attempt) {
        PgError e;
        if (!c.ensureAlive()) {
            *error = { 503, QStringLiteral("08006"),
                QStringLiteral("the database is not reachable"), {}, {} };
            return std::nullopt;
        }
        // One round trip: open, set the caller, run, commit. A write commits without waiting
        // for the disk, so the change-stamp lock it holds is released at once, and then waits
        // for the disk outside the transaction: a synchronous commit of a new transaction id
        // flushes the log up to and past this commit. The caller hears of success only once
        // the write is durable, while concurrent writers share flushes instead of queueing one
        // each behind the lock.
        QList<PgStep> steps {
            { readOnly ? "BEGIN READ ONLY" : "BEGIN", {} },
            { "SELECT set_config('role', $1, true),"
              " set_config('request.jwt.claim.sub', $2, true),"
              " set_config('request.jwt.claims', $3, true),"
              " set_config('statement_timeout', '30s', true),"
              " set_config('synchronous_commit', $4, true)",
                { context.role.toUtf8(), context.userId.toUtf8(), claims,
                    QByteArray(readOnly ? "on" : "off") } },
            { statement, params },
            { "COMMIT", {} },
        };
        // Comes after COMMIT, when the transaction-local synchronous_commit=off no longer applies;
        // this is the statement that does the waiting for the disk described above. A read has
        // nothing to flush and skips it.
        if (!readOnly)
            steps.append(PgStep { "SELECT pg_current_xact_id()", {} });
        const auto results = c.pipeline(steps, &e);
        // Success needs a result for every step, the commit included, so rows from a statement
        // whose commit failed are never returned.
        const bool ok = results.has_value() && results->size() == size_t(steps.size());
        // Index 2 is the caller's statement, after BEGIN and the settings. Adding a step before it
        // means changing this index.
        const PgResult *result = ok ? &(*results)[2] : nullptr;
        if (ok) {
            // Procedure statements select a single column and leave the count at 0; the table
            // statements put count(*) second.
            if (rowCount)
                *rowCount = result->columns() > 1 ? result->text(0, 1).toInt() : 0;
            return result->rows() > 0 ? result->value(0, 0) : QByteArray("null");
        }
        // A failed step can leave the transaction open and aborted, and PostgreSQL would then
        // refuse whatever the next attempt or request sends on this connection.
        if (c.inTransaction())
            c.run("ROLLBACK");
        // Attempts count from 0, so a retryable error leads to at most five runs, each a whole new
        // transaction starting with BEGIN.
        if (isRetryable(e) && attempt < 4)
            continue;
        *error = fromPgError(e, anonymous);
        return std::nullopt;
    }
}

// Serves reads and writes of one table. All checks come before runAsCaller, so a request refused
// by them has not touched any data. The params list is shared with the SqlBuilder, and a
// parameter's place in it is its $ number, so the order of the binding calls matters.
HttpReply RestApi::table(PgConnection &c, const RequestContext &context, const HttpRequest &request,
    const QString &tableName) const
{
    const TableInfo *table = m_catalog.table(tableName);
    if (!table)
        return ApiError {
            404, QStringLiteral("42P01"),
            QStringLiteral("relation \"public.%1\" does not exist").arg(tableName), {}, {}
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
    // Checked before the body is bound, which is why the limit keeps one place free: 65534 filter
    // values plus the body make 65535.
    if (params.size() > maxBindParameters)
        return ApiError { 400, QStringLiteral("PGRST100"),
            QStringLiteral("the filters name more than %1 values").arg(maxBindParameters), {},
            QStringLiteral("Split the request into smaller ones.") }
            .reply();
    const QByteArray t = sql.qualifiedTable();
    const Preferences prefer = preferencesOf(request);
    const QByteArray method = request.method;

    if (method == "GET" || method == "HEAD") {
        // The rows are selected in a subquery so that LIMIT and OFFSET act on them and not on the
        // single aggregated row. json_agg over no rows gives NULL, which coalesce turns into an
        // empty array.
        QByteArray statement = "SELECT coalesce(json_agg(_r), '[]')::text, count(*) FROM (SELECT "
            + returning + " FROM " + t + where + order;
        if (query->limit)
            statement += " LIMIT " + QByteArray::number(*query->limit);
        if (query->offset)
            statement += " OFFSET " + QByteArray::number(*query->offset);
        statement += ") _r";
        int rows = 0;
        const auto body = runAsCaller(c, context, true, statement, params, &error, &rows);
        if (!body)
            return error.reply();
        return rowsReply(request, 200, *body, rows, true);
    }

    // Writes: the body must be JSON of the right shape, its keys columns of the table.
    QJsonParseError parseError;
    // The body of a DELETE is never parsed, so whatever it holds cannot make the request fail.
    const QJsonDocument doc
        = method == "DELETE" ? QJsonDocument() : QJsonDocument::fromJson(request.body, &parseError);
    if (method != "DELETE" && parseError.error != QJsonParseError::NoError)
        return badBody(
            QStringLiteral("the body is not valid JSON: %1").arg(parseError.errorString()))
            .reply();
    QStringList keys;
    // Collects the distinct keys of all objects in the order first met, and stops with error
    // filled at the first key that is not a column. Only names that passed this check are later
    // written into the SQL as column names.
    auto collectKeys = [&](const QJsonObject &o) -> bool {
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!table->column(it.key())) {
                error = { 400, QStringLiteral("42703"),
                    QStringLiteral("column %1.%2 does not exist").arg(table->name, it.key()), {},
                    {} };
                return false;
            }
            if (!keys.contains(it.key()))
                keys.append(it.key());
        }
        return true;
    };

    if (method == "POST") {
        // A single object is treated as an array of one, so both forms share the code below.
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
        // With no rows or no keys there is no column list to build an INSERT from, so the answer
        // is an empty result without asking the database.
        if (rows.isEmpty() || keys.isEmpty())
            return rowsReply(request, 201, "[]", 0, prefer.representation);
        QList<QByteArray> cols;
        for (const QString &k : keys)
            cols.append(quoteIdent(k));
        const QByteArray columnList = cols.join(", ");
        // The same column list serves INSERT and SELECT, which keeps values and columns in step.
        // Columns that no row names are left out and take their defaults. A key that only some
        // rows name is NULL in the others: [{"a":1},{"b":2}] inserts (1, NULL) and (NULL, 2).
        QByteArray statement = "WITH _w AS (INSERT INTO " + t + " (" + columnList + ") SELECT "
            + columnList + " FROM json_populate_recordset(NULL::" + t + ", "
            + sql.bind(QJsonDocument(rows).toJson(QJsonDocument::Compact)) + "::json)";
        if (prefer.mergeDuplicates || prefer.ignoreDuplicates) {
            // An explicit conflict target in the query replaces the primary key; it is not added
            // to it.
            const QStringList target
                = query->onConflict.isEmpty() ? table->primaryKey : query->onConflict;
            if (target.isEmpty())
                return ApiError {
                    400, QStringLiteral("PGRST100"),
                    QStringLiteral("%1 has no key to merge on").arg(table->name), {}, {}
                }.reply();
            QList<QByteArray> targetCols, updates;
            for (const QString &k : target) {
                if (!table->column(k))
                    return ApiError {
                        400, QStringLiteral("42703"),
                        QStringLiteral("column %1.%2 does not exist").arg(table->name, k), {}, {}
                    }.reply();
                targetCols.append(quoteIdent(k));
            }
            // The conflict columns already match, so only the others are overwritten: keys id,
            // name and price with target id update name and price.
            for (const QString &k : keys)
                if (!target.contains(k))
                    updates.append(quoteIdent(k) + " = EXCLUDED." + quoteIdent(k));
            statement += " ON CONFLICT (" + targetCols.join(", ") + ")";
            // A body made up of conflict columns alone leaves nothing to set, and DO UPDATE needs
            // at least one assignment. Rows skipped by DO NOTHING are not in RETURNING, so they
            // are missing from both the reply and the count.
            if (prefer.ignoreDuplicates || updates.isEmpty())
                statement += " DO NOTHING";
            else
                statement += " DO UPDATE SET " + updates.join(", ");
        }
        statement += " RETURNING " + returning
            + ") SELECT coalesce(json_agg(_w), '[]')::text, count(*) FROM _w";
        int count = 0;
        const auto body = runAsCaller(c, context, false, statement, params, &error, &count);
        // A merge target without a unique index is the caller's mistake, not the server's.
        if (!body && error.code == QStringLiteral("42P10"))
            error.status = 400;
        if (!body)
            return error.reply();
        return rowsReply(request, 201, *body, count, prefer.representation);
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
            // Unlike an insert, an update takes one object only, applied to every row the filters
            // match.
            if (!doc.isObject())
                return badBody(QStringLiteral("the body of an update must be a JSON object"))
                    .reply();
            if (!collectKeys(doc.object()))
                return error.reply();
            if (keys.isEmpty())
                return rowsReply(request, 200, "[]", 0, prefer.representation);
            QList<QByteArray> sets;
            // Only keys present in the body are assigned. The record _b has all the table's
            // columns, with NULL for those not sent, so assigning from it wholesale would erase
            // them.
            for (const QString &k : keys)
                sets.append(quoteIdent(k) + " = _b." + quoteIdent(k));
            // json_populate_record reads the body with the table's own column types, so the whole
            // object travels as one parameter, whatever its number of keys.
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
        // Without return=representation the 200 leaves as 204 with no body.
        return rowsReply(request, 200, *body, count, prefer.representation);
    }

    return ApiError {
        405, QStringLiteral("PGRST117"),
        QStringLiteral("unsupported method %1").arg(QString::fromLatin1(method)), {}, {}
    }.reply();
}

// Calls a catalogued function with the body's members as named arguments. A wrong or missing
// argument is answered like an unknown function, with 404 and PGRST202, before the database is
// asked.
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
    // An empty or blank body is a call without arguments, not a JSON error.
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
    // PostgreSQL allows defaults only on trailing parameters, so the required ones come first.
    // With three arguments and one default, required is 2 and only index 2 may be left out.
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
            // An omitted argument is simply not named in the call, so the function's own default
            // applies. An explicit null is different: it is passed as SQL NULL.
            continue;
        }
        params.append(parameterText(args.value(name), f->argTypes[i]));
        // The size after the append is the new parameter's $ number, so skipped arguments leave no
        // gaps: if the first is omitted, the second is still $1. The cast gives the text value its
        // declared type.
        named.append(quoteIdent(name) + " => $" + QByteArray::number(params.size())
            + "::" + f->argTypes[i].toUtf8());
    }
    const QByteArray call = quoteIdent(f->name) + '(' + named.join(", ") + ')';
    QByteArray statement;
    // The three forms all yield one row with one text column of JSON: an array for a set, a
    // constant null for void, and the converted value otherwise.
    if (f->returnsSet)
        statement = "SELECT coalesce(json_agg(_r), '[]')::text FROM " + call + " _r";
    else if (f->returnType == QStringLiteral("void"))
        statement = "SELECT 'null' FROM (SELECT " + call + ") _r";
    else
        // A procedure that answers SQL null answers the JSON null, as the hosted API does.
        statement = "SELECT coalesce(to_json(" + call + ")::text, 'null')";
    ApiError error;
    // Every procedure runs in a read-write transaction, since nothing consulted here tells whether
    // it writes. No row count is requested because these statements have no second column.
    const auto body = runAsCaller(c, context, false, statement, params, &error);
    if (!body)
        return error.reply();
    return jsonReply(200, *body);
}

} // namespace kpb

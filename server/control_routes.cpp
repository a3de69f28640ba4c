// The control routes under /__control, for tests and development only: injected faults, the
// request log, test tokens, seeding and dumping tables as the schema's owner. The gateway
// answers them only when started with --control and only to callers on this machine.

#include "gateway.h"

#include "pg.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kpb {

// Picks the route by the path after the prefix and answers through done. Routes that need the
// database hand done to runOnWorker; the others answer at once. A known route with an unhandled
// method, such as PUT on faults, falls out of the chain to the lookups at the end and gets the 404
// there.
void Gateway::handleControl(const HttpRequest &request, std::function<void(const HttpReply &)> done)
{
    const QString what = request.path.mid(QStringLiteral("/__control/").size());
    const QByteArray &method = request.method;
    QJsonParseError parseError {};
    // An empty body is not parsed, because the parser would report it as an error; parseError then
    // keeps its NoError start value and calls without a body get through.
    const QJsonDocument doc = request.body.isEmpty()
        ? QJsonDocument()
        : QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return done(errorReply(400, QStringLiteral("PGRST102"), QStringLiteral("invalid JSON")));

    if (what == QStringLiteral("realtime"))
        return done(m_realtime->control(request));
    if (what == QStringLiteral("faults")) {
        if (method == "GET")
            return done(jsonValueReply(200, m_control.faultsJson()));
        if (method == "DELETE") {
            m_control.clearFaults();
            return done(jsonValueReply(200, QJsonObject { { QStringLiteral("ok"), true } }));
        }
        if (method == "POST") {
            QString message;
            const auto fault = ControlState::faultFromJson(doc.object(), &message);
            if (!fault)
                return done(errorReply(400, QStringLiteral("PGRST100"), message));
            m_control.addFault(*fault);
            return done(jsonValueReply(201, QJsonObject { { QStringLiteral("ok"), true } }));
        }
    } else if (what == QStringLiteral("requests")) {
        if (method == "GET") {
            // Without a usable number this stays 0, and as sequence numbers start at 1 that
            // returns the whole log still kept.
            qint64 after = 0;
            for (const auto &[k, v] : request.query)
                if (k == QStringLiteral("after"))
                    after = v.toLongLong();
            return done(jsonValueReply(200, m_control.logJson(after)));
        }
        if (method == "DELETE") {
            m_control.clearLog();
            return done(jsonValueReply(200, QJsonObject { { QStringLiteral("ok"), true } }));
        }
    } else if (what == QStringLiteral("token") && method == "POST") {
        // Tokens for tests and development until accounts exist, signed with the real secret.
        const QJsonObject o = doc.object();
        // Claims from the body are the base and the fixed ones are written over them: a role
        // inside claims is replaced by the outer role or by authenticated, while a sub inside
        // claims survives unless an outer one is given.
        QJsonObject claims = o.value(QStringLiteral("claims")).toObject();
        const QString role
            = o.value(QStringLiteral("role")).toString(QStringLiteral("authenticated"));
        claims.insert(QStringLiteral("role"), role);
        if (o.contains(QStringLiteral("sub")))
            claims.insert(QStringLiteral("sub"), o.value(QStringLiteral("sub")).toString());
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        claims.insert(QStringLiteral("iat"), now);
        // With now at 1000 and expires_in 60, exp is 1060; without expires_in it is 4600. A
        // negative value gives a token that has already expired.
        claims.insert(
            QStringLiteral("exp"), now + o.value(QStringLiteral("expires_in")).toInteger(3600));
        return done(jsonValueReply(200,
            QJsonObject {
                { QStringLiteral("access_token"), QString::fromLatin1(m_keys.sign(claims)) } }));
    } else if (what == QStringLiteral("seed") && method == "POST") {
        // [{"table": name, "rows": [...]}, ...], in order, in one transaction, as the owner of
        // the schema: row rules do not apply, triggers do.
        const QJsonArray batches = doc.array();
        // Table names are resolved for the whole list before any work starts, so an unknown name
        // or a view refuses the request with nothing written. The lambda copies only the pointers,
        // so the TableInfo objects have to outlive the worker's run.
        QList<QPair<const TableInfo *, QJsonArray>> work;
        for (const QJsonValue &b : batches) {
            const TableInfo *t
                = m_catalog.table(b.toObject().value(QStringLiteral("table")).toString());
            if (!t || t->isView)
                return done(
                    errorReply(404, QStringLiteral("42P01"), QStringLiteral("unknown table")));
            work.append({ t, b.toObject().value(QStringLiteral("rows")).toArray() });
        }
        return runOnWorker(
            [work](PgConnection &c) {
                PgError e;
                if (!c.run("BEGIN", &e))
                    return ApiError { 500, e.sqlState, e.message, {}, {} }.reply();
                QJsonObject counts;
                for (const auto &[t, rows] : work) {
                    // Gathers the keys from the batch's rows that are columns of the table; other
                    // keys are dropped without an error. For rows {"id":1} and {"id":2,"name":"x"}
                    // the list is id, name, and the first row gets NULL for name. A column that no
                    // row names stays out of the statement, so its default applies.
                    QStringList keys;
                    for (const QJsonValue &row : rows)
                        for (const QString &k : row.toObject().keys())
                            if (!keys.contains(k) && t->column(k))
                                keys.append(k);
                    if (keys.isEmpty())
                        continue;
                    QList<QByteArray> cols;
                    for (const QString &k : keys)
                        cols.append(quoteIdent(k));
                    const QByteArray list = cols.join(", ");
                    // json_populate_recordset turns the array into rows of the table's own type,
                    // so the server converts the values to their column types. The rows travel as
                    // one parameter; only quoted identifiers are joined into the text.
                    const QByteArray sql = "INSERT INTO " + quoteIdent(t->name) + " (" + list
                        + ") SELECT " + list + " FROM json_populate_recordset(NULL::"
                        + quoteIdent(t->name) + ", $1::json)";
                    if (!c.exec(sql, { QJsonDocument(rows).toJson(QJsonDocument::Compact) }, &e)) {
                        c.run("ROLLBACK");
                        return fromPgError(e, false).reply();
                    }
                    // Adds up per table: batches of 2 and 3 rows for the same table report 5.
                    counts.insert(t->name, counts.value(t->name).toInt() + int(rows.size()));
                }
                // Deferred constraints are checked only here, so the commit can fail after the
                // inserts went through.
                if (!c.run("COMMIT", &e))
                    return fromPgError(e, false).reply();
                return jsonValueReply(200, counts);
            },
            std::move(done));
    } else if (what == QStringLiteral("dump") && method == "GET") {
        QList<const TableInfo *> tables;
        for (const auto &[k, v] : request.query) {
            if (k != QStringLiteral("table"))
                continue;
            const TableInfo *t = m_catalog.table(v);
            if (!t)
                return done(
                    errorReply(404, QStringLiteral("42P01"), QStringLiteral("unknown table")));
            tables.append(t);
        }
        if (tables.isEmpty())
            for (const QString &n : m_catalog.tableNames())
                tables.append(m_catalog.table(n));
        return runOnWorker(
            [tables](PgConnection &c) {
                QJsonObject out;
                for (const TableInfo *t : tables) {
                    QList<QByteArray> order;
                    for (const QString &k : t->primaryKey)
                        order.append(quoteIdent(k));
                    // json_agg gives NULL for no rows, which coalesce turns into an empty array.
                    // Sorting by primary key gives dumps a repeatable order; a table without one
                    // comes in whatever order the server returns.
                    const QByteArray sql
                        = "SELECT coalesce(json_agg(_r), '[]')::text FROM (SELECT * FROM "
                        + quoteIdent(t->name)
                        + (order.isEmpty() ? QByteArray() : " ORDER BY " + order.join(", "))
                        + ") _r";
                    PgError e;
                    const auto r = c.exec(sql, {}, &e);
                    if (!r)
                        return fromPgError(e, false).reply();
                    out.insert(t->name, QJsonDocument::fromJson(r->value(0, 0)).array());
                }
                return jsonValueReply(200, out);
            },
            std::move(done));
    }
    // The sign-in outbox and settings, and the scripted function replies.
    if (auto reply = m_functions.control(request, what))
        return done(*reply);
    // m_auth.control takes a connection, so it runs on a worker; request and what are captured by
    // value because that run may outlast this call. The dereference relies on a reply for both
    // names.
    if (what == QStringLiteral("outbox") || what == QStringLiteral("auth-settings"))
        return runOnWorker(
            [this, request, what](PgConnection &c) { return *m_auth.control(c, request, what); },
            std::move(done));
    done(errorReply(404, QStringLiteral("404"), QStringLiteral("no such control route")));
}

} // namespace kpb

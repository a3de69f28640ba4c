/*
 * Carries row changes from PostgreSQL to WebSocket clients that speak the Phoenix channel
 * protocol, sending a change to a channel when the caller's own rights let them read the row.
 * start loads the row rules and then listens; onNotices takes up notices and dispatch passes them
 * to a single reader thread, where judge asks the database what the subscribers would see. The
 * answers return through the event loop to deliver. Sockets and channels belong to the hub's
 * thread, the reader connection and the remembered roles to the reader thread, and the subscriber
 * index is shared by both.
 */
#include "realtime_hub.h"

#include "realtime_subscribers.h"

#include "guarded_server.h"

#include "pg.h"
#include "rest_api.h"
#include "schema_catalog.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QUrlQuery>
#include <QWebSocket>

#include <libpq-fe.h>

#include <algorithm>

namespace kpb {

namespace {

// Channel topics carry this prefix on the wire. System messages name the channel without it:
// "realtime:orders" is reported as "orders".
const QString kRealtimePrefix = QStringLiteral("realtime:");
// The socket's own topic, used for heartbeats, for a token meant for all its channels and for
// errors that belong to no channel.
const QString kPhoenix = QStringLiteral("phoenix");

// A missing key and a value that is not a string both come back as an empty string, so callers
// test for empty and nothing else.
QString str(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

// Null rather than undefined: a QJsonObject drops a key whose value is undefined, and the answer
// would then have no ref at all.
QJsonValue refOf(const QJsonObject &message)
{
    const QJsonValue ref = message.value(QStringLiteral("ref"));
    return ref.isUndefined() ? QJsonValue(QJsonValue::Null) : ref;
}

// Lets a control request name a topic in short form: "orders" becomes "realtime:orders". An empty
// topic stays empty because a hook reads it as any topic.
QString topicOf(QString topic)
{
    if (!topic.isEmpty() && !topic.startsWith(kRealtimePrefix) && topic != kPhoenix)
        topic.prepend(kRealtimePrefix);
    return topic;
}

HttpReply jsonReply(int status, const QJsonObject &body)
{
    HttpReply r;
    r.status = status;
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return r;
}

// Views whose rows come from a table: a change of the table is a change of the view.
QString sourceOf(const QString &name)
{
    if (name == QStringLiteral("product_costs"))
        return QStringLiteral("products");
    // The result is compared with the table named in a notice, so a name without a mapping has to
    // stand for itself.
    return name;
}

} // namespace

// Text that is not a JSON object yields empty fields and ends in nullopt like any incomplete
// notice. A notice needs a table, one of the three operations, and either the row itself or the id
// of a stored image: {"t":"products","op":"UPDATE","c":41} is accepted with an empty image, which
// judge fills from image 41, while the same text without "c" is dropped.
std::optional<ChangeNotice> ChangeNotice::parse(const QByteArray &payload)
{
    const QJsonObject o = QJsonDocument::fromJson(payload).object();
    ChangeNotice n;
    n.number = o.value(QStringLiteral("n")).toInteger(0);
    n.table = str(o, "t");
    n.op = str(o, "op");
    n.image = o.value(QStringLiteral("r")).toObject();
    n.imageId = o.value(QStringLiteral("c")).toInteger(0);
    if (n.table.isEmpty() || (n.image.isEmpty() && n.imageId <= 0)
        || !(n.op == QStringLiteral("INSERT") || n.op == QStringLiteral("UPDATE")
            || n.op == QStringLiteral("DELETE")))
        return std::nullopt;
    return n;
}

// Turns one entry of a join's postgres_changes list into a binding, or writes the reason for
// refusing it to error, which must not be null. The checks run from event and schema to table and
// filter, so the first problem is the one reported. The id is left for join to assign.
std::optional<ChangeBinding> bindingFromJson(
    const QJsonObject &config, const SchemaCatalog &catalog, QString *error)
{
    ChangeBinding b;
    // Upper case makes "insert" and "INSERT" the same event; an entry without an event follows all
    // of them.
    b.event = config.value(QStringLiteral("event")).toString(QStringLiteral("*")).toUpper();
    b.schema = config.value(QStringLiteral("schema")).toString(QStringLiteral("public"));
    b.table = str(config, "table");
    b.filter = str(config, "filter");
    static const QStringList events { QStringLiteral("*"), QStringLiteral("INSERT"),
        QStringLiteral("UPDATE"), QStringLiteral("DELETE") };
    if (!events.contains(b.event)) {
        *error = QStringLiteral("invalid event \"%1\"").arg(b.event);
        return std::nullopt;
    }
    if (b.schema != QStringLiteral("public")) {
        *error = QStringLiteral("schema \"%1\" does not exist").arg(b.schema);
        return std::nullopt;
    }
    const TableInfo *table = catalog.table(b.table);
    // An id column is required because changeData names a deleted or updated row by its id. A
    // table without one is answered as if it did not exist.
    if (!table || !table->column(QStringLiteral("id"))) {
        *error
            = QStringLiteral("invalid table: relation \"public.%1\" does not exist").arg(b.table);
        return std::nullopt;
    }
    b.sourceTable = sourceOf(b.table);
    const TableInfo *source = catalog.table(b.sourceTable);
    // Row rules are loaded for plain tables, so a view can be followed just when sourceOf maps it
    // to a table. An unmapped view is its own source here and is refused.
    if (!source || source->isView) {
        *error = QStringLiteral("invalid table: changes of \"%1\" are not published").arg(b.table);
        return std::nullopt;
    }
    // Without a filter, condition and quickColumn stay unset, and noticeMatches lets through any
    // row of the table that fits the event.
    if (b.filter.isEmpty())
        return b;
    // The hosted service's filter form: one column, one operator of these, one value (a list
    // in parentheses for "in").
    static const QStringList operators { QStringLiteral("eq"), QStringLiteral("neq"),
        QStringLiteral("lt"), QStringLiteral("lte"), QStringLiteral("gt"), QStringLiteral("gte"),
        QStringLiteral("in") };
    // The split is at the first "=", so the value may contain more of them: "name=eq.a=b" gives
    // the column "name" and the expression "eq.a=b". Asking for a position above 0 turns away both
    // a filter without "=" (-1) and one with an empty column name (0).
    const qsizetype eq = b.filter.indexOf(QLatin1Char('='));
    ApiError parseError;
    const auto parsed = eq > 0
        ? parseRestQuery({ { b.filter.left(eq), b.filter.mid(eq + 1) } }, &parseError)
        : std::nullopt;
    // Exactly one plain filter must come out of the REST parser, so a text that it reads as
    // something other than a filter, or as a negated one, is refused too.
    if (!parsed || parsed->filters.size() != 1 || parsed->filters[0].negate
        || !operators.contains(parsed->filters[0].op)) {
        *error = QStringLiteral("invalid filter \"%1\": the form is column=operator.value with "
                                "eq, neq, lt, lte, gt, gte or in")
                     .arg(b.filter);
        return std::nullopt;
    }
    const Condition &c = parsed->filters[0];
    // Looked up on the table the client named, not on its source, since a view may offer other
    // columns than the table behind it.
    const ColumnInfo *column = table->column(c.column);
    if (!column) {
        *error = QStringLiteral("invalid filter: column \"%1\" does not exist on \"%2\"")
                     .arg(c.column, b.table);
        return std::nullopt;
    }
    b.condition = c;
    // Equality on a plain text column can be tested against the notice without asking the
    // database: "status=in.(open,paid)" keeps the values open and paid. Other types and operators
    // are left to SQL, which knows how to compare them. So is a column with a read expression,
    // because the image holds the stored value and a caller may be shown a different one.
    if ((c.op == QStringLiteral("eq") || c.op == QStringLiteral("in"))
        && column->type == QStringLiteral("text") && column->readExpression.isEmpty()) {
        b.quickColumn = c.column;
        b.quickValues = c.op == QStringLiteral("in") ? c.list : QStringList { c.value };
    }
    return b;
}

// A cheap first test that may say yes too often but must not say no wrongly: a yes is still judged
// in SQL with the filter and the row rules, while a no ends the matter for this binding.
bool noticeMatches(const ChangeBinding &binding, const ChangeNotice &notice)
{
    if (binding.sourceTable != notice.table)
        return false;
    if (binding.event != QStringLiteral("*") && binding.event != notice.op)
        return false;
    // With no quick column there is nothing to compare, and with an empty image the row is too
    // large for its notice and its values are not known yet. Both cases are left to the later
    // judgement.
    if (binding.quickColumn.isEmpty() || notice.image.isEmpty())
        return true;
    // A text column's value stands in the image as it is stored; null equals nothing.
    const QJsonValue value = notice.image.value(binding.quickColumn);
    return value.isString() && binding.quickValues.contains(value.toString());
}

// Writes a message in the form the socket asked for. The array form is positional, [join_ref, ref,
// topic, event, payload], so an absent key must become null to keep the others in place: a
// heartbeat answer without join_ref starts [null,"5","phoenix","phx_reply", ...]. An absent
// payload becomes an empty object.
QString encodeFrame(const QJsonObject &message, FrameForm form)
{
    if (form == FrameForm::objects)
        return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    auto field = [&](const char *key) {
        const QJsonValue v = message.value(QLatin1String(key));
        return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
    };
    const QJsonArray frame { field("join_ref"), field("ref"), field("topic"), field("event"),
        message.value(QStringLiteral("payload")).toObject() };
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

// Accepts either form whatever version the socket asked for, and turns the array form into the
// object form, so that the rest of the hub reads messages by key alone. problem is filled whenever
// nothing is returned.
std::optional<QJsonObject> decodeFrame(const QString &text, QString *problem)
{
    static const QString expected = QStringLiteral(
        "malformed message: expected a JSON object {topic, event, payload, ref} or a JSON array "
        "[join_ref, ref, topic, event, payload]");
    QJsonParseError parseError {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *problem = expected
            + QStringLiteral(", not JSON (%1 at %2)")
                  .arg(parseError.errorString())
                  .arg(parseError.offset);
        return std::nullopt;
    }
    // The keys are not checked here. A missing topic or event reads as an empty string in
    // onMessage and ends in an error reply there, which can still carry the client's ref.
    if (doc.isObject())
        return doc.object();
    const QJsonArray a = doc.array();
    // For example ["1","2","realtime:orders","phx_join",{}] passes. A null payload is allowed too
    // and becomes an empty object below.
    if (a.size() != 5 || !a[2].isString() || !a[3].isString()
        || !(a[4].isObject() || a[4].isNull())) {
        *problem = expected;
        return std::nullopt;
    }
    QJsonObject message { { QStringLiteral("topic"), a[2] }, { QStringLiteral("event"), a[3] },
        { QStringLiteral("payload"), a[4].toObject() }, { QStringLiteral("ref"), a[1] } };
    // Left out when null, because reply echoes join_ref whenever the key is present.
    if (!a[0].isNull())
        message.insert(QStringLiteral("join_ref"), a[0]);
    return message;
}

// The row as JSON the way the REST interface shows it to the caller: a column that only some
// callers may read (a purchase price) is read through its mask, so a live change never carries
// a value the caller's own select would not show. The row stands under the table's own name.
QByteArray RealtimeHub::maskedRowJson(const SchemaCatalog &catalog, const QString &table)
{
    const QByteArray alias = quoteIdent(table);
    QByteArray json = "to_jsonb(" + alias + ")";
    const TableInfo *info = catalog.table(table);
    if (!info)
        return json;
    // Each masked column is appended with ||, where the right-hand object wins on an equal key.
    // The raw value from to_jsonb is thus replaced by the masked one under the same name, and
    // columns without a read expression keep their stored value.
    for (const ColumnInfo &column : info->columns) {
        if (column.readExpression.isEmpty())
            continue;
        QString expression = column.readExpression;
        // $table in a read expression stands for the row; it has to become the alias that
        // judgeStatement gives the rebuilt record.
        expression.replace(QStringLiteral("$table"), QString::fromUtf8(alias));
        QString key = column.name;
        // The column name goes into a single-quoted SQL string, where a quote is written twice.
        key.replace(QLatin1Char('\''), QStringLiteral("''"));
        json += " || jsonb_build_object('" + key.toUtf8() + "', (" + expression.toUtf8() + "))";
    }
    return '(' + json + ')';
}

// Builds a SELECT that returns the row as masked JSON when it passes both the binding's filter and
// the role's row rules, and no row otherwise. The row is rebuilt from the image instead of being
// read from the table, so a deleted row can be judged like any other. An empty result means the
// binding cannot be judged, and judge skips it. params must start out empty, as the placeholders
// are numbered from the image on.
QByteArray RealtimeHub::judgeStatement(
    const QString &role, const ChangeBinding &binding, QList<PgParam> &params) const
{
    const TableInfo *table = m_catalog.table(binding.table);
    if (!table)
        return {};
    // An empty value is bound first to hold the place of $1; judge puts the real image into
    // params[0] before the statement runs.
    SqlBuilder sql(*table, params);
    // $1 is the image; the filter's values follow.
    const QByteArray image = sql.bind(QByteArray());
    // where() supplies the clause including its WHERE. Without a filter "WHERE true" takes its
    // place below, so that the AND EXISTS part can follow in either case.
    QByteArray filter;
    ApiError error;
    if (binding.condition && !sql.where({ *binding.condition }, &filter, &error))
        return {};
    const QByteArray view = quoteIdent(binding.table);
    const QByteArray source = quoteIdent(binding.sourceTable);
    // A role or table without a loaded rule falls back to "false": what is not known to be
    // readable is not sent.
    QString rule = m_rowRules.value(role).value(binding.sourceTable, QStringLiteral("false"));
    // A view asks for three things together: the source table's row rules, the view's own
    // condition with $table set to the source row, and the select privilege on the view itself.
    // The privilege is evaluated when the statement runs, under the caller's role that judge sets
    // beforehand. The default of "false" again hides a view whose condition was not loaded.
    if (binding.table != binding.sourceTable) {
        QString viewRule = m_viewRules.value(binding.table, QStringLiteral("false"));
        viewRule.replace(QStringLiteral("$table"), QString::fromUtf8(source));
        // The three texts are filled in by a single arg call, so a percent sign with a digit
        // inside a rule's SQL is not mistaken for a place marker.
        rule = QStringLiteral("(%1) AND (%2) AND has_table_privilege('public.%3', 'SELECT')")
                   .arg(rule, viewRule, binding.table);
    }
    // The row rules stand in a subquery of their own, so their unqualified column names reach
    // the source table's row and nothing else.
    return "SELECT " + maskedRowJson(m_catalog, binding.table)
        + "::text FROM jsonb_populate_record(NULL::public." + view + ", " + image + "::jsonb) AS "
        + view + (filter.isEmpty() ? QByteArray(" WHERE true") : filter)
        + " AND EXISTS (SELECT 1 FROM jsonb_populate_record(NULL::public." + source + ", " + image
        + "::jsonb) AS " + source + " WHERE " + rule.toUtf8() + ')';
}

// Which rows of each table a role may read, as SQL over the table's own name: nothing without
// the select privilege; with row-level security on, the permissive select policies (any) and
// the restrictive ones (all). Read once at start, from the database's own catalogue.
bool RealtimeHub::loadRowRules(PgConnection &c, QString *error)
{
    PgError e;
    // Gives one rule per role and table. With permissive policies A and B and a restrictive policy
    // C the text is ((A) OR (B)) AND ((C)). Without a permissive policy the first half is false,
    // as PostgreSQL itself denies then, and without a restrictive one the second half is true.
    // Policies for SELECT ('r') and for all commands ('*') count, and role 0 in polroles means
    // PUBLIC.
    const auto rules = c.exec(
        "SELECT r.rolname, t.relname, CASE"
        "  WHEN NOT has_table_privilege(r.oid, t.oid, 'SELECT') THEN 'false'"
        "  WHEN NOT t.relrowsecurity THEN 'true'"
        "  ELSE '(' || coalesce((SELECT string_agg('(' || coalesce(pg_get_expr(p.polqual,"
        "          p.polrelid), 'true') || ')', ' OR ') FROM pg_policy p"
        "        WHERE p.polrelid = t.oid AND p.polpermissive AND p.polcmd IN ('r', '*')"
        "          AND (0 = ANY (p.polroles) OR r.oid = ANY (p.polroles))), 'false')"
        "    || ') AND (' || coalesce((SELECT string_agg('(' || coalesce(pg_get_expr(p.polqual,"
        "          p.polrelid), 'true') || ')', ' AND ') FROM pg_policy p"
        "        WHERE p.polrelid = t.oid AND NOT p.polpermissive AND p.polcmd IN ('r', '*')"
        "          AND (0 = ANY (p.polroles) OR r.oid = ANY (p.polroles))), 'true') || ')'"
        "  END"
        "  FROM pg_class t JOIN pg_namespace n ON n.oid = t.relnamespace"
        "  CROSS JOIN pg_roles r"
        " WHERE n.nspname = 'public' AND t.relkind = 'r'"
        "   AND r.rolname IN ('anon', 'authenticated')",
        {}, &e);
    // Asked only when the first query worked, so that e still holds the message of the query that
    // failed.
    const auto views = rules ? c.exec("SELECT view_name, condition FROM kp.realtime_views", {}, &e)
                             : std::nullopt;
    if (!rules || !views) {
        if (error)
            *error = QStringLiteral("cannot read the row rules: %1").arg(e.message);
        return false;
    }
    // Kept by role and then by table. The maps are filled before the first notice is taken up, and
    // judge reads them on the reader thread without a lock, so they must not be changed while the
    // hub is listening.
    for (int i = 0; i < rules->rows(); ++i)
        m_rowRules[rules->text(i, 0)].insert(rules->text(i, 1), rules->text(i, 2));
    for (int i = 0; i < views->rows(); ++i)
        m_viewRules.insert(views->text(i, 0), views->text(i, 1));
    // Names, per table, the column that holds the row's business. On these tables judge lets
    // signed-in subscribers with the same role in that business share one read; a table that is
    // not listed is judged once per set of claims.
    const auto shared
        = c.exec("SELECT table_name, business_column FROM kp.realtime_business_rules", {}, &e);
    if (!shared) {
        if (error)
            *error = QStringLiteral("cannot read the shared row rules: %1").arg(e.message);
        return false;
    }
    for (int i = 0; i < shared->rows(); ++i)
        m_businessColumns.insert(shared->text(i, 0), shared->text(i, 1));
    return true;
}

RealtimeHub::RealtimeHub(
    QString conninfo, const TokenKeys &keys, const SchemaCatalog &catalog, QObject *parent)
    : QObject(parent)
    , m_conninfo(std::move(conninfo))
    , m_keys(keys)
    , m_catalog(catalog)
    , m_index(std::make_shared<SubscriberIndex>())
{
    // A single thread keeps notices in the order they were taken up, and it gives the reader
    // connection and the remembered roles one user at a time without a lock. A higher count would
    // break both.
    m_readerThread.setMaxThreadCount(1);
    // A negative timeout keeps the thread alive between notices instead of ending it after a quiet
    // spell.
    m_readerThread.setExpiryTimeout(-1);
    m_clock.start();
    connect(&m_idleSweep, &QTimer::timeout, this, &RealtimeHub::closeIdleSockets);
    setIdleLimit(defaultIdleLimitMs);
    // Single shot, and started again by its own handler after a failed try, so attempts follow
    // each other at least a second apart and do not pile up while the database is away.
    m_reconnect.setInterval(1000);
    m_reconnect.setSingleShot(true);
    connect(&m_reconnect, &QTimer::timeout, this, [this] {
        if (!reconnectListener())
            m_reconnect.start();
    });
    // Set up here but started in start, because pruneImages needs the reader connection.
    m_pruneImages.setInterval(60'000);
    connect(&m_pruneImages, &QTimer::timeout, this, &RealtimeHub::pruneImages);
}

// Images of rows too large for a notice are read by every gateway within moments of their
// commit; any gateway may remove those older than that.
void RealtimeHub::pruneImages()
{
    // The job runs on the reader thread because the connection is in use there; from the hub's
    // thread it could cut into a judgement. A delete that fails needs no retry: the next round, a
    // minute later, goes by age again and finds the same rows.
    std::shared_ptr<PgConnection> reader = m_reader;
    m_readerThread.start([reader] {
        if (reader->ensureAlive())
            reader->exec("DELETE FROM kp.change_images WHERE made_at < now() - interval "
                         "'10 minutes'");
    });
}

// The order matters. Jobs on the reader thread use the hub, so they are waited for first; results
// they have queued for the hub are dropped with it. The notifier goes next, so that no further
// notices are taken up, and the sockets go last.
RealtimeHub::~RealtimeHub()
{
    m_readerThread.waitForDone();
    m_notifier.reset();
    const QList<QWebSocket *> sockets = m_clients.keys();
    m_clients.clear();
    for (QWebSocket *s : sockets) {
        // abort can emit disconnected. With the connection cut, its handler neither touches the
        // emptied maps nor schedules a second deletion of the socket.
        s->disconnect(this);
        s->abort();
        delete s;
    }
}

// The sweep runs at a quarter of the limit, kept between 1 ms and 30 s: a limit of 60,000 ms is
// checked every 15,000 ms, and one of 200,000 ms every 30,000 ms instead of 50,000. A silent
// socket can therefore outlive the limit by about one sweep interval. Calling this again restarts
// the timer.
void RealtimeHub::setIdleLimit(int ms)
{
    m_idleLimitMs = qMax(1, ms);
    m_idleSweep.start(qBound(1, m_idleLimitMs / 4, 30'000));
}

// accept and onMessage set lastSeenMs, so any text message counts as a sign of life, even one that
// cannot be decoded, while binary frames do not.
void RealtimeHub::closeIdleSockets()
{
    const qint64 now = m_clock.elapsed();
    // Collected first and closed afterwards, because closing leads to the disconnected handler,
    // which removes the entry from the map being walked.
    QList<QWebSocket *> idle;
    for (const Client &c : std::as_const(m_clients))
        if (now - c.lastSeenMs > m_idleLimitMs)
            idle.append(c.socket);
    for (QWebSocket *s : idle)
        s->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("heartbeat timeout"));
}

// The row rules must be in place before the listener exists, since the first notice may be judged
// right after it. A failure to listen is reported to the caller here; the timed retries apply to a
// connection that is lost later.
bool RealtimeHub::start(QString *error)
{
    auto reader = PgConnection::open(m_conninfo, error);
    if (!reader || !loadRowRules(*reader, error))
        return false;
    m_reader = std::move(reader);
    m_pruneImages.start();
    if (!reconnectListener()) {
        if (error)
            *error = QStringLiteral("cannot listen for changes on the database");
        return false;
    }
    return true;
}

// Drops the old connection and opens a new one that listens. The notifier goes before the listener
// because it watches that connection's socket descriptor, which must not be closed under it. On
// failure both stay empty, and onNotices returns at once when it finds no connection.
bool RealtimeHub::reconnectListener()
{
    m_notifier.reset();
    m_listener.reset();
    QString error;
    auto listener = PgConnection::open(m_conninfo, &error);
    if (!listener || !listener->run("LISTEN kp_changes"))
        return false;
    // LISTEN is already in force when the remembered roles are cleared, so a membership change is
    // either heard as a notice or read afresh. The clearing is a job for the reader thread, which
    // owns the memo, and it is queued ahead of any notice from the new connection.
    m_listener = std::move(listener);
    // Memberships may have changed unheard while nobody listened.
    m_readerThread.start([this] { m_memo = {}; });
    m_notifier
        = std::make_unique<QSocketNotifier>(PQsocket(m_listener->raw()), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &RealtimeHub::onNotices);
    return true;
}

// Called when the socket has data and again by readDone once the reader has caught up.
// PQconsumeInput moves what has arrived into libpq's own buffer, and the loop then takes notices
// from there until none is left or the limit of pending reads is reached.
void RealtimeHub::onNotices()
{
    pg_conn *conn = m_listener ? m_listener->raw() : nullptr;
    if (!conn)
        return;
    if (!PQconsumeInput(conn) || PQstatus(conn) != CONNECTION_OK) {
        // The database went away: listen again once it is back. Changes committed meanwhile
        // are not heard; the app's downloads bring them.
        m_notifier->setEnabled(false);
        // The notifier is disabled but not destroyed, since this may be running inside its own
        // signal. The timer's handler replaces it together with the connection.
        m_reconnect.start();
        return;
    }
    // While the reader is behind, notices wait in the database's queue, not in this process.
    while (m_readsPending < maxReadsPending) {
        PGnotify *n = PQnotifies(conn);
        if (!n)
            return;
        // The payload is copied into the QByteArray and parsed before n is freed. A payload that
        // does not parse is passed over, and the loop goes on with the next one.
        const auto notice = ChangeNotice::parse(QByteArray(n->extra));
        PQfreemem(n);
        if (notice)
            dispatch(*notice);
    }
    // Reached just when the limit stopped the loop. Left enabled, the notifier would keep firing
    // for data that nobody takes; readDone switches it on again.
    m_notifier->setEnabled(false);
}

// Counts one notice as finished, on the hub's thread. Taking up again waits until half the limit
// is free: with a limit of 64, say, it stops at 64 and resumes at 32, so it does not switch on and
// off with each notice. While a reconnect is due, the notifier must stay off, because its
// connection is gone.
void RealtimeHub::readDone()
{
    --m_readsPending;
    if (m_readsPending <= maxReadsPending / 2 && m_notifier && !m_notifier->isEnabled()
        && !m_reconnect.isActive()) {
        // Enabling the notifier is not enough. Notices may already sit in libpq's buffer, for
        // which the socket gives no further signal, so they are fetched directly.
        m_notifier->setEnabled(true);
        onNotices();
    }
}

// Checks a token and turns its claims into the context that judgements run under. When nothing is
// returned, reason says why and expiresAt is left as it was. A token without exp yields 0, which
// the expiry checks elsewhere in the hub read as no expiry.
std::optional<RequestContext> RealtimeHub::contextOf(
    const QByteArray &token, qint64 *expiresAt, QString *reason) const
{
    const auto verified = m_keys.verify(token, QDateTime::currentSecsSinceEpoch());
    switch (verified.check) {
    case TokenKeys::Check::ok:
        break;
    case TokenKeys::Check::expired:
        *reason = QStringLiteral("Unauthorized: the access token has expired");
        return std::nullopt;
    case TokenKeys::Check::badSignature:
    case TokenKeys::Check::malformed:
    case TokenKeys::Check::wrongAudience:
        *reason = QStringLiteral("Unauthorized: invalid access token");
        return std::nullopt;
    }
    RequestContext context;
    context.claims = verified.claims;
    context.role = verified.claims.value(QStringLiteral("role")).toString();
    context.userId = verified.claims.value(QStringLiteral("sub")).toString();
    // An anonymous caller has no user id, whatever the token's sub says. A signed-in one must have
    // it, and any other role is refused, since row rules are loaded for these two roles alone.
    if (context.role == QStringLiteral("anon"))
        context.userId.clear();
    else if (context.role != QStringLiteral("authenticated") || context.userId.isEmpty()) {
        *reason = QStringLiteral("Unauthorized: the token's role is not accepted here");
        return std::nullopt;
    }
    *expiresAt = verified.claims.value(QStringLiteral("exp")).toInteger(0);
    return context;
}

// Takes over the socket and either registers it or closes it with the reason. The checks run from
// route to version to key, so the first problem is the one the client is told. The key's expiry is
// not kept: each channel has a token and an expiry of its own, set by join.
void RealtimeHub::accept(std::unique_ptr<QWebSocket> owned)
{
    QWebSocket *socket = owned.release();
    socket->setParent(this);
    const QUrl url = socket->requestUrl();
    const QByteArray apikey
        = QUrlQuery(url).queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded).toUtf8();
    const QString vsn = QUrlQuery(url).queryItemValue(QStringLiteral("vsn"), QUrl::FullyDecoded);
    qint64 expiresAt = 0;
    QString reason;
    if (url.path() != path())
        reason = QStringLiteral("no such route");
    else if (!vsn.isEmpty() && vsn != QStringLiteral("1.0.0") && vsn != QStringLiteral("2.0.0"))
        reason
            = QStringLiteral("unsupported serializer vsn=%1: 1.0.0 and 2.0.0 are served").arg(vsn);
    else if (apikey.isEmpty())
        reason = QStringLiteral("Unauthorized: no apikey");
    else
        contextOf(apikey, &expiresAt, &reason);
    // The return value of contextOf is not needed above, because it sets a reason whenever it
    // refuses.
    if (!reason.isEmpty()) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
        socket->deleteLater();
        return;
    }
    Client client;
    client.socket = socket;
    // The reader thread names sockets by this number and not by pointer, since a socket may be
    // deleted while a row is being judged. Numbers count up, so a late result cannot reach a newer
    // socket by mistake.
    client.id = m_nextSocketId++;
    m_socketsById.insert(client.id, socket);
    client.lastSeenMs = m_clock.elapsed();
    // Without a vsn the socket speaks 1.0.0, as the hosted service assumes.
    client.form = vsn == QStringLiteral("2.0.0") ? FrameForm::arrays : FrameForm::objects;
    // join uses this to tell anonymous callers apart when it counts against the caps; signed-in
    // callers are counted by user id.
    client.address = clientKeyOf(socket->peerAddress());
    m_clients.insert(socket, client);
    connect(socket, &QWebSocket::textMessageReceived, this,
        [this, socket](const QString &text) { onMessage(socket, text); });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket] {
        // Binary frames of 2.0.0 carry broadcasts, which this hub does not serve.
        send(socket,
            QJsonObject { { QStringLiteral("topic"), kPhoenix },
                { QStringLiteral("event"), QStringLiteral("phx_error") },
                { QStringLiteral("payload"),
                    QJsonObject { { QStringLiteral("reason"),
                        QStringLiteral("binary frames (broadcasts) are not served here") } } },
                { QStringLiteral("ref"), QJsonValue::Null } });
    });
    // The id is captured by value because the client entry that held it is removed first. Taking
    // the socket out of the index stops further judgements for it, and results already under way
    // find no socket in deliver.
    connect(socket, &QWebSocket::disconnected, this, [this, socket, id = client.id] {
        m_clients.remove(socket);
        m_socketsById.remove(id);
        m_index->removeSocket(id);
        socket->deleteLater();
    });
}

// Sends one message in the socket's own form. A client that reads too slowly is cut off instead of
// filling memory: once more than maxQueuedBytes wait to be written, the socket is marked and later
// messages to it are dropped until the queued abort runs. The message that finds the queue too
// long is not sent either.
void RealtimeHub::send(QWebSocket *socket, const QJsonObject &message)
{
    const auto client = m_clients.find(socket);
    if (client != m_clients.end() && client->overflowed)
        return;
    if (client != m_clients.end() && socket->bytesToWrite() > maxQueuedBytes) {
        // Closed from the event loop, not here: a caller may still be walking the client.
        client->overflowed = true;
        // The socket may have gone by the time the event loop gets to the call; the guard is null
        // then.
        QPointer<QWebSocket> guard(socket);
        QMetaObject::invokeMethod(
            this,
            [guard] {
                if (guard)
                    guard->abort();
            },
            Qt::QueuedConnection);
        return;
    }
    socket->sendTextMessage(
        encodeFrame(message, client == m_clients.end() ? FrameForm::objects : client->form));
}

// Answers one client message. The topic, ref and join_ref are taken over from it, because a
// Phoenix client finds the request an answer belongs to by its ref.
void RealtimeHub::reply(QWebSocket *socket, const QJsonObject &message, const QString &status,
    const QJsonObject &response)
{
    QJsonObject out { { QStringLiteral("topic"), str(message, "topic") },
        { QStringLiteral("event"), QStringLiteral("phx_reply") },
        { QStringLiteral("payload"),
            QJsonObject {
                { QStringLiteral("status"), status }, { QStringLiteral("response"), response } } },
        { QStringLiteral("ref"), refOf(message) } };
    if (message.contains(QStringLiteral("join_ref")))
        out.insert(QStringLiteral("join_ref"), message.value(QStringLiteral("join_ref")));
    send(socket, out);
}

// Sorts incoming messages. Heartbeat, join and access_token come before the test for a joined
// topic, since they may name a topic that is not joined; whatever follows needs one.
void RealtimeHub::onMessage(QWebSocket *socket, const QString &text)
{
    auto it = m_clients.find(socket);
    if (it == m_clients.end())
        return;
    // Refers to the entry inside m_clients, so nothing called with it may remove that entry. This
    // is why send leaves the abort to the event loop.
    Client &client = *it;
    client.lastSeenMs = m_clock.elapsed();
    QString problem;
    const auto decoded = decodeFrame(text, &problem);
    if (!decoded) {
        send(socket,
            QJsonObject { { QStringLiteral("topic"), kPhoenix },
                { QStringLiteral("event"), QStringLiteral("phx_error") },
                { QStringLiteral("payload"),
                    QJsonObject { { QStringLiteral("reason"), problem } } },
                { QStringLiteral("ref"), QJsonValue::Null } });
        return;
    }
    const QJsonObject &message = *decoded;
    const QString topic = str(message, "topic");
    const QString event = str(message, "event");

    if (topic == kPhoenix && event == QStringLiteral("heartbeat")) {
        // A heartbeat is also when a token that ran out closes its channels.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // Expired topics are collected first because closeChannel removes them from the map being
        // walked. Judging a change also finds expired tokens, but a channel whose tables see no
        // changes would stay open without this check.
        QStringList expired;
        for (const Channel &c : std::as_const(client.channels))
            if (c.expiresAt > 0 && c.expiresAt <= now)
                expired.append(c.topic);
        for (const QString &t : expired)
            closeChannel(client, t, QStringLiteral("Unauthorized: the access token has expired"));
        return reply(socket, message, QStringLiteral("ok"), {});
    }
    if (event == QStringLiteral("phx_join"))
        return join(client, message);
    if (event == QStringLiteral("access_token"))
        return updateToken(client, message);
    if (!client.channels.contains(topic))
        return reply(socket, message, QStringLiteral("error"),
            QJsonObject { { QStringLiteral("reason"), QStringLiteral("unmatched topic") } });
    if (event == QStringLiteral("phx_leave")) {
        // Read before the channel is dropped, as the join_ref is stored in it. The client gets the
        // reply to its leave first and then phx_close, which carries the ref of the join it ends.
        const QString joinRef = client.channels.value(topic).joinRef;
        dropChannel(client, topic);
        reply(socket, message, QStringLiteral("ok"), {});
        send(socket,
            QJsonObject { { QStringLiteral("topic"), topic },
                { QStringLiteral("event"), QStringLiteral("phx_close") },
                { QStringLiteral("payload"), QJsonObject {} }, { QStringLiteral("ref"), joinRef },
                { QStringLiteral("join_ref"), joinRef } });
        return;
    }
    reply(socket, message, QStringLiteral("error"),
        QJsonObject { { QStringLiteral("reason"),
            QStringLiteral("event \"%1\" is not served here").arg(event) } });
}

// Finds the oldest pending hook for this action whose topic is empty or equal, and uses up one of
// its turns. With a count of 2, the first call leaves 1 and the second removes the hook. A copy is
// returned because the entry itself may just have been removed.
std::optional<RealtimeHub::Hook> RealtimeHub::takeHook(const QString &action, const QString &topic)
{
    for (int i = 0; i < m_hooks.size(); ++i) {
        Hook &h = m_hooks[i];
        if (h.action != action || (!h.topic.isEmpty() && h.topic != topic))
            continue;
        const Hook taken = h;
        if (--h.remaining <= 0)
            m_hooks.removeAt(i);
        return taken;
    }
    return std::nullopt;
}

// Checks everything before it changes anything: a channel is stored only after the token, the caps
// and all bindings have passed. A refused second join therefore leaves the earlier join of the
// same topic working.
void RealtimeHub::join(Client &client, const QJsonObject &message)
{
    const QString topic = str(message, "topic");
    const QJsonObject payload = message.value(QStringLiteral("payload")).toObject();
    auto refuse = [&](const QString &reason) {
        reply(client.socket, message, QStringLiteral("error"),
            QJsonObject { { QStringLiteral("reason"), reason } });
    };
    // The bare prefix "realtime:" names no channel and is refused as well.
    if (!topic.startsWith(kRealtimePrefix) || topic.size() == kRealtimePrefix.size())
        return refuse(QStringLiteral("invalid topic: it must start with \"realtime:\""));
    // The 1.x clients name what they follow in the topic ("realtime:public:customers:...")
    // and send no configuration; that form is not served, and is refused so the client says so.
    if (!payload.contains(QStringLiteral("config")))
        return refuse(QStringLiteral("this realtime form (the table in the topic, without "
                                     "\"config\") is not served: use a client of version 2"));
    // Hooks set through control act before the token is looked at. A withheld join registers
    // nothing, so no changes follow for it either.
    if (const auto hook = takeHook(QStringLiteral("reject_join"), topic))
        return refuse(hook->reason.isEmpty() ? QStringLiteral("join refused") : hook->reason);
    if (takeHook(QStringLiteral("withhold_reply"), topic))
        return; // the client's join times out

    // A client that sends no token of its own joins with the key it opened the socket with.
    QByteArray token = payload.value(QStringLiteral("access_token")).toString().toUtf8();
    if (token.isEmpty())
        token = QUrlQuery(client.socket->requestUrl())
                    .queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded)
                    .toUtf8();
    Channel channel;
    channel.topic = topic;
    // Falls back to ref when join_ref is missing or not a string: a join with just ref "3" is
    // known as "3". Messages sent later on the channel carry it, so the client can tell them from
    // those of an earlier join.
    channel.joinRef = message.value(QStringLiteral("join_ref"))
                          .toString(message.value(QStringLiteral("ref")).toString());
    QString reason;
    const auto context = contextOf(token, &channel.expiresAt, &reason);
    if (!context)
        return refuse(reason);
    channel.context = *context;
    channel.claims = QJsonDocument(context->claims).toJson(QJsonDocument::Compact);

    const QJsonArray configs = payload.value(QStringLiteral("config"))
                                   .toObject()
                                   .value(QStringLiteral("postgres_changes"))
                                   .toArray();
    // Groups channels for the per-caller caps across all sockets: by user id when signed in,
    // otherwise by address.
    channel.caller = context->isSignedIn() ? QStringLiteral("user:") + context->userId
                                           : QStringLiteral("anon:") + client.address;
    // The caps, counted before a binding is read; a channel joined again replaces its first
    // join, so that join does not count.
    int socketChannels = 1;
    // The counts start with this join itself. A socket with two other channels holding 3 and 4
    // bindings that now joins with 5 comes to 3 channels and 12 bindings. Exactly the maximum is
    // still allowed, since the tests below refuse only what lies above it.
    int socketBindings = int(configs.size());
    int callerChannels = 1;
    int callerBindings = int(configs.size());
    for (const Client &c : std::as_const(m_clients))
        for (const Channel &ch : c.channels) {
            if (c.socket == client.socket && ch.topic == topic)
                continue;
            if (c.socket == client.socket) {
                ++socketChannels;
                socketBindings += int(ch.bindings.size());
            }
            if (ch.caller == channel.caller) {
                ++callerChannels;
                callerBindings += int(ch.bindings.size());
            }
        }
    if (socketChannels > maxChannelsPerSocket)
        return refuse(QStringLiteral("Too many channels: a socket joins at most %1")
                          .arg(maxChannelsPerSocket));
    if (socketBindings > maxBindingsPerSocket)
        return refuse(
            QStringLiteral("Too many postgres_changes bindings: a socket holds at most %1")
                .arg(maxBindingsPerSocket));
    if (callerChannels > maxChannelsPerCaller)
        return refuse(QStringLiteral("Too many channels: a caller joins at most %1")
                          .arg(maxChannelsPerCaller));
    if (callerBindings > maxBindingsPerCaller)
        return refuse(
            QStringLiteral("Too many postgres_changes bindings: a caller holds at most %1")
                .arg(maxBindingsPerCaller));

    // Collects the accepted bindings in the order of the request, with the ids the hub gave them.
    // The first binding that cannot be accepted refuses the whole join.
    QJsonArray echoed;
    for (const QJsonValue &v : configs) {
        QString error;
        auto binding = bindingFromJson(v.toObject(), m_catalog, &error);
        if (!binding)
            return refuse(error);
        // Ids count up across the hub and not per channel. A change judged for an earlier join of
        // this topic thus carries ids that differ from those of the new join.
        binding->id = m_nextBindingId++;
        // The event is echoed as the client wrote it and not in upper case, so that a client
        // comparing the echo with its own request finds them equal.
        QJsonObject e { { QStringLiteral("id"), binding->id },
            { QStringLiteral("event"), v.toObject().value(QStringLiteral("event")) },
            { QStringLiteral("schema"), binding->schema },
            { QStringLiteral("table"), binding->table } };
        if (!binding->filter.isEmpty())
            e.insert(QStringLiteral("filter"), binding->filter);
        echoed.append(e);
        channel.bindings.append(*binding);
    }
    // A second join of a topic replaces the first (a client rejoins after an error).
    client.channels.insert(topic, channel);
    // From here on the reader thread can find the channel. Its results come back through the event
    // queue, so the reply and the system message below still go out before the first change.
    m_index->setChannel(client.id, topic,
        Subscriber { channel.context, channel.claims, channel.expiresAt }, channel.bindings);
    reply(client.socket, message, QStringLiteral("ok"),
        QJsonObject { { QStringLiteral("postgres_changes"), echoed } });
    // A channel without bindings follows no table, so there is no subscription to announce.
    if (!channel.bindings.isEmpty())
        send(client.socket,
            QJsonObject { { QStringLiteral("topic"), topic },
                { QStringLiteral("event"), QStringLiteral("system") },
                { QStringLiteral("payload"),
                    QJsonObject { { QStringLiteral("channel"), topic.mid(kRealtimePrefix.size()) },
                        { QStringLiteral("extension"), QStringLiteral("postgres_changes") },
                        { QStringLiteral("message"), QStringLiteral("Subscribed to PostgreSQL") },
                        { QStringLiteral("status"), QStringLiteral("ok") } } },
                { QStringLiteral("ref"), QJsonValue::Null },
                { QStringLiteral("join_ref"), channel.joinRef } });
}

// Gives one channel, or all channels of the socket, a new token. The token is checked once; if it
// is refused, the channels it was meant for are closed instead of continuing on the old one.
void RealtimeHub::updateToken(Client &client, const QJsonObject &message)
{
    const QString topic = str(message, "topic");
    const QByteArray token = message.value(QStringLiteral("payload"))
                                 .toObject()
                                 .value(QStringLiteral("access_token"))
                                 .toString()
                                 .toUtf8();
    // On a joined topic the token is that channel's; on the socket's own topic, every channel's.
    QStringList topics;
    if (client.channels.contains(topic))
        topics.append(topic);
    else if (topic == kPhoenix)
        topics = client.channels.keys();
    else
        return reply(client.socket, message, QStringLiteral("error"),
            QJsonObject { { QStringLiteral("reason"), QStringLiteral("unmatched topic") } });
    qint64 expiresAt = 0;
    QString reason;
    const auto context = contextOf(token, &expiresAt, &reason);
    for (const QString &t : topics) {
        if (!context) {
            closeChannel(client, t, reason);
            continue;
        }
        Channel &c = client.channels[t];
        c.context = *context;
        c.claims = QJsonDocument(context->claims).toJson(QJsonDocument::Compact);
        c.expiresAt = expiresAt;
        // The index keeps its own subscriber data, and that is what judge reads. Changing the
        // channel alone would leave changes judged by the old claims. The channel's bindings and
        // their ids stay as they are.
        m_index->setSubscriber(client.id, t, Subscriber { c.context, c.claims, c.expiresAt });
    }
    // A message without a ref expects no answer. A refused token has then already been reported on
    // the channels that were closed.
    if (message.contains(QStringLiteral("ref")) && !message.value(QStringLiteral("ref")).isNull())
        reply(client.socket, message, context ? QStringLiteral("ok") : QStringLiteral("error"),
            context ? QJsonObject {} : QJsonObject { { QStringLiteral("reason"), reason } });
}

// Ends a channel from the server's side: a system message with the reason, then phx_close. The
// join_ref is read before the channel is dropped. topic must not refer to a string inside the
// channel, because dropChannel destroys the channel and topic is still used afterwards.
void RealtimeHub::closeChannel(Client &client, const QString &topic, const QString &reason)
{
    const QString joinRef = client.channels.value(topic).joinRef;
    dropChannel(client, topic);
    send(client.socket,
        QJsonObject { { QStringLiteral("topic"), topic },
            { QStringLiteral("event"), QStringLiteral("system") },
            { QStringLiteral("payload"),
                QJsonObject { { QStringLiteral("channel"), topic.mid(kRealtimePrefix.size()) },
                    { QStringLiteral("extension"), QStringLiteral("postgres_changes") },
                    { QStringLiteral("message"), reason },
                    { QStringLiteral("status"), QStringLiteral("error") } } },
            { QStringLiteral("ref"), QJsonValue::Null }, { QStringLiteral("join_ref"), joinRef } });
    send(client.socket,
        QJsonObject { { QStringLiteral("topic"), topic },
            { QStringLiteral("event"), QStringLiteral("phx_close") },
            { QStringLiteral("payload"), QJsonObject {} }, { QStringLiteral("ref"), joinRef },
            { QStringLiteral("join_ref"), joinRef } });
}

// The client's channels and the index have to lose the topic together. An entry left in the index
// would cost database reads whose results deliver throws away.
void RealtimeHub::dropChannel(Client &client, const QString &topic)
{
    client.channels.remove(topic);
    m_index->removeChannel(client.id, topic);
}

namespace {

// Which judgement a subscription shares: subscribers of one business role whom the row does
// not name (business set) or subscribers of the same claims (claims set), each per role, table
// and filter.
struct GroupKey
{
    // Two sellers of business b1 who follow products with the same filter have equal keys and cost
    // one read. A subscriber the row names gets a key with the claims set and the business empty,
    // and so shares only with channels of the same claims.
    QString business {};
    QString businessRole {};
    QByteArray claims {};
    QString role {};
    QString table {};
    QString filter {};
    bool operator==(const GroupKey &o) const
    {
        // A field left out here would let callers who read a row differently share one answer.
        return business == o.business && businessRole == o.businessRole && claims == o.claims
            && role == o.role && table == o.table && filter == o.filter;
    }
};
// Covers the same six fields as the comparison; a field added to one belongs in the other.
size_t qHash(const GroupKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.business, k.businessRole, k.claims, k.role, k.table, k.filter);
}

// Roles remembered by the reader before it starts afresh: enough for every subscriber of a
// large gateway in each of their businesses.
constexpr qsizetype maxRememberedRoles = 100'000;

} // namespace

void RealtimeHub::dispatch(const ChangeNotice &notice)
{
    // Counted here on the hub's thread and taken back in readDone on the same thread, so the
    // counter needs no lock.
    ++m_readsPending;
    // The hub waits for the reader before it ends, so the reader may use it meanwhile; it
    // touches only what the sockets' thread does not change (the index has its own lock).
    m_readerThread.start([this, notice] {
        QList<QPair<quint64, QString>> expired;
        QList<Ready> ready = judge(notice, expired);
        // The hub hears of every notice's end, delivered or not, so that it takes up notices
        // again once the reader has caught up.
        QMetaObject::invokeMethod(
            this,
            [this, ready = std::move(ready), expired = std::move(expired)] {
                // The reader judged expiry from the index a moment ago, so it is checked again
                // with the present time and the channel's present token. A socket that has gone
                // yields a null pointer, which is not among the clients.
                const qint64 now = QDateTime::currentSecsSinceEpoch();
                for (const auto &[id, topic] : expired) {
                    const auto client = m_clients.find(m_socketsById.value(id));
                    if (client == m_clients.end())
                        continue;
                    // A token renewed meanwhile keeps its channel.
                    const auto channel = client->channels.constFind(topic);
                    if (channel != client->channels.cend() && channel->expiresAt > 0
                        && channel->expiresAt <= now)
                        closeChannel(*client, topic,
                            QStringLiteral("Unauthorized: the access token has expired"));
                }
                for (const Ready &r : ready)
                    deliver(r);
                // Comes after the deliveries, so that this notice's messages are handed to the
                // sockets before more notices are taken up.
                readDone();
            },
            Qt::QueuedConnection);
    });
}

// Asks for the roles of all still unknown users in one query and remembers them. A user without a
// role is stored with an empty string, so that the next change of the business does not ask again.
// On the reader thread only, like the memo it fills.
void RealtimeHub::readRoles(const QString &business, const QSet<QString> &users)
{
    QJsonArray list;
    for (const QString &u : users)
        list.append(u);
    const auto roles = m_reader->ensureAlive()
        ? m_reader->exec("SELECT u, coalesce(kp.role_of(u, $1), '')"
                         " FROM jsonb_array_elements_text($2::jsonb) AS u",
            { business.toUtf8(), QJsonDocument(list).toJson(QJsonDocument::Compact) })
        : std::nullopt;
    if (!roles)
        return; // those users are judged one by one
    // The memo is emptied as a whole when it would grow past the limit. size can run high, because
    // judge forgets a business without lowering it, so the reset comes early and not late. It has
    // to happen before the reference below is taken, which it would leave dangling.
    if (m_memo.size + roles->rows() > maxRememberedRoles)
        m_memo = {};
    QHash<QString, QString> &known = m_memo.roles[business];
    for (int i = 0; i < roles->rows(); ++i)
        known.insert(roles->text(i, 0), roles->text(i, 1));
    m_memo.size += roles->rows();
}

// Works out, on the reader thread, who may see a change and in what form. It completes the image,
// drops remembered roles that the change may have altered, sorts the candidates into groups that
// read alike, asks the database once per group and returns a result for each group that got a row.
// Channels whose token ran out are listed in expired for the hub's thread to close.
QList<RealtimeHub::Ready> RealtimeHub::judge(
    ChangeNotice notice, QList<QPair<quint64, QString>> &expired)
{
    PgConnection &reader = *m_reader;
    QByteArray image;
    if (notice.imageId > 0) {
        // A row too large for its notice: its image waits in the change images.
        const auto stored = reader.ensureAlive()
            ? reader.exec("SELECT image::text FROM kp.change_images WHERE id = $1",
                { QByteArray::number(notice.imageId) })
            : std::nullopt;
        // Without its image the row cannot be judged, so the notice ends here with no delivery;
        // dispatch still counts it as done.
        if (!stored || stored->rows() != 1)
            return {};
        image = stored->value(0, 0);
        notice.image = QJsonDocument::fromJson(image).object();
    } else {
        // The image is passed to SQL as text, so an image that came inside the notice is written
        // out again.
        image = QJsonDocument(notice.image).toJson(QJsonDocument::Compact);
    }
    // A change of a business or of its team may change who holds which role in it; the roles
    // are read again before the next change of the business is judged.
    if (notice.table == QStringLiteral("businesses"))
        m_memo.roles.remove(notice.image.value(QStringLiteral("id")).toString());
    else if (notice.table == QStringLiteral("business_members"))
        m_memo.roles.remove(notice.image.value(QStringLiteral("business_id")).toString());

    // Taken once, so that all subscribers of this change are measured against the same second.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // business stays empty when the table has no shared rule or the row's business column holds no
    // string; no roles are looked up then.
    const QString businessColumn = m_businessColumns.value(notice.table);
    const QString business
        = businessColumn.isEmpty() ? QString() : notice.image.value(businessColumn).toString();
    QList<Subscription> live;
    QSet<QString> unknown;
    // A copy from before readRoles, used just to find the users whose role is missing.
    const QHash<QString, QString> known = m_memo.roles.value(business);
    // A table whose rows the caller's role never sees costs no read (asked once per role).
    QHash<QString, bool> sees;
    for (Subscription &s : m_index->candidates(notice)) {
        const Subscriber &who = *s.subscriber;
        // A channel with several matching bindings may be listed more than once. That does no
        // harm: the hub closes it the first time and no longer finds it the next.
        if (who.expiresAt > 0 && who.expiresAt <= now) {
            expired.append({ s.socket, s.topic });
            continue;
        }
        // The test is for the bare text "false", meaning no select privilege or no loaded rule. A
        // rule that can never hold, such as (false) AND (true), still goes to the database and
        // yields no row there.
        auto visible = sees.constFind(who.context.role);
        if (visible == sees.cend())
            visible = sees.insert(who.context.role,
                m_rowRules.value(who.context.role).value(notice.table, QStringLiteral("false"))
                    != QStringLiteral("false"));
        if (!*visible)
            continue;
        if (!business.isEmpty() && who.context.isSignedIn() && !known.contains(who.context.userId))
            unknown.insert(who.context.userId);
        live.append(std::move(s));
    }
    if (!unknown.isEmpty())
        readRoles(business, unknown);
    // Looked up again because readRoles may have added users or emptied the memo. If it failed,
    // its users are missing here and fall back to being judged by their own claims.
    const QHash<QString, QString> roles = m_memo.roles.value(business);
    // The users the row names (its author, its member, ...), who may read it otherwise.
    QSet<QString> named;
    // Takes every string at the top level of the row, whatever its column:
    // {"id":"p1","created_by":"u7"} names both p1 and u7. A string that is no user id matches
    // nobody, while u7 is kept out of the shared group.
    for (auto it = notice.image.begin(); it != notice.image.end(); ++it)
        if (it->isString())
            named.insert(it->toString());

    // One judgement per group of subscribers who read the change alike, and per binding
    // shape; every channel of the group gets the same answer, in one message per channel
    // naming all its matching bindings of that shape.
    struct Read
    {
        // The context of the first subscriber in the group, who stands for all of them when the
        // statement runs.
        RequestContext context {};
        QByteArray claims {};
        QString table {};
        QByteArray statement {};
        QList<PgParam> params {};
        QList<Delivery> deliveries {};
        // Points from a channel to its place in deliveries. A channel whose bindings 4 and 9 fall
        // into this group gets one message with the ids 4 and 9 instead of two messages.
        QHash<QPair<quint64, QString>, qsizetype> byChannel {};
    };
    // Holds positions and not pointers, because appending to reads may move its elements.
    QHash<GroupKey, qsizetype> readOf;
    QList<Read> reads;
    for (const Subscription &s : std::as_const(live)) {
        const Subscriber &who = *s.subscriber;
        const RequestContext &c = who.context;
        const ChangeBinding &b = *s.binding;
        const auto role = roles.constFind(c.userId);
        // A subscriber shares a judgement when signed in, on a table with a business column, not
        // named by the row, and with a role lookup that succeeded. Where the row has no business,
        // shared holds without a role, and the test below skips the subscriber. Anonymous callers
        // and those with a failed lookup are judged by their claims.
        const bool shared = c.isSignedIn() && !businessColumn.isEmpty() && !named.contains(c.userId)
            && (business.isEmpty() || role != roles.cend());
        // role is dereferenced only where shared has already shown that it was found.
        const QString businessRole = shared && !business.isEmpty() ? *role : QString();
        // On these tables a caller with no role in the row's business, whom the row does not
        // name, sees nothing: no read is needed to say so.
        if (shared && businessRole.isEmpty())
            continue;
        const GroupKey k { shared ? business : QString(), businessRole,
            shared ? QByteArray() : who.claims, c.role, b.table, b.filter };
        auto r = readOf.constFind(k);
        if (r == readOf.cend()) {
            Read read { c, who.claims, b.table, {}, {}, {}, {} };
            read.statement = judgeStatement(c.role, b, read.params);
            // A binding that cannot be turned into SQL gets no group and no delivery; the others
            // go on.
            if (read.statement.isEmpty())
                continue;
            r = readOf.insert(k, reads.size());
            reads.append(std::move(read));
        }
        Read &read = reads[*r];
        const QPair<quint64, QString> channel { s.socket, s.topic };
        auto d = read.byChannel.constFind(channel);
        if (d == read.byChannel.cend()) {
            d = read.byChannel.insert(channel, read.deliveries.size());
            read.deliveries.append(Delivery { s.socket, s.topic, {} });
        }
        read.deliveries[*d].bindingIds.append(b.id);
    }
    // Nobody is left to ask for, so the round trip is saved.
    if (reads.isEmpty())
        return {};

    // Every judgement in one read-only transaction and one round trip, each statement under
    // its own role and claims; should any fail, each is asked alone.
    QList<PgStep> steps { { "BEGIN READ ONLY", {} } };
    for (Read &read : reads) {
        // Fills the place that judgeStatement kept for the image. The steps take copies of the
        // parameters, so this has to come before the statement is appended.
        read.params[0] = image;
        // The third argument of set_config limits a setting to the transaction, so role and claims
        // end with COMMIT. Inside it, every read sets all of them again and nothing carries over
        // from the caller before.
        steps.append(PgStep { "SELECT set_config('role', $1, true),"
                              " set_config('request.jwt.claim.sub', $2, true),"
                              " set_config('request.jwt.claims', $3, true),"
                              " set_config('statement_timeout', '30s', true)",
            { read.context.role.toUtf8(), read.context.userId.toUtf8(), read.claims } });
        steps.append(PgStep { read.statement, read.params });
    }
    steps.append(PgStep { "COMMIT", {} });
    QList<std::optional<QByteArray>> rows;
    PgError failure;
    const auto together = reader.ensureAlive() ? reader.pipeline(steps, &failure) : std::nullopt;
    // A result for fewer steps than were sent counts as a failure, since the positions used below
    // would not hold.
    if (together && together->size() == size_t(steps.size())) {
        for (qsizetype i = 0; i < reads.size(); ++i) {
            // BEGIN is step 0, and read i has its settings at 1 + 2i and its statement at 2 + 2i.
            // With three reads there are eight steps, and the rows stand at 2, 4 and 6.
            const PgResult &r = (*together)[size_t(2 + 2 * i)];
            rows.append(
                r.rows() > 0 && !r.isNull(0, 0) ? std::optional(r.value(0, 0)) : std::nullopt);
        }
    } else {
        // The failed batch may have left its transaction open, and the single requests below need
        // a fresh one. Asked one at a time, a statement that fails costs its own group the change
        // and not all the others.
        if (reader.inTransaction())
            reader.run("ROLLBACK");
        for (const Read &read : std::as_const(reads)) {
            ApiError error;
            rows.append(RestApi::runAsCaller(
                reader, read.context, true, read.statement, read.params, &error));
        }
    }
    QList<Ready> ready;
    for (qsizetype i = 0; i < reads.size(); ++i) {
        // No row means that the filter or the row rules turned the group away, so its channels
        // hear nothing of the change. rows and reads run in step, whichever way the rows were
        // fetched.
        if (!rows[i] || *rows[i] == "null")
            continue;
        ready.append(
            { changeData(notice, reads[i].table, QJsonDocument::fromJson(*rows[i]).object()),
                reads[i].deliveries });
    }
    return ready;
}

// Builds the data part that all channels of a group receive. record is the row as this group may
// see it, already masked, so nothing may be added from the notice's raw image.
QJsonObject RealtimeHub::changeData(
    const ChangeNotice &notice, const QString &table, const QJsonObject &record) const
{
    const bool deletion = notice.op == QStringLiteral("DELETE");
    QJsonArray columns;
    if (const TableInfo *t = m_catalog.table(table))
        for (const ColumnInfo &c : t->columns)
            columns.append(QJsonObject {
                { QStringLiteral("name"), c.name }, { QStringLiteral("type"), c.type } });
    // The row's own server_updated_at serves as the commit time where it is a string; otherwise
    // the present UTC time does.
    const QString stamp
        = record.value(QStringLiteral("server_updated_at"))
              .toString(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    QJsonObject data { { QStringLiteral("schema"), QStringLiteral("public") },
        { QStringLiteral("table"), table }, { QStringLiteral("commit_timestamp"), stamp },
        { QStringLiteral("type"), notice.op }, { QStringLiteral("columns"), columns },
        { QStringLiteral("errors"), QJsonValue::Null } };
    // A deletion carries only the row's key (and business); an update names the old row by key.
    const QJsonValue id = record.value(QStringLiteral("id"));
    if (deletion) {
        QJsonObject old { { QStringLiteral("id"), id } };
        if (record.contains(QStringLiteral("business_id")))
            old.insert(QStringLiteral("business_id"), record.value(QStringLiteral("business_id")));
        // The record of a deletion is an empty object and not a missing key, so a client can read
        // it the same way for all three operations.
        data.insert(QStringLiteral("record"), QJsonObject {});
        data.insert(QStringLiteral("old_record"), old);
    } else {
        data.insert(QStringLiteral("record"), record);
        // An insert has no earlier row, so it carries no old_record key at all.
        if (notice.op == QStringLiteral("UPDATE"))
            data.insert(QStringLiteral("old_record"), QJsonObject { { QStringLiteral("id"), id } });
    }
    return data;
}

// Sends a judged change to the channels of its group, on the hub's thread. Sockets are found by
// number, because time has passed since the reader listed them.
void RealtimeHub::deliver(const Ready &ready)
{
    for (const Delivery &d : ready.deliveries) {
        QWebSocket *socket = m_socketsById.value(d.socket);
        const auto client = m_clients.constFind(socket);
        if (client == m_clients.cend() || !client->channels.contains(d.topic))
            continue; // left or closed while the row was read
        QJsonArray ids;
        for (int id : d.bindingIds)
            ids.append(id);
        // The join_ref comes from the channel as it is now, while the ids are those the reader
        // matched.
        const QJsonObject message { { QStringLiteral("topic"), d.topic },
            { QStringLiteral("event"), QStringLiteral("postgres_changes") },
            { QStringLiteral("payload"),
                QJsonObject {
                    { QStringLiteral("ids"), ids }, { QStringLiteral("data"), ready.data } } },
            { QStringLiteral("ref"), QJsonValue::Null },
            { QStringLiteral("join_ref"), client->channels.value(d.topic).joinRef } };
        send(socket, message);
        // A duplicate hook sends the same message again later, as a redelivery would: by then
        // newer changes of the row may have gone out.
        if (const auto twice = takeHook(QStringLiteral("duplicate"), d.topic)) {
            // Socket and channel are looked up anew when the delay is over, since either may have
            // gone by then. A delay of 0 still waits for the next turn of the event loop.
            QTimer::singleShot(
                twice->delayMs, this, [this, guard = QPointer<QWebSocket>(socket), message] {
                    if (guard && m_clients.contains(guard.data())
                        && m_clients[guard.data()].channels.contains(
                            message.value(QStringLiteral("topic")).toString()))
                        send(guard.data(), message);
                });
        }
    }
}

// Lets tests look at the hub and disturb it. It reads and changes the clients and the hooks
// without a lock, so it has to be called on the hub's thread. A stored hook is answered with 201,
// an unknown action with 400 and another method with 405.
HttpReply RealtimeHub::control(const HttpRequest &request)
{
    // GET: the open channels. DELETE: forget the pending hooks. POST {"action", "topic"?,
    // "reason"?, "count"?}: "reject_join" and "withhold_reply" wait for the next count joins
    // (of topic, or of any topic); "error" sends an error to the joined channels of topic (or
    // all) and closes them on this side, as a crashed channel would be; "drop" cuts every socket
    // that has topic joined (or every socket); "idle_limit" {"ms"} sets how long a silent socket
    // is kept; "duplicate" {"delay_ms"?} sends each of the next count changes (of topic, or of
    // any topic) a second time, delay_ms after the first.
    if (request.method == "GET") {
        QJsonArray channels;
        for (const Client &c : std::as_const(m_clients))
            for (const Channel &ch : c.channels) {
                QJsonArray tables;
                for (const ChangeBinding &b : ch.bindings)
                    tables.append(b.table);
                channels.append(QJsonObject { { QStringLiteral("topic"), ch.topic },
                    { QStringLiteral("user_id"), ch.context.userId },
                    { QStringLiteral("tables"), tables } });
            }
        return jsonReply(200,
            QJsonObject { { QStringLiteral("sockets"), int(m_clients.size()) },
                { QStringLiteral("channels"), channels },
                { QStringLiteral("pending_hooks"), int(m_hooks.size()) } });
    }
    if (request.method == "DELETE") {
        // Channels stay open, and a duplicate whose timer is already running still goes out.
        m_hooks.clear();
        return jsonReply(200, QJsonObject { { QStringLiteral("ok"), true } });
    }
    if (request.method != "POST")
        return ApiError {
            405, QStringLiteral("405"), QStringLiteral("GET, POST or DELETE"), {}, {}
        }.reply();
    // A body that is not a JSON object leaves the action empty and ends in the "unknown action"
    // answer.
    const QJsonObject o = QJsonDocument::fromJson(request.body).object();
    Hook hook;
    hook.action = str(o, "action");
    // "orders" and "realtime:orders" reach the same channel, and an empty topic means any.
    hook.topic = topicOf(str(o, "topic"));
    hook.reason = str(o, "reason");
    hook.remaining = o.value(QStringLiteral("count")).toInt(1);
    hook.delayMs = o.value(QStringLiteral("delay_ms")).toInt(0);
    if (hook.action == QStringLiteral("idle_limit")) {
        // How long a silent socket is kept, in ms (tests shorten it).
        const int ms = o.value(QStringLiteral("ms")).toInt(0);
        if (ms < 1)
            return ApiError {
                400, QStringLiteral("PGRST100"), QStringLiteral("ms must be at least 1"), {}, {}
            }.reply();
        setIdleLimit(ms);
        return jsonReply(200, QJsonObject { { QStringLiteral("ok"), true } });
    }
    if (hook.action == QStringLiteral("reject_join")
        || hook.action == QStringLiteral("withhold_reply")
        || hook.action == QStringLiteral("duplicate")) {
        // takeHook counts down after a hook is used, so a count of 0 would still act once; hence
        // the lower bound of 1. The delay may be at most two minutes.
        if (hook.remaining < 1 || hook.delayMs < 0 || hook.delayMs > 120000)
            return ApiError {
                400, QStringLiteral("PGRST100"),
                QStringLiteral("count must be at least 1 and delay_ms 0 to 120000"), {}, {}
            }.reply();
        m_hooks.append(hook);
        return jsonReply(201, QJsonObject { { QStringLiteral("ok"), true } });
    }
    int affected = 0;
    if (hook.action == QStringLiteral("error")) {
        const QString reason
            = hook.reason.isEmpty() ? QStringLiteral("channel error") : hook.reason;
        for (Client &c : m_clients) {
            // A copy of the names, because dropChannel takes entries out of the map during the
            // loop.
            const QStringList topics = c.channels.keys();
            for (const QString &t : topics) {
                if (!hook.topic.isEmpty() && t != hook.topic)
                    continue;
                const QString joinRef = c.channels.value(t).joinRef;
                dropChannel(c, t);
                send(c.socket,
                    QJsonObject { { QStringLiteral("topic"), t },
                        { QStringLiteral("event"), QStringLiteral("phx_error") },
                        { QStringLiteral("payload"),
                            QJsonObject { { QStringLiteral("reason"), reason } } },
                        { QStringLiteral("ref"), joinRef },
                        { QStringLiteral("join_ref"), joinRef } });
                ++affected;
            }
        }
    } else if (hook.action == QStringLiteral("drop")) {
        // Gathered before any is cut, since abort can run the disconnected handler, which removes
        // the client from the map.
        QList<QWebSocket *> doomed;
        for (const Client &c : std::as_const(m_clients))
            if (hook.topic.isEmpty() || c.channels.contains(hook.topic))
                doomed.append(c.socket);
        for (QWebSocket *s : doomed)
            s->abort();
        affected = int(doomed.size());
    } else {
        return ApiError {
            400, QStringLiteral("PGRST100"),
            QStringLiteral("unknown action \"%1\"").arg(hook.action), {}, {}
        }.reply();
    }
    return jsonReply(200, QJsonObject { { QStringLiteral("affected"), affected } });
}

} // namespace kpb

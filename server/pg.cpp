/*
 * Wraps one libpq connection and its results in owning types. After open() fixes the session
 * settings, statements go out through exec() (one, with parameters), pipeline() (many in one round
 * trip) or run() (a script without parameters). Rows come back in PgResult, which clears the libpq
 * result when destroyed; failures come back as an empty optional or false, with fillError()
 * copying the details to the caller's PgError. If the connection is known to be lost,
 * ensureAlive() resets it and applies the settings to the new session.
 */
#include "pg.h"

#include <libpq-fe.h>

namespace kpb {

PgResult::PgResult(pg_result *result)
    : m_result(result)
{ }
PgResult::PgResult(PgResult &&other) noexcept
    : m_result(other.m_result)
{
    // The source gives up its pointer, so only one of the two objects ever clears the result.
    other.m_result = nullptr;
}
PgResult &PgResult::operator=(PgResult &&other) noexcept
{
    // Moving an object onto itself would otherwise clear its result and leave it empty.
    if (this != &other) {
        if (m_result)
            PQclear(m_result);
        m_result = other.m_result;
        other.m_result = nullptr;
    }
    return *this;
}
PgResult::~PgResult()
{
    if (m_result)
        PQclear(m_result);
}
int PgResult::rows() const
{
    // An empty or moved-from object has zero rows, so loops over it do not run.
    return m_result ? PQntuples(m_result) : 0;
}
int PgResult::columns() const
{
    return m_result ? PQnfields(m_result) : 0;
}
bool PgResult::isNull(int row, int column) const
{
    return !m_result || PQgetisnull(m_result, row, column);
}
QByteArray PgResult::value(int row, int column) const
{
    // SQL NULL and empty text both give an empty array; isNull() tells them apart.
    if (isNull(row, column))
        return {};
    return QByteArray(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}
QString PgResult::columnName(int column) const
{
    return m_result ? QString::fromUtf8(PQfname(m_result, column)) : QString();
}

std::unique_ptr<PgConnection> PgConnection::open(const QString &conninfo, QString *error)
{
    pg_conn *conn = PQconnectdb(conninfo.toUtf8().constData());
    // A failed connect still returns an object: its message is read first, then it must be freed.
    if (PQstatus(conn) != CONNECTION_OK) {
        if (error)
            *error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PQfinish(conn);
        return nullptr;
    }
    // Server notices ("already exists, skipping") are not errors and are not printed.
    PQsetNoticeProcessor(
        conn, [](void *, const char *) {}, nullptr);
    // Ownership passes here, so a failed setup below closes the connection on return.
    std::unique_ptr<PgConnection> c(new PgConnection(conn));
    PgError e;
    if (!c->run("SET TimeZone = 'UTC'; SET search_path = public; SET DateStyle = 'ISO'", &e)) {
        if (error)
            *error = e.message;
        return nullptr;
    }
    return c;
}

PgConnection::~PgConnection()
{
    if (m_conn)
        PQfinish(m_conn);
}

static void fillError(pg_result *result, pg_conn *conn, PgError *error)
{
    if (!error)
        return;
    auto field = [&](int code) {
        const char *v = result ? PQresultErrorField(result, code) : nullptr;
        return v ? QString::fromUtf8(v) : QString();
    };
    error->sqlState = field(PG_DIAG_SQLSTATE);
    error->message = field(PG_DIAG_MESSAGE_PRIMARY);
    error->detail = field(PG_DIAG_MESSAGE_DETAIL);
    error->hint = field(PG_DIAG_MESSAGE_HINT);
    // Without a usable result the server fields are empty, and the connection's own message takes
    // their place.
    if (error->message.isEmpty())
        error->message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    if (error->sqlState.isEmpty())
        error->sqlState = QStringLiteral("08006"); // the connection failed
}

std::optional<PgResult> PgConnection::exec(
    const QByteArray &sql, const QList<PgParam> &params, PgError *error)
{
    QList<const char *> values;
    QList<int> lengths;
    values.reserve(params.size());
    lengths.reserve(params.size());
    // The pointers borrow from params, which must stay alive through the call. An empty optional
    // becomes a null pointer, sent as NULL: {"42", nullopt} gives lengths {2, 0}.
    for (const PgParam &p : params) {
        values.append(p ? p->constData() : nullptr);
        lengths.append(p ? int(p->size()) : 0);
    }
    pg_result *r = PQexecParams(m_conn, sql.constData(), int(params.size()), nullptr,
        values.constData(), lengths.constData(), nullptr, 0);
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return PgResult(r);
    fillError(r, m_conn, error);
    if (r)
        PQclear(r);
    return std::nullopt;
}

std::optional<std::vector<PgResult>> PgConnection::pipeline(
    const QList<PgStep> &steps, PgError *error)
{
    if (PQenterPipelineMode(m_conn) != 1) {
        fillError(nullptr, m_conn, error);
        return std::nullopt;
    }
    bool sent = true;
    for (const PgStep &step : steps) {
        QList<const char *> values;
        QList<int> lengths;
        for (const PgParam &p : step.params) {
            values.append(p ? p->constData() : nullptr);
            lengths.append(p ? int(p->size()) : 0);
        }
        // libpq copies the values into its send buffer, so both lists may die with this iteration.
        if (PQsendQueryParams(m_conn, step.sql.constData(), int(step.params.size()), nullptr,
                values.constData(), lengths.constData(), nullptr, 0)
            != 1) {
            sent = false;
            break;
        }
    }
    if (!sent || PQpipelineSync(m_conn) != 1) {
        fillError(nullptr, m_conn, error);
        // A pipeline that could not be sent whole leaves the connection unusable: start over.
        PQexitPipelineMode(m_conn);
        PQreset(m_conn);
        return std::nullopt;
    }
    std::vector<PgResult> results;
    bool failed = false;
    // Each step answers its result and then a null; the sync answers last.
    for (;;) {
        pg_result *r = PQgetResult(m_conn);
        // A null normally just separates two steps. On a lost connection nulls would repeat
        // forever, hence the status check.
        if (!r) {
            if (PQstatus(m_conn) != CONNECTION_OK) {
                if (!failed)
                    fillError(nullptr, m_conn, error);
                failed = true;
                break;
            }
            continue;
        }
        const ExecStatusType status = PQresultStatus(r);
        // Reading must go on to the sync even after a failure, because pipeline mode cannot be
        // left with results pending.
        if (status == PGRES_PIPELINE_SYNC) {
            PQclear(r);
            break;
        }
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            results.emplace_back(r);
            continue;
        }
        // Only the first failure names the cause. If step 2 of 3 fails, step 3 answers
        // PGRES_PIPELINE_ABORTED and must not overwrite it.
        if (!failed && status != PGRES_PIPELINE_ABORTED)
            fillError(r, m_conn, error);
        failed = true;
        PQclear(r);
    }
    PQexitPipelineMode(m_conn);
    if (failed)
        return std::nullopt;
    return results;
}

bool PgConnection::run(const QByteArray &script, PgError *error)
{
    // PQexec returns the last statement's result, or the error that stopped the script. An empty
    // script counts as failed.
    pg_result *r = PQexec(m_conn, script.constData());
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok)
        fillError(r, m_conn, error);
    if (r)
        PQclear(r);
    return ok;
}

bool PgConnection::ensureAlive()
{
    // This is libpq's local view, without a round trip: a connection dropped unnoticed still reads
    // as OK.
    if (PQstatus(m_conn) == CONNECTION_OK)
        return true;
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK)
        return false;
    return run("SET TimeZone = 'UTC'; SET search_path = public; SET DateStyle = 'ISO'");
}

bool PgConnection::inTransaction() const
{
    const PGTransactionStatusType s = PQtransactionStatus(m_conn);
    // An idle session and a broken connection both answer false.
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

QByteArray quoteIdent(const QString &name)
{
    QByteArray out = "\"";
    for (const char c : name.toUtf8()) {
        // An inner quote is doubled: a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace kpb

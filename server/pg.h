#pragma once

// A thin owner of one libpq connection: statements with bound text parameters, results as
// text, and the server's error fields kept apart so callers can map them.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

namespace kpb {

/// A failed statement: the SQLSTATE and the server's message, detail and hint.
struct PgError
{
    QString sqlState {};
    QString message {};
    QString detail {};
    QString hint {};
};

/// A statement parameter: text, or SQL NULL.
using PgParam = std::optional<QByteArray>;

/// One statement of a pipeline.
struct PgStep
{
    QByteArray sql {};
    QList<PgParam> params {};
};

class PgResult
{
public:
    PgResult() = default;
    explicit PgResult(pg_result *result);
    PgResult(PgResult &&) noexcept;
    PgResult &operator=(PgResult &&) noexcept;
    ~PgResult();

    int rows() const;
    int columns() const;
    bool isNull(int row, int column) const;
    QByteArray value(int row, int column) const;
    QString text(int row, int column) const { return QString::fromUtf8(value(row, column)); }
    QString columnName(int column) const;

private:
    pg_result *m_result = nullptr;
};

class PgConnection
{
public:
    /// Connects with a libpq connection string or URL; the session runs in UTC with the
    /// public schema first.
    static std::unique_ptr<PgConnection> open(const QString &conninfo, QString *error);
    ~PgConnection();

    /// Runs one statement; parameters are bound, never spliced.
    std::optional<PgResult> exec(
        const QByteArray &sql, const QList<PgParam> &params = {}, PgError *error = nullptr);
    /// Sends every step at once and reads their results in order: one round trip for all.
    /// At the first failing step the rest are skipped and none is answered (error filled);
    /// a transaction the steps opened is then left failed for the caller to roll back.
    std::optional<std::vector<PgResult>> pipeline(
        const QList<PgStep> &steps, PgError *error = nullptr);
    /// Runs a script of several statements without parameters.
    bool run(const QByteArray &script, PgError *error = nullptr);
    /// Whether the connection is still usable; a broken one is reset once.
    bool ensureAlive();
    /// Whether a transaction is open or failed on this connection.
    bool inTransaction() const;
    pg_conn *raw() const { return m_conn; }

private:
    explicit PgConnection(pg_conn *conn)
        : m_conn(conn)
    { }
    pg_conn *m_conn = nullptr;
};

/// Quotes an identifier for SQL text. Only names taken from the schema are ever quoted here.
QByteArray quoteIdent(const QString &name);

} // namespace kpb

#pragma once

// A thin C++ face of one SQLCipher connection. Values are bound with "?" only; SQL text is
// never built from data. Every failing call throws DbError, which repositories catch at their
// boundary and turn into a Failure.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVector>

#include <functional>
#include <memory>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace kp::db {

/// A failed SQLite call: the result code, the extended code and SQLite's message.
class DbError : public std::runtime_error
{
public:
    DbError(int code, int extendedCode, const QString &message);
    int code() const { return m_code; }
    int extendedCode() const { return m_extendedCode; }
    QString message() const { return QString::fromUtf8(what()); }
    /// A UNIQUE, FOREIGN KEY, CHECK or NOT NULL constraint refused the write.
    bool isConstraint() const;

private:
    int m_code;
    int m_extendedCode;
};

/// One result row: values by column position, names shared by the whole result.
class Row
{
public:
    Row(std::shared_ptr<const QStringList> names, QVariantList values)
        : m_names(std::move(names))
        , m_values(std::move(values))
    { }
    int size() const { return int(m_values.size()); }
    const QVariant &at(int i) const { return m_values.at(i); }
    /// The value of the named column; an invalid QVariant when the result has no such column.
    QVariant value(const QString &column) const;
    bool has(const QString &column) const { return m_names->contains(column); }
    const QStringList &names() const { return *m_names; }
    const QVariantList &values() const { return m_values; }

private:
    std::shared_ptr<const QStringList> m_names;
    QVariantList m_values;
};

class SqliteConnection;
struct ChangeStamp;
class StatementCache;

/// A prepared statement. Binding QVariant kinds: invalid/null → NULL, bool → 0/1, integers →
/// INTEGER, double → REAL, QByteArray → BLOB, anything else → its text form. Text and blob
/// values are held by the statement until the next reset(), so SQLite reads them in place.
///
/// Made from a connection, the statement comes from that connection's cache of prepared
/// statements and goes back to it, reset and with its bindings cleared, when it is destroyed;
/// it must not outlive the connection's thread of use. Made from a raw handle it is prepared
/// anew and finalized on destruction.
class Statement
{
public:
    Statement(SqliteConnection &connection, const QString &sql);
    Statement(sqlite3 *db, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(int index, const QVariant &value); // 1-based, as SQLite counts
    void bindAll(const QVariantList &values);
    /// Typed binds for loops over many rows (no QVariant). Text is UTF-16 converted once.
    void bindNull(int index);
    void bindInt64(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindText(int index, const QString &value);
    /// UTF-8 text read in place: the caller keeps the bytes alive and unchanged until the
    /// statement has stepped or is reset.
    void bindUtf8(int index, QByteArrayView utf8);
    /// Binds the current row's value of another statement's column, as stored (any type).
    void bindColumnOf(int index, const Statement &from, int column);
    /// Steps once; true while a row is available.
    bool step();
    /// Resets the statement and clears its bindings, ready for the next values.
    void reset();
    int columnCount() const;
    QString columnName(int i) const;
    QVariant column(int i) const;
    /// Typed reads for loops over many rows (no QVariant): NULL reads as 0, 0.0 or empty.
    bool columnIsNull(int i) const;
    qint64 columnInt64(int i) const;
    double columnDouble(int i) const;
    /// The UTF-8 bytes of the column, valid until the next step() or reset().
    QByteArrayView columnUtf8(int i) const;

private:
    friend class SqliteConnection;
    void check(int rc);
    /// Steps once and answers SQLite's own result code.
    int stepCode();
    /// Keeps `bytes` alive until the next reset, so SQLite may read it without copying.
    const QByteArray &hold(int index, QByteArray bytes);

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    /// The cache the statement was borrowed from; none for a statement of its own.
    std::shared_ptr<StatementCache> m_cache;
    void *m_slot = nullptr;
    /// False when the SQL text holds more than one statement: only the first was prepared.
    bool m_complete = true;
    QVector<QByteArray> m_held;
};

class SqliteConnection
{
public:
    /// Opens (and creates when missing) the file; ":memory:" for a private in-memory database.
    /// A file opened for writing, with its "-wal" and "-shm", is readable by the user only.
    explicit SqliteConnection(const QString &path, bool readOnly = false);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    sqlite3 *handle() const { return m_db; }
    QString path() const { return m_path; }

    /// Applies a raw key (32 bytes); must come before the first statement.
    void applyKey(const QByteArray &rawKey);

    /// Runs one or more statements without results or bindings (schema, pragmas).
    void exec(const QString &sql);
    /// Runs one statement with bound values; returns the number of rows it changed.
    int execute(const QString &sql, const QVariantList &args = {});
    /// Runs one statement and collects every row.
    QVector<Row> query(const QString &sql, const QVariantList &args = {});
    /// The first column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &args = {});
    qint64 lastInsertRowId() const;
    /// The rows the last finished INSERT, UPDATE or DELETE changed.
    int changes() const;
    bool inTransaction() const;

    /// Prepared statements kept for reuse, keyed by their SQL text. Any schema change made
    /// through this connection (CREATE, DROP, ALTER, ATTACH, DETACH, a key change) drops them
    /// all; the connection's closing finalizes them.
    static constexpr int statementCacheCapacity = 256;
    int cachedStatementCount() const;
    void clearStatementCache();

private:
    friend class Statement;
    friend ChangeStamp changeStamp(SqliteConnection &c);
    friend void writeUnstamped(SqliteConnection &c, const std::function<void()> &fn);
    /// Registers, at opening, the Turkish-aware case fold "tr_fold(text)" (lower case with
    /// İ→i, I→ı and the other letters folded by Unicode rules, so "ÇAY" matches "çay" while ç,
    /// ş and the others stay apart from c, s; the product searches use it), the customer search
    /// keys "search_fold(text)" and "phone_key(text)" (search_text.h) and the collation
    /// "TURKCE" (the Turkish alphabet's order, for names), and "kurus(x)", an amount rounded
    /// to the kuruş by the ledger's rule (roundToKurus), for statements that write a sum.
    void registerTextFunctions();

    sqlite3 *m_db = nullptr;
    QString m_path;
    /// Rows written through writeUnstamped, left out of the change stamp.
    qint64 m_unstampedChanges = 0;
    std::shared_ptr<StatementCache> m_statements;
};

/// Runs a function inside BEGIN IMMEDIATE … COMMIT; any exception rolls back and is rethrown.
/// Nested use runs inside a SAVEPOINT instead.
template <typename F> auto inTransaction(SqliteConnection &c, F &&body) -> decltype(body())
{
    const bool nested = c.inTransaction();
    c.exec(nested ? QStringLiteral("SAVEPOINT kp_nested") : QStringLiteral("BEGIN IMMEDIATE"));
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            c.exec(nested ? QStringLiteral("RELEASE kp_nested") : QStringLiteral("COMMIT"));
        } else {
            auto result = body();
            c.exec(nested ? QStringLiteral("RELEASE kp_nested") : QStringLiteral("COMMIT"));
            return result;
        }
    } catch (...) {
        try {
            c.exec(nested ? QStringLiteral("ROLLBACK TO kp_nested; RELEASE kp_nested")
                          : QStringLiteral("ROLLBACK"));
        } catch (...) { }
        throw;
    }
}

/// A quoted SQL identifier: inner double quotes doubled. Only for names from the schema.
QString quoteIdentifier(const QString &name);

/// A LIKE pattern that matches the text literally inside "%…%"; use with ESCAPE '\'.
QString likeContains(const QString &text);

/// Folds text the way tr_fold does in SQL (Turkish İ/I, then Unicode lower case).
QString turkishFold(const QString &text);

} // namespace kp::db

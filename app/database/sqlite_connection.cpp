#include "database/sqlite_connection.h"

#include "database/commit_gate.h"

#include "core/money.h"
#include "database/change_stamp.h"
#include "database/ledger_files.h"
#include "database/migrations/overdue_figures.h"
#include "database/name_order.h"
#include "database/search_text.h"

#include <QMutex>

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <sqlite3.h>

#include <cctype>
#include <list>
#include <optional>

namespace kp::db {

DbError::DbError(int code, int extendedCode, const QString &message)
    : std::runtime_error(message.toStdString())
    , m_code(code)
    , m_extendedCode(extendedCode)
{ }

bool DbError::isConstraint() const
{
    return m_code == SQLITE_CONSTRAINT;
}

namespace {
[[noreturn]] void fail(sqlite3 *db, int rc, const QString &context = {})
{
    const int ext = db ? sqlite3_extended_errcode(db) : rc;
    QString msg
        = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (!context.isEmpty())
        msg += QStringLiteral(" (") + context + QLatin1Char(')');
    throw DbError(rc & 0xff, ext, msg);
}
} // namespace

QVariant Row::value(const QString &column) const
{
    const qsizetype i = m_names->indexOf(column);
    return i < 0 ? QVariant() : m_values.at(i);
}

// ---- the statement cache ----

/// Prepared statements of one connection, most recently used first, keyed by SQL text. A
/// statement is lent to one Statement at a time: a second borrower of the same text (a nested
/// query of the same SQL while the first still steps) gets a statement of its own. Entries
/// dropped while lent (a schema change, the connection closing) are finalized when they come
/// back. Used only on the connection's thread.
class StatementCache
{
public:
    struct Slot
    {
        QString sql;
        sqlite3_stmt *stmt = nullptr;
        bool inUse = false;
        /// Dropped from the index: finalized when it comes back.
        bool orphan = false;
        bool complete = true;
        std::list<Slot>::iterator self;
    };

    StatementCache(sqlite3 *db, int capacity)
        : m_db(db)
        , m_capacity(capacity)
    { }
    ~StatementCache() { clear(); }
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    /// A statement for this text, prepared now or taken from the cache. `slot` is null for a
    /// statement the borrower finalizes itself.
    sqlite3_stmt *borrow(const QString &sql, Slot *&slot, bool &complete)
    {
        dropIfSchemaChanged();
        slot = nullptr;
        if (!m_closed) {
            const auto found = m_index.constFind(sql);
            if (found != m_index.cend()) {
                Slot *s = *found;
                if (!s->inUse) {
                    s->inUse = true;
                    m_lru.splice(m_lru.begin(), m_lru, s->self);
                    slot = s;
                    complete = s->complete;
                    return s->stmt;
                }
                // Lent already: this borrower gets a statement of its own.
                return prepare(sql, complete);
            }
        }
        m_schemaChanged = false;
        sqlite3_stmt *stmt = prepare(sql, complete);
        // A statement that changes the schema is not kept: it drops the cache when it runs.
        if (m_closed || m_schemaChanged || !stmt)
            return stmt;
        m_lru.push_front(Slot { sql, stmt, true, false, complete, {} });
        m_lru.front().self = m_lru.begin();
        slot = &m_lru.front();
        m_index.insert(sql, slot);
        evictOverCapacity();
        return stmt;
    }

    /// Takes a lent statement back, reset and with its bindings cleared, or finalizes it.
    void giveBack(sqlite3_stmt *stmt, Slot *slot)
    {
        if (!slot) {
            sqlite3_finalize(stmt);
        } else if (slot->orphan) {
            sqlite3_finalize(stmt);
            m_lru.erase(slot->self);
        } else {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            slot->inUse = false;
        }
        dropIfSchemaChanged();
    }

    /// Finalizes every statement not lent; lent ones are finalized when they come back.
    void clear()
    {
        m_index.clear();
        for (auto it = m_lru.begin(); it != m_lru.end();) {
            if (it->inUse) {
                it->orphan = true;
                ++it;
            } else {
                sqlite3_finalize(it->stmt);
                it = m_lru.erase(it);
            }
        }
        m_schemaChanged = false;
    }

    void close()
    {
        clear();
        m_closed = true;
    }

    int size() const { return int(m_index.size()); }

    void noteSchemaChange() { m_schemaChanged = true; }
    void dropIfSchemaChanged()
    {
        if (m_schemaChanged)
            clear();
    }

private:
    sqlite3_stmt *prepare(const QString &sql, bool &complete)
    {
        const QByteArray utf8 = sql.toUtf8();
        sqlite3_stmt *stmt = nullptr;
        const char *tail = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, &tail);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            fail(m_db, rc, sql.left(200));
        }
        complete = true;
        for (const char *c = tail; c && c < utf8.constData() + utf8.size(); ++c) {
            if (*c != ';' && !std::isspace(static_cast<unsigned char>(*c))) {
                complete = false;
                break;
            }
        }
        return stmt;
    }

    void evictOverCapacity()
    {
        auto it = m_lru.end();
        while (int(m_index.size()) > m_capacity && it != m_lru.begin()) {
            --it;
            if (it->inUse)
                continue;
            m_index.remove(it->sql);
            sqlite3_finalize(it->stmt);
            it = m_lru.erase(it);
        }
    }

    sqlite3 *m_db;
    int m_capacity;
    std::list<Slot> m_lru;
    QHash<QString, Slot *> m_index;
    bool m_schemaChanged = false;
    bool m_closed = false;
};

namespace {
/// Notes every statement that changes what prepared statements stand on: tables, indexes,
/// views and triggers made, dropped or altered, databases attached or detached, the key set or
/// changed. Called by SQLite while it prepares, so a change is seen before it runs.
int watchSchemaChanges(
    void *cache, int action, const char *arg1, const char *, const char *, const char *)
{
    bool changes = false;
    switch (action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_ALTER_TABLE:
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
        changes = true;
        break;
    case SQLITE_PRAGMA:
        changes = arg1
            && (sqlite3_stricmp(arg1, "key") == 0 || sqlite3_stricmp(arg1, "rekey") == 0
                || sqlite3_stricmp(arg1, "schema_version") == 0);
        break;
    default:
        break;
    }
    if (changes)
        static_cast<StatementCache *>(cache)->noteSchemaChange();
    return SQLITE_OK;
}
} // namespace

// ---- statements ----

Statement::Statement(SqliteConnection &connection, const QString &sql)
    : m_db(connection.m_db)
    , m_cache(connection.m_statements)
{
    StatementCache::Slot *slot = nullptr;
    m_stmt = m_cache->borrow(sql, slot, m_complete);
    m_slot = slot;
}

Statement::Statement(sqlite3 *db, const QString &sql)
    : m_db(db)
{
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        fail(db, rc, sql.left(200));
    }
}

Statement::~Statement()
{
    if (m_cache)
        m_cache->giveBack(m_stmt, static_cast<StatementCache::Slot *>(m_slot));
    else
        sqlite3_finalize(m_stmt);
}

void Statement::check(int rc)
{
    if (rc != SQLITE_OK)
        fail(m_db, rc);
}

const QByteArray &Statement::hold(int index, QByteArray bytes)
{
    if (m_held.size() < index)
        m_held.resize(std::max<qsizetype>(index, sqlite3_bind_parameter_count(m_stmt)));
    m_held[index - 1] = std::move(bytes);
    return m_held[index - 1];
}

void Statement::bindNull(int index)
{
    check(sqlite3_bind_null(m_stmt, index));
}

void Statement::bindInt64(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_stmt, index, value));
}

void Statement::bindDouble(int index, double value)
{
    check(sqlite3_bind_double(m_stmt, index, value));
}

void Statement::bindText(int index, const QString &value)
{
    // The bytes stay with the statement until the next reset, past every step that reads them.
    const QByteArray &utf8 = hold(index, value.toUtf8());
    check(sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_STATIC));
}

void Statement::bindUtf8(int index, QByteArrayView utf8)
{
    check(sqlite3_bind_text(
        m_stmt, index, utf8.data() ? utf8.data() : "", int(utf8.size()), SQLITE_STATIC));
}

void Statement::bind(int index, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        bindNull(index);
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        bindInt64(index, *static_cast<const bool *>(v.constData()) ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        bindInt64(index, v.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        bindDouble(index, v.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray &b = hold(index, *static_cast<const QByteArray *>(v.constData()));
        check(sqlite3_bind_blob(m_stmt, index, b.constData(), int(b.size()), SQLITE_STATIC));
        break;
    }
    case QMetaType::QString:
        bindText(index, *static_cast<const QString *>(v.constData()));
        break;
    default:
        bindText(index, v.toString());
    }
}

void Statement::bindAll(const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values.at(i));
}

void Statement::bindColumnOf(int index, const Statement &from, int column)
{
    check(sqlite3_bind_value(m_stmt, index, sqlite3_column_value(from.m_stmt, column)));
}

int Statement::stepCode()
{
    return sqlite3_step(m_stmt);
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(m_db, rc, QString::fromUtf8(sqlite3_sql(m_stmt)).left(200));
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_held.clear();
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int i) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, i));
}

QVariant Statement::column(int i) const
{
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, i));
    case SQLITE_TEXT:
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i)),
                sqlite3_column_bytes(m_stmt, i)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, i)),
            sqlite3_column_bytes(m_stmt, i)));
    default:
        return QVariant();
    }
}

bool Statement::columnIsNull(int i) const
{
    return sqlite3_column_type(m_stmt, i) == SQLITE_NULL;
}

qint64 Statement::columnInt64(int i) const
{
    return sqlite3_column_int64(m_stmt, i);
}

double Statement::columnDouble(int i) const
{
    return sqlite3_column_double(m_stmt, i);
}

QByteArrayView Statement::columnUtf8(int i) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
    return QByteArrayView(text, text ? sqlite3_column_bytes(m_stmt, i) : 0);
}

namespace {
bool isFileOnDisk(const QString &path)
{
    return !path.isEmpty() && path != QLatin1String(":memory:")
        && !path.startsWith(QLatin1String("file:"));
}

// A ledger names a shop's customers and their debts: it is made readable by the user only
// before SQLite writes a byte, and a file left readable by an earlier release is tightened.
// SQLite gives the "-wal" and "-shm" it creates the main file's permissions; ones that already
// exist are tightened here too.
void keepPrivate(const QString &path)
{
    try {
        LedgerFiles::createPrivateFile(path);
    } catch (const std::exception &e) {
        throw DbError(SQLITE_CANTOPEN, SQLITE_CANTOPEN, QString::fromUtf8(e.what()));
    }
    for (const QString &suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") })
        LedgerFiles::restrictToOwner(path + suffix);
}
} // namespace

namespace {
/// The serial of each open connection, given at its opening: a connection opened where another
/// was closed gets a new one.
struct ConnectionSerials
{
    QMutex mutex;
    QHash<const sqlite3 *, quint64> serials;
    quint64 last = 0;
};
ConnectionSerials &connectionSerials()
{
    static ConnectionSerials all;
    return all;
}

/// The commit gates of the open connections, by handle; a gate goes once its connection has
/// closed.
struct CommitGates
{
    QMutex mutex;
    QHash<const sqlite3 *, std::shared_ptr<CommitGate>> gates;
};
CommitGates &commitGates()
{
    // Never destroyed: a connection may close on the database thread while the program's
    // statics are already going.
    static CommitGates *all = new CommitGates;
    return *all;
}
} // namespace

void setCommitGate(SqliteConnection &connection, std::shared_ptr<CommitGate> gate)
{
    sqlite3_commit_hook(connection.handle(), gate ? &admitCommit : nullptr, gate.get());
    CommitGates &all = commitGates();
    QMutexLocker lock(&all.mutex);
    if (gate)
        all.gates.insert(connection.handle(), std::move(gate));
    else
        all.gates.remove(connection.handle());
}

std::shared_ptr<CommitGate> commitGateOf(const SqliteConnection &connection)
{
    CommitGates &all = commitGates();
    QMutexLocker lock(&all.mutex);
    return all.gates.value(connection.handle());
}

int admitCommit(void *gate)
{
    return static_cast<CommitGate *>(gate)->admit() ? 0 : 1;
}

ChangeStamp changeStamp(SqliteConnection &c)
{
    quint64 serial = 0;
    {
        ConnectionSerials &all = connectionSerials();
        QMutexLocker lock(&all.mutex);
        serial = all.serials.value(c.handle());
    }
    return { serial, sqlite3_total_changes(c.handle()) - c.m_unstampedChanges,
        c.scalar(QStringLiteral("PRAGMA data_version")).toLongLong() };
}

void writeUnstamped(SqliteConnection &c, const std::function<void()> &fn)
{
    const int before = sqlite3_total_changes(c.handle());
    try {
        fn();
    } catch (...) {
        c.m_unstampedChanges += sqlite3_total_changes(c.handle()) - before;
        throw;
    }
    c.m_unstampedChanges += sqlite3_total_changes(c.handle()) - before;
}

SqliteConnection::SqliteConnection(const QString &path, bool readOnly)
    : m_path(path)
{

    if (!readOnly && isFileOnDisk(path))
        keepPrivate(path);
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
        | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                 : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DbError(rc & 0xff, rc, msg);
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 5000);
    registerTextFunctions();
    m_statements = std::make_shared<StatementCache>(m_db, statementCacheCapacity);
    sqlite3_set_authorizer(m_db, watchSchemaChanges, m_statements.get());
    ConnectionSerials &all = connectionSerials();
    QMutexLocker lock(&all.mutex);
    all.serials.insert(m_db, ++all.last);
}

SqliteConnection::~SqliteConnection()
{
    {
        ConnectionSerials &all = connectionSerials();
        QMutexLocker lock(&all.mutex);
        all.serials.remove(m_db);
    }
    sqlite3_set_authorizer(m_db, nullptr, nullptr);
    // A statement still lent out finalizes itself when it goes; close_v2 waits for it.
    m_statements->close();
    // The gate is taken while the handle is still this connection's (a closed handle's
    // address may be reused at once by a new connection), and goes after the file has been
    // closed, outside the lock (its end may wait).
    std::shared_ptr<CommitGate> gate;
    {
        CommitGates &gates = commitGates();
        QMutexLocker lock(&gates.mutex);
        gate = gates.gates.take(m_db);
    }
    sqlite3_close_v2(m_db);
}

int SqliteConnection::cachedStatementCount() const
{
    return m_statements->size();
}

void SqliteConnection::clearStatementCache()
{
    m_statements->clear();
}

void SqliteConnection::applyKey(const QByteArray &rawKey)
{
    // Statements prepared under another key read pages that no longer decrypt.
    m_statements->clear();
    // SQLCipher's raw-key form: x'<64 hex digits>' handed to sqlite3_key, never into SQL text.
    const QByteArray keyText = "x'" + rawKey.toHex() + "'";
    const int rc = sqlite3_key(m_db, keyText.constData(), int(keyText.size()));
    if (rc != SQLITE_OK)
        fail(m_db, rc);
}

void SqliteConnection::exec(const QString &sql)
{
    // One statement (BEGIN, COMMIT, a pragma) runs from the cache; a script of several, or one
    // that does not prepare, goes through sqlite3_exec, which reports its own errors.
    std::optional<Statement> st;
    try {
        st.emplace(*this, sql);
    } catch (const DbError &) {
        // Reported below, in sqlite3_exec's own words.
    }
    if (st && st->m_stmt && st->m_complete) {
        int rc = SQLITE_ROW;
        while (rc == SQLITE_ROW)
            rc = st->stepCode();
        if (rc != SQLITE_DONE) {
            const DbError error(
                rc & 0xff, sqlite3_extended_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db)));
            st.reset();
            throw error;
        }
        return;
    }
    st.reset();
    char *err = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    m_statements->dropIfSchemaChanged();
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        throw DbError(rc & 0xff, sqlite3_extended_errcode(m_db), msg);
    }
}

int SqliteConnection::execute(const QString &sql, const QVariantList &args)
{
    Statement st(*this, sql);
    st.bindAll(args);
    while (st.step()) { }
    return sqlite3_changes(m_db);
}

QVector<Row> SqliteConnection::query(const QString &sql, const QVariantList &args)
{
    Statement st(*this, sql);
    st.bindAll(args);
    QVector<Row> rows;
    std::shared_ptr<QStringList> names;
    int columns = 0;
    while (st.step()) {
        if (!names) {
            columns = st.columnCount();
            names = std::make_shared<QStringList>();
            names->reserve(columns);
            for (int i = 0; i < columns; ++i)
                *names << st.columnName(i);
        }
        QVariantList values;
        values.reserve(columns);
        for (int i = 0; i < columns; ++i)
            values << st.column(i);
        rows.append(Row(names, std::move(values)));
    }
    return rows;
}

QVariant SqliteConnection::scalar(const QString &sql, const QVariantList &args)
{
    Statement st(*this, sql);
    st.bindAll(args);
    return st.step() ? st.column(0) : QVariant();
}

qint64 SqliteConnection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int SqliteConnection::changes() const
{
    return sqlite3_changes(m_db);
}

bool SqliteConnection::inTransaction() const
{
    return sqlite3_get_autocommit(m_db) == 0;
}

QString turkishFold(const QString &text)
{
    QString s = text;
    s.replace(QChar(0x0130), QLatin1Char('i')); // İ
    s.replace(QLatin1Char('I'), QChar(0x0131)); // I → ı
    return s.toLower();
}

namespace {
/// Calls a C++ text function on one SQL argument; NULL stays NULL.
template <QString (*transform)(const QString &)>
void textFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString in = QString::fromUtf8(
        reinterpret_cast<const char *>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]));
    const QByteArray out = transform(in).toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

// Names in the Turkish alphabet's order (Ç after C, Ş after S, İ and I apart), as a shop owner
// reads a list; a byte order would put every "Ç…" and "Ş…" customer after "Z".
int turkishCollation(void *, int lengthA, const void *a, int lengthB, const void *b)
{
    thread_local QCollator collator(QLocale(QLocale::Turkish, QLocale::Turkey));
    const QStringView left(static_cast<const QChar *>(a), lengthA / 2);
    const QStringView right(static_cast<const QChar *>(b), lengthB / 2);
    const int order = collator.compare(left, right);
    if (order != 0)
        return order;
    // Equal to the collator (e.g. different only in ignorable marks): fall back to code units so
    // the order stays total.
    return left.compare(right);
}
} // namespace

namespace {
/// kurus(x): x rounded to the kuruş by the ledger's one rule (roundToKurus); NULL stays NULL.
/// SQLite's ROUND decides a tie on the binary value, which a shop's 1.005 would lose.
void kurusFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_double(context, roundToKurus(sqlite3_value_double(argv[0])));
}
/// name_sort_key(x): the name's key in the "TURKCE" order as a BLOB (nameSortKey); NULL stays
/// NULL.
void nameSortKeyFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = static_cast<const QChar *>(sqlite3_value_text16(argv[0]));
    const QByteArray key
        = nameSortKey(QStringView(text, sqlite3_value_bytes16(argv[0]) / qsizetype(2)));
    sqlite3_result_blob(context, key.constData(), int(key.size()), SQLITE_TRANSIENT);
}
/// overdue_touch(customer_id): the overdue figures' triggers name each customer written, and
/// the customer's figures are kept at once, in the statement that wrote
/// (overdue_figures.h); NULL names none. A failure of the keeping fails that statement.
void overdueTouchFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_NULL) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
        const QByteArrayView customer(text, sqlite3_value_bytes(argv[0]));
        try {
            overdueTouched(*static_cast<SqliteConnection *>(sqlite3_user_data(context)), customer);
        } catch (const DbError &e) {
            const QByteArray message = e.message().toUtf8();
            sqlite3_result_error(context, message.constData(), int(message.size()));
            sqlite3_result_error_code(context, e.code());
            return;
        }
    }
    sqlite3_result_null(context);
}
} // namespace

void SqliteConnection::registerTextFunctions()
{
    struct Function
    {
        const char *name;
        void (*call)(sqlite3_context *, int, sqlite3_value **);
    };
    const Function functions[] = { { "tr_fold", textFunction<turkishFold> },
        { "search_fold", textFunction<searchFold> }, { "phone_key", textFunction<phoneKey> },
        { "search_grams", textFunction<searchGrams> }, { "kurus", kurusFunction },
        { "name_sort_key", nameSortKeyFunction } };
    int rc = SQLITE_OK;
    for (const Function &f : functions) {
        if (rc == SQLITE_OK)
            rc = sqlite3_create_function(m_db, f.name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                nullptr, f.call, nullptr, nullptr);
    }
    // Not deterministic: it writes the figures.
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(
            m_db, "overdue_touch", 1, SQLITE_UTF8, this, overdueTouchFunction, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_collation_v2(
            m_db, "TURKCE", SQLITE_UTF16_ALIGNED, nullptr, turkishCollation, nullptr);
    if (rc != SQLITE_OK)
        fail(m_db, rc);
}

QString quoteIdentifier(const QString &name)
{
    if (!name.contains(QLatin1Char('"'))) {
        QString quoted;
        quoted.reserve(name.size() + 2);
        quoted += QLatin1Char('"');
        quoted += name;
        quoted += QLatin1Char('"');
        return quoted;
    }
    QString inner = name;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString likeContains(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

} // namespace kp::db

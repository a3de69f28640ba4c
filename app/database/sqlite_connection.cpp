#include "database/sqlite_connection.h"

#include "database/ledger_files.h"
#include "database/search_text.h"

#include <QCollator>
#include <QLocale>

#include <sqlite3.h>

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

Statement::Statement(sqlite3 *db, const QString &sql)
    : m_db(db)
{
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(db, rc, sql.left(200));
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

void Statement::bind(int index, const QVariant &v)
{
    int rc = SQLITE_OK;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (v.metaType().id()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(m_stmt, index, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(m_stmt, index, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(m_stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK)
        fail(m_db, rc);
}

void Statement::bindAll(const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values.at(i));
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
}

SqliteConnection::~SqliteConnection()
{
    sqlite3_close_v2(m_db);
}

void SqliteConnection::applyKey(const QByteArray &rawKey)
{
    // SQLCipher's raw-key form: x'<64 hex digits>' handed to sqlite3_key, never into SQL text.
    const QByteArray keyText = "x'" + rawKey.toHex() + "'";
    const int rc = sqlite3_key(m_db, keyText.constData(), int(keyText.size()));
    if (rc != SQLITE_OK)
        fail(m_db, rc);
}

void SqliteConnection::exec(const QString &sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        throw DbError(rc & 0xff, sqlite3_extended_errcode(m_db), msg);
    }
}

int SqliteConnection::execute(const QString &sql, const QVariantList &args)
{
    Statement st(m_db, sql);
    st.bindAll(args);
    while (st.step()) { }
    return sqlite3_changes(m_db);
}

QVector<Row> SqliteConnection::query(const QString &sql, const QVariantList &args)
{
    Statement st(m_db, sql);
    st.bindAll(args);
    QVector<Row> rows;
    std::shared_ptr<QStringList> names;
    while (st.step()) {
        if (!names) {
            names = std::make_shared<QStringList>();
            for (int i = 0; i < st.columnCount(); ++i)
                *names << st.columnName(i);
        }
        QVariantList values;
        values.reserve(st.columnCount());
        for (int i = 0; i < st.columnCount(); ++i)
            values << st.column(i);
        rows.append(Row(names, std::move(values)));
    }
    return rows;
}

QVariant SqliteConnection::scalar(const QString &sql, const QVariantList &args)
{
    Statement st(m_db, sql);
    st.bindAll(args);
    return st.step() ? st.column(0) : QVariant();
}

qint64 SqliteConnection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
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

void SqliteConnection::registerTextFunctions()
{
    struct Function
    {
        const char *name;
        void (*call)(sqlite3_context *, int, sqlite3_value **);
    };
    const Function functions[] = { { "tr_fold", textFunction<turkishFold> },
        { "search_fold", textFunction<searchFold> }, { "phone_key", textFunction<phoneKey> } };
    int rc = SQLITE_OK;
    for (const Function &f : functions) {
        if (rc == SQLITE_OK)
            rc = sqlite3_create_function(m_db, f.name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                nullptr, f.call, nullptr, nullptr);
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_create_collation_v2(
            m_db, "TURKCE", SQLITE_UTF16_ALIGNED, nullptr, turkishCollation, nullptr);
    if (rc != SQLITE_OK)
        fail(m_db, rc);
}

QString quoteIdentifier(const QString &name)
{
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

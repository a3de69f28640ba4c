#pragma once

// Shared pieces of the ledger-opening tests: a private folder, a fake clock, an in-memory
// secure store, a sealing key of the test's own, and a driver that runs a coroutine to its
// end, moving the fake clock whenever the coroutine waits on it (no real sleeping).

#include "core/aes_gcm_data_protector.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "database/db_open_gate.h"
#include "database/local_key_vault.h"
#include "database/sqlite_connection.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <openssl/rand.h>

#include <gtest/gtest.h>

#include <optional>

namespace kp::test {

/// Runs the task to its end on this thread's event loop. While it waits on the fake clock,
/// the clock is moved on in 10 ms steps (due calls fire at their exact times).
template <typename T> T drive(QCoro::Task<T> task, FakeClock &clock)
{
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                value = true;
            } else {
                value = co_await std::move(task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = runner();
    const QDeadlineTimer deadline(60000);
    while (!done && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        if (done)
            break;
        if (clock.pending() > 0)
            clock.advance(10);
        else
            QTest::qWait(1); // a database-thread job is running; its result is an event
    }
    EXPECT_TRUE(done) << "the task did not finish";
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

/// Every logError call while it lives, with the fake clock's time of each.
class LogCapture
{
public:
    struct Entry
    {
        QString message;
        QString error;
        qint64 atMs;
    };
    explicit LogCapture(const Clock &clock)
    {
        setErrorSink(
            [this, &clock](const QString &message, const QVariant &error, const QString &) {
                entries.append({ message, error.toString(), clock.nowMs() });
            });
    }
    ~LogCapture() { setErrorSink({}); }
    QStringList messages() const
    {
        QStringList out;
        for (const Entry &e : entries)
            out << e.message;
        return out;
    }
    /// Whether any message or error text contains the text.
    bool mentions(const QString &text) const
    {
        for (const Entry &e : entries)
            if (e.message.contains(text, Qt::CaseInsensitive)
                || e.error.contains(text, Qt::CaseInsensitive))
                return true;
        return false;
    }
    QList<Entry> entries;
};

inline QByteArray randomBytes(int n)
{
    QByteArray bytes(n, '\0');
    RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), n);
    return bytes;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

inline QByteArray sha256(const QString &path)
{
    return QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256);
}

inline bool startsWithSqliteHeader(const QString &path)
{
    return fileBytes(path).startsWith(QByteArray("SQLite format 3\0", 16));
}

/// The schema step used until the migrations are wired in: one table and version 24.
inline void standInSchema(db::SqliteConnection &c)
{
    db::inTransaction(c, [&] {
        c.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS customers (id TEXT PRIMARY KEY, name TEXT NOT NULL)"));
        c.exec(QStringLiteral("PRAGMA user_version = 24"));
    });
}

/// Makes a plain SQLite ledger with a table of n rows and the given user_version.
inline void makePlainLedger(const QString &path, int rows, int userVersion = 24)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    db::SqliteConnection c(path);
    c.exec(QStringLiteral("CREATE TABLE customers (id TEXT PRIMARY KEY, name TEXT NOT NULL)"));
    c.exec(QStringLiteral("CREATE TABLE notes (id TEXT PRIMARY KEY)"));
    for (int i = 0; i < rows; ++i)
        c.execute(QStringLiteral("INSERT INTO customers VALUES (?, ?)"),
            { QString::number(i), QStringLiteral("Müşteri %1").arg(i) });
    c.exec(QStringLiteral("PRAGMA user_version = %1").arg(userVersion));
}

/// Opens an encrypted ledger under the key as the program does and returns a scalar.
inline QVariant encryptedScalar(const QString &path, const QString &key, const QString &sql)
{
    db::SqliteConnection c(path, true);
    c.applyKey(QByteArray::fromHex(key.toLatin1()));
    c.exec(QStringLiteral("PRAGMA cipher_page_size = 4096"));
    return c.scalar(sql);
}

/// What the sqlcipher command-line program prints for the SQL on the ledger under the key;
/// empty when the program is not installed.
inline QString sqlcipherAnswer(const QString &ledger, const QString &key, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlcipher"), { ledger });
    if (!p.waitForStarted(30000))
        return {};
    p.write(QStringLiteral("PRAGMA key = \"x'%1'\";\nPRAGMA cipher_page_size = 4096;\n%2\n")
                .arg(key, sql)
                .toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

/// A gate over a private folder, with its own vault, in-memory secure store and fake clock.
class OpenFixture
{
public:
    OpenFixture()
        : backend(std::make_shared<MemorySecureStoreBackend>())
        , store(std::make_shared<SecureStore>(backend))
        , protector(std::make_shared<AesGcmDataProtector>(randomBytes(32)))
        , location(dir.file(QStringLiteral("support")), dir.file(QStringLiteral("belgeler")))
    {
        QDir().mkpath(location.supportFolder());
        QDir().mkpath(location.legacyFolder());
        vault = std::make_shared<db::LocalKeyVault>(
            location.supportFolder(), protector, store, clock);
    }

    std::unique_ptr<db::DbOpenGate> makeGate(db::DbOpenGate::SchemaStep step = standInSchema)
    {
        return std::make_unique<db::DbOpenGate>(
            db::DbOpenGate::Environment { location, vault, store, &clock, std::move(step) });
    }
    /// A gate whose integrity check of a ledger with data runs beside the opening (as the
    /// program's own gate), through `check` when one is given.
    std::unique_ptr<db::DbOpenGate> makeGateCheckingBeside(
        db::DbOpenGate::SchemaStep step = standInSchema, db::IntegrityWatch::Check check = {})
    {
        return std::make_unique<db::DbOpenGate>(db::DbOpenGate::Environment {
            location, vault, store, &clock, std::move(step), true, std::move(check) });
    }
    QString ledger() const { return location.targetFile(); }
    /// The key the vault holds now (none when nothing is stored).
    std::optional<QString> storedKey() { return drive(vault->readKey(), clock); }

    TempDir dir;
    FakeClock clock;
    std::shared_ptr<MemorySecureStoreBackend> backend;
    std::shared_ptr<SecureStore> store;
    std::shared_ptr<AesGcmDataProtector> protector;
    db::LedgerLocation location;
    std::shared_ptr<db::LocalKeyVault> vault;
};

} // namespace kp::test

#pragma once

// What the benchmarks share: the run's temporary folder, raw keys, waiting for a task, an
// encrypted ledger on its own database thread opened as the program opens one, and the ledger
// builder's insert loop.

#include "database/app_database.h"
#include "database/encrypted_ledger_opener.h"
#include "database/migrations/schema_migrator.h"
#include "database/sqlite_connection.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace kp::bench {

/// The folder of this run; it goes away with the run.
inline QTemporaryDir &runFolder()
{
    static QTemporaryDir dir;
    return dir;
}

/// A random raw 32-byte ledger key.
inline QByteArray randomKey()
{
    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(key.begin(), key.end());
    return key;
}

/// Runs a task to its end (Result has no default value, which waitFor wants).
template <typename T> T await(QCoro::Task<T> task)
{
    auto wrapped = [](QCoro::Task<T> t) -> QCoro::Task<std::optional<T>> {
        co_return std::optional<T>(co_await t);
    };
    return *QCoro::waitFor(wrapped(std::move(task)));
}

/// Runs a task without a value to its end.
inline void await(QCoro::Task<void> task)
{
    QCoro::waitFor(std::move(task));
}

/// One encrypted ledger file in the run's folder with its database thread: raw key, 4096-byte
/// cipher pages, the program's own connection settings (WAL, synchronous NORMAL, a 64 MB page
/// cache, foreign keys) and the current schema.
struct EncryptedLedger
{
    QString path;
    QByteArray key = randomKey();
    db::DatabaseExecutor executor;
    std::unique_ptr<db::AppDatabase> database;

    explicit EncryptedLedger(const QString &name)
        : path(runFolder().filePath(name))
    {
        executor
            .open([path = path, key = key] {
                auto c = std::make_unique<db::SqliteConnection>(path);
                c->applyKey(key);
                c->exec(QStringLiteral("PRAGMA cipher_page_size = 4096"));
                for (const QString &pragma : db::EncryptedLedgerOpener::tuningPragmas)
                    c->scalar(pragma);
                db::migrateToCurrent(*c);
                return c;
            })
            .waitForFinished();
        database = std::make_unique<db::AppDatabase>(executor);
    }
};

/// The ledgers of this run by name; clear it before the application object goes.
inline std::map<QString, std::unique_ptr<EncryptedLedger>> &ledgers()
{
    static std::map<QString, std::unique_ptr<EncryptedLedger>> all;
    return all;
}

/// Runs one insert for i = 0 … count − 1 through the connection's cached statement; rows whose
/// values are none are skipped. Call it inside a transaction.
inline void insertAll(db::SqliteConnection &c, const QString &sql, int count,
    const std::function<std::optional<QVariantList>(int)> &values)
{
    db::Statement st(c, sql);
    for (int i = 0; i < count; ++i) {
        const std::optional<QVariantList> row = values(i);
        if (!row)
            continue;
        st.bindAll(*row);
        st.step();
        st.reset();
    }
}

} // namespace kp::bench

/*
 * Looks up customer names in one database job and answers them by id. An id without a customer has
 * no entry, and a failed read is logged and answered with an empty hash, so callers need a
 * fallback for a missing name.
 */
#include "features/ledger/ledger_customer_names.h"

#include "core/log.h"
#include "database/sqlite_connection.h"

namespace kp {

QCoro::Task<QHash<QString, QString>> customerNamesByIds(
    db::DatabaseHandle database, QStringList ids)
{
    ids.removeDuplicates();
    // Nothing to look up, so no job is started.
    if (ids.isEmpty())
        co_return {};
    auto read = database.job([ids](db::SqliteConnection &c) {
        QHash<QString, QString> names;
        // Bound in chunks well under SQLite's 999-variable limit.
        constexpr int kChunk = 400;
        // 900 ids make three queries of 400, 400 and 100; mid() cuts the last part short.
        for (int from = 0; from < ids.size(); from += kChunk) {
            const QStringList part = ids.mid(from, kChunk);
            QStringList marks(part.size(), QStringLiteral("?"));
            QVariantList args;
            for (const QString &id : part)
                args << id;
            // Only question marks are joined into the SQL, the ids are bound. Without a condition
            // on deleted_at, soft-deleted customers are named too.
            const auto rows = c.query(QStringLiteral("SELECT id, name FROM customers WHERE id IN (")
                    + marks.join(u',') + u')',
                args);
            for (const auto &row : rows)
                names.insert(row.at(0).toString(), row.at(1).toString());
        }
        return names;
    });
    const Result<QHash<QString, QString>> names = co_await read;
    if (names.isFailure()) {
        logLine(QStringLiteral("Müşteri adları çözülemedi: ") + names.failure().message());
        co_return {};
    }
    co_return names.value();
}

} // namespace kp

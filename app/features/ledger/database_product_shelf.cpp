/*
 * Reads a business's active, undeleted products, one database job per call. The lambdas hold
 * copies of the arguments, because they run on the database thread. search() filters the rows in
 * C++, while the other calls leave the choice to SQL; an error raised in a job becomes the one
 * failure made of kFailed and kCode.
 */
#include "features/ledger/database_product_shelf.h"

#include "features/ledger/database_job.h"

#include "database/app_database.h"
#include "database/sqlite_connection.h"

namespace kp {

namespace {

using db::Product;
using db::SqliteConnection;

const QString kFailed = QStringLiteral("Ürünler yüklenirken bir hata oluştu");
const QString kCode = QStringLiteral("get_products_failed");
// Callers append their own conditions, so the business id is bound first and further values follow
// in order.
const QString kActive = QStringLiteral(
    "SELECT * FROM products WHERE business_id = ? AND is_active = 1 AND deleted_at IS NULL");

QVector<Product> toProducts(const QVector<db::Row> &rows)
{
    QVector<Product> out;
    out.reserve(rows.size());
    for (const auto &row : rows)
        out.append(Product::fromRow(row));
    return out;
}

// Expects text that is already folded; only the product's side is folded here.
bool matches(const Product &p, const QString &folded)
{
    return db::turkishFold(p.name).contains(folded)
        || (p.barcode && db::turkishFold(*p.barcode).contains(folded));
}

} // namespace

DatabaseProductShelf::DatabaseProductShelf(db::AppDatabase &db) : m_db(db) { }

QCoro::Task<Result<QVector<Product>>> DatabaseProductShelf::search(
    QString businessId, QString text, int limit)
{
    auto job = runDatabaseJob(
        m_db,
        [businessId, text, limit](SqliteConnection &c) {
            const QString folded = db::turkishFold(text.trimmed());
            QVector<Product> out;
            // The folded match happens in C++, so the query cannot carry the limit and reads all
            // active products. The rowid settles the order of equal names.
            for (const auto &p : toProducts(
                     c.query(kActive + QStringLiteral(" ORDER BY name, rowid"), {businessId}))) {
                // Counts matches, not rows read: with limit 2 and matches in rows 1, 5 and 9, the
                // loop ends on reaching row 6. Checked before appending, so a limit of 0 gives an
                // empty list.
                if (out.size() >= limit)
                    break;
                if (folded.isEmpty() || matches(p, folded))
                    out.append(p);
            }
            return out;
        },
        failureWithCause(kFailed, kCode));
    co_return co_await job;
}

QCoro::Task<Result<QVector<Product>>> DatabaseProductShelf::byIds(QString businessId, QStringList ids)
{
    auto job = runDatabaseJob(
        m_db,
        [businessId, ids](SqliteConnection &c) {
            QVector<Product> out;
            // One query per id keeps the order of the ids. An id that is unknown, inactive or of
            // another business is skipped, so the answer can be shorter than the list and must not
            // be paired with it by position.
            for (const QString &id : ids) {
                const auto rows = c.query(kActive + QStringLiteral(" AND id = ?"), {businessId, id});
                if (!rows.isEmpty())
                    out.append(Product::fromRow(rows.first()));
            }
            return out;
        },
        failureWithCause(kFailed, kCode));
    co_return co_await job;
}

QCoro::Task<Result<Product>> DatabaseProductShelf::byBarcode(QString businessId, QString code)
{
    auto job = runDatabaseJob(
        m_db,
        [businessId, code](SqliteConnection &c) {
            // The code is compared as given, neither trimmed nor folded as in search(). If
            // products share a barcode, the lowest rowid wins.
            return toProducts(c.query(kActive + QStringLiteral(" AND barcode = ? ORDER BY rowid LIMIT 1"),
                                      {businessId, code}));
        },
        failureWithCause(kFailed, kCode));
    auto found = co_await job;
    if (found.isFailure())
        co_return Failure(found.failure());
    // No match is a success without a value, which callers must tell apart from a failure.
    if (found.value().isEmpty())
        co_return Success();
    co_return Success(found.value().first());
}

QCoro::Task<Result<int>> DatabaseProductShelf::count(QString businessId)
{
    auto job = runDatabaseJob(
        m_db,
        [businessId](SqliteConnection &c) {
            // Repeats the conditions of kActive; change both together, or the count will disagree
            // with what search() can list.
            return c.scalar(QStringLiteral("SELECT COUNT(*) FROM products WHERE business_id = ? AND "
                                           "is_active = 1 AND deleted_at IS NULL"),
                            {businessId})
                .toInt();
        },
        failureWithCause(kFailed, kCode));
    co_return co_await job;
}

} // namespace kp

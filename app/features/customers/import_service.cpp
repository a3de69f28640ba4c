/*
 * Checks the file's text afresh and writes its records in a single database transaction. Whatever
 * the writer needs, from the ids to the time, is gathered into one request before the transaction
 * starts.
 */
#include "features/customers/import_service.h"

#include "core/translation_service.h"
#include "features/customers/import_writer.h"

#include <memory>

namespace kp {

// The clock and id source are kept by reference and must outlive the service.
ImportService::ImportService(db::DatabaseHandle database, Clock &clock, IdSource &ids)
    : m_database(std::move(database))
    , m_clock(clock)
    , m_ids(ids)
{ }

ImportParseResult ImportService::validateImportFile(const QString &text, ImportKind kind) const
{
    return kp::validateImportFile(text, kind);
}

QCoro::Task<Result<int>> ImportService::importRecords(
    QString businessId, ImportKind kind, QString text, QString userId)
{
    ImportParseResult parsed = kp::validateImportFile(text, kind);
    // One bad row stops the import before an id is drawn; only the first error is returned.
    if (!parsed.errors.isEmpty())
        co_return Failure(
            ValidationFailure(parsed.errors.first(), QStringLiteral("import_invalid")));
    // The ids are drawn on the UI thread before the work leaves it: the id source is not
    // shared with the database thread.
    QStringList ids;
    ids.reserve(parsed.records.size());
    for (qsizetype i = 0; i < parsed.records.size(); ++i)
        ids << m_ids.newId();
    // Shared ownership keeps the request alive for the transaction's lambda. Its id function hands
    // out the drawn ids in order, one per record, so the writer must not ask for more.
    auto request = std::make_shared<ImportWriteRequest>(
        ImportWriteRequest { businessId, userId, kind, std::move(parsed.records), m_clock.now(),
            [ids, next = qsizetype(0)]() mutable { return ids.at(next++); } });
    auto task = m_database.transaction(
        [request](db::SqliteConnection &c) { return writeImportRecords(c, *request); },
        { AppFailure(translate(QStringLiteral("Kayıtlar veritabanına yazılamadı")),
              QStringLiteral("import_failed")),
            { QString::fromLatin1(kImportNotOwnerCode),
                QString::fromLatin1(kImportRecordMatchesCode) } });
    co_return co_await task;
}

} // namespace kp

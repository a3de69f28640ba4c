#pragma once

// Writes a checked import file: all of its records in one transaction, or none. The file is
// checked again right before writing (the preview may be older than the file's last reading
// rules), the user must own the business, and a record that matches a row the business already
// holds stops the whole import: existing records are never changed.
//
//   ImportService service(db::DatabaseHandle(), Clock::system(), IdSource::system());
//   auto task = service.importRecords(businessId, ImportKind::customers, text, userId);
//   Result<int> written = co_await task;   // failure message: what the user reads

#include "core/clock.h"
#include "core/result.h"
#include "database/database_handle.h"
#include "features/customers/import_file_rules.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace kp {

class ImportService
{
public:
    ImportService(db::DatabaseHandle database, Clock &clock, IdSource &ids);

    /// Checks the file text for the kind; see validateImportFile().
    ImportParseResult validateImportFile(const QString &text, ImportKind kind) const;

    /// Writes every record of the file as a new row of the business under the user; the
    /// number written. Fails, writing nothing, with the file's first error, with "Toplu
    /// aktarımı yalnız işletme sahibi yapabilir", with "Satır n: mevcut kayıtla eşleşiyor …",
    /// or with "Kayıtlar veritabanına yazılamadı" when the database refuses (the cause kept).
    QCoro::Task<Result<int>> importRecords(
        QString businessId, ImportKind kind, QString text, QString userId);

private:
    db::DatabaseHandle m_database;
    Clock &m_clock;
    IdSource &m_ids;
};

} // namespace kp

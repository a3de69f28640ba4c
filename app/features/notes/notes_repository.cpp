/*
 * Runs each notes query as a lambda handed to the database handle: the list as a plain job, the
 * three writes as transactions. Updating and deleting share one pattern: select the active row,
 * throw if it is missing, then write under the same condition. There the row's stored user, not
 * the caller, decides whether the change is marked for sync. Ids and times come from the injected
 * sources, and each write takes its time once, before its transaction is started.
 */
#include "features/notes/notes_repository.h"

#include "core/translation_service.h"
#include "features/auth/guest_mode_service.h"

#include "database/record_statements.h"

namespace kp {

using db::SqliteConnection;

namespace {

// Used both in the thrown failure and in the lists given to the transactions; the two must stay
// the same text, as callers are promised this code for a missing note.
const QString kNoteNotFound = QStringLiteral("note_not_found");
// The id comes first and the business second, so every bind list has to read { noteId, businessId
// }. A deleted note no longer matches, so deleting it again answers note_not_found.
const QString kActiveOfBusiness
    = QStringLiteral("\"id\" = ? AND business_id = ? AND is_active = 1 AND deleted_at IS NULL");

AppFailure noteNotFound()
{
    return AppFailure(translate(QStringLiteral("Not bulunamadı")), kNoteNotFound);
}

/// Rows of the account-less user stay on this computer.
bool uploads(const QString &userId)
{
    return userId != GuestModeService::guestUserId;
}

} // namespace

// The clock and the id source are held by reference and must outlive the repository.
NotesRepository::NotesRepository(db::DatabaseHandle database, Clock &clock, IdSource &ids)
    : m_database(std::move(database))
    , m_clock(clock)
    , m_ids(ids)
{ }

QCoro::Task<Result<QVector<db::Note>>> NotesRepository::getNotes(QString businessId)
{
    auto task = m_database.job(
        [businessId](SqliteConnection &c) {
            // The LIMIT placeholder stands in the ordering text, after the condition's, so
            // kListLimit is bound last. On equal updated_at the higher rowid comes first.
            return db::selectRecords<db::Note>(c,
                QStringLiteral("business_id = ? AND is_active = 1 AND deleted_at IS NULL"),
                { businessId, kListLimit },
                QStringLiteral("is_pinned DESC, updated_at DESC, rowid DESC LIMIT ?"));
        },
        { AppFailure(translate(QStringLiteral("Notlar yüklenirken bir hata oluştu")),
            QStringLiteral("get_notes_failed")) });
    co_return co_await task;
}

QCoro::Task<Result<QString>> NotesRepository::createNote(
    QString businessId, QString userId, QString title, QString content, QString color)
{
    if (userId.isEmpty()) {
        co_return Failure(AppFailure(translate(QStringLiteral("Kullanıcı oturumu bulunamadı")),
            QStringLiteral("unauthorized")));
    }
    const QString id = m_ids.newId();
    const QDateTime now = m_clock.now();
    auto task = m_database.transaction(
        [=](SqliteConnection &c) {
            db::AppDatabase::insertNote(c,
                db::NotesCompanion { .id = id,
                    .userId = userId,
                    .businessId = businessId,
                    .title = title,
                    .content = std::optional<QString>(content),
                    .color = color,
                    .isPinned = false,
                    .isActive = true,
                    .needsSync = uploads(userId),
                    .createdAt = now,
                    .updatedAt = now });
            return id;
        },
        { AppFailure(translate(QStringLiteral("Not eklenirken bir hata oluştu")),
            QStringLiteral("create_note_failed")) });
    co_return co_await task;
}

QCoro::Task<Result<>> NotesRepository::updateNote(QString businessId, QString noteId, NoteEdit edit)
{
    auto task = m_database.transaction(
        [=, now = m_clock.now()](SqliteConnection &c) {
            const auto found
                = db::selectRecords<db::Note>(c, kActiveOfBusiness, { noteId, businessId });
            if (found.isEmpty())
                throw noteNotFound();
            // updatedAt is set on every edit, so even a change of the pin alone counts as the
            // note's latest change in the list order.
            db::NotesCompanion row { .needsSync = uploads(found.first().userId), .updatedAt = now };
            if (edit.title)
                row.title = *edit.title;
            // Content can be null in a row, hence the added optional; an empty text is written as
            // text, not as null.
            if (edit.content)
                row.content = std::optional<QString>(*edit.content);
            if (edit.color)
                row.color = *edit.color;
            if (edit.pinned)
                row.isPinned = *edit.pinned;
            if (db::updateRecords(c, row, kActiveOfBusiness, { noteId, businessId }) == 0)
                throw noteNotFound();
        },
        { AppFailure(translate(QStringLiteral("Not güncellenirken bir hata oluştu")),
              QStringLiteral("update_note_failed")),
            { kNoteNotFound } });
    co_return co_await task;
}

QCoro::Task<Result<>> NotesRepository::deleteNote(QString businessId, QString noteId)
{
    auto task = m_database.transaction(
        [=, now = m_clock.now()](SqliteConnection &c) {
            const auto found
                = db::selectRecords<db::Note>(c, kActiveOfBusiness, { noteId, businessId });
            if (found.isEmpty())
                throw noteNotFound();
            // The row stays in the table, so the deletion itself can be marked for sync;
            // getNotes() leaves it out by its is_active and deleted_at.
            const db::NotesCompanion row { .isActive = false,
                .needsSync = uploads(found.first().userId),
                .updatedAt = now,
                .deletedAt = now };
            if (db::updateRecords(c, row, kActiveOfBusiness, { noteId, businessId }) == 0)
                throw noteNotFound();
        },
        { AppFailure(translate(QStringLiteral("Not silinirken bir hata oluştu")),
              QStringLiteral("delete_note_failed")),
            { kNoteNotFound } });
    co_return co_await task;
}

} // namespace kp

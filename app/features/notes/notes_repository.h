#pragma once

// The only reader and writer of `notes`: a business's short free-text notes, pinned ones
// first. Every write names the business with the note's id, so a note of another business is
// never touched, and a write that changes nothing answers "note_not_found" instead of a
// success. Rows travel to the backend through the sync engine (needs_sync), but for the
// account-less user's, which stay on this computer.
//
//   NotesRepository notes(handle, clock, ids);
//   Result<QString> id = co_await notes.createNote(businessId, userId, "Sipariş", "", "#FFFFFF");

#include "core/clock.h"
#include "core/result.h"
#include "database/database_handle.h"
#include "database/rows/records.h"

#include <QVector>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kp {

/// The fields an edit changes; a field left out keeps its column.
struct NoteEdit
{
    std::optional<QString> title {};
    std::optional<QString> content {};
    std::optional<QString> color {};
    std::optional<bool> pinned {};
};

class NotesRepository
{
public:
    /// The most notes a list reads: a shop's notes are a handful, and a list never grows with
    /// the ledger.
    static constexpr int kListLimit = 500;

    explicit NotesRepository(db::DatabaseHandle database = {}, Clock &clock = Clock::system(),
        IdSource &ids = IdSource::system());

    /// The business's active notes, pinned first, then the most recently changed first.
    /// Failure "get_notes_failed".
    QCoro::Task<Result<QVector<db::Note>>> getNotes(QString businessId);
    /// A new note of the business written by the user; its id. Without a user: "unauthorized"
    /// ("Kullanıcı oturumu bulunamadı"); other errors: "create_note_failed". An empty content
    /// is stored as an empty text.
    QCoro::Task<Result<QString>> createNote(
        QString businessId, QString userId, QString title, QString content, QString color);
    /// Failure "note_not_found" when no active note of the business has the id, else
    /// "update_note_failed".
    QCoro::Task<Result<>> updateNote(QString businessId, QString noteId, NoteEdit edit);
    /// A soft deletion (is_active 0, deleted_at now). Failures as for updateNote, with
    /// "delete_note_failed".
    QCoro::Task<Result<>> deleteNote(QString businessId, QString noteId);

private:
    db::DatabaseHandle m_database;
    Clock &m_clock;
    IdSource &m_ids;
};

} // namespace kp

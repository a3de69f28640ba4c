#pragma once

// The notes of the current business for the whole run: the notes screen shows them, adds,
// edits, pins and deletes through here. A load stamps a generation; an answer that comes back
// after a newer load started, or for a business no longer shown, is dropped, so a slow read can
// never put another business's notes (or an older list) on the screen.
//
//   provider.setUserId(effectiveUserId);
//   co_await provider.loadNotes(businessId);
//   const bool added = co_await provider.addNote("Sipariş", "Çay 10 koli", "#FFCDD2");

#include "core/backup_uploader.h"
#include "features/notes/notes_repository.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace kp {

class NotesProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app's one notes state lives in the holder registry")

public:
    enum class State { initial, loading, loaded, empty, error };
    Q_ENUM(State)

    explicit NotesProvider(std::shared_ptr<NotesRepository> repository = {},
        std::shared_ptr<BackupUploader> backup = BackupUploader::instance(),
        QObject *parent = nullptr);

    State state() const { return m_state; }
    /// The last failure's text; no success clears it.
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    std::optional<QString> businessId() const { return m_businessId; }
    /// Pinned first, then the most recently changed first.
    const QVector<db::Note> &notes() const { return m_notes; }

    /// The user new notes are written by (the signed-in user, else the business's own user).
    void setUserId(const QString &userId) { m_userId = userId; }

    QCoro::Task<> loadNotes(QString businessId);
    /// False at once without a loaded business; else writes, reloads and starts the backup.
    QCoro::Task<bool> addNote(QString title, QString content, QString color);
    QCoro::Task<bool> updateNote(QString noteId, NoteEdit edit);
    QCoro::Task<bool> togglePin(QString noteId);
    /// Removes the note from the held list without a read.
    QCoro::Task<bool> deleteNote(QString noteId);

Q_SIGNALS:
    /// Anything the notes screen shows changed.
    void changed();

private:
    void fail(const AppException &failure, const QString &fallbackKey);
    void setState(State state);

    std::shared_ptr<NotesRepository> m_repository;
    std::shared_ptr<BackupUploader> m_backup;
    State m_state = State::initial;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_businessId;
    QString m_userId;
    QVector<db::Note> m_notes;
    quint64 m_generation = 0;
};

} // namespace kp

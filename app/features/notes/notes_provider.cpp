/*
 * Holds one business's notes in memory, keeps them in step with the repository and tells readers
 * through changed(). A load has to name the business first; until then adding, updating and
 * deleting answer false. Adding and updating write and then run a full load, so the order comes
 * from the database, while deleting edits the held list itself. The coroutines that wait on the
 * repository keep their own shared_ptr to it and check a QPointer after that wait, because the
 * provider can be destroyed meanwhile.
 */
#include "features/notes/notes_provider.h"

#include "core/background_task.h"
#include "core/translation_service.h"

namespace kp {

// A null repository is replaced by a default one; a null backup stays null and turns off the
// upload after addNote().
NotesProvider::NotesProvider(std::shared_ptr<NotesRepository> repository,
    std::shared_ptr<BackupUploader> backup, QObject *parent)
    : QObject(parent)
    , m_repository(repository ? std::move(repository) : std::make_shared<NotesRepository>())
    , m_backup(std::move(backup))
{ }

// Emits even when the state stays the same: a deletion that goes from loaded to loaded has still
// changed the list.
void NotesProvider::setState(State state)
{
    m_state = state;
    emit changed();
}

// Leaves m_state and the notes alone, so after a failed write the list stays as it was and the
// error text changes.
void NotesProvider::fail(const AppException &failure, const QString &fallbackKey)
{
    m_errorMessage = failure.message().isEmpty() ? translate(fallbackKey) : failure.message();
    emit changed();
}

QCoro::Task<> NotesProvider::loadNotes(QString businessId)
{
    QPointer<NotesProvider> self(this);
    // With two first loads under way, the earlier holds 1 and the later raises the member to 2;
    // the earlier answer then finds 1 != 2 and returns without touching the list.
    const quint64 asked = ++m_generation;
    m_businessId = businessId;
    setState(State::loading);
    auto repository = m_repository;
    auto task = repository->getNotes(businessId);
    const Result<QVector<db::Note>> read = co_await task;
    // A newer load (perhaps of another business) took over: its answer is the one to show.
    if (!self || asked != m_generation || m_businessId != businessId)
        co_return;
    if (read.isFailure()) {
        m_errorMessage = read.failure().message().isEmpty()
            ? translate(QStringLiteral("Notlar yüklenemedi"))
            : read.failure().message();
        setState(State::error);
        co_return;
    }
    m_notes = read.value();
    setState(m_notes.isEmpty() ? State::empty : State::loaded);
}

QCoro::Task<bool> NotesProvider::addNote(QString title, QString content, QString color)
{
    if (!m_businessId)
        co_return false;
    QPointer<NotesProvider> self(this);
    const QString businessId = *m_businessId;
    auto repository = m_repository;
    auto task = repository->createNote(businessId, m_userId, title, content, color);
    const Result<QString> created = co_await task;
    if (!self)
        co_return created.isSuccess();
    if (created.isFailure()) {
        fail(created.failure(), QStringLiteral("Not eklenemedi"));
        co_return false;
    }
    // A failed reload shows as State::error but does not change the answer, since the note is
    // already written.
    auto reload = loadNotes(businessId);
    co_await reload;
    if (m_backup) {
        startInBackground(runBackup(m_backup, businessId,
                              { QStringLiteral("☁️ Not yedekleniyor: "),
                                  QStringLiteral("✅ Not yedeklendi: ") }),
            QStringLiteral("⚠️ Yedekleme hatası (kritik değil): "));
    }
    co_return true;
}

QCoro::Task<bool> NotesProvider::updateNote(QString noteId, NoteEdit edit)
{
    if (!m_businessId)
        co_return false;
    QPointer<NotesProvider> self(this);
    const QString businessId = *m_businessId;
    auto repository = m_repository;
    auto task = repository->updateNote(businessId, noteId, edit);
    const Result<> done = co_await task;
    if (!self)
        co_return done.isSuccess();
    if (done.isFailure()) {
        fail(done.failure(), QStringLiteral("Not güncellenemedi"));
        co_return false;
    }
    auto reload = loadNotes(businessId);
    co_await reload;
    co_return true;
}

QCoro::Task<bool> NotesProvider::togglePin(QString noteId)
{
    const auto found = std::find_if(
        m_notes.cbegin(), m_notes.cend(), [&](const db::Note &n) { return n.id == noteId; });
    if (found == m_notes.cend())
        co_return false;
    // Names the pin alone, so the other columns stay; the reload in updateNote() then moves the
    // note to its new place.
    auto task = updateNote(noteId, { .pinned = !found->isPinned });
    co_return co_await task;
}

QCoro::Task<bool> NotesProvider::deleteNote(QString noteId)
{
    if (!m_businessId)
        co_return false;
    QPointer<NotesProvider> self(this);
    auto repository = m_repository;
    auto task = repository->deleteNote(*m_businessId, noteId);
    const Result<> done = co_await task;
    if (!self)
        co_return done.isSuccess();
    if (done.isFailure()) {
        fail(done.failure(), QStringLiteral("Not silinemedi"));
        co_return false;
    }
    m_notes.erase(std::remove_if(m_notes.begin(), m_notes.end(),
                      [&](const db::Note &n) { return n.id == noteId; }),
        m_notes.end());
    setState(m_notes.isEmpty() ? State::empty : State::loaded);
    co_return true;
}

} // namespace kp

/*
 * Turns the provider's notes and state into what QML binds to: two card models, three flags and an
 * error text. A change in the provider or the session runs publish(), which rebuilds both sections
 * and then emits dataChanged. User actions go the other way, into the provider, and the new list
 * comes back through its changed() signal, not from the call. The provider is looked up lazily, so
 * the screen reads as loading until an action such as open() fetches it. The save and delete
 * coroutines check alive() after each wait before touching the screen.
 */
#include "features/notes/notes_screen_state.h"

#include "core/state_holders.h"
#include "core/translation_service.h"

namespace kp {

NotesScreenState::NotesScreenState(QObject *parent)
    : ScreenStateBase(parent)
    , m_pinned(new NoteCardListModel(this))
    , m_others(new NoteCardListModel(this))
{
    connect(this, &ScreenStateBase::sessionChanged, this, &NotesScreenState::publish);
}

void NotesScreenState::setProvider(NotesProvider *provider)
{
    // Without this a replaced provider would go on triggering publish(), and setting the same one
    // twice would run it twice per change.
    if (m_provider)
        disconnect(m_provider, nullptr, this, nullptr);
    m_provider = provider;
    if (provider)
        connect(provider, &NotesProvider::changed, this, &NotesScreenState::publish);
    publish();
}

NotesProvider *NotesScreenState::provider() const
{
    // Looked up on first use, and again if the provider was destroyed, since the QPointer is then
    // null. setProvider() publishes, so this getter can emit dataChanged.
    if (!m_provider) {
        auto *shared = qobject_cast<NotesProvider *>(
            StateHolders::instance().get(QStringLiteral("NotesProvider")));
        if (shared)
            const_cast<NotesScreenState *>(this)->setProvider(shared);
    }
    return m_provider;
}

QStringList NotesScreenState::palette()
{
    return { QStringLiteral("#FFFFFF"), QStringLiteral("#FFCDD2"), QStringLiteral("#F8BBD9"),
        QStringLiteral("#E1BEE7"), QStringLiteral("#C5CAE9"), QStringLiteral("#BBDEFB"),
        QStringLiteral("#C8E6C9"), QStringLiteral("#FFF9C4") };
}

QString NotesScreenState::relativeTimeLabel(const QDateTime &updatedAt, const QDateTime &now)
{
    // Units are rounded down: 150 seconds give 2 minutes, 7199 give 1 hour and 604799 give 6 days,
    // while 604800 gives the date. A day here is 24 hours, not a calendar day.
    const qint64 seconds = updatedAt.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("Az önce");
    if (seconds < 3600)
        return QStringLiteral("%1 dakika önce").arg(seconds / 60);
    if (seconds < 86400)
        return QStringLiteral("%1 saat önce").arg(seconds / 3600);
    if (seconds < 7 * 86400)
        return QStringLiteral("%1 gün önce").arg(seconds / 86400);
    return updatedAt.toLocalTime().toString(QStringLiteral("d.M.yyyy"));
}

QColor NotesScreenState::parseNoteColor(const QString &text)
{
    QString hex = text.trimmed();
    if (!hex.startsWith(QLatin1Char('#')))
        return QColor(Qt::white);
    hex = hex.mid(1);
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    // The length is checked because shorter text parses too: "#FFF" is valid hex, but its three
    // digits give white.
    if (!ok || (hex.size() != 6 && hex.size() != 8))
        return QColor(Qt::white);
    // Six digits carry no alpha, so it is filled in: "#FFCDD2" becomes 0xFFFFCDD2. Without it the
    // colour would be fully transparent.
    const uint argb = hex.size() == 6 ? (0xFF000000u | value) : value;
    return QColor::fromRgba(argb);
}

// A reload while notes are held does not count as loading, so the cards can stay until the answer
// comes.
bool NotesScreenState::loading() const
{
    if (!m_provider)
        return true;
    const auto s = m_provider->state();
    return s == NotesProvider::State::initial
        || (s == NotesProvider::State::loading && m_provider->notes().isEmpty());
}

bool NotesScreenState::empty() const
{
    return m_provider && m_provider->state() == NotesProvider::State::empty;
}

bool NotesScreenState::failed() const
{
    return m_provider && m_provider->state() == NotesProvider::State::error;
}

QString NotesScreenState::errorText() const
{
    return m_provider ? m_provider->errorMessage().value_or(QString()) : QString();
}

void NotesScreenState::publish()
{
    QVector<NoteCardRow> pinned;
    QVector<NoteCardRow> others;
    // Reads the member, not provider(): otherwise setProvider(nullptr) would bring the shared
    // provider back through this call.
    if (NotesProvider *p = m_provider) {
        const QDateTime now = session().clock().now();
        for (const db::Note &n : p->notes()) {
            QColor tint = parseNoteColor(n.color);
            tint.setAlphaF(0.1f);
            NoteCardRow row { n.id, n.title, n.content.value_or(QString()), n.color, tint,
                n.isPinned, relativeTimeLabel(n.updatedAt, now) };
            (n.isPinned ? pinned : others).append(std::move(row));
        }
    }
    m_pinned->setRowsIfChanged(pinned);
    m_others->setRowsIfChanged(others);
    emit dataChanged();
}

// The user is set before the load because createNote() refuses an empty one as "unauthorized".
// reload() leaves the user alone, so open() has to come first.
void NotesScreenState::open()
{
    NotesProvider *p = provider();
    if (!p || session().businessId().isEmpty())
        return;
    // Notes carry the signed-in user, else the business's own user (account-less use).
    p->setUserId(session().signedInUserId().isEmpty() ? session().businessOwnerId()
                                                      : session().signedInUserId());
    reload();
}

void NotesScreenState::reload()
{
    NotesProvider *p = provider();
    if (!p || session().businessId().isEmpty())
        return;
    // Not awaited: a QCoro task starts at the call and runs on after its Task object is destroyed.
    // The outcome arrives through changed().
    auto run = p->loadNotes(session().businessId());
    Q_UNUSED(run)
}

void NotesScreenState::saveNote(
    const QString &noteId, const QString &title, const QString &content, const QString &color)
{
    if (title.trimmed().isEmpty()) {
        showError(translate(QStringLiteral("Başlık gerekli")));
        return;
    }
    saveFlow(noteId, title.trimmed(), content.trimmed(), color);
}

QCoro::Task<> NotesScreenState::saveFlow(
    QString noteId, QString title, QString content, QString color)
{
    NotesProvider *p = provider();
    if (!p)
        co_return;
    const auto life = alive();
    const bool adding = noteId.isEmpty();
    // The edit leaves the pin out, so saving from the editor keeps it as it is.
    auto save = adding
        ? p->addNote(title, content, color)
        : p->updateNote(noteId, { .title = title, .content = content, .color = color });
    const bool saved = co_await save;
    if (life.expired())
        co_return;
    if (saved) {
        emit noteSaved();
        showSuccess(adding ? translate(QStringLiteral("Not eklendi"))
                           : translate(QStringLiteral("Not güncellendi")));
    } else {
        showError(p->errorMessage().value_or(translate(
            adding ? QStringLiteral("Not eklenemedi") : QStringLiteral("Not güncellenemedi"))));
    }
}

void NotesScreenState::togglePin(const QString &noteId)
{
    if (NotesProvider *p = provider()) {
        auto run = p->togglePin(noteId);
        Q_UNUSED(run)
    }
}

void NotesScreenState::deleteNote(const QString &noteId)
{
    deleteFlow(noteId);
}

QCoro::Task<> NotesScreenState::deleteFlow(QString noteId)
{
    NotesProvider *p = provider();
    if (!p)
        co_return;
    // Copied before the question is asked, because the list may be replaced while it is open.
    QString title;
    for (const db::Note &n : p->notes())
        if (n.id == noteId)
            title = n.title;
    const auto life = alive();
    auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("confirm") },
        { QStringLiteral("title"), translate(QStringLiteral("Notu sil")) },
        { QStringLiteral("message"), translate(QStringLiteral("\"{0}\" silinsin mi?"), { title }) },
        { QStringLiteral("confirmLabel"), translate(QStringLiteral("Sil")) },
        { QStringLiteral("cancelLabel"), translate(QStringLiteral("Vazgeç")) } });
    const QVariant answer = co_await ask;
    // An invalid QVariant reads as false, so a question left without an answer deletes nothing.
    if (life.expired() || answer.toBool() != true)
        co_return;
    auto remove = p->deleteNote(noteId);
    const bool done = co_await remove;
    if (!life.expired() && done)
        showSuccess(translate(QStringLiteral("Not silindi")));
}

} // namespace kp

#pragma once

// The notes screen ("Notlar"): the current business's notes in two sections, pinned first,
// each card tinted with its colour and stamped with how long ago it changed. Reads and writes
// only through the app's one NotesProvider; the sheets' checks, the texts and the delete
// question live here.
//
//   NotesScreenState { id: notes }   Component.onCompleted: notes.open()
//   notes.saveNote("", "Sipariş", "Çay 10 koli", "#FFCDD2")   // a new note

#include "features/notes/notes_provider.h"
#include "ui/gadget_row_list_model.h"
#include "ui/screen_state_base.h"

#include <QColor>
#include <QPointer>

namespace kp {

/// One note's card.
struct NoteCardRow
{
    Q_GADGET
    Q_PROPERTY(QString noteId MEMBER noteId)
    Q_PROPERTY(QString title MEMBER title)
    /// Empty when the note has no content.
    Q_PROPERTY(QString content MEMBER content)
    /// The stored colour text ("#FFCDD2"), as the editor's palette compares it.
    Q_PROPERTY(QString colorText MEMBER colorText)
    /// The card's tint: the note's colour at 10 % opacity.
    Q_PROPERTY(QColor tint MEMBER tint)
    Q_PROPERTY(bool pinned MEMBER pinned)
    /// "Az önce", "{n} dakika önce", … or the date.
    Q_PROPERTY(QString timeText MEMBER timeText)
public:
    QString noteId, title, content, colorText;
    QColor tint;
    bool pinned = false;
    QString timeText;
    bool operator==(const NoteCardRow &) const = default;
};

// moc is shown the QObject class the template derives from, so QML knows `count`.
#ifdef Q_MOC_RUN
class NoteCardListModel : public kp::CountedListModel
#else
class NoteCardListModel : public GadgetRowListModel<NoteCardRow>
#endif
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    using GadgetRowListModel::GadgetRowListModel;
};

class NotesScreenState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    // Everything read from the provider changes together.
    /// Nothing loaded yet, or a load runs with nothing to show.
    Q_PROPERTY(bool loading READ loading NOTIFY dataChanged)
    /// The business has no notes: the empty view.
    Q_PROPERTY(bool empty READ empty NOTIFY dataChanged)
    /// The load failed: the error view with errorText and "Tekrar Dene".
    Q_PROPERTY(bool failed READ failed NOTIFY dataChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY dataChanged)
    Q_PROPERTY(kp::NoteCardListModel *pinnedNotes READ pinnedNotes CONSTANT)
    Q_PROPERTY(kp::NoteCardListModel *otherNotes READ otherNotes CONSTANT)
    /// The editor's colours, in order.
    Q_PROPERTY(QStringList palette READ palette CONSTANT)

public:
    explicit NotesScreenState(QObject *parent = nullptr);

    /// Reads and drives this provider (tests); the app's shared one otherwise.
    void setProvider(NotesProvider *provider);
    NotesProvider *provider() const;

    bool loading() const;
    bool empty() const;
    bool failed() const;
    QString errorText() const;
    NoteCardListModel *pinnedNotes() const { return m_pinned; }
    NoteCardListModel *otherNotes() const { return m_others; }
    static QStringList palette();

    /// How long ago, in whole minutes, hours and days (a time ahead of now reads "Az önce");
    /// from seven days on, the date as d.M.yyyy. Turkish, as the shop reads it.
    static QString relativeTimeLabel(const QDateTime &updatedAt, const QDateTime &now);
    /// "#RRGGBB" (or "#AARRGGBB") as a colour; any other text is opaque white.
    Q_INVOKABLE static QColor parseNoteColor(const QString &text);

    /// Loads the current business's notes; without a business it does nothing.
    Q_INVOKABLE void open();
    Q_INVOKABLE void reload();
    /// "Kaydet" (noteId empty) or "Güncelle": a blank title is refused with "Başlık gerekli";
    /// the sheet closes (noteSaved) once the note is written.
    Q_INVOKABLE void saveNote(
        const QString &noteId, const QString &title, const QString &content, const QString &color);
    Q_INVOKABLE void togglePin(const QString &noteId);
    /// Asks, then deletes.
    Q_INVOKABLE void deleteNote(const QString &noteId);

Q_SIGNALS:
    void dataChanged();
    void noteSaved();

private:
    void publish();
    QCoro::Task<> saveFlow(QString noteId, QString title, QString content, QString color);
    QCoro::Task<> deleteFlow(QString noteId);

    mutable QPointer<NotesProvider> m_provider;
    NoteCardListModel *m_pinned;
    NoteCardListModel *m_others;
};

} // namespace kp

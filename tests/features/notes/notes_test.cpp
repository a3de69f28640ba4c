// The notes of a business over a real ledger: what a note's row holds, the writes that stay
// inside their business and report an unknown note, the order, and loads that overlap.

#include "features/ledger/ledger_fixture.h"

#include "features/auth/guest_mode_service.h"
#include "features/notes/notes_provider.h"

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::db;
using kp::test::awaitTask;

namespace {

// Runs one provider, loaded with business b1, against a repository on the fixture's ledger, while
// b2 exists only to supply rows that b1 must not touch or show. Provider calls return tasks, and
// awaitTask turns each into its outcome before the next step; the overlap test alone keeps two of
// them open at once. Results are checked twice, in the list and state the provider shows and in
// the rows read straight from the table. The clock moves only when a test advances it, so
// timestamps can be compared exactly.
class Notes : public test::LedgerFixture
{
protected:
    Notes()
    {
        addBusiness(QStringLiteral("b1"));
        addBusiness(QStringLiteral("b2"));
        provider.setUserId(QStringLiteral("u1"));
        awaitTask(provider.loadNotes(QStringLiteral("b1")));
    }
    // Gives the task's own result, so a refused note comes back as false and the caller can then
    // read the provider's error message.
    bool add(const char *title, const char *content = "")
    {
        return awaitTask(provider.addNote(
            QString::fromUtf8(title), QString::fromUtf8(content), QStringLiteral("#FFCDD2")));
    }
    QStringList titles()
    {
        QStringList out;
        for (const Note &n : provider.notes())
            out << n.title;
        return out;
    }
    // Looks in the table, not in the provider's list, and does not filter on activity, so it also
    // finds the id of a deleted note. Titles must be unique within a test for the answer to be
    // definite.
    QString idOf(const char *title)
    {
        return scalar(
            QStringLiteral("SELECT id FROM notes WHERE title = ?"), { QString::fromUtf8(title) })
            .toString();
    }

    // Must stay above the provider, whose initialiser reads it; members are built in the order
    // they are declared.
    std::shared_ptr<NotesRepository> repository
        = std::make_shared<NotesRepository>(accessor(), clock, ids);
    NotesProvider provider { repository, nullptr };
};

} // namespace

TEST_F(Notes, ANewNoteIsWrittenWholeAndListedPinnedFirst)
{
    EXPECT_EQ(provider.state(), NotesProvider::State::empty);
    ASSERT_TRUE(add("Çay siparişi"));
    const Note n = rows<Note>().value(0);
    EXPECT_EQ(n.businessId, "b1");
    EXPECT_EQ(n.userId, "u1");
    EXPECT_EQ(n.content, QStringLiteral("")) << "an empty content is a text, not NULL";
    EXPECT_EQ(n.color, "#FFCDD2");
    EXPECT_FALSE(n.isPinned);
    EXPECT_TRUE(n.isActive);
    EXPECT_TRUE(n.needsSync);
    EXPECT_EQ(n.createdAt, clock.now());
    EXPECT_EQ(n.updatedAt, n.createdAt);

    // The minute between writes gives each note its own change time, which is what orders the
    // unpinned ones, newest first.
    clock.advance(60 * 1000);
    ASSERT_TRUE(add("Kira"));
    clock.advance(60 * 1000);
    ASSERT_TRUE(add("Tüpçü"));
    EXPECT_EQ(titles(), QStringList({ "Tüpçü", "Kira", "Çay siparişi" }));
    clock.advance(60 * 1000);
    ASSERT_TRUE(awaitTask(provider.togglePin(idOf("Çay siparişi"))));
    EXPECT_EQ(titles(), QStringList({ "Çay siparişi", "Tüpçü", "Kira" }));
    clock.advance(60 * 1000);
    // Toggling counts as a change. The first note was last touched at minute 4 and the others at
    // minutes 1 and 2, so it stays on top without its pin.
    ASSERT_TRUE(awaitTask(provider.togglePin(idOf("Çay siparişi"))));
    EXPECT_EQ(titles(), QStringList({ "Çay siparişi", "Tüpçü", "Kira" }))
        << "unpinned, it is the most recently changed";
    EXPECT_EQ(provider.state(), NotesProvider::State::loaded);
}

TEST_F(Notes, WritesStayInsideTheBusinessAndReportAnUnknownNote)
{
    // Written with SQL because the provider is loaded with b1 and would add the note there.
    exec(QStringLiteral("INSERT INTO notes (id, user_id, business_id, title) VALUES "
                        "('theirs', 'u2', 'b2', 'Başkasının')"));
    ASSERT_TRUE(add("Benim"));
    ASSERT_TRUE(awaitTask(provider.deleteNote(idOf("Benim"))));
    const struct
    {
        const char *name;
        QString id;
        bool remove;
    } cases[] = {
        { "another business's note, edited", QStringLiteral("theirs"), false },
        { "another business's note, deleted", QStringLiteral("theirs"), true },
        { "an unknown note, edited", QStringLiteral("nope"), false },
        { "a deleted note, edited", idOf("Benim"), false },
        { "a deleted note, deleted again", idOf("Benim"), true },
    };
    // Joins every column of every row into one text, so a refused write that altered only a
    // timestamp or the sync flag would still show. The rowid order keeps two snapshots comparable.
    const auto table = [&] {
        return run([](SqliteConnection &c) {
            QString out;
            for (const Row &r : c.query(QStringLiteral("SELECT * FROM notes ORDER BY rowid")))
                for (const QVariant &v : r.values())
                    out += v.toString() + QLatin1Char('|');
            return out;
        });
    };
    // Taken after the delete above, so the inactive row is part of what must stay the same.
    const QString before = table();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool done = c.remove
            ? awaitTask(provider.deleteNote(c.id))
            : awaitTask(provider.updateNote(c.id, { .title = QStringLiteral("X") }));
        EXPECT_FALSE(done);
        EXPECT_EQ(provider.errorMessage().value_or(QString()), QStringLiteral("Not bulunamadı"));
        EXPECT_EQ(table(), before);
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT title FROM notes WHERE id = 'theirs'")).toString(),
        "Başkasının");
}

TEST_F(Notes, AnEditChangesOnlyWhatItNamesAndADeleteNeedsNoRead)
{
    ASSERT_TRUE(add("Kira", "ayın 5'i"));
    const QString id = idOf("Kira");
    clock.advance(1000);
    // Content is named here but empty, which must clear the text, while the title and colour are
    // not named and must keep their values. The stored result is an empty text, not NULL.
    ASSERT_TRUE(awaitTask(provider.updateNote(id, { .content = QString() })));
    const Note edited = rows<Note>().value(0);
    EXPECT_EQ(edited.title, "Kira");
    EXPECT_EQ(edited.content, QStringLiteral(""));
    EXPECT_EQ(edited.color, "#FFCDD2");
    EXPECT_EQ(edited.updatedAt, clock.now());

    ASSERT_TRUE(awaitTask(provider.deleteNote(id)));
    EXPECT_EQ(provider.state(), NotesProvider::State::empty);
    // A delete only marks the row: it stays in the table with its deletion time, and the
    // provider's list and state are already empty before anything is loaded again.
    const Note gone = rows<Note>().value(0);
    EXPECT_FALSE(gone.isActive);
    EXPECT_EQ(gone.deletedAt, clock.now());
    EXPECT_TRUE(provider.notes().isEmpty());
    awaitTask(provider.loadNotes(QStringLiteral("b1")));
    EXPECT_TRUE(provider.notes().isEmpty()) << "an inactive note never appears";
}

TEST_F(Notes, WithoutAUserNothingIsAddedAndWithoutABusinessNothingIsTried)
{
    // Shares the repository but has no user and has loaded no business, so the add fails before
    // there is anything to report.
    NotesProvider fresh { repository, nullptr };
    EXPECT_FALSE(
        awaitTask(fresh.addNote(QStringLiteral("X"), QString(), QStringLiteral("#FFFFFF"))));
    EXPECT_EQ(fresh.errorMessage(), std::nullopt) << "no business loaded: no message";

    // Here the business is loaded and only the user is missing, so the refusal does carry a
    // message.
    provider.setUserId(QString());
    EXPECT_FALSE(add("Oturumsuz"));
    EXPECT_EQ(provider.errorMessage(), QStringLiteral("Kullanıcı oturumu bulunamadı"));
    EXPECT_EQ(count(QStringLiteral("notes")), 0);

    // The account-less user's notes stay on this computer.
    provider.setUserId(GuestModeService::guestUserId);
    ASSERT_TRUE(add("Misafir notu"));
    EXPECT_FALSE(rows<Note>().value(0).needsSync);
}

// A load of another business started while one runs: the older answer, which lands first, is
// not shown; only the newest load's notes are.
TEST_F(Notes, AnOverlappedLoadIsDropped)
{
    ASSERT_TRUE(add("b1 notu"));
    exec(QStringLiteral("INSERT INTO notes (id, user_id, business_id, title) VALUES "
                        "('n2', 'u1', 'b2', 'b2 notu')"));
    // Every list the holder shows from now on.
    QList<QStringList> shown;
    // Connected after the add, so the list changes made by that add are not recorded.
    QObject::connect(&provider, &NotesProvider::changed, [&] { shown << titles(); });
    // Holding the ledger keeps the first load from finishing before the second starts, which makes
    // the overlap certain instead of a matter of timing.
    ledger.hold();
    auto first = provider.loadNotes(QStringLiteral("b1"));
    auto second = provider.loadNotes(QStringLiteral("b2"));
    ledger.release();
    ASSERT_TRUE(ledger.settleUntil([&] { return first.isReady() && second.isReady(); }));
    ASSERT_GE(shown.size(), 3) << "two loads started, one answer shown";
    // Entries 0 and 1 come from the two starts, when b1's list may still be standing. From entry 2
    // on, b1's note could only come from the late answer.
    for (qsizetype i = 2; i < shown.size(); ++i) // after both loads had started
        EXPECT_NE(shown[i], QStringList({ "b1 notu" })) << "the overtaken answer is not shown";
    EXPECT_EQ(titles(), QStringList({ "b2 notu" }));
    EXPECT_EQ(provider.businessId(), QStringLiteral("b2"));
}

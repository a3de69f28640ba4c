// The notes screen's holder: the relative times, the colours, the sections, a blank title, and
// the screen itself offscreen.

#include "features/ledger/ledger_fixture.h"
#include "support/qml_harness.h"

#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/notes/notes_screen_state.h"
#include "ui/ledger_screen_session.h"
#include "ui/snack_bars.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;

// Tests the label and colour functions on fixed tables, then runs one screen state over a real
// ledger. The fixture fills the session, installs it and a provider factory in process-wide
// singletons, and only then opens the state and waits for its first load. The test saves and pins
// through the state and checks the message, the two section models and the stored row, so the QML
// loaded at the end has one pinned note to show.
TEST(NoteTimes, RelativeTimeLabels)
{
    const QDateTime now(QDate(2025, 3, 20), QTime(12, 0), Qt::LocalTime);
    // The ages sit on the edges between units, and fractions are cut, not rounded: 3599 s is 59
    // minutes, and 6 days 23 hours is still 6 days. At 7 days the label becomes a date, 20 March
    // less 7 being 13.3.2025. A time one hour ahead reads as just now.
    const struct
    {
        qint64 secondsAgo;
        const char *label;
    } cases[] = { { 59, "Az önce" }, { 60, "1 dakika önce" }, { 3599, "59 dakika önce" },
        { 3600, "1 saat önce" }, { 6 * 86400 + 23 * 3600, "6 gün önce" },
        { 7 * 86400, "13.3.2025" }, { -3600, "Az önce" } };
    for (const auto &c : cases)
        EXPECT_EQ(NotesScreenState::relativeTimeLabel(now.addSecs(-c.secondsAgo), now),
            QString::fromUtf8(c.label))
            << c.secondsAgo;
}

TEST(NoteTimes, ColoursOfStoredTexts)
{
    EXPECT_EQ(
        NotesScreenState::parseNoteColor(QStringLiteral("#FFCDD2")), QColor(0xFF, 0xCD, 0xD2));
    // With eight digits the first pair is the alpha, so 80 is the opacity and FFCDD2 the colour.
    EXPECT_EQ(NotesScreenState::parseNoteColor(QStringLiteral("#80FFCDD2")).alpha(), 0x80);
    // QColor compares alpha too, so a transparent or invalid colour would not pass as white here.
    for (const char *bad : { "kırmızı", "#GGGGGG", "", "FFCDD2", "#FFF" })
        EXPECT_EQ(NotesScreenState::parseNoteColor(QString::fromUtf8(bad)), QColor(Qt::white))
            << bad;
}

namespace {

class NotesScreen : public test::LedgerFixture
{
protected:
    NotesScreen()
    {
        addBusiness(QStringLiteral("b1"));
        TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
        session.setBusinessId(QStringLiteral("b1"));
        session.setBusinessOwnerId(QStringLiteral("u1"));
        session.setSignedInUserId(QStringLiteral("u1"));
        session.setClock(&clock);
        session.setIds(&ids);
        session.setDatabase(&ledger.database());
        LedgerScreenSession::setInstance(&session);
        StateHolders::instance().setFactory(
            QStringLiteral("NotesProvider"), [this](StateHolders &) {
                return new NotesProvider(
                    std::make_shared<NotesRepository>(accessor(), clock, ids), nullptr);
            });
        // The snack bar outlives each test, so a message left by an earlier one could satisfy the
        // checks below.
        SnackBars::instance().dismiss();
        state = std::make_unique<NotesScreenState>();
        state->setSession(&session);
        state->open();
        EXPECT_TRUE(eventually([&] { return !state->loading(); }));
    }
    ~NotesScreen() override
    {
        // The state and the holders go first, while the session, clock and ids they were given
        // still exist; the static session pointer is cleared before the member it points to is
        // destroyed.
        state.reset();
        StateHolders::instance().reset();
        LedgerScreenSession::setInstance(nullptr);
    }
    LedgerScreenSession session { nullptr };
    std::unique_ptr<NotesScreenState> state;
};

} // namespace

TEST_F(NotesScreen, ABlankTitleIsRefusedAndNotesFallIntoTheirSections)
{
    EXPECT_TRUE(state->empty());
    state->saveNote(
        QString(), QStringLiteral("   "), QStringLiteral("x"), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(SnackBars::instance().message(), "Başlık gerekli");
    // A write started by mistake gets time to reach the table before the rows are counted.
    ledger.settle();
    EXPECT_EQ(count(QStringLiteral("notes")), 0);

    QSignalSpy saved(state.get(), &NotesScreenState::noteSaved);
    state->saveNote(QString(), QStringLiteral("  Kira "), QStringLiteral(" ayın 5'i "),
        QStringLiteral("#FFCDD2"));
    // Waits for the signal and the list together, so the test does not depend on which of them
    // comes first.
    ASSERT_TRUE(
        eventually([&] { return saved.count() == 1 && state->otherNotes()->rowCount() == 1; }));
    EXPECT_EQ(SnackBars::instance().message(), "Not eklendi");
    const db::Note n = rows<db::Note>().value(0);
    EXPECT_EQ(n.title, "Kira");
    EXPECT_EQ(n.content, QStringLiteral("ayın 5'i"));
    EXPECT_EQ(state->pinnedNotes()->rowCount(), 0);

    state->togglePin(n.id);
    ASSERT_TRUE(eventually([&] { return state->pinnedNotes()->rowCount() == 1; }));
    EXPECT_EQ(state->otherNotes()->rowCount(), 0) << "every note pinned: one section";

    test::QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("NotesScreen { anchors.fill: parent }")))
        << h.errors().toStdString();
    // The clock has not moved since the save, so the note's age is zero and its label is the
    // just-now one.
    ASSERT_TRUE(h.waitFor([&] { return h.findText(QStringLiteral("Kira")) != nullptr; }));
    EXPECT_NE(h.findText(QStringLiteral("Sabitlenmiş")), nullptr);
    EXPECT_NE(h.findText(QStringLiteral("Az önce")), nullptr);
}

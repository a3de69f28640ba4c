// Notes and the global search as the program runs: AppRoot with the real start-up, a real
// encrypted ledger in a private folder, no account. Ctrl+F on the home opens the search, typed
// Turkish without its letters finds the customer, the product and the sale; the notes screen adds
// a note. Run at the usual window size and at the smallest one.
//
// When KP_SCREENSHOT_DIR names a folder, a picture of every step is saved there; run under
// Xvfb with QT_QPA_PLATFORM=xcb for the real look:
//   KP_SCREENSHOT_DIR=/tmp/find QT_QPA_PLATFORM=xcb DISPLAY=:N
//   build/tests/test_features_notes_search_walk

#include "support/window_walk.h"

using namespace kp;

namespace {

using test::kStartMs;
using test::kStepMs;

class NotesSearchWalk : public test::WindowWalk
{
};

} // namespace

TEST_P(NotesSearchWalk, CtrlFFindsTurkishTypedPlainAndANoteIsAdded)
{
    ASSERT_NO_FATAL_FAILURE(openGuestShop(QStringLiteral("Ayşe’nin Bakkalı")));

    const auto businesses = ledgerRows(QStringLiteral("SELECT id FROM businesses LIMIT 1"));
    ASSERT_EQ(businesses.size(), 1);
    const QString business = businesses.first().at(0).toString();
    ledgerRows(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, phone, "
                              "balance) VALUES ('c1', 'guest-local-user', ?, 'Şahin Yılmaz', "
                              "'0532 111 22 33', 250)"),
        { business });
    ledgerRows(
        QStringLiteral("INSERT INTO products (id, user_id, business_id, name, barcode, "
                       "sale_price, stock_quantity, min_stock_level) VALUES ('p1', "
                       "'guest-local-user', ?, 'Şahin Çay 1 kg', '8690001000017', 180, 2, 5)"),
        { business });
    ledgerRows(QStringLiteral("INSERT INTO sales (id, user_id, business_id, customer_id, "
                              "sale_number, sale_type, total_amount, notes) VALUES ('s1', "
                              "'guest-local-user', ?, 'c1', 'VER-1001', 'credit', 250, "
                              "'Şahin için çay')"),
        { business });

    // Ctrl+F on the home: the search, its field focused.
    h->root()->window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h->root()->window()));
    QTest::keyClick(h->root()->window(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(atRoute(QStringLiteral("/find")));
    settled();
    ASSERT_TRUE(h->waitFor([&] { return focusIn(QStringLiteral("searchField")); }, kStepMs));
    shot(QStringLiteral("01_search_start"));
    typeKeys(QStringLiteral("SAHIN"));
    ASSERT_TRUE(shows(QStringLiteral("Şahin Yılmaz")));
    EXPECT_TRUE(shows(QStringLiteral("Şahin Çay 1 kg")));
    EXPECT_TRUE(shows(QStringLiteral("VER-1001")));
    EXPECT_TRUE(shows(QStringLiteral("Müşteriler (1)")));
    shot(QStringLiteral("02_search_hits"));
    clickNamed(QStringLiteral("searchChip2"));
    ASSERT_TRUE(
        h->waitFor([&] { return h->findText(QStringLiteral("Şahin Çay 1 kg")) == nullptr; }));
    shot(QStringLiteral("03_search_customers_only"));
    type(shown(QStringLiteral("searchField")), QStringLiteral("zzz"));
    ASSERT_TRUE(shows(QStringLiteral("Sonuç bulunamadı")));
    shot(QStringLiteral("04_search_nothing"));
    Router::instance().back();
    ASSERT_TRUE(atRoute(QStringLiteral("/home")));
    settled();

    // A note, then pinned.
    Router::instance().push(QStringLiteral("/notes"));
    ASSERT_TRUE(atRoute(QStringLiteral("/notes")));
    settled();
    ASSERT_TRUE(shows(QStringLiteral("Henüz not yok")));
    shot(QStringLiteral("05_notes_empty"));
    clickNamed(QStringLiteral("addNoteButton"));
    ASSERT_TRUE(popupShown(QStringLiteral("noteEditorSheet")));
    clickNamed(QStringLiteral("saveNote"));
    ASSERT_TRUE(shows(QStringLiteral("Başlık gerekli")));
    type(input(QStringLiteral("noteTitleField")), QStringLiteral("Tüpçüyü ara"));
    type(input(QStringLiteral("noteContentField")), QStringLiteral("Cuma öğlene kadar 2 tüp"));
    shot(QStringLiteral("06_note_editor"));
    clickNamed(QStringLiteral("saveNote"));
    ASSERT_TRUE(shows(QStringLiteral("Not eklendi")));
    ASSERT_TRUE(popupClosed(QStringLiteral("noteEditorSheet")));
    ASSERT_TRUE(shows(QStringLiteral("Tüpçüyü ara")));
    shot(QStringLiteral("07_notes_list"));

    const auto notes
        = ledgerRows(QStringLiteral("SELECT title, content, user_id, needs_sync FROM notes"));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].value("content").toString(), QStringLiteral("Cuma öğlene kadar 2 tüp"));
    EXPECT_EQ(notes[0].value("user_id").toString(), QStringLiteral("guest-local-user"));
    EXPECT_EQ(notes[0].value("needs_sync").toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, NotesSearchWalk, test::walkSizes(), test::sizeName);

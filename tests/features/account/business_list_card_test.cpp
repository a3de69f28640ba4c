// The card of one business on the selection screen: the chips, the mark of the chosen one,
// the owner's menu against a member's chevron, and the store icon when the logo cannot load.

#include "features/business/business_list_model.h"
#include "support/qml_harness.h"
#include "support/qstring_printing.h"

#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;

// Checks business cards from two sides: the list model that decides whether a row is owned, and
// the QML card drawn offscreen from plain property values. Only the first test links ownership to
// the signed-in user's id. The drawn tests pass `owned` in as a literal, so they hold whatever the
// model answers. Each of them loads the card into a harness, finds its parts by visible text or
// object name, and then checks or clicks them.
TEST(BusinessListCard, WithoutASignedInUserNoBusinessIsOwned)
{
    db::Business mine;
    mine.id = QStringLiteral("b1");
    mine.userId = QStringLiteral("u1");
    mine.name = QStringLiteral("Güneş Market");
    BusinessListModel list;
    // nullopt stands for nobody signed in, so a business that has a userId is still not owned.
    // Setting the same list again with "u1" must work the role out afresh.
    list.setBusinesses({ mine }, std::nullopt);
    EXPECT_FALSE(list.index(0).data(BusinessListModel::IsOwnedRole).toBool());
    list.setBusinesses({ mine }, QStringLiteral("u1"));
    EXPECT_TRUE(list.index(0).data(BusinessListModel::IsOwnedRole).toBool());
}

TEST(BusinessListCard, ShowsTheFaceOfEachStanding)
{
    struct Case
    {
        const char *name;
        bool owned;
        bool selected;
    };
    for (const Case &c :
        { Case { "member's business", false, false }, Case { "own business, chosen", true, true },
            Case { "member's, chosen", false, true } }) {
        SCOPED_TRACE(c.name);
        QmlHarness h({ 520, 160 });
        ASSERT_TRUE(h.load(QStringLiteral(
            "BusinessListCard { objectName: \"card\"; width: 480; name: \"Köşe Kafe\"; "
            "description: \"Mahallenin kahvesi\"; logoUrl: \"file:///yok/logo.png\"; "
            "currency: \"TRY\"; modeLabel: \"Sabit\"; typeLabel: \"Diğer\"; owned: %1; "
            "selected: %2 }")
                               .arg(c.owned ? "true" : "false", c.selected ? "true" : "false")))
            << h.errors().toStdString();
        // The failed load of the logo may be reported after load() has returned, so the icon is
        // waited for.
        ASSERT_TRUE(h.waitFor([&] { return h.findText(QStringLiteral("⌂")) != nullptr; }))
            << "a logo that cannot load leaves the store icon";
        EXPECT_NE(h.findText(QStringLiteral("Sabit")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("Diğer")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("TRY")), nullptr);
        // Comparing "was found" with the flag tests presence and absence in one line: the member
        // chip must be missing on an owned card.
        EXPECT_EQ(h.findText(QStringLiteral("Katıldığım")) != nullptr, !c.owned);
        EXPECT_EQ(h.findText(QStringLiteral("✓")) != nullptr, c.selected);
        // The button is looked up and dereferenced for a member's card too, so it has to exist
        // there and merely be hidden.
        EXPECT_EQ(h.findByObjectName(QStringLiteral("businessMenuButton"))->isVisible(), c.owned);
        EXPECT_EQ(h.findText(QStringLiteral("›")) != nullptr, !c.owned);
    }
}

TEST(BusinessListCard, TheOwnersMenuDeletesAndATapChooses)
{
    QmlHarness h({ 520, 300 });
    ASSERT_TRUE(h.load(QStringLiteral(
        "BusinessListCard { objectName: \"card\"; width: 480; name: \"Güneş Market\"; "
        "owned: true }")))
        << h.errors().toStdString();
    QQuickItem *card = h.findByObjectName(QStringLiteral("card"));
    // The card's signals are reached through a plain QQuickItem pointer, which has no C++ member
    // for them, hence the SIGNAL strings.
    QSignalSpy deletes(card, SIGNAL(deleteRequested()));
    QSignalSpy taps(card, SIGNAL(tapped()));
    h.click(h.findText(QStringLiteral("Güneş Market")));
    EXPECT_EQ(taps.size(), 1);
    h.click(h.findByObjectName(QStringLiteral("businessMenuButton")));
    ASSERT_TRUE(
        h.waitFor([&] { return h.findText(QStringLiteral("✕  İşletmeyi sil")) != nullptr; }));
    h.click(h.findText(QStringLiteral("✕  İşletmeyi sil")));
    ASSERT_TRUE(h.waitFor([&] { return deletes.size() == 1; }));
    // Still one: neither opening the menu nor picking its entry may count as a tap on the card
    // below.
    EXPECT_EQ(taps.size(), 1);
}

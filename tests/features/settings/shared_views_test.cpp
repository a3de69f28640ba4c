// The app's one confirmation dialog and one empty view, as drawn: the accent of the confirm
// button, the tinted icon box, and the empty view's button only with both a label and an action.

#include "support/qml_harness.h"

#include <QColor>

#include <gtest/gtest.h>

using kp::test::QmlHarness;

namespace {

/// Opens the loaded scene's dialog once its window shows.
void openDialog(QmlHarness &h)
{
    // The scenes set no objectName on the dialog, so this name has to come from the component;
    // renaming it there breaks the tests that open it. A failed ASSERT leaves only this helper,
    // and the calling test carries on to its own wait.
    QObject *dialog = h.root()->findChild<QObject *>(QStringLiteral("confirmDialog"));
    ASSERT_NE(dialog, nullptr);
    // Calls open by name through the meta-object system, so the test needs no C++ type for the
    // dialog.
    QMetaObject::invokeMethod(dialog, "open");
}

} // namespace

TEST(SharedConfirmDialog, TheAccentIsTheGivenColourElseRedWhenDestructiveElsePrimary)
{
    struct Case
    {
        const char *name;
        // QML property text placed at %1 inside the dialog's braces. It goes through
        // QLatin1String, so it must stay plain Latin-1; the Turkish texts sit in the surrounding
        // QStringLiteral.
        const char *properties;
        QColor accent;
    };
    // A given colour wins over the destructive red, as the second row shows. The last row leaves
    // destructive unset, so the orange must also win over whatever the component assumes by
    // itself.
    const Case cases[] = {
        { "destructive", "destructive: true", QColor("#EF4444") },
        { "destructive with a colour", "destructive: true; accentColor: '#4CAF50'",
            QColor("#4CAF50") },
        { "plain", "destructive: false", QColor("#137FEC") },
        { "plain with a colour", "accentColor: '#FF9800'", QColor("#FF9800") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness h(QSize(800, 600));
        ASSERT_TRUE(h.load(QStringLiteral(
            "Item { anchors.fill: parent; ConfirmDialog { title: 'Silinsin mi?'; message: 'Emin "
            "misiniz?'; confirmLabel: 'Sil'; cancelLabel: 'İptal'; icon: '⚠'; %1;"
            " } }")
                               .arg(QLatin1String(c.properties))))
            << h.errors().toStdString();
        openDialog(h);
        // The button is looked up only after opening, and polling for it keeps the checks below
        // from running before the dialog's content can be found.
        ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("confirmAccept") != nullptr; }));
        h.settle();
        QQuickItem *background = h.findByObjectName("confirmAcceptBackground");
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(background->property("color").value<QColor>(), c.accent);
        QQuickItem *icon = h.findByObjectName("confirmIcon");
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->property("color").value<QColor>(), c.accent);
        // The box is reached as the icon's direct parent, so wrapping the icon in another item
        // would make the size and tint checks look at the wrong one.
        QQuickItem *box = icon->parentItem();
        EXPECT_EQ(box->width(), 40);
        EXPECT_EQ(box->height(), 40);
        const QColor tint = box->property("color").value<QColor>();
        // rgb() leaves out the opacity, so the hue is compared exactly here and the alpha
        // separately. The tolerance allows for rounding: in eight bits 0.10 becomes 26/255, about
        // 0.102.
        EXPECT_EQ(tint.rgb(), c.accent.rgb());
        EXPECT_NEAR(tint.alphaF(), 0.10, 0.01);
        EXPECT_NE(h.findText("Silinsin mi?"), nullptr);
        EXPECT_NE(h.findText("Emin misiniz?"), nullptr);
    }
}

TEST(SharedConfirmDialog, WithoutAnIconOnlyTheTitleShows)
{
    QmlHarness h(QSize(800, 600));
    ASSERT_TRUE(h.load(QStringLiteral(
        "Item { anchors.fill: parent; ConfirmDialog { title: 'Çıkış Yap'; message: 'Emin misiniz?';"
        " confirmLabel: 'Çıkış Yap'; cancelLabel: 'İptal'; } }")))
        << h.errors().toStdString();
    openDialog(h);
    // The icon item is expected even when no icon is given, so waiting for it works here too; what
    // disappears is the box around it.
    ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("confirmIcon") != nullptr; }));
    h.settle();
    EXPECT_FALSE(h.findByObjectName("confirmIcon")->parentItem()->isVisible());
    EXPECT_NE(h.findText("Çıkış Yap"), nullptr);
}

TEST(SharedEmptyView, TheButtonShowsOnlyWithBothALabelAndAnAction)
{
    struct Case
    {
        const char *properties;
        bool button;
    };
    // The four rows are all combinations of label and action. Each is left out rather than set to
    // empty or false, so the component's own defaults are tested as well.
    const Case cases[] = {
        { "actionLabel: 'Tekrar Dene'; hasAction: true", true },
        { "actionLabel: 'Tekrar Dene'", false },
        { "hasAction: true", false },
        { "", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.properties);
        QmlHarness h(QSize(800, 600));
        ASSERT_TRUE(h.load(QStringLiteral("EmptyStateView { anchors.fill: parent; icon: '✓';"
                                          " title: 'Henüz müşteri yok'; message: 'Eklemek için';"
                                          " %1 }")
                               .arg(QLatin1String(c.properties))))
            << h.errors().toStdString();
        h.settle();
        // The button item is looked up in all four cases and only its visibility differs, so the
        // component must hide it and not leave it uncreated.
        EXPECT_EQ(h.findByObjectName("emptyAction")->isVisible(), c.button);
        EXPECT_NE(h.findText("Henüz müşteri yok"), nullptr);
        QQuickItem *glyph = h.findText("✓");
        ASSERT_NE(glyph, nullptr);
        QQuickItem *circle = glyph->parentItem();
        EXPECT_EQ(circle->width(), 120);
        // A radius of 60 is half the width of 120, which is what turns a square box into a circle;
        // the two numbers have to change together.
        EXPECT_EQ(circle->property("radius").toReal(), 60);
        EXPECT_EQ(glyph->property("font").value<QFont>().pixelSize(), 80);
        // The tolerance covers colour rounding: 0.7 in eight bits is 179/255, about 0.702.
        EXPECT_NEAR(glyph->property("color").value<QColor>().alphaF(), 0.7, 0.01);
    }
}

TEST(AccountScreenNotes, TheLedgerNoteAndThreeEqualFeatureChips)
{
    QmlHarness h(QSize(800, 600));
    // The note gets 160 of the column's 360 pixels to force its text to wrap, while the chips get
    // the full width that the last check relies on.
    ASSERT_TRUE(h.load(QStringLiteral("Column { width: 360; spacing: 16;"
                                      " EncryptedLedgerNote { width: 160 }"
                                      " FeatureChipsRow { width: 360 } }")))
        << h.errors().toStdString();
    h.settle();
    QQuickItem *note = h.findByObjectName("encryptedLedgerNoteText");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->property("text").toString(), "Defteriniz bu bilgisayarda şifreli saklanır");
    EXPECT_GT(note->property("lineCount").toInt(), 1) << "the note wraps in a narrow row";

    // Listed from left to right, because the position checks below use the index as the place in
    // the row.
    const QStringList chips = { "featureChipVoice", "featureChipBarcode", "featureChipReminder" };
    QList<QQuickItem *> items;
    for (const QString &name : chips) {
        QQuickItem *chip = h.findByObjectName(name);
        // Stops at the first missing chip, so the list holds all three items before it is indexed.
        ASSERT_NE(chip, nullptr) << name.toStdString();
        items << chip;
    }
    for (const char *caption : { "Sesle kayıt", "Barkodlu kasa", "Borç hatırlatma" })
        EXPECT_NE(h.findText(QString::fromUtf8(caption)), nullptr) << caption;
    // Two gaps of 8 leave 344 of the 360 pixels, or 114.67 for each chip. Whole-pixel widths such
    // as 115, 115 and 114 therefore differ by up to one.
    EXPECT_NEAR(items[0]->width(), items[1]->width(), 1.0); // whole pixels
    EXPECT_NEAR(items[1]->width(), items[2]->width(), 1.0);
    EXPECT_NEAR(items[1]->x() - (items[0]->x() + items[0]->width()), 8, 0.5);
    // The last chip must end at the row's right edge. With widths 115, 115 and 114 the chips start
    // at 0, 123 and 246, and 246 + 114 = 360.
    EXPECT_NEAR(items[2]->x() + items[2]->width(), 360, 0.5);
}

// Quick entry in English: every text the screen itself writes reads in English, before and
// after a save, with products in the cart; only the shop's own data (names) stays Turkish.

#include "core/qml_translator.h"
#include "core/utils/language_guard.h"
#include "features/ledger_screens/screen_fixture.h"
#include "support/qml_harness.h"
#include "support/qstring_printing.h"

#include <QDir>
#include <QPointer>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;
using kp::test::ScreenFixture;

namespace {

/// The texts shown that carry a Turkish letter or word, leaving out the shop's data.
QStringList turkishTexts(const QmlHarness &h, const QStringList &data)
{
    static const QRegularExpression turkish(QStringLiteral(
        "[çğıİöşüÇĞÖŞÜ]|\\b(ve|ile|borç|Borç|adet|Adet|ürün|Ürün|Kaydet|Tahsilat|Müşteri|Ara)\\b"));
    QStringList found;
    for (const QString &text : h.visibleTexts()) {
        QString rest = text;
        for (const QString &name : data)
            rest.remove(name);
        if (rest.contains(turkish))
            found << text;
    }
    return found;
}

} // namespace

TEST(QuickEntryEnglish, NoTurkishLeftBesidesTheShopsData)
{
    ScreenFixture f;
    f.addCustomer("c1", "Ali Veli", 250, QStringLiteral("0532 111 22 33"));
    f.addProduct("p1", "Çay 1 kg", 180, 12, QStringLiteral("8690001"));
    kp::test::LanguageGuard english(QStringLiteral("en"));
    QmlTranslator::install();
    const QStringList data { QStringLiteral("Ali Veli"), QStringLiteral("Çay 1 kg") };
    const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");

    QmlHarness h(QSize(1280, 720));
    ASSERT_TRUE(h.load("QuickTransactionScreen { anchors.fill: parent; customerId: \"c1\" }"))
        << h.errors().toStdString();
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Ali Veli") != nullptr; }));
    EXPECT_EQ(turkishTexts(h, data).join(u'|').toStdString(), "") << "as it opens";

    h.click(h.findByObjectName("addProduct"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Çay 1 kg") != nullptr; }));
    h.settle(); // the picker's opening transition, before a click can land in it
    EXPECT_EQ(turkishTexts(h, data).join(u'|').toStdString(), "") << "in the product picker";
    // The picker may be unloaded once it closes: it is taken before the click.
    QPointer<QObject> picker
        = h.root()->findChild<QObject *>(QStringLiteral("quickProductPickerSheet"));
    ASSERT_NE(picker, nullptr);
    h.click(h.findText("Çay 1 kg"));
    ASSERT_TRUE(h.waitFor([&] {
        QQuickItem *save = h.findByObjectName("saveDebt");
        return (!picker || !picker->property("visible").toBool()) && save && save->isEnabled();
    })) << "the picked product closes the picker";
    EXPECT_EQ(turkishTexts(h, data).join(u'|').toStdString(), "") << "with a product in the cart";
    if (!dir.isEmpty()) {
        h.wait(400);
        h.grab().save(QDir(dir).filePath(QStringLiteral("quick_entry_en_cart.png")));
    }

    h.click(h.findByObjectName("saveDebt"));
    ASSERT_TRUE(h.waitFor([&] { return h.findByObjectName("resultBanner")->isVisible(); }));
    EXPECT_EQ(turkishTexts(h, data).join(u'|').toStdString(), "") << "after the save";
    if (!dir.isEmpty()) {
        h.wait(400);
        h.grab().save(QDir(dir).filePath(QStringLiteral("quick_entry_en_saved.png")));
    }
}

// Quick entry by scanning: which codes are looked up, the duplicate question, the add form's
// answers and the counters, the capture box of device mode and the stored mode.

#include "features/products/quick_product_entry.h"
#include "form_fixture.h"

#include <QSignalSpy>

using namespace kp;

namespace {

// Runs quick entry without its screen: the test submits codes, plays the part of the add form by
// calling finishAddForm, and watches the signals the screen would react to.
class QuickEntryTest : public test::FormFixture
{
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        quick = std::make_unique<QuickProductEntry>(repo, prefs);
        // Started after construction because start reads the stored mode; the last test relies on
        // that order.
        quick->start();
    }

    /// Submits a code as the barcode field does; a refused code is answered at once.
    void scan(const QString &code) { quick->submitCode(code); }

    std::unique_ptr<QuickProductEntry> quick;
};

} // namespace

TEST_F(QuickEntryTest, OnlyOneBarcodeAtATimeIsLookedUp)
{
    QSignalSpy opened(quick.get(), &QuickProductEntry::addFormRequested);
    // One character over the limit of 128. The refusal is given inside the call, so the message
    // can be read without waiting.
    scan(QString(129, QLatin1Char('7')));
    EXPECT_EQ(lastMessage(), QStringLiteral("Her seferinde tek ürün barkodu okutun."));
    // A line break inside the text means two codes, and blanks alone mean none. Neither may start
    // a lookup, hence not busy right afterwards.
    scan(QStringLiteral("8690001\n8690002"));
    scan(QStringLiteral("   "));
    EXPECT_EQ(opened.count(), 0);
    EXPECT_FALSE(quick->busy());

    // Exactly 128 characters is still a valid code. Its lookup answers later, so the signal has to
    // be awaited.
    scan(QString(128, QLatin1Char('7')));
    ASSERT_TRUE(settle([&] { return opened.count() == 1; }));
    EXPECT_EQ(opened.at(0).at(0).toString(), QString(128, QLatin1Char('7')));
    EXPECT_EQ(opened.at(0).at(1).toString(), QStringLiteral("b1"));
    EXPECT_TRUE(quick->busy()) << "no further code while the add form is open";
    // An empty product id means nothing was saved: the entry is free for the next code, but the
    // counter stays at 0.
    quick->finishAddForm(QString(), false); // left without saving
    ASSERT_TRUE(settle([&] { return !quick->busy(); }));
    EXPECT_EQ(quick->addedCount(), 0);
}

TEST_F(QuickEntryTest, WithoutABusinessEveryCodeIsRefused)
{
    session.setBusinessId(QString());
    scan(QStringLiteral("86900001"));
    EXPECT_EQ(lastMessage(), QStringLiteral("Önce işletme seçin."));
}

TEST_F(QuickEntryTest, AKnownBarcodeMakesNoSecondProductAndOffersItsEditForm)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Süt 1 L"), 3,
        { .barcode = QStringLiteral("86900001") });
    QSignalSpy opened(quick.get(), &QuickProductEntry::addFormRequested);
    QSignalSpy navigated(quick.get(), &QuickProductEntry::navigate);

    // The blanks around the code are cut before the lookup, and the question shows the trimmed
    // code.
    scan(QStringLiteral(" 86900001 "));
    ASSERT_TRUE(settle([&] { return quick->prompts()->isOpen(); }));
    EXPECT_EQ(quick->prompts()->current().value("title"), QStringLiteral("Barkod zaten kayıtlı"));
    EXPECT_EQ(quick->prompts()->current().value("message"),
        QStringLiteral("86900001 · Süt 1 L\nİkinci bir ürün oluşturulmadı. Mevcut ürünü "
                       "düzenleyebilirsiniz."));
    // The duplicate is counted when the question opens, before it is answered.
    EXPECT_EQ(quick->duplicateText(),
        QStringLiteral("1 barkod zaten kayıtlıydı, yeni ürün oluşturulmadı"));
    // Yes leads to the edit form of the existing product, with its id as the argument.
    quick->prompts()->answer(true);
    ASSERT_TRUE(settle([&] { return !quick->busy(); }));
    ASSERT_EQ(navigated.count(), 1);
    EXPECT_EQ(navigated.at(0).at(0).toString(), QStringLiteral("/products/edit"));
    EXPECT_EQ(navigated.at(0).at(1).toString(), QStringLiteral("p1"));

    // The same code asks again and is counted again, so two scans of one product make a duplicate
    // count of 2.
    scan(QStringLiteral("86900001"));
    ASSERT_TRUE(settle([&] { return quick->prompts()->isOpen(); }));
    quick->prompts()->answer(false); // "Sonraki barkod"
    ASSERT_TRUE(settle([&] { return !quick->busy(); }));
    // Still the one navigation from the first answer; declining just frees the entry for the next
    // code.
    EXPECT_EQ(navigated.count(), 1);
    EXPECT_EQ(quick->duplicateCount(), 2);
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(productCount(), 1);
}

TEST_F(QuickEntryTest, SavedProductsAreCountedAndHandTheirCategoryAndUnitOn)
{
    QSignalSpy opened(quick.get(), &QuickProductEntry::addFormRequested);
    QSignalSpy closed(quick.get(), &QuickProductEntry::closeRequested);
    scan(QStringLiteral("86900001"));
    ASSERT_TRUE(settle([&] { return opened.count() == 1; }));
    // Called before the form is finished, as the values must be in place when the next code opens
    // a form. They come back as arguments 2 and 3 of addFormRequested.
    quick->rememberSaved(QStringLiteral("c1"), QStringLiteral("paket"));
    // A non-empty id counts as saved. No product p9 is in the ledger, so the counter goes by what
    // the form reports, and the barcode shown is the one scanned.
    quick->finishAddForm(QStringLiteral("p9"), false);
    ASSERT_TRUE(settle([&] { return !quick->busy(); }));
    EXPECT_EQ(quick->addedText(), QStringLiteral("Bu oturumda 1 ürün eklendi"));
    EXPECT_EQ(quick->lastSavedText(), QStringLiteral("Son kaydedilen barkod: 86900001"));

    scan(QStringLiteral("86900002"));
    ASSERT_TRUE(settle([&] { return opened.count() == 2; }));
    EXPECT_EQ(opened.at(1).at(2).toString(), QStringLiteral("c1"));
    EXPECT_EQ(opened.at(1).at(3).toString(), QStringLiteral("paket"));
    // With true the product is still counted, giving 2, and quick entry then asks to be closed.
    quick->finishAddForm(QStringLiteral("p10"), true); // "Kaydet ve Hızlı Moddan Çık"
    ASSERT_TRUE(settle([&] { return closed.count() == 1; }));
    EXPECT_EQ(quick->addedCount(), 2);
}

TEST_F(QuickEntryTest, ACodeScannedBeforeABusinessSwitchOpensNothing)
{
    QSignalSpy opened(quick.get(), &QuickProductEntry::addFormRequested);
    // The held ledger keeps the lookup unanswered, so the business switch falls between the scan
    // and its answer. The answer belongs to b1 and must not open a form under b2.
    ledger.hold();
    quick->submitCode(QStringLiteral("86900001"));
    session.setBusinessId(QStringLiteral("b2"));
    ledger.release();
    ASSERT_TRUE(settle([&] { return !quick->busy(); }));
    EXPECT_EQ(lastMessage(), QStringLiteral("İşletme değişti. Barkodu yeniden okutun."));
    EXPECT_EQ(opened.count(), 0);
}

TEST_F(QuickEntryTest, TheCaptureBoxCollectsAReadersKeys)
{
    QSignalSpy opened(quick.get(), &QuickProductEntry::addFormRequested);
    // The last two keys are taken as well, though they add nothing: the answer true says that the
    // box consumed the key, not that the text grew.
    for (int i = 0; i < 130; ++i)
        EXPECT_TRUE(quick->captureKey(Qt::Key_7, QStringLiteral("7")));
    EXPECT_EQ(quick->capture().size(), 128) << "keys beyond 128 are dropped";
    EXPECT_TRUE(quick->captureKey(Qt::Key_Backspace, QString()));
    EXPECT_EQ(quick->capture().size(), 127);
    EXPECT_FALSE(quick->captureKey(Qt::Key_Shift, QString())) << "no character, not taken";
    // Return submits the collected 127 characters as one code and empties the box, so the next
    // scan starts from nothing.
    EXPECT_TRUE(quick->captureKey(Qt::Key_Return, QStringLiteral("\r")));
    EXPECT_TRUE(quick->capture().isEmpty());
    ASSERT_TRUE(settle([&] { return opened.count() == 1; }));
    // The entry stays busy until finishAddForm is called, and during that time the box answers
    // false and leaves the key alone.
    EXPECT_FALSE(quick->captureKey(Qt::Key_7, QStringLiteral("7")))
        << "keys while the add form is open do not reach the box";
    EXPECT_TRUE(quick->capture().isEmpty());
}

TEST_F(QuickEntryTest, TheModeSwitchIsRememberedButTheRouteArgumentIsNot)
{
    // The mode is set before start, as for a route argument. It holds for this object, and the
    // stored preference must stay unset or false.
    QuickProductEntry fromRoute(repo, prefs);
    fromRoute.setDeviceMode(true);
    fromRoute.start();
    EXPECT_FALSE(prefs.value(QuickProductEntry::kDeviceModeKey, false).toBool());

    // Choosing the mode does write the preference, which a new object on the same preferences then
    // picks up in start.
    quick->chooseDeviceMode(true);
    EXPECT_TRUE(prefs.value(QuickProductEntry::kDeviceModeKey).toBool());
    QuickProductEntry again(repo, prefs);
    again.start();
    EXPECT_TRUE(again.deviceMode());
    EXPECT_TRUE(again.helpText().startsWith(QStringLiteral("Okuyucu barkodun ardından Enter")));
}

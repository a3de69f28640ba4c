// The voice credit screen and its review in the program's own window, over a guest shop in a
// private folder: a recording with a microphone put in (the program itself has none here), a
// transcription that fails and is offered again, Escape in the middle, and the review's new
// customer opened from the decision panel with a very long name and written to once.
//
// When KP_SCREENSHOT_DIR names a folder, a picture of each state is saved there at 1280×720 and
// 800×600; run under Xvfb with QT_QPA_PLATFORM=xcb for the real look.

#include "core/number_format.h"
#include "core/state_holders.h"
#include "database/app_database.h"
#include "features/business/business_service.h"
#include "features/smart_entry/audio_capture_device.h"
#include "features/smart_entry/ledger_text_rules.h"
#include "features/smart_entry/program_microphone.h"
#include "features/smart_entry/voice_credit_review_state.h"
#include "support/window_walk.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace kp::test {
namespace {

class PermittedMicrophone : public AudioCaptureDevice
{
public:
    QString path;
    QCoro::Task<bool> hasPermission() override { co_return true; }
    Result<> start(const QString &filePath) override
    {
        path = filePath;
        return Success();
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("aac-audio");
        const QString written = path;
        co_return written;
    }
    void cancel() override { }
};

class VoiceCreditWalk : public WindowWalk
{
protected:
    void TearDown() override { setProgramMicrophoneFactory({}); }

    /// The guest shop, as "Hemen Başla" makes it, on its first screen.
    db::Business guestShop()
    {
        EXPECT_TRUE(h->load(QStringLiteral("AppRoot { anchors.fill: parent }")))
            << h->errors().toStdString();
        EXPECT_TRUE(shows(QStringLiteral("Hemen Başla"), kStartMs));
        settled();
        clickNamed(QStringLiteral("startButton"));
        EXPECT_TRUE(h->waitFor(
            [] {
                return StateHolders::instance()
                    .get<BusinessService>()
                    .currentBusiness()
                    .has_value();
            },
            kStepMs));
        settled();
        return StateHolders::instance().get<BusinessService>().currentBusiness().value_or(
            db::Business {});
    }
    std::string texts() const { return h->visibleTexts().join(u" | ").toStdString(); }
    /// Escape as a person presses it: on the active window, where its shortcuts listen.
    void escape()
    {
        h->root()->window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(h->root()->window()));
        QTest::keyClick(h->root()->window(), Qt::Key_Escape);
        h->settle();
    }
};

TEST_P(VoiceCreditWalk, ARecordingThatCannotBeReadIsOfferedAgainAndEscapeLeaves)
{
    auto microphone = std::make_shared<PermittedMicrophone>();
    setProgramMicrophoneFactory([microphone] { return microphone; });
    guestShop();
    Router::instance().push(
        QStringLiteral("/voice-credit/advanced"), QVariantMap { { "asOrder", true } });
    ASSERT_TRUE(atRoute(QStringLiteral("/voice-credit/advanced")));
    ASSERT_TRUE(shows(QStringLiteral("Sesli Sipariş"))) << texts();
    ASSERT_TRUE(shows(QStringLiteral("Mikrofona dokunun")));
    settled();
    QQuickItem *finish = shown(QStringLiteral("finishButton"));
    ASSERT_NE(finish, nullptr);
    EXPECT_FALSE(finish->isEnabled()); // nothing said yet
    shot(QStringLiteral("voice_credit_ready"));

    clickNamed(QStringLiteral("microphoneButton"));
    // The running time counts real seconds: a slow machine may first draw it past 00:00.
    ASSERT_TRUE(h->waitFor(
        [&] {
            const QStringList shown = h->visibleTexts();
            return std::any_of(shown.begin(), shown.end(), [](const QString &t) {
                return QRegularExpression(QStringLiteral("^KAYDEDİLİYOR  \\d\\d:\\d\\d$"))
                    .match(t)
                    .hasMatch();
            });
        },
        kStepMs))
        << texts();
    EXPECT_TRUE(shows(QStringLiteral("■ DURDUR")));
    EXPECT_TRUE(finish->isEnabled());
    EXPECT_FALSE(microphone->path.isEmpty());
    shot(QStringLiteral("voice_credit_recording"));

    // Stopped: a shop whose server names no reading service (none answers here) is asked
    // nothing, nothing is sent, it is told why, and the recording is kept for a second send.
    clickNamed(QStringLiteral("recordButton"));
    ASSERT_TRUE(
        h->waitFor([&] { return shown(QStringLiteral("resendButton")) != nullptr; }, kStepMs))
        << texts();
    EXPECT_EQ(shown(QStringLiteral("aiConsentLater")), nullptr);
    EXPECT_NE(shown(QStringLiteral("errorCard")), nullptr);
    const QStringList told = h->visibleTexts();
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](const QString &t) {
        return t.startsWith(QStringLiteral("Akıllı giriş"));
    })) << texts();
    EXPECT_TRUE(QFile::exists(microphone->path));
    shot(QStringLiteral("voice_credit_resend"));
    clickNamed(QStringLiteral("errorCloseButton"));
    EXPECT_TRUE(h->waitFor([&] { return shown(QStringLiteral("errorCard")) == nullptr; }));

    // Escape in the middle: back where the screen was opened from, nothing left running.
    escape();
    EXPECT_TRUE(h->waitFor([] {
        return Router::instance().currentName() != QStringLiteral("/voice-credit/advanced");
    })) << texts();
    EXPECT_TRUE(h->errors().isEmpty()) << h->errors().toStdString();
}

TEST_P(VoiceCreditWalk, ANewCustomerOpenedFromThePanelGetsTheSale)
{
    const db::Business shop = guestShop();
    ASSERT_FALSE(shop.id.isEmpty());
    // A long-named customer already in the book: the sheet and the card shorten it.
    const QString longName = QStringLiteral("Kardeşler Toptan Gıda Temizlik Kırtasiye Züccaciye ")
        + QStringLiteral("Hırdavat ve Tekstil Ürünleri Pazarlama Ticaret Limited Şirketi");
    db::requireDatabase().runSync([&](db::SqliteConnection &c) {
        db::AppDatabase::insertCustomer(c,
            db::CustomersCompanion::insert(
                QStringLiteral("c-long"), shop.userId, shop.id, longName, {}));
        db::AppDatabase::insertProduct(c,
            db::ProductsCompanion::insert(
                QStringLiteral("p-simit"), shop.userId, shop.id, QStringLiteral("Simit"), 7.5, {}));
        return 0;
    });
    VoiceParseResult parse;
    parse.customerName = QStringLiteral("Zeynep Kara");
    VoiceParsedItem bread;
    bread.productName = QStringLiteral("Ekmek");
    bread.quantity = 3;
    bread.unitPrice = 15;
    bread.confidence = 0.55;
    parse.items = { bread };
    Router::instance().push(QStringLiteral("/voice-credit/review"),
        QVariantMap { { QStringLiteral("parseResult"), QVariant::fromValue(parse) },
            { QStringLiteral("originalTranscript"),
                QStringLiteral("Zeynep Kara 3 ekmek 15 lira") } });
    ASSERT_TRUE(shows(QStringLiteral("\"Zeynep Kara\" defterde yok"))) << texts();
    settled();
    QQuickItem *save = shown(QStringLiteral("reviewSaveButton"));
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled()); // no customer yet
    shot(QStringLiteral("voice_review_create_new"));

    // The customer sheet lists the long name; Escape closes the sheet, not the review.
    clickNamed(QStringLiteral("customerCard"));
    ASSERT_TRUE(popupShown(QStringLiteral("reviewCustomerSheet")));
    EXPECT_TRUE(shows(longName));
    shot(QStringLiteral("voice_review_customer_sheet"));
    escape();
    ASSERT_TRUE(popupClosed(QStringLiteral("reviewCustomerSheet")));
    EXPECT_TRUE(atRoute(QStringLiteral("/voice-credit/review")));

    // "Zeynep Kara adına aç": the dialog holds the spoken name; Escape leaves it unopened.
    clickNamed(QStringLiteral("panelButton_new"));
    ASSERT_TRUE(popupShown(QStringLiteral("newCustomerDialog")));
    QQuickItem *nameField = shown(QStringLiteral("newCustomerName"));
    ASSERT_NE(nameField, nullptr);
    EXPECT_EQ(nameField->property("text").toString(), QStringLiteral("Zeynep Kara"));
    escape();
    ASSERT_TRUE(popupClosed(QStringLiteral("newCustomerDialog")));
    EXPECT_TRUE(atRoute(QStringLiteral("/voice-credit/review")));
    EXPECT_FALSE(save->isEnabled());

    // Again, with the full name typed, "Aç" pressed twice in a hurry: one customer.
    clickNamed(QStringLiteral("panelButton_new"));
    ASSERT_TRUE(popupShown(QStringLiteral("newCustomerDialog")));
    type(shown(QStringLiteral("newCustomerName")), QStringLiteral("Zeynep Kara Bakkaliyesi"));
    QPointer<QQuickItem> open = shown(QStringLiteral("newCustomerOpen"));
    ASSERT_NE(open, nullptr);
    h->click(open);
    if (open && open->isVisible())
        h->click(open);
    ASSERT_TRUE(h->waitFor([&] { return save->isEnabled(); }, kStepMs)) << texts();
    EXPECT_TRUE(shows(QStringLiteral("Zeynep Kara Bakkaliyesi")));
    shot(QStringLiteral("voice_review_new_customer"));
    const auto created
        = ledgerRows(QStringLiteral("SELECT id, notes FROM customers WHERE name = ?"),
            { QStringLiteral("Zeynep Kara Bakkaliyesi") });
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created[0].value(QStringLiteral("notes")).toString(),
        QStringLiteral("Sesli veresiye sırasında oluşturuldu"));

    // The line is linked to a product picked from the list: its name and its price.
    clickNamed(QStringLiteral("pickProduct0"));
    ASSERT_TRUE(popupShown(QStringLiteral("reviewProductSheet")));
    ASSERT_TRUE(shows(QStringLiteral("Simit")));
    h->click(h->findText(QStringLiteral("Simit")));
    ASSERT_TRUE(popupClosed(QStringLiteral("reviewProductSheet")));
    ASSERT_TRUE(shows(QStringLiteral("✓ Ürün listesinden"))) << texts();
    EXPECT_EQ(
        shown(QStringLiteral("linePrice0"))->property("text").toString(), QStringLiteral("7,50"))
        << "the price as every money field holds it in Turkish";
    EXPECT_TRUE(shows(formatMoney(22.5)));

    // Saved twice in a hurry: one sale for the new customer, then the post-save sheet.
    QPointer<QQuickItem> saveButton = save;
    h->click(saveButton);
    if (saveButton && saveButton->isVisible())
        h->click(saveButton);
    ASSERT_TRUE(shows(QStringLiteral("Veresiye kaydedildi"))) << texts();
    shot(QStringLiteral("voice_review_post_save"));
    QQuickItem *close = h->findText(QStringLiteral("Kapat"));
    ASSERT_NE(close, nullptr);
    h->click(close);
    ASSERT_TRUE(h->waitFor(
        [] { return Router::instance().currentName() != QStringLiteral("/voice-credit/review"); }));
    const auto sales = ledgerRows(QStringLiteral("SELECT customer_id, total_amount FROM sales"));
    ASSERT_EQ(sales.size(), 1);
    EXPECT_EQ(sales[0].value(QStringLiteral("customer_id")).toString(),
        created[0].value(QStringLiteral("id")).toString());
    EXPECT_DOUBLE_EQ(sales[0].value(QStringLiteral("total_amount")).toDouble(), 22.5);
    const auto items
        = ledgerRows(QStringLiteral("SELECT product_id, product_name FROM sale_items"));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].value(QStringLiteral("product_id")).toString(), QStringLiteral("p-simit"));
    EXPECT_EQ(items[0].value(QStringLiteral("product_name")).toString(), QStringLiteral("Simit"));
    EXPECT_TRUE(h->errors().isEmpty()) << h->errors().toStdString();
}

// The welcome page's own example, "Mert’e 450 lira yaz", read by the on-device rules (as when the
// server's reading fails or consent is refused): the review finds the customer already in the
// book, "Mert Aydın", not a new "Mert'e", and writes ₺450 to him.
TEST_P(VoiceCreditWalk, TheWelcomePagesExampleWritesToTheCustomerInTheBook)
{
    const db::Business shop = guestShop();
    ASSERT_FALSE(shop.id.isEmpty());
    db::requireDatabase().runSync([&](db::SqliteConnection &c) {
        db::AppDatabase::insertCustomer(c,
            db::CustomersCompanion::insert(
                QStringLiteral("c-mert"), shop.userId, shop.id, QStringLiteral("Mert Aydın"), {}));
        db::AppDatabase::insertCustomer(c,
            db::CustomersCompanion::insert(
                QStringLiteral("c-ayse"), shop.userId, shop.id, QStringLiteral("Ayşe Kaya"), {}));
        return 0;
    });
    const QString said = QStringLiteral("Mert’e 450 lira yaz");
    const VoiceParseResult parse = parseLedgerTextWithRules(said, VoiceLanguage::turkish);
    Router::instance().push(QStringLiteral("/voice-credit/review"),
        QVariantMap { { QStringLiteral("parseResult"), QVariant::fromValue(parse) },
            { QStringLiteral("originalTranscript"), said } });
    ASSERT_TRUE(atRoute(QStringLiteral("/voice-credit/review")));
    // "Mert" is the likely "Mert Aydın": offered to confirm, with no new customer proposed.
    ASSERT_TRUE(shows(QStringLiteral("Evet, Mert Aydın"))) << texts();
    EXPECT_TRUE(shows(formatMoney(450))) << texts();
    EXPECT_EQ(h->findText(QStringLiteral("\"Mert\" defterde yok")), nullptr);
    settled();
    shot(QStringLiteral("voice_review_welcome_example"));
    clickNamed(QStringLiteral("panelButton_choose"));
    ASSERT_TRUE(shows(QStringLiteral("Mert Aydın"))) << texts();
    shot(QStringLiteral("voice_review_welcome_example_chosen"));
    QQuickItem *save = shown(QStringLiteral("reviewSaveButton"));
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(h->waitFor([&] { return save->isEnabled(); }, kStepMs)) << texts();
    h->click(save);
    ASSERT_TRUE(shows(QStringLiteral("Veresiye kaydedildi"))) << texts();
    const auto sales = ledgerRows(QStringLiteral("SELECT customer_id, total_amount FROM sales"));
    ASSERT_EQ(sales.size(), 1);
    EXPECT_EQ(sales[0].value(QStringLiteral("customer_id")).toString(), QStringLiteral("c-mert"));
    EXPECT_DOUBLE_EQ(sales[0].value(QStringLiteral("total_amount")).toDouble(), 450);
    EXPECT_EQ(ledgerRows(QStringLiteral("SELECT id FROM customers")).size(), 2);
    EXPECT_TRUE(h->errors().isEmpty()) << h->errors().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sizes, VoiceCreditWalk, walkSizes(), sizeName);

} // namespace
} // namespace kp::test

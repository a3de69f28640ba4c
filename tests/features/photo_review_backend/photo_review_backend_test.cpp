// A photographed ledger page through the app's real backend client and the gateway, whose
// reading function forwards to a fake AI provider that answers two transactions; the records
// are reviewed and saved into a real ledger: one new customer and two credit sales with the
// read lines, a double press that writes once and a swipe during the save that costs no other
// record.

#include "client_fixture.h"
#include "fake_ai_provider.h"

#include "core/preferences.h"
#include "features/ledger_screens/screen_fixture.h"
#include "features/smart_entry/ai_consent_store.h"
#include "features/smart_entry/ocr_review_page_state.h"
#include "features/smart_entry/ocr_review_screen_state.h"
#include "features/smart_entry/photo_reading_service.h"
#include "features/smart_entry/smart_reading_provider.h"
#include "support/await_task.h"
#include "support/temp_dir.h"

#include <QImage>
#include <QPainter>

namespace kp::test {
namespace {

// The totals are left out and must follow from quantity and unit price: 2 × 40 + 1 × 25 = 105 for
// the first customer and 3 × 10 = 30 for the second. Only the first item carries a confidence and
// only the second a unit, so the reading also has to cope with their absence.
const QJsonObject twoTransactions { { "transactions",
    QJsonArray { QJsonObject { { "customerName", "Ayşe Kaya" },
                     { "items",
                         QJsonArray { QJsonObject { { "productName", "Çay" }, { "quantity", 2 },
                                          { "unitPrice", 40 }, { "confidence", 0.91 } },
                             QJsonObject { { "productName", "Şeker" }, { "quantity", 1 },
                                 { "unitPrice", 25 }, { "unit", "kg" } } } } },
        QJsonObject { { "customerName", "Mehmet Demir" },
            { "items",
                QJsonArray { QJsonObject { { "productName", "Ekmek" }, { "quantity", 3 },
                    { "unitPrice", 10 } } } } } } } };

// Joins the signed-in client, the gateway and the fake AI provider into one reading service. Each
// part is built from the one before, so the order of the set-up matters.
class PhotoReviewBackendTest : public ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        // Keeps preferences in memory, so that a run neither reads nor changes stored ones.
        Preferences::setInstance(std::make_shared<MemoryPreferences>());
        kpb::AiProviderSettings ai;
        // The gateway receives these settings when it starts, so the fake provider's address has
        // to be filled in before that.
        ai.baseUrl = provider.baseUrl();
        ai.apiKey = "sk-fake-provider-key";
        ai.chatTimeoutMs = 5000;
        m_gateway = startGateway(true, 8 * 1024 * 1024, ai);
        // A fatal failure during set-up skips the test body, so the test never runs without a
        // gateway.
        ASSERT_TRUE(m_gateway);
        account(QStringLiteral("foto@example.com"));
        client = makeClient();
        const auto in = awaitTask(
            client->signInWithPassword({ QStringLiteral("foto@example.com"), {} }, kPassword));
        ASSERT_TRUE(in.isSuccess()) << qPrintable(in.toString());
        // Answers yes at once, so the reading does not wait for a person.
        consent.setAsker([]() -> QCoro::Task<std::optional<bool>> { co_return true; });
        // The service gets plain pointers to the client and the consent store. Both are declared
        // before it and are therefore destroyed after it.
        reading = std::make_unique<PhotoReadingService>(client.get(), &consent);
        reading->setEndpoint(QUrl(m_gateway->url()), QString::fromLatin1(m_gateway->anonKey()));
    }
    void TearDown() override
    {
        // The instance is process-wide and would otherwise carry over into the next test.
        Preferences::setInstance(nullptr);
        ClientTest::TearDown();
    }
    /// A photographed page: a JPEG of ruled lines and handwriting-like strokes.
    QString photo()
    {
        // The provider's answer is scripted, so the drawing need not be legible; it only has to be
        // a real image that can be encoded and sent.
        QImage page(1400, 1000, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter p(&page);
        p.setPen(QPen(Qt::blue, 2));
        for (int y = 80; y < 1000; y += 60)
            p.drawLine(40, y, 1360, y);
        p.setPen(QPen(Qt::black, 4));
        p.drawText(80, 70, QStringLiteral("Ayşe Kaya  2 çay 80  1 şeker 25"));
        p.drawText(80, 190, QStringLiteral("Mehmet Demir  3 ekmek 30"));
        // The painter must finish with the image before it is saved.
        p.end();
        const QString path = dir.file(QStringLiteral("defter.jpg"));
        // An ASSERT would not compile here, because it returns without a value and this method
        // returns a string.
        EXPECT_TRUE(page.save(path, "JPEG", 90));
        return path;
    }

    kpb::test::FakeAiProvider provider;
    std::unique_ptr<HttpBackendClient> client;
    AiConsentStore consent;
    std::unique_ptr<PhotoReadingService> reading;
    TempDir dir;
};

TEST_F(PhotoReviewBackendTest, APageOfTwoTransactionsIsReviewedAndSavedAsTwoCreditSales)
{
    // Scripted before the reading starts, since the request is answered from it.
    provider.script(kpb::test::FakeAiProvider::chat(twoTransactions));
    SmartReadingProvider readings(
        [this](QString sector, QString path, QList<ReadingCatalogueEntry> katalog,
            OcrProgressCallback onProgress) {
            return reading->readLedgerPhoto(
                std::move(sector), std::move(path), std::move(katalog), std::move(onProgress));
        });
    awaitTask(readings.readPhoto(photo()));
    ASSERT_EQ(readings.state(), OcrTransactionState::reviewing)
        << qPrintable(readings.errorMessage().value_or(QString()));
    ASSERT_EQ(readings.records().size(), 2);
    // Both transactions come from a single gateway request and, as checked next, a single provider
    // call.
    EXPECT_EQ(requestsTo(QStringLiteral("function:parse-ledger-text-advanced")), 1);
    ASSERT_EQ(provider.received().size(), 1);
    EXPECT_TRUE(provider.received()[0].body.contains("data:image/jpeg;base64,"));

    // The shop's ledger: Mehmet Demir is on the books, Ayşe Kaya is not.
    ScreenFixture shop;
    // Opens with a balance of 50, which the later sale has to add to rather than replace.
    shop.addCustomer(QStringLiteral("mehmet"), QStringLiteral("Mehmet Demir"), 50);
    OcrReviewScreenState screen;
    screen.setProvider(&readings);
    ReviewSavePorts ports;
    ports.database = shop.ledger.handle();
    ports.clock = &shop.clock;
    ports.ids = &shop.ids;
    screen.setSavePorts(ports);
    // Each page is tied to its record by key, not by position, because positions shift once a
    // saved record leaves the list.
    auto first = std::make_unique<OcrReviewPageState>();
    first->setScreen(&screen);
    first->setRecordKey(readings.records()[0].key);
    first->start();
    auto second = std::make_unique<OcrReviewPageState>();
    second->setScreen(&screen);
    second->setRecordKey(readings.records()[1].key);
    second->start();
    // The customer lookup finishes later, so the test waits until the first page has settled on a
    // new customer and the second has found the existing one.
    ASSERT_TRUE(shop.ledger.settleUntil(
        [&] { return !first->registeredMode() && second->selectedCustomer().has_value(); }));
    EXPECT_EQ(first->customerName(), QStringLiteral("Ayşe Kaya"));
    EXPECT_EQ(second->selectedCustomer()->id, QStringLiteral("mehmet"));

    // Save pressed twice while the ledger is busy, and a swipe to the second record meanwhile.
    shop.ledger.hold();
    first->save();
    first->save();
    screen.setCurrentIndex(1);
    EXPECT_TRUE(screen.saving());
    shop.ledger.release();
    ASSERT_TRUE(shop.ledger.settleUntil([&] { return readings.records().size() == 1; }));
    // The save must remove the record it began with, not the one swiped to. The remaining record
    // then moves from position 1 to 0, and its page follows.
    EXPECT_EQ(readings.records()[0].customerName, std::optional(QStringLiteral("Mehmet Demir")));
    EXPECT_EQ(readings.currentIndex(), 0);
    EXPECT_EQ(second->recordIndex(), 0);
    screen.prompts()->answer(QStringLiteral("kapat"));
    second->save();
    ASSERT_TRUE(shop.ledger.settleUntil([&] { return readings.records().isEmpty(); }));

    // One customer existed and one was added. A repeated write for Ayşe Kaya, or a failed match
    // for Mehmet Demir, would make it 3.
    EXPECT_EQ(shop.customerCount(), 2) << "one new customer";
    // The new customer's id is generated during the save, so it is looked up by name.
    const QString ayse = shop.ledger
                             .scalar(QStringLiteral("SELECT id FROM customers WHERE name = ?"),
                                 { QStringLiteral("Ayşe Kaya") })
                             .toString();
    ASSERT_FALSE(ayse.isEmpty());
    EXPECT_DOUBLE_EQ(shop.balanceOf(ayse), 105);
    // The opening 50 plus 3 × 10 from the sale.
    EXPECT_DOUBLE_EQ(shop.balanceOf(QStringLiteral("mehmet")), 80);
    EXPECT_EQ(shop.ledger.count(QStringLiteral("SELECT COUNT(*) FROM sales WHERE sale_type = "
                                               "'credit'")),
        2);
    // Unit prices 40, 25 and 10 are all different, so sorting by them gives a fixed order: Çay,
    // Şeker, Ekmek.
    const auto items = shop.ledger.sync([](db::SqliteConnection &c) {
        return c.query(QStringLiteral("SELECT s.customer_id, i.product_name, i.quantity, "
                                      "i.unit_price, i.unit FROM sale_items i JOIN sales s ON "
                                      "s.id = i.sale_id ORDER BY i.unit_price DESC"));
    });
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].value(QStringLiteral("product_name")).toString(), QStringLiteral("Çay"));
    EXPECT_EQ(items[0].value(QStringLiteral("customer_id")).toString(), ayse);
    EXPECT_DOUBLE_EQ(items[0].value(QStringLiteral("quantity")).toDouble(), 2);
    EXPECT_EQ(items[1].value(QStringLiteral("unit")).toString(), QStringLiteral("kg"));
    EXPECT_EQ(items[2].value(QStringLiteral("customer_id")).toString(), QStringLiteral("mehmet"));
    // The state reaches completed once no record is left to review.
    EXPECT_EQ(readings.state(), OcrTransactionState::completed);
}

} // namespace
} // namespace kp::test

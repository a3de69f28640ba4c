// The photo review in the program's own window: AppRoot with the real start-up, a guest shop
// with a real encrypted ledger in a private folder, and a reading of a photographed ledger
// page with two transactions in the app's reading holder. The first record is for a customer
// who is not on the books and is saved as a new customer with its credit sale; save is pressed
// twice and the pages are swiped while the write waits, and leaving is refused meanwhile. The
// second record's customer is found by the read name. The ledger then holds one new customer
// and two credit sales with the read lines, and the program is back on its first screen.
//
// When KP_SCREENSHOT_DIR names a folder, a picture of every step is saved there; run under
// Xvfb with QT_QPA_PLATFORM=xcb for the real look:
//   KP_SCREENSHOT_DIR=/tmp/review QT_QPA_PLATFORM=xcb DISPLAY=:N
//   build/tests/test_features_photo_review_walk

#include "support/window_walk.h"

#include "core/state_holders.h"
#include "database/app_database.h"
#include "features/products/goods_receipt_state.h"
#include "features/smart_entry/batch_upload_provider.h"
#include "features/smart_entry/smart_reading_provider.h"
#include "support/await_task.h"
#include "ui/snack_bars.h"

#include <QImage>
#include <QSemaphore>

using namespace kp;

namespace {

using test::kStartMs;
using test::kStepMs;

OcrItem readItem(const char *name, double quantity, double unitPrice, double confidence)
{
    OcrItem i;
    i.productName = QString::fromUtf8(name);
    i.quantity = quantity;
    i.unitPrice = unitPrice;
    i.totalPrice = quantity * unitPrice;
    i.confidence = confidence;
    i.originalLine = QStringLiteral("%1 %2 x %3").arg(i.productName).arg(quantity).arg(unitPrice);
    return i;
}

class PhotoReviewWalk : public test::WindowWalk
{
protected:
    void SetUp() override
    {
        WindowWalk::SetUp();
        // The app's reading holder, filled by a reading that answers the photographed page.
        StateHolders::instance().setFactory(
            QStringLiteral("SmartReadingProvider"), [this](StateHolders &) {
                auto *made = new SmartReadingProvider(
                    [this](QString, QString, QList<ReadingCatalogueEntry>,
                        OcrProgressCallback) -> QCoro::Task<OcrParseResult> {
                        OcrParseResult r = page;
                        co_return r;
                    });
                provider = made;
                return made;
            });
    }
    void TearDown() override
    {
        StateHolders::instance().reset();
        WindowWalk::TearDown();
    }
    /// The guest shop's home, as a new shop owner reaches it.
    void openShop() { ASSERT_NO_FATAL_FAILURE(openGuestShop(QStringLiteral("Ayşe’nin Bakkalı"))); }
    /// The named item on the page in view (the other pages are laid out beside it).
    QQuickItem *onPage(const QString &name)
    {
        QQuickItem *pages = shown(QStringLiteral("reviewPages"));
        auto *current = pages ? pages->property("currentItem").value<QQuickItem *>() : nullptr;
        if (!current)
            return nullptr;
        for (QQuickItem *item : current->findChildren<QQuickItem *>())
            if (item->objectName() == name && item->isVisible())
                return item;
        return nullptr;
    }
    QQuickItem *saveButton() { return onPage(QStringLiteral("saveRecordButton")); }
    int count(const QString &sql) { return ledgerRows(sql).first().at(0).toInt(); }
    /// Holds the database thread until release() (or the end of the test).
    struct LedgerHold
    {
        std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
        bool released = false;
        void release()
        {
            if (!std::exchange(released, true))
                gate->release();
        }
        ~LedgerHold() { release(); }
    };
    std::unique_ptr<LedgerHold> holdLedger()
    {
        auto hold = std::make_unique<LedgerHold>();
        auto started = std::make_shared<QSemaphore>();
        db::requireDatabase().executor().run([gate = hold->gate, started](db::SqliteConnection &) {
            started->release();
            gate->acquire();
        });
        started->acquire();
        return hold;
    }
    void closeSheet()
    {
        ASSERT_TRUE(popupShown(QStringLiteral("postSaveSheet")));
        ASSERT_TRUE(shows(QStringLiteral("Fişten veresiye kaydedildi")));
        QQuickItem *close = nullptr;
        ASSERT_TRUE(h->waitFor([&] {
            close = nullptr;
            QList<QQuickItem *> pending { h->root()->window()->contentItem() };
            while (!pending.isEmpty()) {
                QQuickItem *item = pending.takeFirst();
                if (item->inherits("QQuickAbstractButton") && item->isVisible()
                    && item->property("text").toString() == QStringLiteral("Kapat"))
                    close = item;
                pending << item->childItems();
            }
            return close != nullptr;
        }));
        h->click(close);
        ASSERT_TRUE(popupClosed(QStringLiteral("postSaveSheet")));
    }

    OcrParseResult page;
    QPointer<SmartReadingProvider> provider;
};

} // namespace

TEST_P(PhotoReviewWalk, APhotographedPageOfTwoRecordsIsSavedAsTwoCreditSales)
{
    openShop();
    const QString business
        = ledgerRows(QStringLiteral("SELECT id FROM businesses LIMIT 1")).first().at(0).toString();
    ledgerRows(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, balance) "
                              "VALUES ('mehmet', 'guest-local-user', ?, 'Mehmet Demir', 50)"),
        { business });

    OcrTransaction first;
    first.customerName = QStringLiteral("Ayşe Kaya");
    first.items = { readItem("Çay Filiz", 2, 40, 0.93), readItem("Toz Şeker", 1, 25, 0.55) };
    OcrTransaction second;
    second.customerName = QStringLiteral("Mehmet Demir");
    second.items = { readItem("Ekmek", 3, 10, 0.35) };
    page = OcrParseResult { true, { first, second }, std::nullopt };
    auto *reading = qobject_cast<SmartReadingProvider *>(
        StateHolders::instance().get(QStringLiteral("SmartReadingProvider")));
    ASSERT_NE(reading, nullptr);
    test::awaitTask(reading->readPhoto(QStringLiteral("defter.jpg")));
    ASSERT_EQ(reading->records().size(), 2);

    Router::instance().push(QStringLiteral("/ocr/review"));
    ASSERT_TRUE(atRoute(QStringLiteral("/ocr/review")));
    settled();
    ASSERT_TRUE(shows(QStringLiteral("Veresiye Kontrol")));
    ASSERT_TRUE(shows(QStringLiteral("İşlem 1 / 2")));
    // Nobody named Ayşe Kaya is on the books: the first page offers her as a new customer.
    ASSERT_TRUE(h->waitFor([&] {
        QQuickItem *name = onPage(QStringLiteral("newCustomerName"));
        return name && name->property("text").toString() == QStringLiteral("Ayşe Kaya");
    })) << h->visibleTexts().join(u" | ").toStdString();
    ASSERT_TRUE(shows(QStringLiteral("Kaydet & Sonrakine Geç")));
    EXPECT_TRUE(h->errors().isEmpty()) << h->errors().toStdString();
    shot(QStringLiteral("00_review_first_record"));

    // Save, twice in a hurry, while the ledger is busy; then swipe to the other record and try
    // to leave.
    const auto gate = holdLedger();
    QQuickItem *save = saveButton();
    ASSERT_NE(save, nullptr);
    reveal(save);
    h->click(save);
    h->click(save);
    ASSERT_TRUE(h->waitFor([&] { return save->property("isLoading").toBool(); }))
        << SnackBars::instance().message().toStdString() << " | "
        << h->visibleTexts().join(u" | ").toStdString();
    QQuickItem *pages = shown(QStringLiteral("reviewPages"));
    ASSERT_NE(pages, nullptr);
    pages->setProperty("currentIndex", 1);
    ASSERT_TRUE(shows(QStringLiteral("İşlem 2 / 2")));
    QTest::keyClick(h->root()->window(), Qt::Key_Escape);
    h->settle();
    EXPECT_EQ(Router::instance().currentName(), QStringLiteral("/ocr/review"))
        << "leaving is refused while the save runs";
    shot(QStringLiteral("01_saving_while_swiped"));
    gate->release();

    closeSheet();
    // Only the saved record left: the page in view still shows Mehmet Demir's record.
    ASSERT_TRUE(h->waitFor([&] { return reading->records().size() == 1; }));
    EXPECT_EQ(reading->records()[0].customerName, std::optional(QStringLiteral("Mehmet Demir")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sales")), 1) << "two presses, one sale";
    ASSERT_TRUE(shows(QStringLiteral("Kaydet & Bitir")));
    ASSERT_TRUE(shows(QStringLiteral("✓ Mehmet Demir"))) << "the read name found its customer";
    EXPECT_EQ(shown(QStringLiteral("screenSubtitle")), nullptr);
    shot(QStringLiteral("02_second_record"));

    QQuickItem *last = saveButton();
    ASSERT_NE(last, nullptr);
    reveal(last);
    inView(last);
    h->click(last);
    ASSERT_TRUE(h->waitFor([&] { return reading->records().isEmpty(); }))
        << SnackBars::instance().message().toStdString();
    closeSheet();
    ASSERT_TRUE(atRoute(QStringLiteral("/home")));
    settled();

    const auto customers
        = ledgerRows(QStringLiteral("SELECT id, name, balance FROM customers ORDER BY name"));
    ASSERT_EQ(customers.size(), 2) << "one new customer beside the one on the books";
    EXPECT_EQ(customers[0].at(1).toString(), QStringLiteral("Ayşe Kaya"));
    EXPECT_DOUBLE_EQ(customers[0].at(2).toDouble(), 105);
    EXPECT_DOUBLE_EQ(customers[1].at(2).toDouble(), 80);
    const auto sales = ledgerRows(
        QStringLiteral("SELECT customer_id, total_amount FROM sales WHERE sale_type = 'credit' "
                       "ORDER BY total_amount"));
    ASSERT_EQ(sales.size(), 2);
    EXPECT_EQ(sales[0].at(0).toString(), QStringLiteral("mehmet"));
    EXPECT_EQ(sales[1].at(0).toString(), customers[0].at(0).toString());
    const auto items = ledgerRows(QStringLiteral(
        "SELECT product_name, quantity, unit_price FROM sale_items ORDER BY product_name"));
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].at(0).toString(), QStringLiteral("Ekmek"));
    EXPECT_EQ(items[1].at(0).toString(), QStringLiteral("Toz Şeker"));
    EXPECT_EQ(items[2].at(0).toString(), QStringLiteral("Çay Filiz"));
    EXPECT_DOUBLE_EQ(items[2].at(1).toDouble(), 2);
    EXPECT_TRUE(h->errors().isEmpty()) << h->errors().toStdString();
    shot(QStringLiteral("03_back_home"));
}

// A refused price holds the save back with its refusal on show, and keeps both when a line added
// through the add dialog draws the rows anew (its line's price is only the readable "5" typed
// before it); once corrected, the save writes the record as its rows show it.
TEST_P(PhotoReviewWalk, ARefusedPriceStaysOnShowWhenALineIsAddedUntilItIsCorrected)
{
    openShop();
    OcrTransaction record;
    record.customerName = QStringLiteral("Ayşe Kaya");
    record.items = { readItem("Çay Filiz", 2, 40, 0.93) };
    page = OcrParseResult { true, { record }, std::nullopt };
    auto *reading = qobject_cast<SmartReadingProvider *>(
        StateHolders::instance().get(QStringLiteral("SmartReadingProvider")));
    ASSERT_NE(reading, nullptr);
    test::awaitTask(reading->readPhoto(QStringLiteral("defter.jpg")));
    Router::instance().push(QStringLiteral("/ocr/review"));
    ASSERT_TRUE(atRoute(QStringLiteral("/ocr/review")));
    settled();
    ASSERT_TRUE(h->waitFor([&] {
        QQuickItem *name = onPage(QStringLiteral("newCustomerName"));
        return name && name->property("text").toString() == QStringLiteral("Ayşe Kaya");
    })) << h->visibleTexts().join(u" | ").toStdString();

    const QString refusal = QStringLiteral("Çay Filiz: birim fiyat okunamadı");
    auto pressSave = [&] {
        SnackBars::instance().show(QStringLiteral("-"));
        QQuickItem *save = saveButton();
        ASSERT_NE(save, nullptr);
        reveal(save);
        h->click(save);
    };
    auto refusedOnShow = [&] {
        QQuickItem *price = textInputIn(QStringLiteral("linePrice0"));
        return price && price->property("text").toString() == QStringLiteral("5,,5")
            && shown(QStringLiteral("linePriceError0"));
    };
    ASSERT_TRUE(h->waitFor([&] { return textInputIn(QStringLiteral("linePrice0")) != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(
        type(textInputIn(QStringLiteral("linePrice0")), QStringLiteral("5,,5")));
    ASSERT_NO_FATAL_FAILURE(pressSave());
    ASSERT_TRUE(h->waitFor([&] { return SnackBars::instance().message() == refusal; }))
        << SnackBars::instance().message().toStdString();
    EXPECT_TRUE(refusedOnShow());
    shot(QStringLiteral("20_refused_price"));

    ASSERT_NO_FATAL_FAILURE(clickInWindow(QStringLiteral("addLineButton")));
    ASSERT_TRUE(popupShown(QStringLiteral("reviewAddLineDialog")));
    settled();
    ASSERT_NO_FATAL_FAILURE(fill(QStringLiteral("addLineName"), QStringLiteral("Simit")));
    ASSERT_NO_FATAL_FAILURE(fill(QStringLiteral("addLinePrice"), QStringLiteral("5")));
    ASSERT_NO_FATAL_FAILURE(clickInWindow(QStringLiteral("addLineConfirm")));
    ASSERT_TRUE(popupClosed(QStringLiteral("reviewAddLineDialog")));
    // The rows drawn anew: the first still shows what was typed, with its refusal.
    ASSERT_TRUE(h->waitFor([&] { return shown(QStringLiteral("reviewRow1")) != nullptr; }));
    EXPECT_TRUE(h->waitFor(refusedOnShow)) << h->visibleTexts().join(u" | ").toStdString();
    shot(QStringLiteral("21_line_added"));
    ASSERT_NO_FATAL_FAILURE(pressSave());
    ASSERT_TRUE(h->waitFor([&] { return SnackBars::instance().message() == refusal; }))
        << SnackBars::instance().message().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sales")), 0);

    ASSERT_NO_FATAL_FAILURE(
        type(textInputIn(QStringLiteral("linePrice0")), QStringLiteral("12,50")));
    ASSERT_TRUE(h->waitFor([&] { return !shown(QStringLiteral("linePriceError0")); }));
    ASSERT_NO_FATAL_FAILURE(pressSave());
    closeSheet();
    const auto sales = ledgerRows(QStringLiteral("SELECT total_amount FROM sales"));
    ASSERT_EQ(sales.size(), 1);
    EXPECT_DOUBLE_EQ(sales.first().at(0).toDouble(), 2 * 12.5 + 5);
    EXPECT_TRUE(h->errors().isEmpty()) << h->errors().toStdString();
}

TEST_P(PhotoReviewWalk, TheBatchUploadAndTheInvoicePhotoCardAsTheOwnerSeesThem)
{
    openShop();
    const QString business
        = ledgerRows(QStringLiteral("SELECT id FROM businesses LIMIT 1")).first().at(0).toString();
    ledgerRows(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, balance) "
                              "VALUES ('mehmet', 'guest-local-user', ?, 'Mehmet Demir', 50)"),
        { business });
    QStringList photos;
    for (int i = 1; i <= 3; ++i) {
        QImage page(600, 800, QImage::Format_RGB32);
        page.fill(QColor(250, 246, 230));
        const QString path = home.file(QStringLiteral("sayfa%1.jpg").arg(i));
        ASSERT_TRUE(page.save(path, "JPEG"));
        photos << path;
    }

    Router::instance().push(QStringLiteral("/batch-upload"));
    ASSERT_TRUE(atRoute(QStringLiteral("/batch-upload")));
    settled();
    ASSERT_TRUE(shows(QStringLiteral("Toplu Veresiye Girişi")));
    ASSERT_TRUE(shows(QStringLiteral("Galeriden Fotoğraf Seç")));
    shot(QStringLiteral("10_batch_start"));
    auto *batch = qobject_cast<BatchUploadProvider *>(
        StateHolders::instance().get(QStringLiteral("BatchUploadProvider")));
    ASSERT_NE(batch, nullptr);
    ASSERT_TRUE(h->waitFor([&] { return batch->customers()->count() == 1; }));
    batch->finishPicking({ QUrl::fromLocalFile(photos[0]), QUrl::fromLocalFile(photos[1]),
        QUrl::fromLocalFile(photos[2]) });
    batch->setBatchCustomer(QStringLiteral("mehmet"));
    ASSERT_TRUE(shows(QStringLiteral("3 fotoğraf seçildi")));
    ASSERT_TRUE(shows(QStringLiteral("Tümünü İşle")));
    EXPECT_TRUE(shown(QStringLiteral("processAll"))->isEnabled());
    shot(QStringLiteral("11_batch_ready"));
    // Leaving and coming back shows the same selection.
    Router::instance().back();
    ASSERT_TRUE(atRoute(QStringLiteral("/home")));
    settled();
    Router::instance().push(QStringLiteral("/batch-upload"));
    ASSERT_TRUE(atRoute(QStringLiteral("/batch-upload")));
    ASSERT_TRUE(shows(QStringLiteral("3 fotoğraf seçildi")));
    clickNamed(QStringLiteral("removePhoto0"));
    ASSERT_TRUE(shows(QStringLiteral("2 fotoğraf seçildi")));
    Router::instance().back();
    ASSERT_TRUE(atRoute(QStringLiteral("/home")));
    settled();

    Router::instance().push(QStringLiteral("/stock/quick-entry"));
    ASSERT_TRUE(atRoute(QStringLiteral("/stock/quick-entry")));
    settled();
    ASSERT_TRUE(shows(QStringLiteral("Fatura / İrsaliye Fotoğrafı")));
    ASSERT_TRUE(shows(QStringLiteral("Bilgisayardan Seç")));
    shot(QStringLiteral("12_receipt_photo_card"));
    GoodsReceiptState *receipt = nullptr;
    ASSERT_TRUE(h->waitFor([&] {
        const auto found = h->root()->window()->findChildren<GoodsReceiptState *>();
        receipt = found.isEmpty() ? nullptr : found.last();
        return receipt != nullptr;
    }));
    receipt->pickPhoto(QUrl::fromLocalFile(photos[2]));
    ASSERT_TRUE(shows(QStringLiteral("Faturayı Okutur")));
    shot(QStringLiteral("13_receipt_photo_picked"));
    clickNamed(QStringLiteral("closeInvoicePhoto"));
    ASSERT_TRUE(shows(QStringLiteral("Bilgisayardan Seç")));
    EXPECT_TRUE(h->errors().isEmpty()) << h->errors().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sizes, PhotoReviewWalk, test::walkSizes(), test::sizeName);

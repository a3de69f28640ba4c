// Reading a photo in the program's own window: AppRoot with the real start-up, a guest shop in
// a private folder, the app-wide reading holder answering through a reader the test ends when
// it wants. The photo entry of the credit-options screen hands a picked photo to the capture
// screen; the capture screen shows the reading's progress, its failure with the three ways on,
// the retry that leads to the review, the guide, the sectors and the crop question; the product
// form's photo field opens its picture sheet and takes a picked photo made smaller.
//
// When KP_SCREENSHOT_DIR names a folder, a picture of every step is saved there; run under
// Xvfb with QT_QPA_PLATFORM=xcb for the real look:
//   KP_SCREENSHOT_DIR=/tmp/photo QT_QPA_PLATFORM=xcb DISPLAY=:N
//   build/tests/test_features_photo_capture_walk

#include "core/state_holders.h"
#include "features/smart_entry/photo_capture_state.h"
#include "features/smart_entry/smart_reading_provider.h"
#include "support/test_photos.h"
#include "support/window_walk.h"
#include "ui/photo_picker.h"

#include <QFile>
#include <QImageReader>
#include <QQmlEngine>
#include <QTimer>

#include <qcoro/qcorosignal.h>

using namespace kp;

namespace {

using test::kStartMs;
using test::kStepMs;

/// The readings the walk ends by hand, in the order they started.
struct Readings
{
    struct Held
    {
        QTimer release;
        OcrParseResult result;
        OcrProgressCallback onProgress;
    };
    QList<std::shared_ptr<Held>> started;

    void finish(int index, OcrParseResult result)
    {
        started[index]->result = std::move(result);
        started[index]->release.start(0);
    }
};

OcrParseResult twoRecords()
{
    OcrTransaction a;
    a.customerName = QStringLiteral("Ahmet Yılmaz");
    a.items = { OcrItem { 2, QStringLiteral("Ekmek"), 10, 20, 0.9, std::nullopt, std::nullopt } };
    OcrTransaction b;
    b.customerName = QStringLiteral("Ayşe Demir");
    b.items = { OcrItem { 1, QStringLiteral("Süt"), 35, 35, 0.9, std::nullopt, std::nullopt } };
    return { true, { a, b }, std::nullopt };
}

class PhotoCaptureWalk : public test::WindowWalk
{
protected:
    void SetUp() override
    {
        test::WindowWalk::SetUp();
        StateHolders::instance().setFactory(
            QStringLiteral("SmartReadingProvider"), [this](StateHolders &) {
                return new SmartReadingProvider(
                    [this](QString, QString, QList<ReadingCatalogueEntry>,
                        OcrProgressCallback onProgress) -> QCoro::Task<OcrParseResult> {
                        auto held = std::make_shared<Readings::Held>();
                        held->release.setSingleShot(true);
                        held->onProgress = std::move(onProgress);
                        readings.started.append(held);
                        co_await qCoro(&held->release, &QTimer::timeout);
                        co_return held->result;
                    });
            });
    }
    void TearDown() override { StateHolders::instance().reset(); }

    void openHome() { ASSERT_NO_FATAL_FAILURE(openGuestShop(QStringLiteral("Ayşe’nin Bakkalı"))); }
    /// A photographed ledger page, 3000 × 2000, in the test's folder.
    QString ledgerPage()
    {
        QImage page = test::flat(3000, 2000, QColor(235, 230, 215));
        const QString path = home.file(QStringLiteral("defter sayfası.jpg"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(test::encode(page));
        return path;
    }
    SmartReadingProvider &provider()
    {
        return StateHolders::instance().get<SmartReadingProvider>();
    }
    PhotoCaptureState *capture() const
    {
        return h->root()->window()->contentItem()->findChild<PhotoCaptureState *>();
    }
    bool errorsFree() const { return h->errors().isEmpty(); }

    Readings readings;
};

} // namespace

TEST_P(PhotoCaptureWalk, FromThePhotoEntryThroughAFailedReadingToTheReview)
{
    openHome();

    // "Fiş çek" on the credit options asks where the photo comes from: on a computer a file
    // or many photos, no camera.
    Router::instance().push(QStringLiteral("/transactions/credit-options"));
    ASSERT_TRUE(atRoute(QStringLiteral("/transactions/credit-options")));
    settled();
    clickNamed(QStringLiteral("entryMethod_ocr"));
    ASSERT_TRUE(shows(QStringLiteral("Defter ya da fiş fotoğrafı dosyasını seçin")));
    ASSERT_TRUE(shows(QStringLiteral("Toplu fotoğraf")));
    EXPECT_EQ(shown(QStringLiteral("photoSourceCamera")), nullptr);
    shot(QStringLiteral("00_photo_entry_sheet"));

    // The chooser's file is made smaller and opens the capture screen with it, no crop question.
    QObject *sheet = popup(QStringLiteral("photoSourceSheet"));
    ASSERT_NE(sheet, nullptr);
    auto *picker = sheet->findChild<PhotoPicker *>();
    ASSERT_NE(picker, nullptr);
    QMetaObject::invokeMethod(picker, "take", Q_ARG(QVariant, QUrl::fromLocalFile(ledgerPage())));
    ASSERT_TRUE(atRoute(QStringLiteral("/ocr/capture")));
    settled();
    ASSERT_TRUE(shows(QStringLiteral("Fotoğraftan Veresiye")));
    ASSERT_TRUE(shows(QStringLiteral("VERESİYE SATIŞI TARAMA")));
    ASSERT_NE(capture(), nullptr);
    const QString photo = capture()->photo();
    EXPECT_TRUE(photo.startsWith(pickedPhotoFolder())) << photo.toStdString();
    EXPECT_EQ(QImageReader(photo).size(), QSize(2400, 1600));
    QObject *crop = popup(QStringLiteral("cropQuestion"));
    EXPECT_TRUE(!crop || !crop->property("opened").toBool())
        << "a handed-over photo is not cropped";
    ASSERT_TRUE(h->waitFor([&] { return shown(QStringLiteral("readPhotoButton")) != nullptr; }));
    shot(QStringLiteral("01_capture_with_photo"));

    // The reading runs: the progress dialog follows it.
    clickNamed(QStringLiteral("readPhotoButton"));
    ASSERT_TRUE(popupShown(QStringLiteral("readingProgressDialog")));
    ASSERT_TRUE(h->waitFor([&] { return readings.started.size() == 1; }));
    readings.started[0]->onProgress(OcrProgress::analysing());
    ASSERT_TRUE(shows(QStringLiteral("Yapay zekâ analiz ediyor...")))
        << h->visibleTexts().join(u" | ").toStdString();
    EXPECT_EQ(h->engine()->singletonInstance<SmartReadingProvider *>(
                  qmlTypeId("Kalvoren", 1, 0, "SmartReadingProvider")),
        &provider())
        << "the screens show the root's one holder";
    ASSERT_TRUE(shows(QStringLiteral("60%")));
    EXPECT_FALSE(shown(QStringLiteral("readPhotoButton"))->property("enabled").toBool());
    shot(QStringLiteral("02_reading_progress"));

    // It fails: the error card with the reason as it came.
    readings.finish(0, OcrParseResult::failure(QStringLiteral("Exception: Sunucuya ulaşılamadı")));
    ASSERT_TRUE(popupShown(QStringLiteral("readingErrorCard")));
    ASSERT_TRUE(popupClosed(QStringLiteral("readingProgressDialog")));
    ASSERT_TRUE(shows(QStringLiteral("İşlem Başarısız")));
    ASSERT_TRUE(shows(QStringLiteral("Exception: Sunucuya ulaşılamadı")));
    shot(QStringLiteral("03_reading_failed"));

    // "Tekrar Dene" reads the same photo again; two records open the review.
    clickNamed(QStringLiteral("readingErrorRetry"));
    ASSERT_TRUE(h->waitFor([&] { return readings.started.size() == 2; }));
    ASSERT_TRUE(popupShown(QStringLiteral("readingProgressDialog")));
    readings.finish(1, twoRecords());
    ASSERT_TRUE(atRoute(QStringLiteral("/ocr/review")));
    EXPECT_EQ(provider().recordCount(), 2);
    EXPECT_EQ(provider().records()[1].customerName, std::optional(QStringLiteral("Ayşe Demir")));
    settled();
    shot(QStringLiteral("04_review_opened"));

    // Back on the capture screen the photo is still there; the controls are usable again.
    Router::instance().back();
    ASSERT_TRUE(atRoute(QStringLiteral("/ocr/capture")));
    settled();
    ASSERT_TRUE(h->waitFor([&] {
        QQuickItem *b = shown(QStringLiteral("readPhotoButton"));
        return b && b->property("enabled").toBool();
    }));
    EXPECT_EQ(capture()->photo(), photo);
    EXPECT_TRUE(errorsFree()) << h->errors().toStdString();
}

TEST_P(PhotoCaptureWalk, TheGuideTheSectorsTheModeAndTheCropQuestion)
{
    openHome();
    Router::instance().push(QStringLiteral("/ocr/stock-entry"));
    ASSERT_TRUE(atRoute(QStringLiteral("/ocr/stock-entry")));
    settled();
    ASSERT_TRUE(shows(QStringLiteral("Fatura/İrsaliye Tara")));
    ASSERT_TRUE(shows(QStringLiteral("STOK GİRİŞİ TARAMA")));
    ASSERT_TRUE(shows(QStringLiteral("Fotoğraf seçin veya çekin")));
    ASSERT_TRUE(shows(QStringLiteral("Bilgisayardan seç")));
    EXPECT_EQ(shown(QStringLiteral("readPhotoButton")), nullptr) << "no photo, no reading";
    EXPECT_EQ(shown(QStringLiteral("cameraCard")), nullptr);
    shot(QStringLiteral("10_stock_entry_capture"));

    clickNamed(QStringLiteral("guideButton"));
    ASSERT_TRUE(popupShown(QStringLiteral("photoGuideSheet")));
    ASSERT_TRUE(shows(QStringLiteral("Fotoğraf Çekme Rehberi")));
    shot(QStringLiteral("11_photo_guide"));
    clickNamed(QStringLiteral("guideUnderstood"));
    ASSERT_TRUE(popupClosed(QStringLiteral("photoGuideSheet")));

    clickNamed(QStringLiteral("sectorButton"));
    ASSERT_TRUE(popupShown(QStringLiteral("sectorMenu")));
    shot(QStringLiteral("12_sectors"));
    clickNamed(QStringLiteral("sector_kasap"));
    ASSERT_TRUE(h->waitFor([&] { return provider().sector() == QStringLiteral("kasap"); }));

    clickNamed(QStringLiteral("modeSwitch"));
    ASSERT_TRUE(shows(QStringLiteral("Fotoğraftan Veresiye")));
    EXPECT_FALSE(provider().stockEntryMode());

    // A file from the chooser asks whether to crop; on a computer either answer keeps it whole.
    ASSERT_NE(capture(), nullptr);
    capture()->takePickedFile(QUrl::fromLocalFile(ledgerPage()));
    ASSERT_TRUE(popupShown(QStringLiteral("cropQuestion")));
    ASSERT_TRUE(shows(QStringLiteral("Evet, Kırp")));
    shot(QStringLiteral("13_crop_question"));
    QObject *question = popup(QStringLiteral("cropQuestion"));
    QMetaObject::invokeMethod(question, "accept");
    ASSERT_TRUE(h->waitFor([&] { return !capture()->photo().isEmpty(); }));
    EXPECT_EQ(QImageReader(capture()->photo()).size(), QSize(2400, 1600));
    ASSERT_TRUE(h->waitFor([&] { return shown(QStringLiteral("changePhotoButton")) != nullptr; }));
    h->settle(); // the buttons are laid out below the photo
    clickNamed(QStringLiteral("changePhotoButton"));
    ASSERT_TRUE(h->waitFor([&] { return capture()->photo().isEmpty(); }));
    EXPECT_TRUE(errorsFree()) << h->errors().toStdString();
}

TEST_P(PhotoCaptureWalk, TheProductFormsPhotoFieldTakesASmallerPicture)
{
    openHome();
    Router::instance().push(QStringLiteral("/products/add"));
    ASSERT_TRUE(atRoute(QStringLiteral("/products/add")));
    settled();
    ASSERT_TRUE(h->waitFor([&] { return shown(QStringLiteral("productPhotoField")) != nullptr; }));
    ASSERT_TRUE(shows(QStringLiteral("Fotoğraf Ekle")));
    EXPECT_EQ(shown(QStringLiteral("photoFieldRemove")), nullptr) << "no badge on an empty field";

    clickNamed(QStringLiteral("productPhotoField"));
    ASSERT_TRUE(popupShown(QStringLiteral("photoPickSheet")));
    ASSERT_TRUE(shows(QStringLiteral("Dosya seç")));
    ASSERT_TRUE(shows(QStringLiteral("Bilgisayardan görsel seç")));
    EXPECT_EQ(shown(QStringLiteral("photoPickRemove")), nullptr) << "nothing to remove yet";
    EXPECT_EQ(shown(QStringLiteral("photoPickCamera")), nullptr);
    shot(QStringLiteral("20_product_photo_sheet"));
    clickNamed(QStringLiteral("photoPickCancel"));
    ASSERT_TRUE(popupClosed(QStringLiteral("photoPickSheet")));

    // What the chooser gives is made smaller (1024 at most) and shown in the field.
    auto *picker = h->root()->window()->contentItem()->findChild<PhotoPicker *>();
    ASSERT_NE(picker, nullptr);
    QMetaObject::invokeMethod(picker, "take", Q_ARG(QVariant, QUrl::fromLocalFile(ledgerPage())));
    ASSERT_TRUE(h->waitFor([&] { return shown(QStringLiteral("photoFieldRemove")) != nullptr; }));
    // The form hands the field one address, the picked file's (it wins over a stored one).
    QQuickItem *file = nullptr;
    ASSERT_TRUE(h->waitFor([&] {
        file = shown(QStringLiteral("photoFieldFile"));
        if (!file)
            file = shown(QStringLiteral("photoFieldStored"));
        return file != nullptr;
    }));
    const QString url = file->property("source").toUrl().toLocalFile();
    EXPECT_EQ(QImageReader(url).size(), QSize(1024, 682));
    shot(QStringLiteral("21_product_photo_chosen"));

    clickNamed(QStringLiteral("productPhotoField"));
    ASSERT_TRUE(popupShown(QStringLiteral("photoPickSheet")));
    ASSERT_TRUE(h->waitFor([&] { return shown(QStringLiteral("photoPickRemove")) != nullptr; }));
    clickNamed(QStringLiteral("photoPickRemove"));
    ASSERT_TRUE(popupClosed(QStringLiteral("photoPickSheet")));
    ASSERT_TRUE(h->waitFor([&] { return shown(QStringLiteral("photoFieldRemove")) == nullptr; }));
    ASSERT_TRUE(shows(QStringLiteral("Fotoğraf Ekle")));
    EXPECT_TRUE(errorsFree()) << h->errors().toStdString();
}

TEST_P(PhotoCaptureWalk, EscapeDuringTheReadingIsCancelThenLeavesAndTheReadingEndsInTheHolder)
{
    openHome();
    Router::instance().push(QStringLiteral("/ocr/capture"),
        QVariantMap { { QStringLiteral("imagePath"), ledgerPage() } });
    ASSERT_TRUE(atRoute(QStringLiteral("/ocr/capture")));
    settled();
    ASSERT_TRUE(h->waitFor([&] { return shown(QStringLiteral("readPhotoButton")) != nullptr; }));
    clickNamed(QStringLiteral("readPhotoButton"));
    ASSERT_TRUE(popupShown(QStringLiteral("readingProgressDialog")));
    ASSERT_TRUE(h->waitFor([&] { return readings.started.size() == 1; }));

    // Escape is "İptal": the dialog closes, the screen is usable, the reading runs on; a second
    // Escape leaves the screen.
    QTest::keyClick(h->root()->window(), Qt::Key_Escape);
    ASSERT_TRUE(popupClosed(QStringLiteral("readingProgressDialog")));
    ASSERT_NE(capture(), nullptr);
    EXPECT_FALSE(capture()->isProcessing());
    EXPECT_TRUE(provider().isReading());
    EXPECT_EQ(Router::instance().currentName(), QStringLiteral("/ocr/capture"));
    QTest::keyClick(h->root()->window(), Qt::Key_Escape);
    ASSERT_TRUE(atRoute(QStringLiteral("/home")));
    settled();
    readings.finish(0, twoRecords());
    ASSERT_TRUE(h->waitFor([&] { return provider().isReviewing(); }));
    EXPECT_EQ(provider().recordCount(), 2) << "the records wait in the holder";
    h->settle();
    EXPECT_EQ(Router::instance().currentName(), QStringLiteral("/home"))
        << "a screen that is gone opens nothing";
    EXPECT_TRUE(errorsFree()) << h->errors().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sizes, PhotoCaptureWalk, test::walkSizes(), test::sizeName);

// The photo capture screen's state: the business type's sector, the preset mode and the
// route's photo read once, the mode texts, a reading started here (the catalogue handed on,
// review or error after it, "İptal" that leaves the reading running, a screen gone meanwhile),
// and the catalogue read from the ledger.

#include "core/translation_service.h"
#include "features/business/business_sectors.h"
#include "features/ledger_screens/screen_fixture.h"
#include "features/products/product_repository.h"
#include "features/smart_entry/photo_capture_state.h"
#include "features/smart_entry/smart_reading_provider.h"

#include "core/utils/language_guard.h"
#include "support/await_task.h"
#include "support/qstring_printing.h"

#include <QSignalSpy>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <memory>

namespace kp::test {
namespace {

// Letter case is ignored, so "BAKKAL" matches, but nothing is trimmed and no part of a word
// counts: "market " with its trailing space and "süpermarket" both fall to "diger", as does an
// empty type.
TEST(ReadingSector, TheBusinessTypeMapsByExactMatchOnly)
{
    const std::pair<const char *, const char *> cases[] = {
        { "retail", "bakkal" },
        { "Market", "bakkal" },
        { "BAKKAL", "bakkal" },
        { "butcher", "kasap" },
        { "greengrocer", "manav" },
        { "hardware", "nalburiye" },
        { "stationery", "kirtasiye" },
        { "pharmacy", "eczane" },
        { "electronics", "elektronik" },
        { "clothing", "giyim" },
        { "cafe", "restoran" },
        { "restaurant", "restoran" },
        // The key the shop's sector list stores for a hardware store reads as one.
        { "hirdavat", "nalburiye" },
        { "market ", "diger" },
        { "süpermarket", "diger" },
        { "", "diger" },
    };
    for (const auto &[type, sector] : cases)
        EXPECT_EQ(PhotoCaptureState::sectorForBusinessType(QString::fromUtf8(type)),
            QString::fromUtf8(sector))
            << type;
    // The comparison covers order as well as content, so moving a key in the list fails here too.
    EXPECT_EQ(PhotoCaptureState::sectorKeys(),
        QStringList({ "bakkal", "kasap", "manav", "nalburiye", "kirtasiye", "eczane", "elektronik",
            "giyim", "restoran", "diger" }));
    for (const QString &key : PhotoCaptureState::sectorKeys())
        EXPECT_NE(PhotoCaptureState::sectorLabel(key), key) << "every sector has a label";
}

/// A reading the test ends when it wants.
struct HeldReading
{
    // Its timeout is what the suspended reading waits for; the test decides when it fires.
    QTimer release;
    OcrParseResult result;
    QString path;
    QList<ReadingCatalogueEntry> katalog;
    HeldReading() { release.setSingleShot(true); }
    // Stores the result before starting the timer, because the coroutine copies it on waking. The
    // zero timer fires from the event loop and not inside this call, so the caller must run the
    // loop afterwards, with awaitTask or a spy's wait().
    void finish(OcrParseResult r)
    {
        result = std::move(r);
        release.start(0);
    }
};

// One record has a blank item and the other has none; both still count, so the provider reports
// two records after this result.
OcrParseResult twoRecords()
{
    OcrTransaction a;
    a.customerName = QStringLiteral("Ayşe");
    a.items = { OcrItem {} };
    OcrTransaction b;
    b.customerName = QStringLiteral("Ali");
    return { true, { a, b }, std::nullopt };
}

class PhotoCaptureTest : public ::testing::Test
{
protected:
    // The reading function handed to the provider. It notes what it was given and then suspends
    // until the test calls finish(). The arguments are taken by value, so they live in the
    // coroutine's own frame, and after the wait it touches only `held`.
    SmartReadingProvider provider { [this](QString, QString path,
                                        QList<ReadingCatalogueEntry> katalog,
                                        OcrProgressCallback) -> QCoro::Task<OcrParseResult> {
        // Shared between the fixture's list and the coroutine frame, so the timer and the result
        // stay alive as long as either side needs them.
        auto held = std::make_shared<HeldReading>();
        held->path = path;
        held->katalog = katalog;
        // Added before the wait, so a test can find the reading as soon as the starting call
        // returns. Nothing suspends between here and the co_await, so an entry in the list is
        // already waiting.
        readings.append(held);
        co_await qCoro(&held->release, &QTimer::timeout);
        co_return held->result;
    } };
    QList<std::shared_ptr<HeldReading>> readings;
    // Read through a lambda at the time of the call, so a test can reset it and the next screen
    // sees a business without a type.
    std::optional<QString> businessType = QStringLiteral("Kasap");
    QList<ReadingCatalogueEntry> catalogue { { QStringLiteral("Kıyma"), 450 } };
    QStringList catalogueAskedFor;

    // Builds the collaborators for one screen. They capture the fixture and point at its single
    // provider, so two screens made in the same test share mode, sector and records.
    PhotoCaptureState::Collaborators collaborators()
    {
        PhotoCaptureState::Collaborators c;
        c.provider = &provider;
        c.businessId = [] { return std::optional(QStringLiteral("b1")); };
        c.businessType = [this] { return businessType; };
        c.catalogue = [this](QString id) -> QCoro::Task<QList<ReadingCatalogueEntry>> {
            catalogueAskedFor << id;
            const QList<ReadingCatalogueEntry> offered = catalogue; // co_return moves a member
            co_return offered;
        };
        return c;
    }
};

TEST_F(PhotoCaptureTest, OpeningPresetsTheModeTakesTheSectorAndReadsThePhotoOnce)
{
    PhotoCaptureState capture(collaborators());
    EXPECT_EQ(capture.title(), u"Fotoğraftan Veresiye");
    EXPECT_EQ(capture.bandText(), u"VERESİYE SATIŞI TARAMA");
    EXPECT_EQ(capture.modeSwitchTip(), u"Stok Girişine Geç");
    // Attached before open(), so a crop offer made during opening would be caught.
    QSignalSpy asked(&capture, &PhotoCaptureState::cropAsked);

    // The preset overrides the sale mode the screen started in, and the business type "Kasap"
    // gives the sector "kasap".
    capture.open(QStringLiteral("stockEntry"), QStringLiteral("/tmp/fatura 1.jpg"));
    EXPECT_TRUE(provider.stockEntryMode());
    EXPECT_EQ(provider.sector(), u"kasap");
    EXPECT_EQ(capture.title(), u"Fatura/İrsaliye Tara");
    EXPECT_EQ(capture.bandText(), u"STOK GİRİŞİ TARAMA");
    EXPECT_EQ(capture.modeSwitchTip(), u"Veresiye Satışa Geç");
    EXPECT_EQ(capture.photo(), u"/tmp/fatura 1.jpg");
    // The path contains a space, so this checks that it survives being turned into a URL and back.
    EXPECT_EQ(QUrl(capture.photoUrl()).toLocalFile(), u"/tmp/fatura 1.jpg");
    EXPECT_TRUE(asked.isEmpty()) << "a photo handed over is not offered for cropping";

    capture.clearPhoto();
    // The photo is cleared first; otherwise the old path would hide whether the second open() had
    // taken the new one.
    capture.open(QString(), QStringLiteral("/tmp/baska.jpg"));
    EXPECT_TRUE(capture.photo().isEmpty()) << "the route's photo is read once";

    // A later screen without a preset keeps the provider's mode; no business keeps the sector.
    businessType.reset();
    // Set to something other than "kasap", so a sector left alone can be told from one taken again
    // from the business type.
    provider.setReadingSector(QStringLiteral("manav"));
    PhotoCaptureState later(collaborators());
    // An empty mode and an invalid QVariant are how a route without a preset and without a photo
    // looks here.
    later.open(QString(), QVariant());
    EXPECT_TRUE(provider.stockEntryMode());
    EXPECT_EQ(provider.sector(), u"manav");
    EXPECT_TRUE(later.photo().isEmpty());
    later.switchMode();
    EXPECT_FALSE(provider.stockEntryMode());
    later.chooseSector(QStringLiteral("uzay"));
    EXPECT_EQ(provider.sector(), u"manav") << "only the ten keys are chosen";
    later.chooseSector(QStringLiteral("eczane"));
    EXPECT_EQ(provider.sector(), u"eczane");
}

TEST_F(PhotoCaptureTest, AReadingHandsTheCatalogueOnAndOpensTheReviewWhenItGivesRecords)
{
    PhotoCaptureState capture(collaborators());
    capture.open(QString(), QStringLiteral("/tmp/defter.jpg"));
    QSignalSpy progressOpened(&capture, &PhotoCaptureState::progressOpened);
    QSignalSpy progressClosed(&capture, &PhotoCaptureState::progressClosed);
    QSignalSpy review(&capture, &PhotoCaptureState::reviewOpened);
    QSignalSpy failed(&capture, &PhotoCaptureState::readingFailed);

    // A QCoro task runs at once up to its first real suspension. The catalogue is ready without
    // waiting, so when this call returns the reading is already held open, and the checks below
    // need no event loop.
    QCoro::Task<void> reading = capture.reading();
    EXPECT_TRUE(capture.isProcessing());
    ASSERT_EQ(readings.size(), 1);
    EXPECT_EQ(catalogueAskedFor, QStringList({ "b1" }));
    EXPECT_EQ(readings[0]->path, u"/tmp/defter.jpg");
    EXPECT_EQ(readings[0]->katalog, catalogue);
    EXPECT_EQ(progressOpened.size(), 1);
    // The running reading makes this call do nothing, which the unchanged size of the list shows.
    capture.startReading();
    EXPECT_EQ(readings.size(), 1) << "no second reading while one runs";
    capture.clearPhoto();
    EXPECT_FALSE(capture.photo().isEmpty()) << "the photo stays while it is read";

    // Only arms the timer. The reading moves on when awaitTask runs the event loop, and the task
    // is moved in because it cannot be copied.
    readings[0]->finish(twoRecords());
    awaitTask(std::move(reading));
    EXPECT_EQ(progressClosed.size(), 1);
    EXPECT_EQ(review.size(), 1);
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_FALSE(capture.isProcessing());
    EXPECT_EQ(provider.recordCount(), 2);
}

// Follows two failures on one screen, one without an error text and one with it, and leaves each
// by a different button.
TEST_F(PhotoCaptureTest, AFailedReadingShowsTheErrorAndItsThreeWaysOn)
{
    PhotoCaptureState capture(collaborators());
    capture.open(QString(), QStringLiteral("/tmp/defter.jpg"));
    QSignalSpy review(&capture, &PhotoCaptureState::reviewOpened);
    QSignalSpy failed(&capture, &PhotoCaptureState::readingFailed);

    QCoro::Task<void> reading = capture.reading();
    readings[0]->finish({ false, {}, std::nullopt }); // nothing on the page
    awaitTask(std::move(reading));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(review.isEmpty());
    EXPECT_TRUE(provider.hasFailed());
    // The result carried no error of its own, so the provider supplies this text; the second
    // failure below shows its own text unchanged.
    EXPECT_EQ(provider.errorText(), u"Fotoğrafta veri bulunamadı");

    // "Manuel Giriş": out of the error, to the review with one empty record to type into.
    capture.enterManually();
    EXPECT_FALSE(provider.hasFailed());
    EXPECT_EQ(review.size(), 1);
    EXPECT_EQ(provider.recordCount(), 1);

    // "Kapat": reset, the mode back to sale, the photo kept on the screen.
    provider.setStockEntryMode(true);
    // The photo is still there and the first reading is over, so the same screen can read again.
    // The new reading is at index 1 because the list keeps the finished one.
    QCoro::Task<void> again = capture.reading();
    ASSERT_EQ(readings.size(), 2);
    readings[1]->finish(OcrParseResult::failure(QStringLiteral("Exception: kapalı")));
    awaitTask(std::move(again));
    EXPECT_EQ(provider.errorText(), u"Exception: kapalı");
    capture.closeError();
    EXPECT_FALSE(provider.hasFailed());
    EXPECT_FALSE(provider.stockEntryMode());
    EXPECT_EQ(provider.recordCount(), 0);
    EXPECT_FALSE(capture.photo().isEmpty());
}

TEST_F(PhotoCaptureTest, CancellingTheDialogFreesTheScreenAndTheReadingsEndStillOpensTheReview)
{
    PhotoCaptureState capture(collaborators());
    capture.open(QString(), QStringLiteral("/tmp/defter.jpg"));
    QSignalSpy review(&capture, &PhotoCaptureState::reviewOpened);

    QCoro::Task<void> reading = capture.reading();
    // Two states part here: isProcessing() belongs to the screen and drops at once, while
    // isReading() belongs to the provider and stays true until the reading ends.
    capture.cancelProgress();
    EXPECT_FALSE(capture.isProcessing());
    EXPECT_TRUE(provider.isReading()) << "the reading runs on";
    readings[0]->finish(twoRecords());
    awaitTask(std::move(reading));
    // Cancelling closes only the dialog, so the records found later still bring up the review.
    EXPECT_EQ(review.size(), 1);
}

TEST_F(PhotoCaptureTest, AReadingThatOutlivesItsScreenStillFillsTheProvider)
{
    auto capture = std::make_unique<PhotoCaptureState>(collaborators());
    capture->open(QString(), QStringLiteral("/tmp/defter.jpg"));
    bool heard = false;
    QObject::connect(capture.get(), &PhotoCaptureState::reviewOpened, [&] { heard = true; });
    // Used in place of reading() because no task comes back to await: the screen will be gone, and
    // the end is seen through the provider's signal.
    capture->startReading();
    ASSERT_EQ(readings.size(), 1);
    // Destroys the screen while its reading is suspended. The provider belongs to the fixture and
    // lives on, so whatever resumes later must not touch the screen.
    capture.reset(); // the user left the screen

    QSignalSpy finished(&provider, &SmartReadingProvider::readingFinished);
    readings[0]->finish(twoRecords());
    // Runs the event loop for up to five seconds. Without it the timer started by finish() would
    // never fire.
    ASSERT_TRUE(finished.wait(5000));
    // Gives anything queued behind the signal a chance to run, so that `heard` staying false means
    // something.
    QCoreApplication::processEvents();
    EXPECT_FALSE(heard);
    EXPECT_TRUE(provider.isReviewing());
    EXPECT_EQ(provider.recordCount(), 2);
}

TEST_F(PhotoCaptureTest, TheScreensTextsFollowASwitchOfLanguage)
{
    PhotoCaptureState capture(collaborators());
    // Created before the language changes, because the signal is expected during the switch
    // itself.
    QSignalSpy texts(&capture, &PhotoCaptureState::modeChanged);
    {
        // Holds English for this block only; the previous language is back when the guard goes out
        // of scope, as the title after the block confirms.
        LanguageGuard english(QStringLiteral("en"));
        EXPECT_GE(texts.size(), 1) << "the screen is told to read its texts again";
        EXPECT_EQ(capture.title(), u"Credit sales from a photo");
        EXPECT_EQ(capture.bandText(), u"CREDIT SALE SCAN");
        EXPECT_EQ(capture.sectorLabels().first(), u"Market / Grocery");
        // No reading has failed here, so this is the general text, and it follows the language as
        // well.
        EXPECT_EQ(provider.errorText(), u"Unknown error");
    }
    EXPECT_EQ(capture.title(), u"Fotoğraftan Veresiye");
}

TEST(PhotoCaptureSectors, AShopsKindReadsAsInItsSettingsInBothLanguages)
{
    // The sectors of the shop's list that have a way of reading of their own.
    const char *shopSectors[]
        = { "market", "hirdavat", "kasap", "manav", "kirtasiye", "eczane", "elektronik", "giyim" };
    // Both sides are looked up under the same guard, so a label translated in only one of the two
    // places shows up as a difference.
    for (const char *language : { "tr", "en" }) {
        LanguageGuard guard(QString::fromLatin1(language));
        for (const char *type : shopSectors) {
            SCOPED_TRACE(std::string(language) + " " + type);
            const QString reading
                = PhotoCaptureState::sectorForBusinessType(QString::fromLatin1(type));
            const std::optional<SectorDefaults> sector = sectorDefaults(QString::fromLatin1(type));
            ASSERT_TRUE(sector.has_value());
            // Checked apart from the label, so a type that has lost its mapping is reported as
            // such.
            EXPECT_NE(reading, u"diger");
            EXPECT_EQ(PhotoCaptureState::sectorLabel(reading), translate(sector->label));
        }
    }
    // This sector is not in the loop above, so its label is checked alone, after the guards have
    // given the language back.
    EXPECT_EQ(PhotoCaptureState::sectorLabel(QStringLiteral("restoran")), u"Restoran / Kafe");
}

TEST(ReadingCatalogue, TheFirstThreeHundredActiveProductsByNameThosePricedAboveZero)
{
    ScreenFixture f;
    auto repository = std::make_shared<ProductRepository>(f.ledger.handle(), f.clock, f.ids);
    f.ledger.sync([](db::SqliteConnection &c) {
        // "Ürün 000" .. "Ürün 301": 302 products; every tenth has no price.
        for (int i = 0; i < 302; ++i) {
            // Padding to three digits makes name order equal number order; unpadded, "Ürün 10"
            // would sort before "Ürün 2" and the cut at 300 would fall elsewhere.
            const QString name = QStringLiteral("Ürün %1").arg(i, 3, 10, QLatin1Char('0'));
            // A price is the number plus one half, so name and price can be matched: product 299
            // costs 299.5. Multiples of ten get 0.
            db::AppDatabase::insertProduct(c,
                db::ProductsCompanion::insert(
                    QStringLiteral("p%1").arg(i), "u1", "b1", name, i % 10 == 0 ? 0 : i + 0.5));
        }
        // Sorted first by name, but not offered: passive, deleted, another business's.
        auto passive = db::ProductsCompanion::insert("x1", "u1", "b1", "Aa pasif", 9);
        passive.isActive = false;
        db::AppDatabase::insertProduct(c, passive);
        auto deleted = db::ProductsCompanion::insert("x2", "u1", "b1", "Aa silinmiş", 9);
        // The row stays in the table with a deletion time, so the query has to leave it out by
        // that column.
        deleted.deletedAt = QDateTime::currentDateTimeUtc();
        db::AppDatabase::insertProduct(c, deleted);
        db::AppDatabase::insertProduct(
            c, db::ProductsCompanion::insert("x3", "u1", "b2", "Aa başka", 9));
    });

    const QList<ReadingCatalogueEntry> katalog
        = awaitTask(productCatalogForReading(QStringLiteral("b1"), repository));
    // Of "Ürün 000" .. "Ürün 299", the 30 without a price are left out; 300 and 301 are beyond
    // the first 300 even though some of those were skipped.
    ASSERT_EQ(katalog.size(), 270);
    // "Ürün 000" sorts first but has no price, so the list starts at 001.
    EXPECT_EQ(katalog.first(), (ReadingCatalogueEntry { QStringLiteral("Ürün 001"), 1.5 }));
    EXPECT_EQ(katalog.last(), (ReadingCatalogueEntry { QStringLiteral("Ürün 299"), 299.5 }));
    for (const ReadingCatalogueEntry &e : katalog)
        EXPECT_GT(e.salePrice, 0) << e.name;

    // Without a business id there is nothing to look up, and the answer is an empty list.
    EXPECT_TRUE(awaitTask(productCatalogForReading(QString(), repository)).isEmpty());
    // A failing read gives the empty list, not an error.
    auto detached = std::make_shared<ProductRepository>(
        static_cast<db::AppDatabase *>(nullptr), f.clock, f.ids);
    EXPECT_TRUE(awaitTask(productCatalogForReading(QStringLiteral("b1"), detached)).isEmpty());
}

} // namespace
} // namespace kp::test

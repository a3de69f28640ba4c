// The photo reading's holder: readings into review records, the failure and time-out texts, a
// given-up or overtaken reading that changes nothing afterwards, and the record edits.

#include "features/smart_entry/smart_reading_provider.h"

#include "support/await_task.h"
#include "support/qstring_printing.h"

#include <QSignalSpy>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <memory>

namespace kp::test {
namespace {

/// One reading the test lets finish when it wants, with the progress it reports first.
struct HeldReading
{
    // The reading waits for this timer's timeout, so a reading whose finish() is not called stays
    // suspended.
    QTimer release;
    OcrParseResult result;
    // Filled when the provider starts the reading; finish() calls it, so a reading must have
    // started first.
    OcrProgressCallback onProgress;
    QString sector;
    HeldReading() { release.setSingleShot(true); }
    // Stores the result before starting the timer, because the waiting reading returns it once it
    // resumes. The progress is reported at once, inside this call and ahead of the result.
    void finish(OcrParseResult r, const OcrProgress &lastProgress = OcrProgress::analysing())
    {
        result = std::move(r);
        onProgress(lastProgress);
        // A zero timeout fires from the event loop, not from here, so the caller can still set up
        // a signal spy after finish() returns.
        release.start(0);
    }
};

// Gives each transaction one payment of 10, so the mode switch has something to clear.
OcrTransaction transaction(const char *customer, QList<OcrItem> items, QStringList unknown = {})
{
    OcrTransaction t;
    t.customerName = QString::fromUtf8(customer);
    t.items = std::move(items);
    t.unrecognizedLines = std::move(unknown);
    t.payments = { OcrPayment { 10, std::nullopt, std::nullopt } };
    return t;
}

OcrItem item(const char *name, double quantity, double unitPrice)
{
    OcrItem i;
    i.productName = QString::fromUtf8(name);
    i.quantity = quantity;
    i.unitPrice = unitPrice;
    // No quantity times price used here comes to 999, so a total that relied on this value would
    // stand out.
    i.totalPrice = 999; // a reported total the record does not keep
    return i;
}

// The braces evaluate from left to right, so the emptiness is read before the list is moved away.
// An empty list gives no success and no error, unlike OcrParseResult::failure, which brings a
// text.
OcrParseResult found(QList<OcrTransaction> transactions)
{
    return OcrParseResult { !transactions.isEmpty(), std::move(transactions), std::nullopt };
}

class SmartReadingTest : public ::testing::Test
{
protected:
    // The provider gets a function in place of the real pipeline, and each call puts a new held
    // reading at the end of the list. The lambda uses readings only once a reading starts, so the
    // list may be declared below.
    SmartReadingProvider provider {
        [this](QString sector, QString, QList<ReadingCatalogueEntry>,
            OcrProgressCallback onProgress) -> QCoro::Task<OcrParseResult> {
            // Shared between the list and the suspended coroutine, so the timer lives as long as
            // either of them needs it.
            auto held = std::make_shared<HeldReading>();
            held->onProgress = std::move(onProgress);
            held->sector = sector;
            readings.append(held);
            // The reading is suspended here. Control returns to the test with the reading listed
            // and running, which is why readings can be inspected right after start().
            co_await qCoro(&held->release, &QTimer::timeout);
            co_return held->result;
        }
    };
    QList<std::shared_ptr<HeldReading>> readings;

    /// Starts a reading and returns its task (already running).
    QCoro::Task<void> start() { return provider.readPhoto(QStringLiteral("/tmp/defter.jpg")); }

    // Starts a reading and releases it before waiting; the other order would wait for a reading
    // nobody has let go.
    void readToEnd(OcrParseResult r)
    {
        auto task = start();
        ASSERT_FALSE(readings.isEmpty());
        readings.last()->finish(std::move(r));
        awaitTask(std::move(task));
    }
};

TEST_F(SmartReadingTest, TwoTransactionsGiveTwoRecords)
{
    EXPECT_EQ(provider.progress(), OcrProgress::ready());
    auto task = start();
    EXPECT_EQ(provider.state(), OcrTransactionState::processing);
    EXPECT_EQ(provider.progress(), OcrProgress::starting());
    ASSERT_EQ(readings.size(), 1);
    EXPECT_EQ(readings[0]->sector, QStringLiteral("bakkal"));
    // Progress sent in the middle of a reading shows on the provider at once, without a turn of
    // the event loop.
    readings[0]->onProgress(OcrProgress::preparing());
    EXPECT_EQ(provider.progress(), OcrProgress::preparing());
    readings[0]->finish(found({ transaction("Ayşe", { item("Süt", 2, 20) }),
        transaction("Ali", { item("Ekmek", 1, 5) }) }));
    awaitTask(std::move(task));

    EXPECT_EQ(provider.state(), OcrTransactionState::reviewing);
    ASSERT_EQ(provider.records().size(), 2);
    EXPECT_EQ(provider.currentIndex(), 0);
    EXPECT_EQ(provider.currentRecord().customerName, QStringLiteral("Ayşe"));
    // The record's line holds quantity, name and price with a confidence of 0.8; the item's
    // reported total of 999 is gone.
    EXPECT_EQ(provider.currentRecord().items[0],
        (VoiceParseLine { 2, QStringLiteral("Süt"), 20, 0.8, std::nullopt, std::nullopt }));
    EXPECT_DOUBLE_EQ(provider.currentRecordTotal(), 40.0);
}

TEST_F(SmartReadingTest, NothingFoundOrAFailureIsAnErrorWithOneEmptyRecord)
{
    // The result carries no error text of its own, so the provider supplies one.
    readToEnd(found({}));
    EXPECT_EQ(provider.state(), OcrTransactionState::error);
    EXPECT_EQ(provider.errorMessage(), QStringLiteral("Fotoğrafta veri bulunamadı"));
    ASSERT_EQ(provider.records().size(), 1);
    // Even after a failure there is one blank record, so the user can go on by hand.
    EXPECT_EQ(provider.records()[0], OcrReviewRecord {});
    // Leaving the error leads back to the initial state here; after a time-out that kept earlier
    // records it leads to the review instead.
    provider.leaveReadingError();
    EXPECT_EQ(provider.state(), OcrTransactionState::initial);
    EXPECT_EQ(provider.errorMessage(), std::nullopt);

    readToEnd(OcrParseResult::failure(QStringLiteral("Exception: Yapay zeka izni verilmedi")));
    EXPECT_EQ(provider.state(), OcrTransactionState::error);
    // The text of a failed reading passes through unchanged, its prefix included.
    EXPECT_EQ(provider.errorMessage(), QStringLiteral("Exception: Yapay zeka izni verilmedi"));
}

TEST_F(SmartReadingTest, ATimeOutKeepsTheRecordsBeforeAndTheLateReadingChangesNothing)
{
    readToEnd(found({ transaction("Ayşe", { item("Süt", 2, 20) }) }));
    // Set after the first reading, so the short limit applies to the second one alone.
    provider.setReadingLimitMs(50);
    auto task = start();
    awaitTask(std::move(task)); // the held reading never finishes within the limit
    EXPECT_EQ(provider.state(), OcrTransactionState::error);
    EXPECT_EQ(provider.errorMessage(),
        QStringLiteral("İşlem zaman aşımına uğradı. İnternet bağlantınızı kontrol edip tekrar "
                       "deneyin veya bilgileri manuel girin."));
    ASSERT_EQ(provider.records().size(), 1);
    EXPECT_EQ(provider.currentRecord().customerName, QStringLiteral("Ayşe"));

    // The given-up reading finishes later: neither its progress nor its records arrive.
    QSignalSpy spy(&provider, &SmartReadingProvider::changed);
    // The spy already exists at this point, because finish() reports its progress inside the call
    // and a change caused by it would otherwise go uncounted.
    readings.last()->finish(found({ transaction("Geç", {}), transaction("Geç 2", {}) }),
        OcrProgress::completed(0, 100));
    QSignalSpy finished(&provider, &SmartReadingProvider::readingFinished);
    // A given-up reading still announces its end. Waiting for that signal makes the checks below
    // run after the late result has been handled, not merely before it came.
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(provider.records().size(), 1);
    // The held reading reported nothing before the limit, so the progress stands where the start
    // put it; the late completed step was dropped.
    EXPECT_EQ(provider.progress(), OcrProgress::starting());

    provider.leaveReadingError();
    EXPECT_EQ(provider.state(), OcrTransactionState::reviewing);
}

TEST_F(SmartReadingTest, AnOvertakenReadingLeavesTheNewerOnesRecords)
{
    // Both readings run at once and end in reverse order, the newer first, so the older one has
    // every chance to overwrite the newer result.
    auto first = start();
    auto second = start();
    ASSERT_EQ(readings.size(), 2);
    readings[1]->finish(
        found({ transaction("Yeni", { item("Çay", 1, 50) }) }), OcrProgress::completed(1, 2000));
    awaitTask(std::move(second));
    const OcrProgress newerProgress = provider.progress();
    EXPECT_EQ(newerProgress.message, QStringLiteral("Tamamlandı!"));

    // The older reading brings two records and a failed step, so a leak of either its result or
    // its progress would show below.
    readings[0]->finish(found({ transaction("Eski", {}), transaction("Eski 2", {}) }),
        OcrProgress::failed(QStringLiteral("eski")));
    awaitTask(std::move(first));
    EXPECT_EQ(provider.state(), OcrTransactionState::reviewing);
    ASSERT_EQ(provider.records().size(), 1);
    EXPECT_EQ(provider.currentRecord().customerName, QStringLiteral("Yeni"));
    EXPECT_EQ(provider.progress(), newerProgress);
}

TEST_F(SmartReadingTest, AResetGivesUpTheRunningReading)
{
    provider.setReadingSector(QStringLiteral("manav"));
    auto task = start();
    // The reading is still suspended when the reset comes. It is finished afterwards only so that
    // its task can end and be waited for.
    provider.resetReading();
    readings[0]->finish(found({ transaction("Ayşe", {}) }));
    awaitTask(std::move(task));
    EXPECT_EQ(provider.state(), OcrTransactionState::initial);
    EXPECT_TRUE(provider.records().isEmpty());
    EXPECT_EQ(provider.progress(), OcrProgress::ready());
    // A reset clears the reading but keeps the chosen sector.
    EXPECT_EQ(provider.sector(), QStringLiteral("manav"));
    EXPECT_EQ(readings[0]->sector, QStringLiteral("manav"));
}

TEST_F(SmartReadingTest, RecordEdits)
{
    // Record A brings two lines the reading could not place, so one can be promoted while the
    // other stays.
    readToEnd(found({ transaction("A", { item("Süt", 1, 20) }, { "Ekmek 2", "???" }),
        transaction("B", { item("Un", 1, 30) }), transaction("C", { item("Çay", 1, 50) }) }));
    QSignalSpy spy(&provider, &SmartReadingProvider::changed);

    // Valid indices run from 0 to 2; anything outside is ignored without a signal.
    provider.selectRecord(5);
    provider.selectRecord(-1);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(provider.currentIndex(), 0);

    // Promoting moves the line out of the unrecognized list and into the items. Its text is not
    // parsed: "Ekmek 2" becomes the whole name with quantity 1, price 0 and the low confidence
    // 0.3, and is kept as the original line too.
    provider.promoteUnrecognizedLine(0, 0);
    EXPECT_EQ(provider.records()[0].items.last(),
        (VoiceParseLine {
            1, QStringLiteral("Ekmek 2"), 0, 0.3, std::nullopt, QStringLiteral("Ekmek 2") }));
    EXPECT_EQ(provider.records()[0].unrecognizedLines, QStringList { QStringLiteral("???") });

    // A valid record with an invalid line changes nothing but notifies; an invalid record
    // neither changes nor notifies.
    spy.clear();
    provider.removeLine(0, 9);
    EXPECT_EQ(spy.count(), 1);
    provider.removeLine(7, 0);
    provider.clearLines(-1);
    provider.replaceLine(3, 0, {});
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(provider.records()[0].items.size(), 2);

    // withEdits gives a changed copy, and nothing in the record moves until replaceLine puts that
    // copy in place.
    provider.replaceLine(0, 0, provider.records()[0].items[0].withEdits(3, "Süt 1L", 25));
    EXPECT_EQ(provider.records()[0].items[0].quantity, 3);
    // 3 x 25 for the edited line, plus 1 x 0 for the promoted one.
    EXPECT_DOUBLE_EQ(provider.records()[0].total(), 75.0);

    // The mode switch clears the customer and payments of the current record only, for good.
    provider.setReadingMode(OcrTransactionMode::stockEntry);
    EXPECT_EQ(provider.records()[0].customerName, std::nullopt);
    EXPECT_TRUE(provider.records()[0].payments.isEmpty());
    EXPECT_EQ(provider.records()[1].customerName, QStringLiteral("B"));
    EXPECT_EQ(provider.records()[1].payments.size(), 1);
    provider.setReadingMode(OcrTransactionMode::sale);
    // Going back to a sale does not bring the customer back, so the switch cannot be undone by
    // switching again.
    EXPECT_EQ(provider.records()[0].customerName, std::nullopt);

    // Removing the last of three records moves the index from 2 to 1, so it keeps pointing at a
    // record. The two removals after that empty the list, which ends the review as completed with
    // index 0.
    provider.selectRecord(2);
    provider.removeCurrentRecord();
    EXPECT_EQ(provider.records().size(), 2);
    EXPECT_EQ(provider.currentIndex(), 1);
    provider.removeCurrentRecord();
    provider.removeCurrentRecord();
    EXPECT_TRUE(provider.records().isEmpty());
    EXPECT_EQ(provider.state(), OcrTransactionState::completed);
    EXPECT_EQ(provider.currentIndex(), 0);

    // Without records the current record is a fresh one, not in the list.
    OcrReviewRecord loose = provider.currentRecord();
    // Changing the returned record must not create an entry in the list.
    loose.items.append(VoiceParseLine {});
    EXPECT_TRUE(provider.records().isEmpty());
    // Adding a line by hand to an empty list creates the record for it. The price comes before the
    // quantity in the call, so 40 and 2 give two pieces at 40, with full confidence of 1.0.
    provider.addManualLine(0, QStringLiteral("Şeker"), 40, 2);
    ASSERT_EQ(provider.records().size(), 1);
    EXPECT_EQ(provider.records()[0].items,
        (QList<VoiceParseLine> {
            { 2, QStringLiteral("Şeker"), 40, 1.0, std::nullopt, std::nullopt } }));
}

TEST(ReviewRecord, FromTransactionCopiesAndDropsTotals)
{
    OcrTransaction t = transaction("Ayşe", { item("Süt", 2, 20) }, { "x" });
    // A previous balance and a grand total are set so that the record has figures it could wrongly
    // take over; its own total must remain 2 x 20.
    t.previousBalance = 100;
    t.grandTotal = 140;
    t.items[0].unit = QStringLiteral("lt");
    t.items[0].originalLine = QStringLiteral("2 süt");
    OcrReviewRecord r = OcrReviewRecord::fromTransaction(t);
    EXPECT_DOUBLE_EQ(r.total(), 40.0);
    EXPECT_EQ(r.items[0].unit, QStringLiteral("lt"));
    // Emptying the record's lists must leave the transaction's lists as they were.
    r.unrecognizedLines.clear();
    r.items.clear();
    EXPECT_EQ(t.unrecognizedLines.size(), 1);
    EXPECT_EQ(t.items.size(), 1);
    EXPECT_DOUBLE_EQ(OcrReviewRecord {}.total(), 0.0);
    // The text is compared exactly: the keys keep this order, whole numbers are written with a
    // decimal as in 2.0, and an absent unit appears as null instead of being left out.
    EXPECT_EQ((VoiceParseLine {
                   2, QStringLiteral("Süt"), 20, 0.8, std::nullopt, QStringLiteral("2 süt") })
                  .toJsonText(),
        QStringLiteral(R"({"quantity":2.0,"productName":"Süt","price":20.0,"confidence":0.8,)"
                       R"("unit":null,"originalLine":"2 süt"})"));
}

TEST(SmartReadingLook, TheProgressDialogsLookFollowsTheStepAndTheFraction)
{
    using P = SmartReadingProvider;
    struct Case
    {
        OcrProgress progress;
        P::ProgressLook look;
    };
    // Starting and enhancing share the look of a failure. The last two rows are built by hand: a
    // fraction of 1.0 gives the success look even at step 0, and step 5 at 0.5 matches no other
    // look and ends as neutral.
    const Case cases[] = {
        { OcrProgress::starting(), P::ErrorLook },
        { OcrProgress::enhancing(), P::ErrorLook },
        { OcrProgress::failed(QStringLiteral("x")), P::ErrorLook },
        { OcrProgress::preparing(), P::WorkingLook },
        { OcrProgress::analysing(), P::AnalysingLook },
        { OcrProgress::completed(3, 4200), P::SuccessLook },
        { OcrProgress { 0, QStringLiteral("Bitti"), 1.0, std::nullopt }, P::SuccessLook },
        { OcrProgress { 5, QStringLiteral("?"), 0.5, std::nullopt }, P::NeutralLook },
    };
    for (const Case &c : cases)
        EXPECT_EQ(P::progressLookOf(c.progress), c.look) << c.progress.message;
}

TEST_F(SmartReadingTest, TheScreenReadsTheProgressAsTextAndTheReasonWithItsFallback)
{
    // Before any reading the texts must already be fit to show, so the percentage reads as zero
    // and the missing reason has a fallback.
    EXPECT_EQ(provider.progressPercentText(), u"0%");
    EXPECT_EQ(provider.errorText(), u"Bilinmeyen hata");
    auto task = start();
    EXPECT_TRUE(provider.isReading());
    EXPECT_EQ(provider.progressPercentText(), u"10%");
    readings[0]->onProgress(OcrProgress::preparing());
    EXPECT_EQ(provider.progressPercentText(), u"30%");
    EXPECT_EQ(provider.progressLook(), SmartReadingProvider::WorkingLook);
    // A step without a detail reads as an empty string, so the screen need not handle an absent
    // value.
    EXPECT_TRUE(provider.progressDetail().isEmpty());
    readings[0]->finish(
        found({ transaction("Ayşe", { item("Süt", 2, 20) }) }), OcrProgress::completed(1, 2900));
    awaitTask(std::move(task));
    EXPECT_EQ(provider.progressPercentText(), u"100%");
    // 2900 ms shows as 2s: the seconds are cut off, not rounded.
    EXPECT_EQ(provider.progressDetail(), u"1 ürün, 2s");
    EXPECT_TRUE(provider.isReviewing());
    EXPECT_FALSE(provider.isReading());
    EXPECT_EQ(provider.recordCount(), 1);
}

} // namespace
} // namespace kp::test

// The progress of a long upload: its text in the app's number format in both languages, when
// the bar shows and clears, and the figures a real upload run and its queue drain leave on the
// way: every row the run found waiting counted once it landed.

#include "upload_fixture.h"

#include "support/qstring_printing.h"

#include "core/translation_service.h"
#include "sync/action_queue_processor.h"
#include "sync/upload_progress.h"
#include "sync/upload_progress_state.h"

#include <QJsonArray>

#include <algorithm>

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::test;

namespace {

/// Sets the language for one check and restores Turkish afterwards.
struct Language
{
    explicit Language(const char *code)
    {
        TranslationService::instance().setCurrentLanguage(QString::fromLatin1(code));
    }
    ~Language() { TranslationService::instance().setCurrentLanguage(QStringLiteral("tr")); }
};

TEST(UploadProgressText, CountsInTheLanguagesNumberFormat)
{
    struct Case
    {
        const char *language;
        int sent;
        int total;
        const char *text;
    };
    const Case cases[] = {
        { "tr", 1250, 10000, "1.250 / 10.000 kayıt yüklendi" },
        { "tr", 0, 600, "0 / 600 kayıt yüklendi" },
        { "tr", 999, 1200000, "999 / 1.200.000 kayıt yüklendi" },
        { "tr", 700, 500, "700 / 700 kayıt yüklendi" },
        { "en", 1250, 10000, "1,250 / 10,000 records uploaded" },
    };
    for (const Case &c : cases) {
        Language language(c.language);
        EXPECT_EQ(sync::uploadProgressText(c.sent, c.total), QString::fromUtf8(c.text))
            << c.language << ' ' << c.sent << '/' << c.total;
    }
}

TEST(UploadProgressState, ShowsALongRunUntilItIsClosedAndDrainedThenClears)
{
    sync::UploadProgress progress;
    sync::UploadProgressState state(progress);
    int announced = 0;
    QObject::connect(&state, &sync::UploadProgressState::progressChanged, [&] { ++announced; });

    progress.beginRun(sync::UploadProgress::kLongRunRows - 1);
    EXPECT_FALSE(state.active()) << "a short run shows no bar";
    EXPECT_EQ(state.text(), QString());
    progress.endRun();
    EXPECT_EQ(progress.total(), 0);

    progress.beginRun(10'000);
    EXPECT_TRUE(state.active());
    EXPECT_EQ(state.text(), QStringLiteral("0 / 10.000 kayıt yüklendi"));
    progress.drainStarted();
    progress.addSent(250);
    progress.addSent(1000);
    EXPECT_EQ(state.text(), QStringLiteral("1.250 / 10.000 kayıt yüklendi"));
    EXPECT_DOUBLE_EQ(state.fraction(), 0.125);
    // A second run that overlaps counts the rows still waiting, not all of them again.
    progress.beginRun(10'000 - 1250);
    EXPECT_EQ(state.text(), QStringLiteral("1.250 / 10.000 kayıt yüklendi"));
    progress.beginRun(9'000);
    EXPECT_EQ(state.text(), QStringLiteral("1.250 / 10.250 kayıt yüklendi"));
    progress.endRun();
    progress.endRun();
    progress.endRun(); // every row queued; the drain still sends
    EXPECT_TRUE(state.active());
    progress.addSent(8750);
    EXPECT_DOUBLE_EQ(state.fraction(), 10'000.0 / 10'250.0);
    progress.drainEnded();
    EXPECT_FALSE(state.active());
    EXPECT_EQ(progress.sent(), 0);
    EXPECT_EQ(progress.total(), 0);
    EXPECT_GE(announced, 7);

    {
        Language english("en");
        progress.beginRun(2000);
        EXPECT_EQ(state.text(), QStringLiteral("0 / 2,000 records uploaded"));
        progress.endRun();
    }
}

TEST(UploadProgressRun, CountsEveryWaitingRowOnceItLands)
{
    UploadFixture f;
    f.connectivity.setKinds({ QStringLiteral("ethernet") });
    sync::UploadProgress &progress = sync::UploadProgress::instance();
    // Three batches (a batch is read as two requests' worth of rows), so the bar has moved
    // before the last one travels.
    constexpr int kCustomers
        = 2 * sync::ActionQueueProcessor::kBatchRows * sync::ActionQueueProcessor::kRequestsAtOnce
        + 200;
    f.ledger.sync([&](db::SqliteConnection &c) {
        for (int i = 0; i < kCustomers; ++i)
            c.execute(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, "
                                     "needs_sync) VALUES (?, ?, ?, 'Müşteri', 1)"),
                { QStringLiteral("c%1").arg(i), kOwner, kShop });
    });
    // What the bar shows at each answer of the backend, and the rows each request carried.
    QList<std::pair<int, int>> seen;
    QList<int> carried;
    f.backend.restAnswer = [&](const RestRequest &r) -> Result<QJsonValue> {
        seen << std::pair { progress.sent(), progress.total() };
        carried << int(r.body.isArray() ? r.body.toArray().size() : 1);
        EXPECT_TRUE(progress.isActive());
        return Success(r.body);
    };

    int highest = 0;
    QObject::connect(&progress, &sync::UploadProgress::changed,
        [&] { highest = std::max(highest, progress.sent()); });
    ASSERT_TRUE(f.upload().isSuccess());
    ASSERT_TRUE(f.ledger.settleUntil([&] {
        return !f.queue.isProcessing()
            && f.ledger.count(QStringLiteral("SELECT COUNT(*) FROM action_queue")) == 0;
    }));
    f.ledger.settle();

    // The total stands from the first request on; the count grows as batches are marked sent
    // (a batch is marked while the next one travels) and never runs ahead of what was sent.
    ASSERT_GE(seen.size(), 3);
    int sent = 0;
    for (int i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].second, kCustomers);
        EXPECT_LE(seen[i].first, sent);
        if (i > 0) {
            EXPECT_GE(seen[i].first, seen[i - 1].first);
        }
        sent += carried[i];
    }
    EXPECT_GT(seen.last().first, 0) << "the bar moved before the last batch";
    EXPECT_EQ(sent, kCustomers);
    EXPECT_EQ(highest, kCustomers) << "every row was counted before the bar cleared";
    EXPECT_EQ(
        f.ledger.count(QStringLiteral("SELECT COUNT(*) FROM customers WHERE needs_sync = 1")), 0);
    EXPECT_FALSE(progress.isActive()) << "the bar clears once the run is sent";
    EXPECT_EQ(progress.total(), 0);
}

} // namespace

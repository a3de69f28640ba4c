// The customer's balance link over a real ledger, with the upload played by a fake that marks
// the rows it was asked to send as uploaded (or fails to): the token's form and reuse, the
// link's address, the publication wait, the renewal that fails cleanly without an address and
// warns when its token could not be sent, and two overlapping first calls that agree on one
// token.

#include "features/customers/customer_share_link_service.h"

#include "support/await_task.h"
#include "support/test_ledger.h"

#include "database/app_database.h"
#include "database/rows/records.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace kp;
using namespace kp::test;

namespace {

/// Uploads by marking the business's waiting rows synced, as a finished upload leaves them.
class FakeUploader : public BackupUploader
{
public:
    // Keeps a reference, so the ledger must outlive the uploader.
    explicit FakeUploader(TestLedger &ledger)
        : m_ledger(ledger)
    { }
    // When false, an upload fails before it touches the ledger, so the waiting rows stay waiting.
    bool online = true;
    int uploads = 0;
    std::optional<QString> currentUserId() const override { return QStringLiteral("u1"); }
    // The attempt is counted before the online check, so failed uploads count too. A successful
    // one clears the flag on every customer of the business, not just the one whose link was asked
    // for.
    QCoro::Task<Result<int>> uploadAllExclusive(QString businessId) override
    {
        ++uploads;
        if (!online)
            co_return Failure(AppFailure(QStringLiteral("Çevrimdışı"), QStringLiteral("offline")));
        m_ledger.exec(QStringLiteral("UPDATE customers SET needs_sync = 0 WHERE business_id = ?"),
            { businessId });
        co_return Success(1);
    }

private:
    TestLedger &m_ledger;
};

class ShareLinkTest : public ::testing::Test
{
protected:
    ShareLinkTest()
    {
        ledger.sync([](db::SqliteConnection &c) {
            db::AppDatabase::insertBusiness(
                c, db::BusinessesCompanion::insert("b1", "u1", "Bakkal"));
            for (const char *id : { "c1", "c2" }) {
                auto row = db::CustomersCompanion::insert(id, "u1", "b1", "Ayşe");
                // The rows start as already uploaded. A needs_sync of 1 seen later therefore comes
                // from the service storing a token.
                row.needsSync = false;
                db::AppDatabase::insertCustomer(c, row);
            }
        });
    }

    /// Runs the task while the clock moves on, poll by poll, until it ends.
    template <typename T> T run(QCoro::Task<T> task)
    {
        // The outcome is shared between the recorder and this loop. Each turn first lets the
        // database work finish and then moves the fake clock by one poll, because the service's
        // publication wait advances only with that clock. The 200 turns keep a task that never
        // ends from hanging the test.
        auto outcome = std::make_shared<kp::test::detail::TaskOutcome<T>>();
        kp::test::detail::record<T>(std::move(task), outcome);
        for (int i = 0; i < 200 && !outcome->finished; ++i) {
            ledger.settle(2);
            clock.advance(CustomerShareLinkService::kPollMs);
        }
        EXPECT_TRUE(outcome->finished);
        return std::move(*outcome->value);
    }

    // Reads the stored token straight from the row, so a test can compare it with the link the
    // service returned.
    QString token(const QString &id)
    {
        return ledger
            .scalar(QStringLiteral("SELECT share_token FROM customers WHERE id = ?"), { id })
            .toString();
    }

    // The order of these members matters: the uploader and the service are built from the ledger,
    // the clock and the address, and are destroyed before them.
    TestLedger ledger;
    FakeClock clock;
    QString address = QStringLiteral("https://sunucu.example");
    std::shared_ptr<FakeUploader> uploader = std::make_shared<FakeUploader>(ledger);
    // The address is passed as a function that reads the member when called, so a test can clear
    // it after the service has been built.
    CustomerShareLinkService links { ledger.handle(), [this] { return address; }, uploader, clock };
};

} // namespace

TEST_F(ShareLinkTest, TokensAre32UrlSafeCharactersThatDiffer)
{
    // The 64 allowed characters need no percent-encoding in a query string, so a token can be
    // appended to the link as it is.
    const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString t = CustomerShareLinkService::newLinkToken();
        EXPECT_TRUE(form.match(t).hasMatch()) << t.toStdString();
        seen << t;
    }
    // The set drops duplicates, so a size of 50 means that no token came twice.
    EXPECT_EQ(seen.size(), 50);
}

TEST_F(ShareLinkTest, AFirstLinkIsStoredPublishedAndThenReused)
{
    const Result<QString> first = run(links.getOrCreateLink(QStringLiteral("c1")));
    ASSERT_TRUE(first.isSuccess());
    const QString t = token(QStringLiteral("c1"));
    EXPECT_EQ(t.size(), 32);
    EXPECT_EQ(first.value(), address + QStringLiteral("/functions/v1/bakiye?t=") + t);
    // The first call itself stored the token and had it uploaded; the test asked for no separate
    // upload.
    EXPECT_EQ(uploader->uploads, 1);
    EXPECT_TRUE(run(links.isLinkPublished(QStringLiteral("c1"))));

    // The same link again: nothing stored, nothing uploaded.
    const Result<QString> again = run(links.getOrCreateLink(QStringLiteral("c1")));
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(again.value(), first.value());
    EXPECT_EQ(uploader->uploads, 1);
}

TEST_F(ShareLinkTest, ATokenShorterThan20IsReplaced)
{
    // The two customers stand on either side of the limit: 19 characters are replaced by a new
    // token of 32, while 20 are kept and end up in the link unchanged.
    ledger.exec(QStringLiteral("UPDATE customers SET share_token = ? WHERE id = 'c1'"),
        { QStringLiteral("x").repeated(19) });
    ASSERT_TRUE(run(links.getOrCreateLink(QStringLiteral("c1"))).isSuccess());
    EXPECT_EQ(token(QStringLiteral("c1")).size(), 32);
    ledger.exec(QStringLiteral("UPDATE customers SET share_token = ? WHERE id = 'c2'"),
        { QStringLiteral("y").repeated(20) });
    const Result<QString> kept = run(links.getOrCreateLink(QStringLiteral("c2")));
    ASSERT_TRUE(kept.isSuccess());
    EXPECT_TRUE(kept.value().endsWith(QStringLiteral("y").repeated(20)));
}

TEST_F(ShareLinkTest, OfflineTheLinkComesAfterTheWaitAndIsNotPublished)
{
    // The upload fails, yet the call still returns a link once its wait has run out. Publication
    // has to be asked for separately.
    uploader->online = false;
    const Result<QString> link = run(links.getOrCreateLink(QStringLiteral("c1")));
    ASSERT_TRUE(link.isSuccess());
    EXPECT_FALSE(run(links.isLinkPublished(QStringLiteral("c1"))));
    // The fixture stored 0 here, so 1 shows that storing the token marked the row for upload and
    // that the failed attempt left the mark in place.
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT needs_sync FROM customers WHERE id = 'c1'")), 1);
}

TEST_F(ShareLinkTest, WithoutAnAddressNoLinkAndARenewalChangesNothing)
{
    // Cleared after the service was built; the service asks for the address when it makes a link.
    address.clear();
    const Result<QString> link = run(links.getOrCreateLink(QStringLiteral("c1")));
    ASSERT_TRUE(link.isFailure());
    EXPECT_EQ(link.failure().code(), QStringLiteral("missing_supabase_url"));
    // The token stays stored for when an address is set.
    const QString stored = token(QStringLiteral("c1"));
    EXPECT_EQ(stored.size(), 32);

    // Unlike a first link, a renewal must find the address before it stores anything. Otherwise
    // the old token would be replaced with no new link to hand out, which is why the stored token
    // is compared afterwards.
    const Result<RenewedLink> renewed = run(links.renewLink(QStringLiteral("c1")));
    ASSERT_TRUE(renewed.isFailure());
    EXPECT_EQ(renewed.failure().code(), QStringLiteral("missing_supabase_url"));
    EXPECT_EQ(token(QStringLiteral("c1")), stored);
}

TEST_F(ShareLinkTest, ARenewalPublishesItsTokenOrSaysItCouldNot)
{
    const Result<QString> old = run(links.getOrCreateLink(QStringLiteral("c1")));
    ASSERT_TRUE(old.isSuccess());
    const Result<RenewedLink> renewed = run(links.renewLink(QStringLiteral("c1")));
    ASSERT_TRUE(renewed.isSuccess());
    EXPECT_NE(renewed.value().link, old.value());
    EXPECT_TRUE(renewed.value().published);
    EXPECT_TRUE(renewed.value().link.endsWith(token(QStringLiteral("c1"))));
    // One upload for the first link and one for the renewal.
    EXPECT_EQ(uploader->uploads, 2);

    uploader->online = false;
    // A renewal that cannot be uploaded is still a success, because the new token is stored. The
    // published flag carries the warning, whereas an unknown customer is a real failure with its
    // own code.
    const Result<RenewedLink> offline = run(links.renewLink(QStringLiteral("c1")));
    ASSERT_TRUE(offline.isSuccess());
    EXPECT_FALSE(offline.value().published);

    const Result<RenewedLink> nobody = run(links.renewLink(QStringLiteral("nobody")));
    ASSERT_TRUE(nobody.isFailure());
    EXPECT_EQ(nobody.failure().code(), QStringLiteral("customer_not_found"));
}

TEST_F(ShareLinkTest, OverlappingFirstCallsForOneCustomerAgreeOnOneToken)
{
    // The tasks are recorded by hand because run() would finish the first call before the second
    // began, and nothing would overlap.
    auto outcomeA = std::make_shared<kp::test::detail::TaskOutcome<Result<QString>>>();
    auto outcomeB = std::make_shared<kp::test::detail::TaskOutcome<Result<QString>>>();
    auto outcomeC = std::make_shared<kp::test::detail::TaskOutcome<Result<QString>>>();
    // Both start before either has read the row.
    ledger.hold();
    kp::test::detail::record<Result<QString>>(
        links.getOrCreateLink(QStringLiteral("c1")), outcomeA);
    kp::test::detail::record<Result<QString>>(
        links.getOrCreateLink(QStringLiteral("c1")), outcomeB);
    // Another customer is not held up behind them.
    kp::test::detail::record<Result<QString>>(
        links.getOrCreateLink(QStringLiteral("c2")), outcomeC);
    ledger.release();
    // The same stepping as in run(), but it goes on until all three calls have ended.
    for (int i = 0; i < 200 && !(outcomeA->finished && outcomeB->finished && outcomeC->finished);
         ++i) {
        ledger.settle(2);
        clock.advance(CustomerShareLinkService::kPollMs);
    }
    ASSERT_TRUE(outcomeA->finished && outcomeB->finished && outcomeC->finished);
    ASSERT_TRUE(outcomeA->value->isSuccess());
    ASSERT_TRUE(outcomeB->value->isSuccess());
    // If each call made its own token, the later write would replace the earlier one and one
    // caller would hold a link that no longer matches the row.
    EXPECT_EQ(outcomeA->value->value(), outcomeB->value->value());
    EXPECT_TRUE(outcomeA->value->value().endsWith(token(QStringLiteral("c1"))));
    EXPECT_NE(outcomeC->value->value(), outcomeA->value->value());
    // One upload for c1's first token, one for c2's.
    EXPECT_EQ(uploader->uploads, 2);
}

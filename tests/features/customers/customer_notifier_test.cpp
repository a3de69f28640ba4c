/*
 * Checks the list model of a business's customers against the fixture's database: how it pages,
 * follows writes and reports failures. Rows are mostly seeded straight into the table, then the
 * notifier loads them through the repository and the tests read back its rows, page, totals and
 * state. Its operations are coroutines, so they are run to their end before their result is
 * checked, and two tests leave one in flight on purpose. A reload caused by a write comes later,
 * which is why those tests let the quiet time pass and then poll.
 */
#include "features/ledger/ledger_fixture.h"

#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "features/auth/guest_mode_service.h"
#include "features/customers/customer_notifier.h"
#include "features/products/fake_uploader.h"
#include "support/log_capture.h"

#include <QSignalSpy>

using namespace kp;
using namespace kp::db;
using kp::test::awaitTask;

namespace {

class CustomerNotifierTest : public test::LedgerFixture
{
protected:
    CustomerNotifierTest()
    {
        addBusiness("b1");
        addBusiness("b2");
        notifier.setBackupUploader(uploader);
        // The notifier knows nothing of guest mode itself; it asks this callback how many
        // customers the guest already has in the business.
        notifier.setGuestCustomerCounter(
            [this](QString businessId) { return guest.countGuestCustomers(businessId); });
    }

    /// Customers "Müşteri 00" … of the business, written straight into the table.
    void seed(int count, const QString &business = "b1", const QString &user = "u1")
    {
        // The id is the business id followed by the index, so "b10" is customer 0 of b1 and "b11"
        // is customer 1. Two-digit padding makes name order equal number order up to 99, and the
        // fixed balance of 10 makes totals easy to predict.
        run([=](SqliteConnection &c) {
            for (int i = 0; i < count; ++i) {
                AppDatabase::insertCustomer(c,
                    CustomersCompanion::insert(business + QString::number(i), user, business,
                        QStringLiteral("Müşteri %1").arg(i, 2, 10, QLatin1Char('0')),
                        { .balance = 10.0 }));
            }
        });
    }

    void reload(const QString &business = "b1", bool refresh = false)
    {
        finish(notifier.reloadCustomers(business, refresh));
    }
    void loadMore() { finish(notifier.loadMore("b1")); }

    GuestModeService guest { std::make_shared<SecureStore>(
                                 std::make_shared<MemorySecureStoreBackend>()),
        accessor(), clock, ids };
    std::shared_ptr<CustomerRepository> repo
        = std::make_shared<CustomerRepository>(accessor(), clock, ids);
    std::shared_ptr<test::FakeUploader> uploader = std::make_shared<test::FakeUploader>();
    // Declared last, so it is destroyed first, while the guest service used by its counter
    // callback still exists.
    CustomerNotifier notifier { repo, clock };
};

} // namespace

TEST_F(CustomerNotifierTest, LoadsPagesOfTwentyUntilAShortPage)
{
    seed(45);
    reload("b1", true);
    EXPECT_EQ(notifier.count(), 20);
    EXPECT_TRUE(notifier.hasMore());
    EXPECT_EQ(notifier.state(), CustomerNotifier::State::Loaded);
    EXPECT_EQ(customerStateText(notifier.state()), "CustomerState.loaded");
    EXPECT_FALSE(notifier.isLoading());
    // The totals cover the whole business although only 20 rows are loaded: 45 customers at 10
    // each give 450.
    EXPECT_EQ(notifier.totalCount(), 45);
    EXPECT_DOUBLE_EQ(notifier.totalReceivable(), 450);
    loadMore();
    EXPECT_EQ(notifier.count(), 40);
    loadMore();
    EXPECT_EQ(notifier.count(), 45);
    EXPECT_FALSE(notifier.hasMore());
    EXPECT_EQ(notifier.page(), 3);
    EXPECT_EQ(notifier.customers().last().name, "Müşteri 44");

    // The spies are attached only after the list has reached its end, so the three signal counts
    // must all stay at zero for the extra call.
    QSignalSpy busy(&notifier, &PagedListModel::loadingChanged);
    QSignalSpy resets(&notifier, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&notifier, &QAbstractItemModel::rowsInserted);
    loadMore();
    EXPECT_EQ(busy.size() + resets.size() + inserts.size(), 0)
        << "nothing to load, nothing notified";
}

TEST_F(CustomerNotifierTest, AFullLastPageNeedsOneEmptyLoadToKnowTheEnd)
{
    seed(20);
    reload("b1", true);
    // Twenty rows fill the page exactly, so the model can't yet tell that nothing follows. Only
    // the next load, which brings no rows, turns hasMore off.
    EXPECT_TRUE(notifier.hasMore());
    loadMore();
    EXPECT_EQ(notifier.count(), 20);
    EXPECT_FALSE(notifier.hasMore());
    EXPECT_EQ(notifier.page(), 1) << "the empty answer added no page";
}

TEST_F(CustomerNotifierTest, AnotherBusinessStartsAFreshList)
{
    seed(3, "b1");
    seed(2, "b2");
    reload("b1", true);
    // Called without the refresh flag: the change of business alone must be enough to drop the
    // three rows of b1.
    reload("b2");
    EXPECT_EQ(notifier.count(), 2);
    EXPECT_EQ(notifier.currentBusinessIdText(), "b2");
    EXPECT_EQ(notifier.page(), 1);
    EXPECT_EQ(notifier.totalCount(), 2);
}

TEST_F(CustomerNotifierTest, AChangeReloadsEveryRowShownInOneQuery)
{
    seed(45);
    reload("b1", true);
    loadMore();
    loadMore();
    ASSERT_EQ(notifier.count(), 45);
    CustomerFields fields;
    fields.name = QStringLiteral("Aaa Yeni");
    // Written through the repository and not the notifier, so the list can learn of it only from
    // the change in the database.
    ASSERT_TRUE(awaitTask(repo->insertCustomerRow("b1", "u1", fields)).isSuccess());
    passQuietTime();
    ASSERT_TRUE(eventually([&] { return notifier.customers().first().name == "Aaa Yeni"; }));
    // There are now 46 customers, but the list keeps the length it had. The new name sorts first
    // and pushes the last customer out, so hasMore turns true again.
    EXPECT_EQ(notifier.count(), 45);
    EXPECT_EQ(notifier.page(), 3);
    EXPECT_TRUE(notifier.hasMore());
    ASSERT_TRUE(eventually([&] { return notifier.totalCount() == 46; }));
}

TEST_F(CustomerNotifierTest, AnOvertakenLoadNeverMixesIntoTheNewerList)
{
    seed(30);
    // Of the names 00 to 29, "Müşteri 1" matches 10 to 19 and "Müşteri 2" matches 20 to 29. Both
    // searches find ten rows, so the count alone could not show which load won; the names do.
    notifier.setSearchQuery(QStringLiteral("Müşteri 1"));
    QCoro::Task<> first = notifier.reloadCustomers("b1", true);
    notifier.setSearchQuery(QStringLiteral("Müşteri 2"));
    bool showedStaleRows = false;
    // Looks at the rows on each reset and insertion, so stale rows are caught even if a later load
    // replaces them before the final check.
    const auto lookForStaleRows = [&] {
        for (const Customer &c : notifier.customers())
            showedStaleRows = showedStaleRows || c.name.startsWith(QStringLiteral("Müşteri 1"));
    };
    QObject::connect(&notifier, &QAbstractItemModel::modelReset, lookForStaleRows);
    QObject::connect(&notifier, &QAbstractItemModel::rowsInserted, lookForStaleRows);
    finish(notifier.reloadCustomers("b1", true));
    // The overtaken load is also run to its end, because its late answer is the one that could
    // spoil the newer list.
    finish(std::move(first));
    ASSERT_EQ(notifier.count(), 10);
    for (const Customer &c : notifier.customers())
        EXPECT_TRUE(c.name.startsWith(QStringLiteral("Müşteri 2")));
    EXPECT_FALSE(showedStaleRows);
    EXPECT_FALSE(notifier.isLoading());
    EXPECT_EQ(notifier.totalCount(), 10);
}

TEST_F(CustomerNotifierTest, AGuestMayKeepTenCustomersInABusiness)
{
    seed(10, "b1", GuestModeService::guestUserId);
    reload("b1", true);
    const auto refused
        = awaitTask(notifier.createCustomer("b1", "Onbirinci", GuestModeService::guestUserId));
    EXPECT_FALSE(refused.has_value());
    EXPECT_EQ(notifier.errorText(), "Devam etmek için ücretsiz hesap oluşturun");
    EXPECT_EQ(notifier.state(), CustomerNotifier::State::Failed);
    EXPECT_FALSE(notifier.isLoading());
    EXPECT_EQ(count("customers"), 10);

    // Marks customer 0 as deleted, which takes the guest from ten counted customers to nine and
    // leaves room for exactly one more.
    exec("UPDATE customers SET deleted_at = 1 WHERE id = 'b10'");
    notifier.clearErrorAndNotify();
    const auto created
        = awaitTask(notifier.createCustomer("b1", "Onuncu", GuestModeService::guestUserId));
    ASSERT_TRUE(created.has_value());
    EXPECT_FALSE(notifier.error().has_value());
    EXPECT_EQ(notifier.lastCreatedCustomerIdText(), *created) << "the answer empties nothing";
    EXPECT_EQ(rows<Customer>("id = ?", { *created }).value(0).customerType, "individual");
    // The guest is back at ten here, so a creation under "u1" passes only if the cap looks at the
    // user and not at the business alone.
    EXPECT_TRUE(awaitTask(notifier.createCustomer("b1", "Hesaplı", "u1")).has_value())
        << "the cap is only for the account-less user";
}

TEST_F(CustomerNotifierTest, FormCreationRemembersTheIdAndStartsABackup)
{
    CustomerFields fields;
    fields.name = QStringLiteral("Yeni");
    fields.customerType = QStringLiteral("corporate");
    fields.taxNumber = QStringLiteral("1234567890");
    ASSERT_TRUE(awaitTask(notifier.createCustomerFromForm("b1", "u1", fields)));
    const Customer row = rows<Customer>().value(0);
    EXPECT_EQ(notifier.lastCreatedCustomerIdText(), row.id);
    EXPECT_EQ(row.taxNumber, QStringLiteral("1234567890"));
    EXPECT_EQ(uploader->uploads, QStringList { "b1" });

    test::LogCapture log;
    // Without an uploader the customer must still be created; the skipped backup shows up only as
    // a log line.
    notifier.setBackupUploader(nullptr);
    ASSERT_TRUE(awaitTask(notifier.createCustomerFromForm("b1", "u1", fields)));
    EXPECT_TRUE(log.contains("⚠️ Yedekleme atlandı: Kullanıcı oturumu yok"));
}

TEST_F(CustomerNotifierTest, WritesKeepTheListInStep)
{
    seed(3);
    reload("b1", true);
    const QString before = snapshot();
    notifier.setSearchQuery(QString());
    EXPECT_FALSE(notifier.searchQuery().has_value());
    // An id that is not among the loaded rows is refused, and the equal snapshots show that
    // nothing was written for it.
    EXPECT_FALSE(awaitTask(notifier.toggleFavorite("not-listed")));
    EXPECT_EQ(snapshot(), before);

    ASSERT_TRUE(awaitTask(notifier.toggleFavorite("b11")));
    EXPECT_TRUE(rows<Customer>("id = 'b11'").value(0).isFavorite);

    ASSERT_TRUE(awaitTask(notifier.deleteCustomer("b10")));
    EXPECT_EQ(notifier.count(), 2) << "gone from the list at once";
    EXPECT_EQ(notifier.totalCount(), 3) << "the totals follow with the next reload";
    passQuietTime();
    ASSERT_TRUE(eventually([&] { return notifier.totalCount() == 2; }));

    ASSERT_TRUE(awaitTask(notifier.updateBalance("b11", 99)));
    EXPECT_DOUBLE_EQ(rows<Customer>("id = 'b11'").value(0).balance, 99);
    EXPECT_FALSE(awaitTask(notifier.updateBalance("nobody", 1)));
    EXPECT_EQ(notifier.errorText(), "Müşteri bulunamadı");
}

TEST_F(CustomerNotifierTest, AFailedLoadShowsTheRepositorysMessage)
{
    // With the database closed before the first load, each following operation fails inside the
    // repository or the guest count, and the notifier must turn that into its own state and text.
    executor.close().waitForFinished();
    reload("b1", true);
    EXPECT_EQ(notifier.state(), CustomerNotifier::State::Failed);
    EXPECT_EQ(notifier.errorText(), "Müşteriler yüklenirken bir hata oluştu");
    EXPECT_FALSE(notifier.isLoading());
    EXPECT_EQ(customerStateText(notifier.state()), "CustomerState.error");
    EXPECT_FALSE(
        awaitTask(notifier.createCustomer("b1", "X", GuestModeService::guestUserId)).has_value());
    EXPECT_EQ(notifier.errorText(), "Müşteri eklenirken bir hata oluştu");
    EXPECT_FALSE(notifier.isLoading()) << "a failed creation never leaves the flag set";
}

// A notifier closed with its screen while a load or a creation waits on the database is gone
// when the answer comes: nothing of it is touched, and the customer written stays written.
TEST_F(CustomerNotifierTest, ANotifierDroppedWithWorkInFlightIsNotTouchedAgain)
{
    seed(25);
    using Start = std::function<QCoro::Task<>(CustomerNotifier &)>;
    // The starters capture nothing and don't use n after their co_await, because the notifier is
    // already destroyed when they resume. Keep it so when adding a case.
    const std::pair<const char *, Start> cases[] = {
        { "reload",
            [](CustomerNotifier &n) -> QCoro::Task<> {
                auto loading = n.reloadCustomers(QStringLiteral("b1"), false);
                co_await loading;
            } },
        { "load more",
            [](CustomerNotifier &n) -> QCoro::Task<> {
                auto loading = n.loadMore(QStringLiteral("b1"));
                co_await loading;
            } },
        { "create",
            [](CustomerNotifier &n) -> QCoro::Task<> {
                auto creating = n.createCustomer(QStringLiteral("b1"), QStringLiteral("Düşen"),
                    QStringLiteral("u1"), std::nullopt, std::nullopt);
                const std::optional<QString> id = co_await creating;
                EXPECT_EQ(id, std::nullopt) << "a gone notifier names no customer";
            } },
    };
    for (const auto &[name, start] : cases) {
        SCOPED_TRACE(name);
        auto dropped = std::make_unique<CustomerNotifier>(repo, clock);
        // Loads the first 20 of the 25 customers, so that "load more" has a second page to ask
        // for.
        finish(dropped->reloadCustomers(QStringLiteral("b1"), false));
        // The order matters: the database is held before the work starts, so it can't finish
        // before the notifier is destroyed, and is released only afterwards so that the answer
        // arrives with its receiver gone.
        ledger.hold();
        QCoro::Task<> task = start(*dropped);
        dropped.reset();
        ledger.release();
        finish(std::move(task));
    }
    EXPECT_EQ(
        ledger.count(QStringLiteral("SELECT COUNT(*) FROM customers WHERE name = 'Düşen'")), 1);
}

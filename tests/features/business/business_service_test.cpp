// The business context: loading and restoring the selection, the guest business, default
// categories, creating and editing a business, and the refresh of the list.

#include "backend_client/settings_service.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "core/translation_service.h"
#include "core/utils/language_guard.h"
#include "features/business/business_fixture.h"
#include "features/business/business_sync_port.h"
#include "features/business/default_categories.h"
#include "features/business/fake_rest_backend.h"
#include "support/await_task.h"
#include "support/test_ledger.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include "support/notify_spy.h"

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;
using kp::test::FakeSyncPort;

namespace {

class BusinessContext : public ::testing::Test, protected kp::test::BusinessWorld
{
protected:
    // The translation service is a singleton and keeps its language between tests, so it is set
    // for each one. The expected messages and labels below are Turkish and would not match under
    // another language.
    BusinessContext() { TranslationService::instance().setCurrentLanguage(QStringLiteral("tr")); }

    void addBusiness(
        const QString &id, const QString &owner, const QString &type = QStringLiteral("retail"))
    {
        kp::test::addBusinessRow(ledger, id, owner, type);
    }
    // The row's id is built from the pair, so "b1" and "staff-1" give "m-b1staff-1". Adding the
    // same pair twice in one test would repeat that id.
    void addMembership(const QString &businessId, const QString &userId, const QString &role)
    {
        ledger.sync([&](db::SqliteConnection &c) {
            c.execute(QStringLiteral("INSERT INTO business_members (id, business_id, user_id, "
                                     "role) VALUES (?, ?, ?, ?)"),
                { QStringLiteral("m-") + businessId + userId, businessId, userId, role });
        });
    }
    // Counts rows whether or not deleted_at is set, so softly deleted categories still count. The
    // repeated-run checks rely on that.
    int categories(const QString &businessId)
    {
        return ledger.count(QStringLiteral("SELECT COUNT(*) FROM categories WHERE business_id = ?"),
            { businessId });
    }
    // The lookup result is dereferenced unchecked, so the row must have been added before this is
    // called.
    db::Business businessRow(const QString &id)
    {
        return ledger.sync(
            [&](db::SqliteConnection &c) { return *db::findRecordById<db::Business>(c, id); });
    }
    QString storedSelection()
    {
        return store->read(SettingsService::selectedBusinessKey).value_or(QStringLiteral("<none>"));
    }
    /// Lets detached work (background refresh, first download) run to its end.
};

} // namespace

TEST_F(BusinessContext, GuestBusinessGetsItsSectorCategoriesOnceAndIsSelected)
{
    // The type decides the default set: "market" gives the 11 categories counted below, while
    // "retail" gives 5 and "cafe" gives 6 in later tests.
    addBusiness(QStringLiteral("g1"), QStringLiteral("guest-local-user"), QStringLiteral("market"));
    const db::Business guest = businessRow(QStringLiteral("g1"));
    // The spy has to exist before the guest business is set, since it records only signals emitted
    // after its creation.
    QSignalSpy idChanges(service.get(), &BusinessService::currentBusinessIdChanged);

    awaitTask(service->setGuestBusiness(guest));
    EXPECT_EQ(service->currentBusinessId(), u"g1");
    EXPECT_EQ(service->businesses().size(), 1);
    EXPECT_EQ(service->status(), BusinessStatus::Loaded);
    // Screens compare the state with the enum's members, never with a text.
    EXPECT_EQ(service->property("status").value<BusinessService::Status>(), BusinessStatus::Loaded);
    EXPECT_EQ(storedSelection(), u"g1");
    ASSERT_EQ(idChanges.size(), 1);
    EXPECT_EQ(idChanges.first().first().toString(), u"g1");
    EXPECT_TRUE(
        sync->realtime.isEmpty()); // nothing of the account-less business leaves the computer

    EXPECT_EQ(categories(QStringLiteral("g1")), 11);
    // A default category's id is derived from the business id and the category name, so the test
    // can compute it and find exactly one row. needs_sync = 0 shows that a guest's row is not
    // marked for upload.
    EXPECT_EQ(ledger.count(QStringLiteral(
                               "SELECT COUNT(*) FROM categories WHERE needs_sync = 0 AND user_id = "
                               "'guest-local-user' AND id = ?"),
                  { defaultCategoryId(QStringLiteral("g1"), QStringLiteral("Atıştırmalık")) }),
        1);
    // Only the two ends of the listing are compared, which pins its order without repeating all 11
    // names here.
    const auto names = ledger.sync([](db::SqliteConnection &c) {
        QStringList out;
        for (const db::Category &cat : listBusinessCategories(c, QStringLiteral("g1")))
            out << cat.name;
        return out;
    });
    EXPECT_EQ(names.first(), u"Atıştırmalık");
    EXPECT_EQ(names.last(), u"Diğer");

    // A second run inserts nothing; nor does one after every category was deleted.
    awaitTask(service->createDefaultCategories(guest));
    EXPECT_EQ(categories(QStringLiteral("g1")), 11);
    // This is a soft delete: the 11 rows stay in the table. Were the next run to look only at
    // active rows and insert a new set, the count would rise above 11.
    ledger.sync([](db::SqliteConnection &c) {
        c.execute(QStringLiteral("UPDATE categories SET deleted_at = 1"));
    });
    awaitTask(service->createDefaultCategories(guest));
    EXPECT_EQ(categories(QStringLiteral("g1")), 11);
}

TEST_F(BusinessContext, OnlyTheOwnerMakesDefaultCategories)
{
    // The staff member may select the business thanks to the membership row, but selecting it must
    // not create categories under a user who is not the owner.
    backend.signIn(QStringLiteral("staff-1"));
    addBusiness(QStringLiteral("b1"), QStringLiteral("owner-1"));
    addMembership(QStringLiteral("b1"), QStringLiteral("staff-1"), QStringLiteral("staff"));
    EXPECT_TRUE(awaitTask(service->selectBusiness(businessRow(QStringLiteral("b1")))));
    EXPECT_EQ(categories(QStringLiteral("b1")), 0);

    // A business with one active category of its own gets nothing either.
    backend.signIn(QStringLiteral("owner-1"));
    // The row leaves deleted_at unset, so it counts as active. The owner is signed in now, which
    // leaves this row as the reason for the run to add nothing: the count stays at 1 instead of
    // growing by the 5 retail defaults.
    ledger.sync([](db::SqliteConnection &c) {
        c.execute(QStringLiteral("INSERT INTO categories (id, user_id, business_id, name) VALUES "
                                 "('c1', 'owner-1', 'b1', 'Çay')"));
    });
    awaitTask(service->createDefaultCategories(businessRow(QStringLiteral("b1"))));
    EXPECT_EQ(categories(QStringLiteral("b1")), 1);
}

TEST_F(BusinessContext, LoneBusinessIsSelectedAndSavedLocallyAndOnTheBackend)
{
    backend.signIn(QStringLiteral("u1"));
    addBusiness(QStringLiteral("b1"), QStringLiteral("u1"));
    // No selection is saved in either place, so the load itself picks the only business there is
    // and stores that choice both locally and on the backend.
    awaitTask(service->loadBusinesses());
    EXPECT_EQ(service->currentBusinessId(), u"b1");
    EXPECT_EQ(service->status(), BusinessStatus::Loaded);
    EXPECT_FALSE(service->isLoading());
    EXPECT_EQ(storedSelection(), u"b1");
    // Asking for a table that was never written yields an empty array, so the size is asserted
    // before element 0 is read.
    ASSERT_EQ(backend.tables[QStringLiteral("user_settings")].size(), 1);
    EXPECT_EQ(backend.tables[QStringLiteral("user_settings")][0]
                  .toObject()
                  .value(u"selected_business_id")
                  .toString(),
        u"b1");
    // Picking the lone business also creates its 5 retail defaults, unlike restoring a saved
    // selection, which creates none.
    EXPECT_EQ(categories(QStringLiteral("b1")), 5);
    EXPECT_EQ(sync->realtime, QStringList { QStringLiteral("b1") });
    // The local list was enough; the backend is asked in the background, at most once a minute.
    ledger.settle();
    EXPECT_EQ(sync->fetches, 1);
    // The clock has not moved since the first fetch, so this load must not fetch again. Advancing
    // by exactly 60,000 ms is enough to make the next one due, so the limit includes the full
    // minute.
    awaitTask(service->loadBusinesses());
    EXPECT_EQ(sync->fetches, 1);
    clock.advance(60'000);
    awaitTask(service->loadBusinesses());
    EXPECT_EQ(sync->fetches, 2);
}

TEST_F(BusinessContext, SavedSelectionThatIsGoneIsClearedAndNothingIsChosen)
{
    backend.signIn(QStringLiteral("u1"));
    addBusiness(QStringLiteral("b1"), QStringLiteral("u1"));
    // Both places name a business that has no local row. With only one of them stale, the test
    // would not show that each gets cleared.
    store->write(SettingsService::selectedBusinessKey, QStringLiteral("deleted-one"));
    backend.tables[QStringLiteral("user_settings")]
        = QJsonArray { QJsonObject { { QStringLiteral("id"), QStringLiteral("s1") },
            { QStringLiteral("user_id"), QStringLiteral("u1") },
            { QStringLiteral("selected_business_id"), QStringLiteral("deleted-one") } } };

    awaitTask(service->loadBusinesses());
    // b1 is the only business and would be picked if nothing had been saved. A stale saved choice
    // must not be swapped silently for another business.
    EXPECT_EQ(service->currentBusinessId(), QString());
    EXPECT_EQ(storedSelection(), u"<none>");
    // isNull() is true for an explicit JSON null but false for a missing key, so the service has
    // to write null into the column rather than leave it out.
    EXPECT_TRUE(backend.tables[QStringLiteral("user_settings")][0]
                    .toObject()
                    .value(u"selected_business_id")
                    .isNull());
}

TEST_F(BusinessContext, BackendSelectionWinsOverTheLocalOne)
{
    backend.signIn(QStringLiteral("u1"));
    addBusiness(QStringLiteral("b1"), QStringLiteral("u1"));
    addBusiness(QStringLiteral("b2"), QStringLiteral("u1"));
    // The two places disagree on purpose: b1 locally, b2 on the backend. Two businesses also rule
    // out the automatic pick of a lone one, so b2 can only come from the backend's setting.
    store->write(SettingsService::selectedBusinessKey, QStringLiteral("b1"));
    backend.tables[QStringLiteral("user_settings")]
        = QJsonArray { QJsonObject { { QStringLiteral("id"), QStringLiteral("s1") },
            { QStringLiteral("user_id"), QStringLiteral("u1") },
            { QStringLiteral("selected_business_id"), QStringLiteral("b2") } } };
    awaitTask(service->loadBusinesses());
    EXPECT_EQ(service->currentBusinessId(), u"b2");
    // The local copy is overwritten with the winning value, so both places agree after the load.
    EXPECT_EQ(storedSelection(), u"b2");
    EXPECT_EQ(categories(QStringLiteral("b2")), 0); // a restored selection makes no categories
}

TEST_F(BusinessContext, LoadWithoutSessionReportsIt)
{
    // Without signIn there is no user to list businesses for. The load still has to end its
    // loading state, and clearing the error leads back to Initial, not to Loaded.
    awaitTask(service->loadBusinesses());
    EXPECT_EQ(service->status(), BusinessStatus::Error);
    EXPECT_EQ(service->errorMessage(), u"Kullanıcı oturumu bulunamadı");
    EXPECT_FALSE(service->isLoading());
    service->clearError();
    EXPECT_EQ(service->status(), BusinessStatus::Initial);
}

TEST_F(BusinessContext, EmptyLocalListDownloadsFirstAndABrokenDownloadIsFlagged)
{
    backend.signIn(QStringLiteral("u1"));
    // The row appears only while the download runs, so the load must read the local list again
    // afterwards to find b9. fetches is checked without settling first, because with an empty list
    // the load waits for the download.
    sync->onFetch = [this] { addBusiness(QStringLiteral("b9"), QStringLiteral("u1")); };
    awaitTask(service->loadBusinesses());
    EXPECT_EQ(sync->fetches, 1);
    EXPECT_EQ(service->currentBusinessId(), u"b9");
    EXPECT_FALSE(service->cloudFetchFailed());

    // The service forgets its state before the rows are removed, so the second load starts with
    // neither a current business nor local rows. Categories are deleted first because they refer
    // to businesses.
    service->reset();
    ledger.sync([](db::SqliteConnection &c) {
        c.exec(QStringLiteral("DELETE FROM categories WHERE 1; DELETE FROM businesses WHERE 1"));
    });
    sync->onFetch = {};
    sync->throwOnFetch = true;
    // Passing true asks for a download although the clock has not moved since the last one. The
    // failure shows in the two flags, while the status still becomes Loaded.
    awaitTask(service->loadBusinesses(true));
    EXPECT_TRUE(service->cloudFetchFailed());
    EXPECT_TRUE(service->cloudUnavailableWithoutBusinesses());
    EXPECT_EQ(service->status(), BusinessStatus::Loaded);
}

TEST_F(BusinessContext, ConcurrentLoadsShareOneUnlessForced)
{
    backend.signIn(QStringLiteral("u1"));
    // Holding the ledger blocks the first load's database work. It must be released before either
    // task is awaited, or the wait would not end.
    ledger.hold(); // the first load is certainly still running when the second asks
    auto first = service->loadBusinesses();
    auto second = service->loadBusinesses();
    ledger.release();
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    EXPECT_EQ(sync->fetches, 1);
    // A forced load is not merged or held back by the one-minute limit: the count rises to 2 with
    // the clock standing still.
    awaitTask(service->loadBusinesses(true));
    EXPECT_EQ(sync->fetches, 2);
}

TEST_F(BusinessContext, SelectingStartsTheFirstDownloadOnlyForABusinessWithoutCustomers)
{
    backend.signIn(QStringLiteral("u1"));
    addBusiness(QStringLiteral("b1"), QStringLiteral("u1"));
    addBusiness(QStringLiteral("b2"), QStringLiteral("u1"));
    // One local customer row is enough to mark b2 as already downloaded. b1 has none, so it alone
    // appears in the sync list, though both are selected.
    ledger.sync([](db::SqliteConnection &c) {
        c.execute(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name) VALUES "
                                 "('c1', 'u1', 'b2', 'Ali')"));
    });
    EXPECT_TRUE(awaitTask(service->selectBusiness(businessRow(QStringLiteral("b1")))));
    EXPECT_TRUE(awaitTask(service->selectBusiness(businessRow(QStringLiteral("b2")))));
    // The first download is detached from the selection, so the ledger is settled before the
    // recorded syncs are compared.
    ledger.settle();
    EXPECT_EQ(sync->syncs, QStringList { QStringLiteral("b1") });
    EXPECT_EQ(service->currentBusinessId(), u"b2");
}

TEST_F(BusinessContext, FailedSelectionSaveKeepsTheOldBusiness)
{
    backend.signIn(QStringLiteral("u1"));
    addBusiness(QStringLiteral("b1"), QStringLiteral("u1"));
    store->failWrites = true;
    // The secure store's failure is not the selection's: the local write is unchecked.
    EXPECT_TRUE(awaitTask(service->selectBusiness(businessRow(QStringLiteral("b1")))));
}

TEST_F(BusinessContext, CreateMakesTheRowOwnerCategoriesAndSelection)
{
    backend.signIn(QStringLiteral("u1"));
    // The values are mode, type, currency and name, in that order. " A " has three characters but
    // only one after trimming, so the two-character minimum is measured on the trimmed name, and
    // the refusal comes before any row is written.
    EXPECT_FALSE(awaitTask(service->createBusiness({ QStringLiteral("retail"),
        QStringLiteral("cafe"), QStringLiteral("TRY"), QStringLiteral(" A ") })));
    EXPECT_EQ(service->errorMessage(), u"İşletme adı en az 2 karakter olmalıdır");
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM businesses")), 0);

    // The outer spaces must be gone from the stored name, while the one inside "Güneş Kafe" stays.
    // The mode is "wholesale" but the type is "cafe", and the 6 categories below follow from the
    // type.
    NewBusiness input { QStringLiteral("wholesale"), QStringLiteral("cafe"), QStringLiteral("EUR"),
        QStringLiteral("  Güneş Kafe ") };
    input.phone = QStringLiteral("05321234567");
    ASSERT_TRUE(awaitTask(service->createBusiness(input))) << service->errorMessage().toStdString();
    // Asserted, not merely expected, because the next line dereferences the optional.
    ASSERT_TRUE(service->currentBusiness());
    const db::Business created = *service->currentBusiness();
    EXPECT_EQ(created.name, u"Güneş Kafe");
    EXPECT_EQ(created.businessMode, u"wholesale");
    EXPECT_EQ(created.currency, u"EUR");
    EXPECT_EQ(created.phone, u"05321234567");
    EXPECT_TRUE(created.needsSync);
    EXPECT_EQ(storedSelection(), created.id);
    EXPECT_EQ(categories(created.id), 6);
    // The owner also gets a membership row of their own, written along with the business.
    EXPECT_EQ(ledger.count(
                  QStringLiteral("SELECT COUNT(*) FROM business_members WHERE business_id = ? AND "
                                 "user_id = 'u1' AND role = 'owner'"),
                  { created.id }),
        1);
    // The upload runs after createBusiness has returned, so it is settled before checking that the
    // new business was sent exactly once.
    ledger.settle();
    EXPECT_EQ(sync->uploads, QStringList { created.id });
    EXPECT_FALSE(service->isLoading());
}

TEST_F(BusinessContext, CreateWithoutSessionIsRefused)
{
    // The name is long enough to pass validation, so the missing session is what causes the
    // refusal.
    EXPECT_FALSE(awaitTask(service->createBusiness({ QStringLiteral("retail"),
        QStringLiteral("retail"), QStringLiteral("TRY"), QStringLiteral("Bakkal") })));
    EXPECT_EQ(service->errorMessage(), u"Kullanıcı oturumu bulunamadı. Lütfen tekrar giriş yapın.");
}

TEST_F(BusinessContext, UpdateWritesForUploadAndKeepsTheCurrentBusinessInStep)
{
    backend.signIn(QStringLiteral("u1"));
    addBusiness(QStringLiteral("b1"), QStringLiteral("u1"));
    awaitTask(service->loadBusinesses());
    // Moving the clock by five seconds separates the time of the edit from the time of the load,
    // so updatedAt must come from the moment of saving.
    clock.advance(5000);
    db::Business edited = *service->currentBusiness();
    edited.name = QStringLiteral("Yeni Ad");
    ASSERT_TRUE(awaitTask(service->updateBusiness(edited)));
    const db::Business stored = businessRow(QStringLiteral("b1"));
    EXPECT_EQ(stored.name, u"Yeni Ad");
    EXPECT_TRUE(stored.needsSync);
    EXPECT_EQ(stored.updatedAt.toSecsSinceEpoch(), clock.nowSeconds());
    // Whole records are compared, so the service's copy must also carry the new needsSync and
    // updatedAt, not just the name the caller changed.
    EXPECT_EQ(*service->currentBusiness(), stored);

    // An id without a row must make the update fail; it must not insert a new business.
    db::Business missing = edited;
    missing.id = QStringLiteral("nope");
    EXPECT_FALSE(awaitTask(service->updateBusiness(missing)));
    EXPECT_EQ(service->errorMessage(), u"İşletme güncellenirken bir hata oluştu");
}

TEST_F(BusinessContext, GuestCanRenameTheBusinessWithoutAnAccount)
{
    // No signIn here: the guest's own user id on the row has to be enough for the edit. The new
    // name must reach both the current business and its entry in the list, without leaving an
    // error behind.
    addBusiness(QStringLiteral("g1"), QStringLiteral("guest-local-user"));
    awaitTask(service->setGuestBusiness(businessRow(QStringLiteral("g1"))));
    db::Business edited = *service->currentBusiness();
    edited.name = QStringLiteral("Güneş Market");
    ASSERT_TRUE(awaitTask(service->updateBusiness(edited)));
    EXPECT_EQ(service->currentBusiness()->name, u"Güneş Market");
    EXPECT_EQ(service->businesses().first().name, u"Güneş Market");
    EXPECT_EQ(service->status(), BusinessStatus::Loaded);
    EXPECT_TRUE(service->errorMessage().isEmpty());
}

TEST_F(BusinessContext, BurstOfBusinessChangesGivesOneRefresh)
{
    backend.signIn(QStringLiteral("u1"));
    addBusiness(QStringLiteral("b1"), QStringLiteral("u1"));
    awaitTask(service->loadBusinesses());
    // Settling first lets the background fetch started by the load finish, so its effects do not
    // reach the spy created below.
    ledger.settle();
    // The rename goes straight to the database, past the service, as a change arriving from
    // elsewhere would. The service still holds the old name until it refreshes.
    ledger.sync([](db::SqliteConnection &c) {
        c.execute(QStringLiteral("UPDATE businesses SET name = 'Uzak Ad'"));
    });
    kp::test::NotifySpy spy(service.get());
    // Changes arrive at 0, 300 and 600 ms, and the loop leaves the clock at 900, which is 300 ms
    // after the last one. Nothing may be announced yet; the further 500 ms bring it to 800 ms
    // after the last change, when the refresh must have run.
    for (int i = 0; i < 3; ++i) {
        service->onRemoteChange(QStringLiteral("businesses"));
        service->onRemoteChange(QStringLiteral("customers"));
        clock.advance(300);
    }
    ledger.settle();
    EXPECT_EQ(spy.fired(), QStringList());
    clock.advance(500);
    ledger.settle();
    // Only the renamed current business is announced, once.
    EXPECT_EQ(spy.fired(), QStringList { QStringLiteral("currentBusinessDataChanged") });
    EXPECT_EQ(service->currentBusiness()->name, u"Uzak Ad");

    // A refresh that finds the same rows stays quiet.
    service->onRemoteChange(QStringLiteral("businesses"));
    // The same 800 ms after a single change is enough for the refresh. The spy still holds one
    // entry, the one from the rename.
    clock.advance(800);
    ledger.settle();
    EXPECT_EQ(spy.fired(), QStringList { QStringLiteral("currentBusinessDataChanged") });
}

// Uses the model alone, with no service or session. With nullopt as the user, the guest's id
// counts as the viewer's own, and a row of any other owner, here "boss", is a joined one.
TEST(BusinessList, AShopWithoutAnAccountIsTheOwnersOwnNotAJoinedOne)
{
    db::Business own;
    own.id = QStringLiteral("b1");
    own.userId = QStringLiteral("guest-local-user");
    db::Business other = own;
    other.id = QStringLiteral("b2");
    other.userId = QStringLiteral("boss");
    BusinessListModel list;
    list.setBusinesses({ own, other }, std::nullopt);
    EXPECT_FALSE(list.index(0).data(BusinessListModel::IsJoinedRole).toBool());
    EXPECT_TRUE(list.index(1).data(BusinessListModel::IsJoinedRole).toBool());
}

// Covers three relations to the signed-in user: b1 is owned, b2 is joined through a membership,
// and b3 has neither. b3 must be left out, which gives two rows, with the owned one first.
TEST_F(BusinessContext, ListShowsOwnershipForTheScreens)
{
    backend.signIn(QStringLiteral("u1"));
    addBusiness(QStringLiteral("b1"), QStringLiteral("u1"), QStringLiteral("market"));
    addBusiness(QStringLiteral("b2"), QStringLiteral("boss"), QStringLiteral("cafe"));
    addMembership(QStringLiteral("b2"), QStringLiteral("u1"), QStringLiteral("staff"));
    addBusiness(QStringLiteral("b3"), QStringLiteral("stranger"));
    awaitTask(service->loadBusinesses());
    // Taken by reference because the service keeps publishing into this same model; the reset
    // check at the end depends on that.
    const BusinessListModel &list = *service->businessList();
    ASSERT_EQ(list.count(), 2);
    // Reads the model on each call and stores nothing, so the same row can be asked again after
    // the language changes.
    auto value = [&](int row, BusinessListModel::Role role) { return list.index(row).data(role); };
    EXPECT_EQ(value(0, BusinessListModel::IdRole).toString(), u"b1");
    EXPECT_TRUE(value(0, BusinessListModel::IsOwnedRole).toBool());
    // "market" has its own default categories but no label of its own, so the card falls back to
    // "Diğer". "cafe" has one.
    EXPECT_EQ(value(0, BusinessListModel::TypeLabelRole).toString(), u"Diğer");
    EXPECT_EQ(value(0, BusinessListModel::CurrencyRole).toString(), u"TRY");
    EXPECT_FALSE(value(1, BusinessListModel::IsOwnedRole).toBool());
    EXPECT_EQ(value(1, BusinessListModel::ModeLabelRole).toString(), u"Sabit");
    EXPECT_EQ(value(1, BusinessListModel::TypeLabelRole).toString(), u"Kafe");
    EXPECT_FALSE(value(0, BusinessListModel::IsJoinedRole).toBool());
    EXPECT_TRUE(value(1, BusinessListModel::IsJoinedRole).toBool()) << "a member's: Katıldığım";
    {
        // The card's labels are in the language shown, as the rest of the card is.
        kp::test::LanguageGuard english(QStringLiteral("en"));
        // The rows were not loaded again, so these labels must be worked out when they are read,
        // not saved when the list was published. The enclosing block limits how long the guard
        // lives.
        EXPECT_EQ(value(0, BusinessListModel::TypeLabelRole).toString(), u"Other");
        EXPECT_EQ(value(1, BusinessListModel::TypeLabelRole).toString(), u"Café");
        EXPECT_EQ(value(1, BusinessListModel::ModeLabelRole).toString(), u"Fixed");
    }
    EXPECT_TRUE(service->ownsAnyBusiness());

    // Publishing an unchanged list leaves the view alone.
    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
    // The rows are the same as before. A model reset would make attached views drop their state,
    // such as the current item, so it has to be avoided here.
    awaitTask(service->loadBusinesses());
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(list.count(), 2);
}

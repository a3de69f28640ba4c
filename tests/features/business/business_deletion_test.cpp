// Deleting a business: only the owner, confirmed by the typed name, one row soft-deleted for
// upload, the next business chosen; refusals leave everything as it was.

#include "core/translation_service.h"
#include "features/business/business_deletion.h"
#include "features/business/business_fixture.h"
#include "support/await_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;

namespace {

// Runs the deletion of a business over an in-memory ledger, both through the dialog's holder and
// straight through the service. The constructor seeds two businesses of u1, a third where u1 is
// merely staff, and a customer of b1. The tests first call choose(), which loads the list, makes
// one business current and empties the recorded uploads, so later checks see what the deletion
// did. state() then reads the row's flags back from the ledger, independent of what the service
// holds in memory.
class BusinessDeletionTest : public ::testing::Test, protected kp::test::BusinessWorld
{
protected:
    // deletion gets a raw pointer to the service owned by the BusinessWorld base. The base is
    // built before this member and destroyed after it, so the pointer stays valid for the holder's
    // whole life.
    BusinessDeletionTest()
    {
        // The translation instance is shared by the whole process, so the language is set here
        // instead of relying on what an earlier test left; the expected messages are Turkish.
        TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
        deletion.setBusinessService(service.get());
        backend.signIn(QStringLiteral("u1"));
        kp::test::addBusinessRow(ledger, QStringLiteral("b1"), QStringLiteral("u1"),
            QStringLiteral("retail"), QStringLiteral("Güneş Market"));
        kp::test::addBusinessRow(ledger, QStringLiteral("b2"), QStringLiteral("u1"));
        kp::test::addBusinessRow(ledger, QStringLiteral("boss-shop"), QStringLiteral("boss"));
        // The staff row puts boss-shop within u1's reach without making u1 its owner, which is the
        // case the refusals need.
        ledger.sync([](db::SqliteConnection &c) {
            c.execute(
                QStringLiteral("INSERT INTO business_members (id, business_id, user_id, role) "
                               "VALUES ('m1', 'boss-shop', 'u1', 'staff')"));
            c.execute(QStringLiteral("INSERT INTO customers (id, business_id, user_id, name) "
                                     "VALUES ('c1', 'b1', 'u1', 'Ayşe')"));
        });
    }

    /// is_active, needs_sync and whether deleted_at is set, of one business row.
    QString state(const QString &id)
    {
        // The three flags are joined into one string: "100" is active, nothing to upload and not
        // deleted, while "011" is inactive, waiting for upload and deleted. The id must exist,
        // since the first row is read without a check.
        return ledger.sync([&](db::SqliteConnection &c) {
            const db::Row r = c.query(QStringLiteral("SELECT is_active, needs_sync, deleted_at IS "
                                                     "NOT NULL FROM businesses WHERE id = ?"),
                                   { id })
                                  .first();
            return r.at(0).toString() + r.at(1).toString() + r.at(2).toString();
        });
    }

    void choose(const QString &id)
    {
        // The list has to be loaded before the lookup, and id must be in it, because the result of
        // findInList() is dereferenced at once.
        awaitTask(service->loadBusinesses());
        awaitTask(service->selectBusiness(*service->findInList(id)));
        sync->uploads.clear();
    }

    BusinessDeletion deletion;
};

TEST_F(BusinessDeletionTest, TypedNameMustNameTheBusiness)
{
    struct Case
    {
        const char *typed;
        bool matches;
    };
    // Letter case and blanks around the name are forgiven. Blanks inside it are compared as typed,
    // and a name one letter short or one letter long fails.
    const Case cases[] = {
        { "Güneş Market", true },
        { "  güneş market ", true },
        { "GÜNEŞ MARKET", true },
        { "Güneş Marke", false },
        { "Güneş  Market", false },
        { "Güneş Markett", false },
        { "", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(deletionNameMatches(QString::fromUtf8(c.typed), QStringLiteral("Güneş Market")),
            c.matches)
            << c.typed;
    // Once trimmed, both sides are empty and would be equal, yet a blank name must not be
    // confirmable by typing nothing.
    EXPECT_FALSE(deletionNameMatches(QString(), QStringLiteral("  ")));

    // The holder follows every keystroke.
    choose(QStringLiteral("b2"));
    // b2 is current while b1 is being deleted, so the holder has to work from the id given to
    // begin().
    ASSERT_TRUE(deletion.begin(QStringLiteral("b1")));
    EXPECT_FALSE(deletion.canConfirm());
    deletion.setTypedName(QStringLiteral("güneş"));
    EXPECT_FALSE(deletion.canConfirm());
    deletion.setTypedName(QStringLiteral(" güneş market"));
    EXPECT_TRUE(deletion.canConfirm());
    // Fifteen characters are the opening quote, the 12 of the name, the closing quote and a space.
    EXPECT_EQ(deletion.message().left(15), u"\"Güneş Market\" ");
}

TEST_F(BusinessDeletionTest, OwnerDeletesTheCurrentBusinessAndTheNextOneIsChosen)
{
    choose(QStringLiteral("b1"));
    ASSERT_TRUE(deletion.begin(QStringLiteral("b1")));
    deletion.setTypedName(QStringLiteral("güneş market"));
    QSignalSpy deleted(&deletion, &BusinessDeletion::deleted);
    ASSERT_TRUE(awaitTask(deletion.run()));
    ASSERT_EQ(deleted.size(), 1);
    // The announcement carries the stored name, although it was typed in lower case.
    EXPECT_EQ(deleted.first().first().toString(), u"Güneş Market silindi");

    // needs_sync is still 1 after the upload because the fake sync port records the id and leaves
    // the row alone.
    EXPECT_EQ(state(QStringLiteral("b1")), u"011");
    EXPECT_EQ(sync->uploads, QStringList { QStringLiteral("b1") });
    ASSERT_TRUE(service->currentBusiness());
    EXPECT_EQ(service->currentBusiness()->id, u"b2");
    // The remembered choice must move along with the current one, or it would still point at the
    // deleted business.
    EXPECT_EQ(store->read(SettingsService::selectedBusinessKey).value_or(QString()), u"b2");
    EXPECT_FALSE(service->findInList(QStringLiteral("b1")));
    // Its records stay where they were.
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM customers WHERE business_id = 'b1' "
                                          "AND deleted_at IS NULL")),
        1);
    EXPECT_FALSE(service->isLoading());
}

TEST_F(BusinessDeletionTest, DeletingAnotherKeepsTheCurrentAndTheLastLeavesNone)
{
    // Without the membership the user's own two businesses are the whole list.
    ledger.sync(
        [](db::SqliteConnection &c) { c.execute(QStringLiteral("DELETE FROM business_members")); });
    choose(QStringLiteral("b1"));
    // The service takes just an id; the typed name is the holder's condition and plays no part
    // here.
    ASSERT_TRUE(awaitTask(service->deleteBusiness(QStringLiteral("b2"))));
    EXPECT_EQ(service->currentBusiness()->id, u"b1");

    ASSERT_TRUE(awaitTask(service->deleteBusiness(QStringLiteral("b1"))));
    EXPECT_FALSE(service->currentBusiness());
    EXPECT_EQ(service->currentBusinessId(), QString());
    EXPECT_TRUE(service->businesses().isEmpty());
    EXPECT_EQ(service->businessList()->count(), 0);
}

TEST_F(BusinessDeletionTest, RefusalsLeaveTheRowsAsTheyWere)
{
    choose(QStringLiteral("b1"));
    // A member is refused before the dialog opens, and by the service too.
    QSignalSpy refused(&deletion, &BusinessDeletion::refused);
    EXPECT_FALSE(deletion.begin(QStringLiteral("boss-shop")));
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused.first().first().toString(),
        u"Bu işletme size ait değil. Ekipten ayrılmak için sahibine yazın.");
    EXPECT_FALSE(awaitTask(service->deleteBusiness(QStringLiteral("boss-shop"))));
    EXPECT_EQ(service->errorMessage(),
        u"Bu işletme size ait değil. Ekipten ayrılmak için sahibine yazın.");
    EXPECT_EQ(state(QStringLiteral("boss-shop")), u"100");

    // No changed row is a failure, not a success: an unknown id and a second deletion.
    EXPECT_FALSE(awaitTask(service->deleteBusiness(QStringLiteral("nope"))));
    EXPECT_EQ(service->errorMessage(), u"İşletme silinirken bir hata oluştu");
    // This success uses up the row's one deletion, so the same call on the next line finds nothing
    // left to change.
    ASSERT_TRUE(awaitTask(service->deleteBusiness(QStringLiteral("b2"))));
    EXPECT_FALSE(awaitTask(service->deleteBusiness(QStringLiteral("b2"))));
    EXPECT_EQ(service->errorMessage(), u"İşletme silinirken bir hata oluştu");
    EXPECT_EQ(service->currentBusiness()->id, u"b1");
    // A single entry shows that neither the refusal nor the failed attempts started an upload.
    EXPECT_EQ(sync->uploads, QStringList { QStringLiteral("b2") });

    // Signed out, nobody owns anything.
    backend.signOut();
    // b1 still belongs to u1 in the ledger; what is missing is the signed-in user to compare with
    // the owner.
    EXPECT_FALSE(awaitTask(service->deleteBusiness(QStringLiteral("b1"))));
    EXPECT_EQ(state(QStringLiteral("b1")), u"100");
}

} // namespace

// The first start's shop details: the name rules, the save through the business update, the
// categories that follow the sector, and "Atla".

#include "features/auth/guest_mode_service.h"
#include "features/business/business_fixture.h"
#include "features/business/business_sectors.h"
#include "features/business/default_categories.h"
#include "features/home/first_start_form.h"
#include "support/qml_harness.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;

namespace {

// Sets up a guest shop, makes it the service's current business and lets the form begin on it, as
// a first start would. Each save or skip is then followed by its signal and by settling the
// ledger, because the save runs on the database thread and its outcome is not there when the call
// returns. Results are read from the service's current business and from the ledger's rows, not
// from the form's fields.
class FirstStartShopForm : public ::testing::Test
{
protected:
    // Declared first so that it is destroyed last: the guest service and the form both hold on to
    // parts of it.
    kp::test::BusinessWorld world;
    std::unique_ptr<GuestModeService> guest;
    FirstStartForm form;

    // The set-up is here and not in a constructor because the ASSERT macros return from the
    // function on failure, which a constructor does not allow.
    void SetUp() override
    {
        world.backend.configured = false;
        guest = std::make_unique<GuestModeService>(
            world.secureStore, world.ledger.handle(), world.clock, world.ids);
        const Result<db::Business> business = kp::test::awaitTask(guest->startGuestMode());
        ASSERT_TRUE(business.isSuccess());
        kp::test::awaitTask(world.service->setGuestBusiness(business.value()));
        ASSERT_TRUE(world.service->currentBusiness().has_value());
        form.setLedger(world.ledger.handle());
        form.setBusinessService(world.service.get());
        // Comes last, once the ledger and the business service are set and a current business
        // exists.
        form.begin();
    }

    // Reads the current business's categories from the ledger in the order the listing gives; the
    // tests compare whole lists, so the order counts as well as the names.
    QStringList categoryNames()
    {
        QStringList names;
        world.ledger.sync([&](db::SqliteConnection &c) {
            for (const db::Category &category :
                listBusinessCategories(c, world.service->currentBusinessId()))
                names << category.name;
        });
        return names;
    }
    // Takes the Turkish name of each default, the one the stored categories are expected to carry.
    static QStringList sectorNames(const QString &sector)
    {
        QStringList names;
        for (const SectorCategory &category : defaultCategoryNames(sector))
            names << category.turkish;
        return names;
    }
};

} // namespace

TEST_F(FirstStartShopForm, StartsWithAnEmptyNameAndRefusesNamesTheShopCannotCarry)
{
    EXPECT_EQ(form.form()->name(), u"") << "the product's name is not offered as the shop's";
    EXPECT_EQ(form.form()->sectorKey(), u"retail");
    struct Case
    {
        const char *name;
        const char *error;
    };
    // Names are judged after trimming: the second is three characters long but only one without
    // its spaces, below the minimum of two. The third is the name the guest shop already has,
    // refused even with spaces around it.
    const Case cases[] = {
        { "", "İşletme adı zorunludur" },
        { " A ", "İşletme adı en az 2 karakter olmalıdır" },
        { " Kalvoren ", "Dükkânınızın gerçek adını yazın" },
    };
    QSignalSpy next(&form, &FirstStartForm::continueRequested);
    for (const Case &c : cases) {
        form.form()->setName(QString::fromUtf8(c.name));
        form.save();
        // Lets a save that should not have started run to its end, so the unchanged name and the
        // missing signal below mean something.
        world.ledger.settle();
        EXPECT_EQ(form.nameError(), QString::fromUtf8(c.error)) << c.name;
        EXPECT_FALSE(form.saving()) << c.name;
    }
    EXPECT_EQ(next.size(), 0);
    EXPECT_EQ(world.service->currentBusiness()->name, u"Kalvoren");
}

TEST_F(FirstStartShopForm, SavesNameModeAndSectorAndTheCategoriesFollowTheSector)
{
    // The guest shop starts with the retail defaults, so the list compared at the end has really
    // been replaced.
    ASSERT_EQ(categoryNames(), sectorNames(QStringLiteral("retail")));
    QSignalSpy next(&form, &FirstStartForm::continueRequested);
    form.form()->setName(QStringLiteral("  Güneş Market "));
    form.form()->setModeKey(QStringLiteral("wholesale"));
    form.form()->setSectorKey(QStringLiteral("kasap"));
    // The database thread is held, so the save is certainly still running at the second press.
    world.ledger.hold();
    form.save();
    EXPECT_TRUE(form.saving());
    form.save(); // a second press while saving does nothing
    world.ledger.release();
    ASSERT_TRUE(world.ledger.settleUntil([&] { return next.size() > 0; }));
    // The wait above ends at the first signal; settling once more gives a second save time to
    // signal too, so a count of one shows that the second press was ignored.
    world.ledger.settle();

    EXPECT_EQ(next.size(), 1);
    const db::Business &shop = *world.service->currentBusiness();
    EXPECT_EQ(shop.name, u"Güneş Market");
    EXPECT_EQ(shop.businessMode, u"wholesale");
    EXPECT_EQ(shop.businessType, u"kasap");
    // The service's copy could be right while the row is not, so the table is asked as well.
    EXPECT_EQ(world.ledger.count(QStringLiteral("SELECT COUNT(*) FROM businesses WHERE name = ?"),
                  { QStringLiteral("Güneş Market") }),
        1)
        << "the stored row was renamed";
    EXPECT_EQ(categoryNames(), sectorNames(QStringLiteral("kasap")));
}

TEST_F(FirstStartShopForm, ACategoryAlreadyInUseStaysWhenTheSectorChanges)
{
    const QString businessId = world.service->currentBusinessId();
    // The id follows from the business and the category's Turkish name, so the row can be referred
    // to without reading it first.
    const QString used = defaultCategoryId(
        businessId, defaultCategoryNames(QStringLiteral("retail")).first().turkish);
    world.ledger.exec(
        QStringLiteral(
            "INSERT INTO products (id, user_id, business_id, name, "
            "category_id, sale_price) VALUES ('p1', 'guest-local-user', ?, 'Çay', ?, 10)"),
        { businessId, used });
    QSignalSpy next(&form, &FirstStartForm::continueRequested);
    form.form()->setName(QStringLiteral("Güneş Market"));
    form.form()->setSectorKey(QStringLiteral("kasap"));
    form.save();
    ASSERT_TRUE(world.ledger.settleUntil([&] { return next.size() > 0; }));
    world.ledger.settle();
    // One name is the whole list: the retail category in use stays, and the new sector's defaults
    // are not added beside it.
    EXPECT_EQ(categoryNames(), QStringList { sectorNames(QStringLiteral("retail")).first() })
        << "the product keeps its category; unused defaults of the old sector went";
}

TEST_F(FirstStartShopForm, SkipMovesOnAndChangesNothing)
{
    QSignalSpy next(&form, &FirstStartForm::continueRequested);
    form.form()->setName(QStringLiteral("Yarım kalan"));
    form.skip();
    // The second skip must not signal again, which the count of one below checks.
    form.skip();
    form.save(); // nothing is saved once the form moved on
    world.ledger.settle();
    EXPECT_EQ(next.size(), 1);
    EXPECT_EQ(world.service->currentBusiness()->name, u"Kalvoren");
    EXPECT_EQ(categoryNames(), sectorNames(QStringLiteral("retail")));
}

TEST_F(FirstStartShopForm, TheShopKindIsWordedAsTheAccountSetUpWordsIt)
{
    kp::test::QmlHarness harness(QSize(600, 900));
    // Must be set before the load, because the QML below binds its controller to this name.
    harness.setContextProperty(QStringLiteral("shopForm"), &form);
    ASSERT_TRUE(
        harness.load(QStringLiteral("FirstStartShopForm { width: 560; controller: shopForm }")))
        << harness.errors().toStdString();
    ASSERT_TRUE(harness.waitFor([&] { return harness.findText(QStringLiteral("Dükkânım var")); }))
        << harness.visibleTexts().join(u'|').toStdString();
    for (const char *text : { "Nasıl satış yapıyorsunuz?", "Araçla satış yapıyorum",
             "Dükkânlara/bayilere gidiyorum, araçtan satıyorum." })
        EXPECT_NE(harness.findText(QString::fromUtf8(text)), nullptr) << text;
    // Looked up without waiting, which is sound only because the wait above has already seen the
    // form's texts appear.
    for (const char *text :
        { "Sabit dükkânım var", "Seyyarım, dükkânlara gidiyorum", "Çalışma Şekli" })
        EXPECT_EQ(harness.findText(QString::fromUtf8(text)), nullptr) << text;

    // The click goes through the visible card and the result is read from the form's model, so the
    // wording and its binding are tested together.
    harness.click(harness.findText(QStringLiteral("Araçla satış yapıyorum")));
    EXPECT_TRUE(harness.waitFor([&] { return form.form()->modeKey() == u"wholesale"; }))
        << "the card still sets the mode";
}

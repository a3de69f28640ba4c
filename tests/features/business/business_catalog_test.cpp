// The fixed tables of businesses: sectors with their aliases and default categories, the
// name-based category ids, the business modes and the business-name rule.

#include "core/translation_service.h"
#include "features/business/business_catalog.h"
#include "features/business/business_mode.h"
#include "features/business/business_rules.h"
#include "features/business/business_sectors.h"
#include "features/business/business_service.h"
#include "features/business/default_categories.h"

#include <gtest/gtest.h>

using namespace kp;

namespace {

// Keeps the order of the list, so the comparisons below also fail when two categories change
// places.
QStringList turkishNames(const QList<SectorCategory> &categories)
{
    QStringList names;
    for (const SectorCategory &c : categories)
        names << c.turkish;
    return names;
}

} // namespace

TEST(SectorTable, HasTheNineteenSectorsInPickerOrder)
{
    QStringList keys;
    for (const SectorDefaults &row : sectorTable())
        keys << row.key;
    // Compared as a whole list, so a sector added, removed or moved fails here.
    EXPECT_EQ(keys,
        QStringList({ "market", "manav", "hirdavat", "insaat", "kasap", "firin", "restaurant",
            "cafe", "kuafor", "giyim", "elektronik", "oto", "kirtasiye", "eczane", "petshop",
            "wholesale", "retail", "service", "other" }));
    // The first row is "market". Its list ends with the catch-all category.
    EXPECT_EQ(sectorTable().first().categories.size(), 11);
    EXPECT_EQ(sectorTable().first().categories.last().turkish, u"Diğer");
}

// The rows mix plain keys, which stand for themselves, with aliases that lead to another key.
// "NALBURIYE" is written with a plain I: lower-casing by Turkish rules would make that a dotless
// ı, so the folding must not follow the app's language.
TEST(SectorTable, LookupTrimsFoldsCaseAndResolvesAliases)
{
    const struct
    {
        QString typed;
        std::optional<QString> key;
    } cases[] = {
        { QStringLiteral(" Bakkal "), QStringLiteral("market") },
        { QStringLiteral("nalbur"), QStringLiteral("hirdavat") },
        { QStringLiteral("NALBURIYE"), QStringLiteral("hirdavat") },
        { QStringLiteral("retail"), QStringLiteral("retail") },
        { QStringLiteral("toptan"), QStringLiteral("wholesale") },
        { QStringLiteral("Berber"), QStringLiteral("kuafor") },
        { QStringLiteral("boutique"), QStringLiteral("giyim") },
        { QStringLiteral("restoran"), QStringLiteral("restaurant") },
        { QStringLiteral("xyz"), std::nullopt },
        { QString(), std::nullopt },
    };
    for (const auto &c : cases) {
        const auto row = sectorDefaults(c.typed);
        // A lookup without a result becomes nullopt, so one comparison serves both the found and
        // the unknown rows. The optional is spelled out because a QString and nullopt share no
        // common type.
        EXPECT_EQ(row ? std::optional<QString>(row->key) : std::nullopt, c.key)
            << c.typed.toStdString();
    }
}

TEST(SectorTable, UnknownTypesGetTheOtherList)
{
    // sectorDefaults reports an unknown type as nothing, while the two functions tested here fall
    // back to the "other" sector, also for an empty type.
    const QStringList other { QStringLiteral("Genel"), QStringLiteral("Hizmet"),
        QStringLiteral("Ürün"), QStringLiteral("Diğer") };
    EXPECT_EQ(turkishNames(defaultCategoryNames(QStringLiteral("xyz"))), other);
    EXPECT_EQ(turkishNames(defaultCategoryNames(QString())), other);
    // The fallback gives a key and the alias is resolved on the way, so the result is a key of the
    // table in both cases.
    EXPECT_EQ(sectorKeyOrOther(QStringLiteral("xyz")), u"other");
    EXPECT_EQ(sectorKeyOrOther(QStringLiteral("bakkal")), u"market");
}

// The same business and name give the same id each time, so ids already stored can be worked out
// again. A change to the separator, the namespace or the spelling of a name would give new ids for
// old categories, which these fixed values catch.
TEST(DefaultCategories, IdsAreNameBasedUuidsOfTheTurkishName)
{
    // Reference values of UUIDv5(URL namespace, "<business id>:category:<name>").
    EXPECT_EQ(defaultCategoryId(QStringLiteral("biz-1"), QStringLiteral("Sıcak İçecek")),
        u"2f3c117c-fc6b-5ff1-aaff-1695bb265ec0");
    EXPECT_EQ(defaultCategoryId(
                  QStringLiteral("6f1c0d2e-0000-4000-8000-000000000001"), QStringLiteral("Diğer")),
        u"87f76742-e664-52f3-8168-e3eac0aa70a7");
}

TEST(DefaultCategories, RowsFollowTheSectorAndLanguage)
{
    // Only the id, owner and type are filled in; the other fields keep their defaults.
    db::Business cafe {};
    cafe.id = QStringLiteral("biz-1");
    cafe.userId = QStringLiteral("u1");
    cafe.businessType = QStringLiteral("cafe");
    const auto english = defaultCategoryRows(cafe, QStringLiteral("u1"), QStringLiteral("en"));
    QStringList names;
    for (qsizetype i = 0; i < english.size(); ++i) {
        names << english[i].name.value();
        // Sort orders count from 0 without gaps and follow the order of the sector's list.
        EXPECT_EQ(english[i].sortOrder.value(), i);
        EXPECT_TRUE(english[i].needsSync.value());
        EXPECT_EQ(english[i].userId.value(), u"u1");
    }
    // The names are translated, but their number and order are the sector's own.
    EXPECT_EQ(names,
        QStringList(
            { "Hot drinks", "Cold drinks", "Desserts", "Snacks", "Toast / Sandwiches", "Other" }));
    // The id comes from the Turkish name in every language.
    EXPECT_EQ(english.first().id.value(), u"2f3c117c-fc6b-5ff1-aaff-1695bb265ec0");
    EXPECT_EQ(
        defaultCategoryRows(cafe, QStringLiteral("u1"), QStringLiteral("tr")).first().name.value(),
        u"Sıcak İçecek");

    // The local guest has no account to sync with, so the same rows come out with needsSync off.
    // The owner is changed in the business and in the argument together.
    cafe.userId = QStringLiteral("guest-local-user");
    EXPECT_FALSE(
        defaultCategoryRows(cafe, cafe.userId, QStringLiteral("tr")).first().needsSync.value());
}

// Anything but the exact key "wholesale" gives retail, not an error. Capitals and blanks are not
// forgiven, unlike in the sector lookup above, so a key has to be stored exactly as written here.
TEST(BusinessModes, ParseOnlyTheExactKeys)
{
    EXPECT_EQ(parseBusinessMode(QStringLiteral("wholesale")), BusinessMode::wholesale);
    EXPECT_EQ(parseBusinessMode(QStringLiteral("Wholesale")), BusinessMode::retail);
    EXPECT_EQ(parseBusinessMode(QStringLiteral(" wholesale")), BusinessMode::retail);
    EXPECT_EQ(parseBusinessMode(QString()), BusinessMode::retail);
    EXPECT_EQ(parseBusinessMode(QStringLiteral("retail")), BusinessMode::retail);
    // This text carries the type's name in front and is not the key the parser reads.
    EXPECT_EQ(toString(BusinessMode::wholesale), u"BusinessMode.wholesale");
    EXPECT_EQ(businessModeShortLabel(BusinessMode::wholesale), u"Seyyar");
    EXPECT_EQ(defaultSectorFor(BusinessSetupChoice::wholesale), u"wholesale");
    EXPECT_EQ(defaultSectorFor(BusinessSetupChoice::retail), u"retail");
    // The text is in lower case although the enumerator is written Loaded, so it cannot be taken
    // from the enumerator's spelling.
    EXPECT_EQ(toString(BusinessStatus::Loaded), u"BusinessStatus.loaded");
    EXPECT_EQ(toString(BusinessSector::restoran), u"BusinessSector.restoran");
}

TEST(BusinessModes, TypeLabelsOfTheCard)
{
    EXPECT_EQ(businessTypeLabel(QStringLiteral("wholesale")), u"Toptan");
    EXPECT_EQ(businessTypeLabel(QStringLiteral("cafe")), u"Kafe");
    // "market" is a key of the sector table, yet the card shows the catch-all label for it: these
    // labels do not cover each sector.
    EXPECT_EQ(businessTypeLabel(QStringLiteral("market")), u"Diğer");
    EXPECT_EQ(businessTypeLabel(QString()), u"Diğer");
}

// Both limits apply to the trimmed name: " A " has three characters but counts as one. The rows of
// 100 and 101 use ş, which takes two bytes in UTF-8, so a limit counted in bytes would refuse the
// first of them.
TEST(BusinessNameRule, TrimsAndBoundsTheLength)
{
    const struct
    {
        QString name;
        std::optional<QString> message;
    } cases[] = {
        { QString(), QStringLiteral("İşletme adı zorunludur") },
        { QStringLiteral("   "), QStringLiteral("İşletme adı zorunludur") },
        { QStringLiteral(" A "), QStringLiteral("İşletme adı en az 2 karakter olmalıdır") },
        { QStringLiteral("Ak"), std::nullopt },
        { QString(100, u'ş'), std::nullopt },
        { QString(101, u'ş'), QStringLiteral("İşletme adı en fazla 100 karakter olabilir") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(validateBusinessName(c.name), c.message) << c.name.toStdString();

    // The prompted form refuses this one name, blanks around it or not, with a message of its own.
    EXPECT_EQ(validatePromptedBusinessName(QStringLiteral(" Kalvoren ")),
        u"Dükkânınızın gerçek adını yazın");
    EXPECT_EQ(validatePromptedBusinessName(QStringLiteral("Güneş Market")), std::nullopt);
    // The general name rule still applies to a prompted name.
    EXPECT_EQ(validatePromptedBusinessName(QStringLiteral("G")),
        u"İşletme adı en az 2 karakter olmalıdır");
}

// The forms' fixed lists as the drop-downs and option cards read them: the stored key and the
// texts through the model's roles, and the key lookup the drop-down's current entry uses.
TEST(BusinessOptionList, ListsThroughRoles)
{
    struct Case
    {
        const char *name;
        QVector<BusinessOption> options;
        QStringList keys;
    };
    const Case cases[] = {
        { "currencies", BusinessCatalog::currencyOptions(), { "TRY", "USD", "EUR" } },
        { "modes", BusinessCatalog::modeOptions(), { "retail", "wholesale" } },
        { "set-up", BusinessCatalog::setupChoiceOptions(), { "retail", "wholesale" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BusinessOptionListModel model;
        model.setRows(c.options);
        // The roles are found by name, as QML does, so their numbers may change without breaking
        // this test.
        const QHash<int, QByteArray> roles = model.roleNames();
        QStringList keys;
        for (int i = 0; i < model.rowCount(); ++i) {
            keys << model.data(model.index(i), roles.key("key")).toString();
            EXPECT_FALSE(model.data(model.index(i), roles.key("label")).toString().isEmpty());
            EXPECT_EQ(model.keyAt(i), keys.last());
            // keyAt and rowOfKey have to undo each other. Two rows with the same key would fail
            // here, because rowOfKey can give only one of them.
            EXPECT_EQ(model.rowOfKey(keys.last()), i);
        }
        EXPECT_EQ(keys, c.keys);
        // -1 is the answer for a key that is not in the list, such as a stored value the form does
        // not offer.
        EXPECT_EQ(model.rowOfKey(QStringLiteral("none")), -1);
        // One past the last row gives an empty key and must not read beyond the list.
        EXPECT_EQ(model.keyAt(model.rowCount()), QString());
    }

    const QVector<BusinessOption> modes = BusinessCatalog::modeOptions();
    // Index 1 is wholesale by the order checked above. Both sides go through the translation, so
    // this holds in whichever language is set.
    EXPECT_EQ(modes[1].label, translate(businessModeTitle(BusinessMode::wholesale)));
    EXPECT_FALSE(modes[0].subtitle.isEmpty());
    EXPECT_FALSE(modes[0].features.isEmpty());
    EXPECT_EQ(BusinessCatalog::setupChoiceOptions()[0].label,
        translate(setupChoiceTitle(BusinessSetupChoice::retail)));
    const QVector<BusinessOption> sectors = BusinessCatalog::sectorOptions();
    // The options mirror the sector table: the same number of rows, beginning with the same key.
    ASSERT_EQ(sectors.size(), sectorTable().size());
    EXPECT_EQ(sectors.first().key, sectorTable().first().key);
}

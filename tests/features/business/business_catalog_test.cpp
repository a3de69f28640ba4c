// The fixed tables of businesses: sectors with their aliases and default categories, the
// name-based category ids, the business modes and the business-name rule.

#include "features/business/business_mode.h"
#include "features/business/business_rules.h"
#include "features/business/business_sectors.h"
#include "features/business/business_service.h"
#include "features/business/default_categories.h"

#include <gtest/gtest.h>

using namespace kp;

namespace {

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
    EXPECT_EQ(keys,
        QStringList({ "market", "manav", "hirdavat", "insaat", "kasap", "firin", "restaurant",
            "cafe", "kuafor", "giyim", "elektronik", "oto", "kirtasiye", "eczane", "petshop",
            "wholesale", "retail", "service", "other" }));
    EXPECT_EQ(sectorTable().first().categories.size(), 11);
    EXPECT_EQ(sectorTable().first().categories.last().turkish, u"Diğer");
}

TEST(SectorTable, LookupTrimsFoldsCaseAndResolvesAliases)
{
    const struct
    {
        QString typed;
        std::optional<QString> key;
    } cases[] = {
        { u" Bakkal "_qs, u"market"_qs },
        { u"nalbur"_qs, u"hirdavat"_qs },
        { u"NALBURIYE"_qs, u"hirdavat"_qs },
        { u"retail"_qs, u"retail"_qs },
        { u"toptan"_qs, u"wholesale"_qs },
        { u"Berber"_qs, u"kuafor"_qs },
        { u"boutique"_qs, u"giyim"_qs },
        { u"restoran"_qs, u"restaurant"_qs },
        { u"xyz"_qs, std::nullopt },
        { QString(), std::nullopt },
    };
    for (const auto &c : cases) {
        const auto row = sectorDefaults(c.typed);
        EXPECT_EQ(row ? std::optional<QString>(row->key) : std::nullopt, c.key)
            << c.typed.toStdString();
    }
}

TEST(SectorTable, UnknownTypesGetTheOtherList)
{
    const QStringList other { u"Genel"_qs, u"Hizmet"_qs, u"Ürün"_qs, u"Diğer"_qs };
    EXPECT_EQ(turkishNames(defaultCategoryNames(u"xyz"_qs)), other);
    EXPECT_EQ(turkishNames(defaultCategoryNames(QString())), other);
    EXPECT_EQ(sectorKeyOrOther(u"xyz"_qs), u"other");
    EXPECT_EQ(sectorKeyOrOther(u"bakkal"_qs), u"market");
}

TEST(DefaultCategories, IdsAreNameBasedUuidsOfTheTurkishName)
{
    // Reference values of UUIDv5(URL namespace, "<business id>:category:<name>").
    EXPECT_EQ(defaultCategoryId(u"biz-1"_qs, u"Sıcak İçecek"_qs),
        u"2f3c117c-fc6b-5ff1-aaff-1695bb265ec0");
    EXPECT_EQ(defaultCategoryId(u"6f1c0d2e-0000-4000-8000-000000000001"_qs, u"Diğer"_qs),
        u"87f76742-e664-52f3-8168-e3eac0aa70a7");
}

TEST(DefaultCategories, RowsFollowTheSectorAndLanguage)
{
    db::Business cafe {};
    cafe.id = u"biz-1"_qs;
    cafe.userId = u"u1"_qs;
    cafe.businessType = u"cafe"_qs;
    const auto english = defaultCategoryRows(cafe, u"u1"_qs, u"en"_qs);
    QStringList names;
    for (qsizetype i = 0; i < english.size(); ++i) {
        names << english[i].name.value();
        EXPECT_EQ(english[i].sortOrder.value(), i);
        EXPECT_TRUE(english[i].needsSync.value());
        EXPECT_EQ(english[i].userId.value(), u"u1");
    }
    EXPECT_EQ(names,
        QStringList(
            { "Hot drinks", "Cold drinks", "Desserts", "Snacks", "Toast / Sandwiches", "Other" }));
    // The id comes from the Turkish name in every language.
    EXPECT_EQ(english.first().id.value(), u"2f3c117c-fc6b-5ff1-aaff-1695bb265ec0");
    EXPECT_EQ(defaultCategoryRows(cafe, u"u1"_qs, u"tr"_qs).first().name.value(), u"Sıcak İçecek");

    cafe.userId = u"guest-local-user"_qs;
    EXPECT_FALSE(defaultCategoryRows(cafe, cafe.userId, u"tr"_qs).first().needsSync.value());
}

TEST(BusinessModes, ParseOnlyTheExactKeys)
{
    EXPECT_EQ(parseBusinessMode(u"wholesale"_qs), BusinessMode::wholesale);
    EXPECT_EQ(parseBusinessMode(u"Wholesale"_qs), BusinessMode::retail);
    EXPECT_EQ(parseBusinessMode(u" wholesale"_qs), BusinessMode::retail);
    EXPECT_EQ(parseBusinessMode(QString()), BusinessMode::retail);
    EXPECT_EQ(parseBusinessMode(u"retail"_qs), BusinessMode::retail);
    EXPECT_EQ(toString(BusinessMode::wholesale), u"BusinessMode.wholesale");
    EXPECT_EQ(businessModeShortLabel(BusinessMode::wholesale), u"Seyyar");
    EXPECT_EQ(defaultSectorFor(BusinessSetupChoice::wholesale), u"wholesale");
    EXPECT_EQ(defaultSectorFor(BusinessSetupChoice::retail), u"retail");
    EXPECT_EQ(toString(BusinessStatus::Loaded), u"BusinessStatus.loaded");
    EXPECT_EQ(toString(BusinessSector::restoran), u"BusinessSector.restoran");
}

TEST(BusinessModes, TypeLabelsOfTheCard)
{
    EXPECT_EQ(businessTypeLabel(u"wholesale"_qs), u"Toptan");
    EXPECT_EQ(businessTypeLabel(u"cafe"_qs), u"Kafe");
    EXPECT_EQ(businessTypeLabel(u"market"_qs), u"Diğer");
    EXPECT_EQ(businessTypeLabel(QString()), u"Diğer");
}

TEST(BusinessNameRule, TrimsAndBoundsTheLength)
{
    const struct
    {
        QString name;
        std::optional<QString> message;
    } cases[] = {
        { QString(), u"İşletme adı zorunludur"_qs },
        { u"   "_qs, u"İşletme adı zorunludur"_qs },
        { u" A "_qs, u"İşletme adı en az 2 karakter olmalıdır"_qs },
        { u"Ak"_qs, std::nullopt },
        { QString(100, u'ş'), std::nullopt },
        { QString(101, u'ş'), u"İşletme adı en fazla 100 karakter olabilir"_qs },
    };
    for (const auto &c : cases)
        EXPECT_EQ(validateBusinessName(c.name), c.message) << c.name.toStdString();

    EXPECT_EQ(validatePromptedBusinessName(u" Kalvoren "_qs), u"Dükkânınızın gerçek adını yazın");
    EXPECT_EQ(validatePromptedBusinessName(u"Güneş Market"_qs), std::nullopt);
    EXPECT_EQ(validatePromptedBusinessName(u"G"_qs), u"İşletme adı en az 2 karakter olmalıdır");
}

// The shared product catalogue through its procedures: suggestions come from several shops'
// product cards, a name only once more than one business has it, a price hint only once at
// least three have it (the average of their prices), and a barcode answers one object or null.

#include "backend_fixture.h"

using namespace kpb;
using namespace kpb::test;

class CatalogueTest : public BackendTest
{
protected:
    /// A shop of its own with one product card.
    void shopWith(const QString &business, const QString &name, const QString &barcode,
        double price, const QString &category = {})
    {
        // The owner's id comes from the business id, so two calls make two shops with different
        // owners. A test can add a second shop for the same owner by using that id, as with
        // "O-owner" below.
        const QString owner = business + QStringLiteral("-owner");
        seed("businesses",
            { row({ { "id", business }, { "user_id", owner }, { "name", business } }) });
        QJsonObject product = row({ { "id", business + "-card" }, { "user_id", owner },
            { "business_id", business }, { "name", name }, { "barcode", barcode },
            { "sale_price", price }, { "unit", "adet" } });
        // The category is stored before the product that points to it. Without one the product
        // carries no category_id at all.
        if (!category.isEmpty()) {
            seed("categories",
                { row({ { "id", business + "-cat" }, { "user_id", owner },
                    { "business_id", business }, { "name", category } }) });
            product.insert("category_id", business + "-cat");
        }
        seed("products", { product });
    }
    Response byBarcode(const QString &code)
    {
        // The caller is "asker", who owns nothing unless a test seeds shops for that id, so the
        // cards from shopWith() belong to others.
        return call("POST", "/rest/v1/rpc/urun_onerisi_barkod",
            QJsonDocument(QJsonObject { { "p_barkod", code } }).toJson(), tokenFor("asker"));
    }
    Response byName(const QString &text)
    {
        return call("POST", "/rest/v1/rpc/urun_onerisi_ad",
            QJsonDocument(QJsonObject { { "p_metin", text }, { "p_sektor", QJsonValue() } })
                .toJson(),
            tokenFor("asker"));
    }
};

TEST_F(CatalogueTest, OneShopsProductIsNeitherNamedNorPricedToOthers)
{
    shopWith("B", "Ayran 1 L", "8690000000011", 30, "İçecek");
    const Response barcode = byBarcode("8690000000011");
    ASSERT_EQ(barcode.status, 200) << barcode.body.constData();
    // The raw text is compared because a QJsonDocument holds an object or an array; a bare null
    // would look the same as an unreadable body.
    EXPECT_EQ(barcode.body.trimmed(), QByteArray("null"));
    const Response name = byName("ayr");
    ASSERT_EQ(name.status, 200) << name.body.constData();
    EXPECT_TRUE(name.json.array().isEmpty()) << name.body.constData();
}

TEST_F(CatalogueTest, TwoShopsGiveANameWithoutPriceAndThreeGiveTheAveragePrice)
{
    shopWith("B", "Ayran 1 L", "8690000000011", 30, "İçecek");
    shopWith("C", "Ayran 1 L", "8690000000011", 34);

    // The code is sent with spaces around it, yet it must find the cards and come back without
    // them.
    const Response two = byBarcode(" 8690000000011 ");
    ASSERT_EQ(two.status, 200) << two.body.constData();
    ASSERT_TRUE(two.json.isObject()) << two.body.constData();
    const QJsonObject hint = two.json.object();
    EXPECT_EQ(hint.value("ad").toString(), QStringLiteral("Ayran 1 L"));
    EXPECT_EQ(hint.value("barkod").toString(), QStringLiteral("8690000000011"));
    EXPECT_EQ(hint.value("birim").toString(), QStringLiteral("adet"));
    // Only the first shop gave a category, and the suggestion still carries it.
    EXPECT_EQ(hint.value("kategori").toString(), QStringLiteral("İçecek"));
    EXPECT_EQ(hint.value("kaynak").toString(), QStringLiteral("kullanici"));
    // isNull() is false for a missing key, so the answer must contain fiyat_ipucu with the value
    // null.
    EXPECT_TRUE(hint.value("fiyat_ipucu").isNull()) << two.body.constData();
    const Response namedTwo = byName("ayr");
    ASSERT_EQ(namedTwo.json.array().size(), 1) << namedTwo.body.constData();
    EXPECT_TRUE(namedTwo.json.array()[0].toObject().value("fiyat_ipucu").isNull());

    shopWith("D", "Ayran 1 L", "8690000000011", 41);
    const QJsonObject three = byBarcode("8690000000011").json.object();
    // (30 + 34 + 41) / 3 = 35. The third shop is what turns the null above into a price.
    EXPECT_EQ(three.value("fiyat_ipucu").toDouble(), 35.0);
    const QJsonArray named = byName("ayr").json.array();
    ASSERT_EQ(named.size(), 1);
    EXPECT_EQ(named[0].toObject().value("ad").toString(), QStringLiteral("Ayran 1 L"));
    EXPECT_EQ(named[0].toObject().value("fiyat_ipucu").toDouble(), 35.0);

    // Wildcards typed by the user are letters, not patterns; an empty code knows nothing.
    EXPECT_TRUE(byName("%a").json.array().isEmpty());
    EXPECT_EQ(byBarcode("").body.trimmed(), QByteArray("null"));
    EXPECT_EQ(byBarcode("8690000000028").body.trimmed(), QByteArray("null"));
}

TEST_F(CatalogueTest, OneBusinessCountsOnceHoweverManyCardsItHas)
{
    shopWith("B", "Su 0,5 L", "8690000000035", 5);
    // Same name and barcode on a second card of B: two cards but one business, so neither lookup
    // may answer.
    seed("products",
        { row({ { "id", "B-second" }, { "user_id", "B-owner" }, { "business_id", "B" },
            { "name", "Su 0,5 L" }, { "barcode", "8690000000035" }, { "sale_price", 6 } }) });
    EXPECT_EQ(byBarcode("8690000000035").body.trimmed(), QByteArray("null"));
    EXPECT_TRUE(byName("su").json.array().isEmpty());
}

TEST_F(CatalogueTest, ThePriceHintCountsOtherOwnersOnlyNeverTheAskersOwnShops)
{
    // Two shops of the asker's own beside one other shop: averaging them in would hand that
    // shop's exact price back (47.35 from the asker's 47.34 and 47.36).
    shopWith("O", "Kola 1 L", "8690000000042", 47.35);
    // Seeded by hand because shopWith() would give each shop an owner of its own, and here both
    // must belong to the asker.
    seed("businesses",
        { row({ { "id", "A1" }, { "user_id", "asker" }, { "name", "A1" } }),
            row({ { "id", "A2" }, { "user_id", "asker" }, { "name", "A2" } }) });
    seed("products",
        { row({ { "id", "A1-card" }, { "user_id", "asker" }, { "business_id", "A1" },
              { "name", "Kola 1 L" }, { "barcode", "8690000000042" }, { "sale_price", 47.34 } }),
            row({ { "id", "A2-card" }, { "user_id", "asker" }, { "business_id", "A2" },
                { "name", "Kola 1 L" }, { "barcode", "8690000000042" },
                { "sale_price", 47.36 } }) });
    // Three businesses have the card, enough for the name. Only one owner besides the asker does,
    // so the price stays null.
    const QJsonObject own = byBarcode("8690000000042").json.object();
    EXPECT_EQ(own.value("ad").toString(), QStringLiteral("Kola 1 L"));
    EXPECT_TRUE(own.value("fiyat_ipucu").isNull()) << QJsonDocument(own).toJson().constData();
    ASSERT_EQ(byName("kola").json.array().size(), 1);
    EXPECT_TRUE(byName("kola").json.array()[0].toObject().value("fiyat_ipucu").isNull());

    // Two shops of one other owner count once: still no hint.
    seed("businesses", { row({ { "id", "P2" }, { "user_id", "O-owner" }, { "name", "P2" } }) });
    // A newer card of the same owner at 50, which takes the place of 47.35 as that owner's price
    // from here on.
    seed("products",
        { row({ { "id", "P2-card" }, { "user_id", "O-owner" }, { "business_id", "P2" },
            { "name", "Kola 1 L" }, { "barcode", "8690000000042" }, { "sale_price", 50 } }) });
    // O, P2 and Q are three businesses of others but only two owners, O-owner and Q-owner, which
    // is one short of a price.
    shopWith("Q", "Kola 1 L", "8690000000042", 44);
    EXPECT_TRUE(byBarcode("8690000000042").json.object().value("fiyat_ipucu").isNull());
    // A third other owner gives the average of the three owners' latest prices.
    shopWith("R", "Kola 1 L", "8690000000042", 41);
    // (50 + 44 + 41) / 3 = 45, rounded to two decimals. Using 47.35 for the first owner would give
    // 44.12, and averaging all four cards 45.59, so the value shows which prices were counted.
    const double expected = std::round((50.0 + 44 + 41) / 3 * 100) / 100;
    EXPECT_DOUBLE_EQ(
        byBarcode("8690000000042").json.object().value("fiyat_ipucu").toDouble(), expected);
    // The search by name must follow the same owner rule and reach the same average as the barcode
    // lookup.
    EXPECT_DOUBLE_EQ(
        byName("kola").json.array()[0].toObject().value("fiyat_ipucu").toDouble(), expected);
}

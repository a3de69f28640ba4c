// The catalogue suggestions as the app asks for them, through its backend client against the
// real procedures: a barcode several shops carry comes back as the suggestion the product form
// fills in, one the catalogue cannot suggest as "not in the catalogue".

#include "client_fixture.h"

#include "core/clock.h"
#include "features/products/catalogue_suggestion_service.h"
#include "support/await_task.h"

using namespace kp;
using namespace kp::test;
using kpb::test::row;

// Every test starts with shops B, C and D selling the same product under one barcode at three
// prices, and with a client already signed in. The signed-in account owns none of these shops.
class CatalogueClientTest : public ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the seeding would go on with a half-built fixture.
        if (HasFatalFailure())
            return;
        m_user = account("katalog@example.com");
        // The prices are chosen so that the mean, (30 + 34 + 41) / 3 = 35, differs from the
        // median, 34, and from each single price.
        for (const auto &[business, price] :
            QList<QPair<QString, double>> { { "B", 30 }, { "C", 34 }, { "D", 41 } }) {
            seed("businesses",
                { row({ { "id", business }, { "user_id", business + "-owner" },
                    { "name", business } }) });
            seed("products",
                { row({ { "id", business + "-ayran" }, { "user_id", business + "-owner" },
                    { "business_id", business }, { "name", "Ayran 1 L" },
                    { "barcode", "8690000000011" }, { "sale_price", price },
                    { "unit", "adet" } }) });
        }
        m_client = makeClient();
        // The password is the one account() signed the user up with, so the account has to exist
        // before this call.
        const auto signedIn
            = awaitTask(m_client->signInWithPassword({ "katalog@example.com", {} }, kPassword));
        ASSERT_TRUE(signedIn.isSuccess()) << qPrintable(signedIn.failure().toString());
    }

    QString m_user;
    std::unique_ptr<HttpBackendClient> m_client;
};

TEST_F(CatalogueClientTest, ABarcodeSeveralShopsCarryIsSuggestedWithItsAveragePrice)
{
    CatalogueSuggestionService service(*m_client, Clock::system());
    // The spaces around the barcode are deliberate: the suggestion must still be found and carry
    // the barcode without them.
    const BarcodeSuggestion found = awaitTask(service.suggestByBarcode(" 8690000000011 "));
    EXPECT_TRUE(found.reached);
    ASSERT_TRUE(found.suggestion.has_value());
    EXPECT_EQ(found.suggestion->name, QStringLiteral("Ayran 1 L"));
    EXPECT_EQ(found.suggestion->barcode.value_or(QString()), QStringLiteral("8690000000011"));
    EXPECT_EQ(found.suggestion->unit.value_or(QString()), QStringLiteral("adet"));
    EXPECT_EQ(found.suggestion->source, QStringLiteral("kullanici"));
    ASSERT_TRUE(found.suggestion->priceHint.has_value());
    EXPECT_DOUBLE_EQ(*found.suggestion->priceHint, 35.0);

    // No seeded product has this barcode. The answer counts as reached but holds no suggestion, so
    // callers need to look at both fields.
    const BarcodeSuggestion unknown = awaitTask(service.suggestByBarcode("8690000000028"));
    EXPECT_TRUE(unknown.reached);
    EXPECT_FALSE(unknown.suggestion.has_value());

    const QVector<ProductSuggestion> named = awaitTask(service.suggestByName("ayr", std::nullopt));
    // Three shops keep the product, yet its name comes back once. The size is asserted because the
    // next line reads the first element.
    ASSERT_EQ(named.size(), 1);
    EXPECT_EQ(named[0].name, QStringLiteral("Ayran 1 L"));
}

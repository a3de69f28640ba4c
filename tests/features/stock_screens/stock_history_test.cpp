// The stock history screens: only live movements of the current business, the business's list
// bound to the business the user works in now, and a product's own list.

#include "features/products/stock_history_product_state.h"
#include "features/products/stock_history_state.h"
#include "stock_fixture.h"

using namespace kp;
using kp::test::awaitTask;
using kp::test::StockFixture;

namespace {

// Seeds movements straight into the ledger and checks which of them two history screens show, and
// in what order. StockHistoryState reads through the fixture's shared provider and must bind it to
// the session's business first; its load() finishes later, so the tests settle on a condition.
// ProductStockHistoryState reads one product through the repository and the entry service, needs
// its sources and product id before load(), and returns a task to await.
class StockHistory : public StockFixture
{
protected:
    // The date lies minutesAgo before the fixture's clock, so a smaller number means a newer
    // movement. Quantity and converted quantity are equal, which keeps unit conversion out of
    // these tests. A deleted movement is still inserted, with deletedAt set.
    void addMovement(const QString &id, const QString &productId, const QString &businessId,
        double quantity, int minutesAgo, bool deleted = false)
    {
        const QDateTime at = f.clock.now().addSecs(-60 * minutesAgo);
        f.ledger.sync([=](db::SqliteConnection &c) {
            db::StockMovementsCompanion row { .id = id,
                .userId = QStringLiteral("u1"),
                .businessId = businessId,
                .productId = productId,
                .movementType = QStringLiteral("IN"),
                .quantity = quantity,
                .convertedQuantity = quantity,
                .movementDate = at };
            if (deleted)
                row.deletedAt = at;
            db::AppDatabase::insertStockMovement(c, row);
        });
    }
    // Joins title and quantity with a space. The product's own list carries the quantity in the
    // title and leaves quantityText empty, so its entries end in a space, as in "+5 adet ".
    QStringList titles(const StockHistoryListModel *model)
    {
        QStringList out;
        for (const StockHistoryRow &row : model->rows())
            out << row.title + u' ' + row.quantityText;
        return out;
    }
};

} // namespace

TEST_F(StockHistory, OnlyLiveMovementsOfTheCurrentBusinessAreListed)
{
    addProduct("p1", "Çay", 10);
    addProduct("far", "Uzak", 10, {}, QStringLiteral("b2"));
    addMovement("m1", "p1", "b1", 2, 30);
    addMovement("m2", "p1", "b1", 5, 10);
    // This deleted movement and the two of b2 below are newer than m2, so if one slipped through
    // it would head the list.
    addMovement("gone", "p1", "b1", 7, 5, true);
    addMovement("foreign", "far", "b2", 9, 1);
    // A movement of another business that points at this business's product.
    addMovement("stray", "p1", "b2", 4, 2);

    StockHistoryState business;
    business.setStockProvider(&provider);
    business.load();
    // Waits for rows as well as for the end of loading; an idle, still empty screen would
    // otherwise pass at once.
    ASSERT_TRUE(settle([&] { return !business.loading() && business.movements()->count() > 0; }));
    // Newest first: +5 is 10 minutes old, +2 is 30.
    EXPECT_EQ(titles(business.movements()), (QStringList { "Çay +5", "Çay +2" }));

    ProductStockHistoryState own;
    own.setSources(repository, entries);
    own.setProductId(QStringLiteral("p1"));
    awaitTask(own.load());
    EXPECT_EQ(own.status(), ProductStockHistoryState::Loaded);
    EXPECT_EQ(own.title(), "Çay");
    EXPECT_EQ(titles(own.movements()), (QStringList { "+5 adet ", "+2 adet " }));
}

TEST_F(StockHistory, TheBusinessListBindsToTheCurrentBusinessBeforeLoading)
{
    addProduct("p1", "Çay", 10);
    addProduct("far", "Uzak", 10, {}, QStringLiteral("b2"));
    addMovement("m1", "p1", "b1", 2, 30);
    addMovement("foreign", "far", "b2", 9, 1);
    // An earlier screen left the shared stock state bound to the other business.
    provider.setBusiness(QStringLiteral("b2"));
    awaitTask(provider.loadStockHistory());
    // Confirms that the provider really holds the movement of b2 before the screen takes over.
    ASSERT_EQ(provider.history().size(), 1);

    StockHistoryState business;
    business.setStockProvider(&provider);
    business.load();
    // The list of b2 also has one row, so the count alone proves little; the business id and the
    // title below tell the two apart.
    ASSERT_TRUE(settle([&] { return !business.loading() && business.movements()->count() == 1; }));
    EXPECT_EQ(provider.businessId(), "b1");
    EXPECT_EQ(titles(business.movements()), (QStringList { "Çay +2" }));

    // Without a business the list must be empty as soon as load() returns, since nothing waits in
    // between.
    f.session.setBusinessId(QString());
    business.load();
    EXPECT_EQ(business.movements()->count(), 0) << "no business, no movements";
}

TEST_F(StockHistory, TheBusinessListShowsTheNewest50)
{
    addProduct("p1", "Çay", 10);
    // Movement i is i minutes old with quantity i + 1, so the newest is +1 and the oldest +55. A
    // first row of +1 shows that the limit of 50 cuts off the old end.
    for (int i = 0; i < 55; ++i)
        addMovement(QStringLiteral("m%1").arg(i), "p1", "b1", i + 1, i);
    StockHistoryState business;
    business.setStockProvider(&provider);
    business.load();
    ASSERT_TRUE(settle([&] { return business.movements()->count() > 0; }));
    EXPECT_EQ(business.movements()->count(), 50);
    EXPECT_EQ(business.movements()->row(0).quantityText, "+1");

    ProductStockHistoryState own;
    own.setSources(repository, entries);
    own.setProductId(QStringLiteral("p1"));
    awaitTask(own.load());
    // The product's own list is not cut at 50.
    EXPECT_EQ(own.movements()->count(), 55);
}

TEST_F(StockHistory, AProductWithoutMovementsOrOfAnotherBusinessShowsNone)
{
    addProduct("p1", "Çay", 10);
    addProduct("far", "Uzak", 10, {}, QStringLiteral("b2"));
    addMovement("foreign", "far", "b2", 9, 1);
    ProductStockHistoryState own;
    own.setSources(repository, entries);
    // One state serves both ids, and far comes last on purpose: the title checked after the loop
    // must not be the name left over from p1. The movement of far exists but belongs to b2, so it
    // counts as none.
    for (const char *id : { "p1", "far" }) {
        own.setProductId(QString::fromUtf8(id));
        awaitTask(own.load());
        EXPECT_EQ(own.status(), ProductStockHistoryState::Empty) << id;
    }
    EXPECT_EQ(own.title(), "Stok Geçmişi") << "another business's product lends no name";
}

TEST_F(StockHistory, AFailedReadOffersTryAgain)
{
    addProduct("p1", "Çay", 10);
    ProductStockHistoryState own;
    // Only the entry service lacks a ledger handle; the repository works, so the failure comes
    // from reading the movements. It must show as Failed and not as an empty history.
    own.setSources(repository, std::make_shared<StockEntryService>(nullptr, f.clock, f.ids));
    own.setProductId(QStringLiteral("p1"));
    awaitTask(own.load());
    EXPECT_EQ(own.status(), ProductStockHistoryState::Failed);
    EXPECT_EQ(own.errorText(), "Stok geçmişi yüklenemedi");
}

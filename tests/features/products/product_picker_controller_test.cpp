// The picker's decisions: pages of 60, the search generation, suggestions, scanning, adding
// from a suggestion and closing.

#include "core/number_format.h"
#include "features/products/product_picker_controller.h"
#include "picker_fakes.h"
#include "products_fixture.h"

#include <QSignalSpy>

using namespace kp;
using namespace kp::db;

namespace {

// Feeds the picker controller as its sheet would and reads back rows, suggestions, messages and
// the closing answer. Products are stored through the fixture's ledger, and searches pass through
// a repository that can hold its answers, so a test decides the order in which they return. The
// clock is advanced by hand, which makes the quiet time before a search exact. A provider on the
// same repository stands beside the picker, so products it creates are visible to the picker's
// searches. Business, user and rights are set before any load, and single tests change them to see
// the effect.
class PickerTest : public test::ProductsFixture
{
protected:
    // The base setup has to run first: the repository is built from its ledger, clock and ids.
    void SetUp() override
    {
        ProductsFixture::SetUp();
        repo = std::make_shared<test::GatedRepository>(ledger.handle(), clock, ids);
        suggestions = std::make_shared<test::FakeSuggestions>();
        provider = std::make_unique<ProductProvider>(repo, clock);
        // Without an uploader, adding a product starts no upload behind the test's back.
        provider->setBackupUploader(nullptr);
        picker = std::make_unique<ProductPickerController>(repo, suggestions, clock);
        // Products added without a business id land in b1, so this is the business whose rows the
        // tests see.
        picker->setBusinessId(QStringLiteral("b1"));
        picker->setBusinessType(QStringLiteral("market"));
        picker->setUserId(QStringLiteral("u1"));
        picker->setCanManageProducts(true);
        picker->setProvider(provider.get());
    }

    // Starts the list over and waits for the answer, so rows can be read on the next line. Use it
    // before the repository is gated: a held answer would keep the wait from ending.
    void open() { QCoro::waitFor(picker->load(true)); }

    // Moves the clock by exactly the quiet time, so the search fires without real waiting, then
    // settles until loading has ended. Suggestions come on their own path, so tests that need them
    // settle once more. A failed ASSERT leaves only this helper; the calling test runs on.
    void type(const QString &text)
    {
        picker->setQuery(text);
        clock.advance(ProductPickerController::debounceMs);
        ASSERT_TRUE(settle([&] { return !picker->loading(); }));
    }

    QStringList shownNames() const
    {
        QStringList names;
        for (const Product &p : picker->productRows())
            names << p.name;
        return names;
    }

    // Reads through the model's role, as a view does, so the names are those left after filtering
    // and cutting.
    QStringList suggestionNames() const
    {
        QStringList names;
        const ProductSuggestionListModel &model = *picker->suggestions();
        for (int row = 0; row < model.rowCount(); ++row)
            names << model.index(row).data(ProductSuggestionListModel::NameRole).toString();
        return names;
    }

    // Held by its concrete type so that tests can gate it, release answers and count searches.
    std::shared_ptr<test::GatedRepository> repo;
    std::shared_ptr<test::FakeSuggestions> suggestions;
    std::unique_ptr<ProductProvider> provider;
    // Declared after the provider, whose raw pointer it receives, so that it is destroyed before
    // it.
    std::unique_ptr<ProductPickerController> picker;
};

} // namespace

// Whether more is offered follows from how full the last page was: 60 rows fill a page, so another
// may follow, while 59 already prove the end.
TEST_F(PickerTest, APageOfSixtyOffersMoreAndFiftyNineDoesNot)
{
    // Three padded digits make text order equal number order: A 002 comes before A 010.
    for (int i = 1; i <= 60; ++i)
        addProduct(
            QStringLiteral("a%1").arg(i), QStringLiteral("A %1").arg(i, 3, 10, QLatin1Char('0')));
    for (int i = 1; i <= 59; ++i)
        addProduct(QStringLiteral("b%1").arg(i), QStringLiteral("B %1").arg(i), 0, {},
            QStringLiteral("b2"));

    open();
    EXPECT_EQ(picker->productRows().size(), 60);
    EXPECT_TRUE(picker->hasMore());
    // All 60 rows are shown already, so this page is empty: it adds nothing and takes the offer of
    // more away.
    QCoro::waitFor(picker->load(false));
    EXPECT_EQ(picker->productRows().size(), 60);
    EXPECT_FALSE(picker->hasMore());

    picker->setBusinessId(QStringLiteral("b2"));
    open();
    EXPECT_EQ(picker->productRows().size(), 59);
    EXPECT_FALSE(picker->hasMore());
}

// A further page adds its rows after those shown; the rows already shown keep their delegates
// (and the list its scroll position) because the model is not reset.
TEST_F(PickerTest, AFurtherPageInsertsItsRowsWithoutResettingTheList)
{
    // 70 rows make one full page of 60 and a second of 10, which must land in rows 60 to 69.
    for (int i = 1; i <= 70; ++i)
        addProduct(
            QStringLiteral("a%1").arg(i), QStringLiteral("A %1").arg(i, 3, 10, QLatin1Char('0')));
    open();
    const PickerProductListModel &model = *picker->products();
    ASSERT_EQ(model.count(), 60);
    // The spies start after the first page, so the signals of filling the list are not counted.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy count(&model, &PickerProductListModel::countChanged);
    QCoro::waitFor(picker->load(false));
    EXPECT_EQ(reset.size(), 0);
    ASSERT_EQ(inserted.size(), 1);
    // rowsInserted carries the parent, the first row and the last row, so arguments 1 and 2 are
    // the range.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 60);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 69);
    EXPECT_EQ(count.size(), 1);
    EXPECT_EQ(
        model.index(69).data(PickerProductListModel::NameRole).toString(), QStringLiteral("A 070"));
}

// Stock 0 reads as out of stock, 3 under a minimum of 5 gets the low mark, and 12.5 without a
// minimum counts as in stock. The quantity takes a decimal comma, and a product without a unit of
// its own shows adet.
TEST_F(PickerTest, RowsCarryTheStockLineAndThePrice)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Çay"), 0, { .salePrice = 45.5 });
    addProduct(QStringLiteral("p2"), QStringLiteral("Şeker"), 3, { .minStockLevel = 5.0 });
    addProduct(QStringLiteral("p3"), QStringLiteral("Un"), 12.5, { .unit = QStringLiteral("kg") });
    open();
    const PickerProductListModel &model = *picker->products();
    auto column = [&](int role) {
        QVariantList values;
        for (int row = 0; row < model.rowCount(); ++row)
            values << model.index(row).data(role);
        return values;
    };
    // The Turkish alphabet's order: Çay, Şeker, Un.
    EXPECT_EQ(column(PickerProductListModel::StockTextRole),
        (QVariantList { "Stok yok", "Stok 3 adet (az)", "Stok 12,5 kg" }));
    EXPECT_EQ(column(PickerProductListModel::StockLevelRole),
        (QVariantList { PickerProductListModel::OutOfStock, PickerProductListModel::LowStock,
            PickerProductListModel::InStock }));
    EXPECT_EQ(model.index(0).data(PickerProductListModel::PriceTextRole).toString(),
        QStringLiteral("₺45,50"));

    // A new currency rewrites the prices shown without reloading the rows.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    picker->setCurrency(QStringLiteral("USD"));
    EXPECT_EQ(reset.size(), 0);
    // One dataChanged and no reset: views repaint their prices and keep their rows.
    ASSERT_EQ(changed.size(), 1);
    // The text must differ from the old one as well as match formatMoney, so a price left in lira
    // cannot pass.
    EXPECT_NE(model.index(0).data(PickerProductListModel::PriceTextRole).toString(),
        QStringLiteral("₺45,50"));
    EXPECT_EQ(model.index(0).data(PickerProductListModel::PriceTextRole).toString(),
        formatMoney(45.5, QStringLiteral("USD")));
}

// Two searches are held at once and answered in reverse order; the rows must follow the latest
// query, not the latest answer.
TEST_F(PickerTest, TypingSearchesAfterQuietTimeAndAStaleAnswerNeverWins)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Su 0,5 L"));
    addProduct(QStringLiteral("p2"), QStringLiteral("Çay 1 kg"));
    open();
    ASSERT_EQ(picker->productRows().size(), 2);

    repo->gated = true;
    picker->setQuery(QStringLiteral("su"));
    clock.advance(249);
    // The one search counted here is the one open() made.
    EXPECT_EQ(repo->searches.size(), 1) << "no search before 250 ms of quiet";
    clock.advance(1);
    ASSERT_EQ(repo->searches.size(), 2);
    // The search for "su" has been asked but is still held, so from here two answers are
    // outstanding.
    picker->setQuery(QStringLiteral("ÇAY"));
    clock.advance(250);
    ASSERT_EQ(repo->searches.size(), 3);

    // Held searches are numbered from 0 in the order asked: 1 is "ÇAY" and 0 is "su". The answer
    // to open() was counted before, so this one brings the total to 2.
    repo->release(1);
    ASSERT_TRUE(settle([&] { return repo->answered == 2; }));
    ASSERT_TRUE(settle([&] { return !picker->loading(); }));
    EXPECT_EQ(shownNames(), QStringList { "Çay 1 kg" });

    repo->release(0);
    ASSERT_TRUE(settle([&] { return repo->answered == 3; }));
    // The count rises when the repository answers; the events still waiting must run too, or a
    // wrongly applied answer would show only after the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(shownNames(), QStringList { "Çay 1 kg" }) << "the older answer was dropped";
    EXPECT_EQ(picker->query(), QStringLiteral("ÇAY"));
}

// Twelve suggestions come back. The first equals the listed product once spaces and case are
// ignored, which leaves eleven, and eight of them are shown.
TEST_F(PickerTest, SuggestionsNeedTwoLettersAndSkipListedProducts)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Çay Kutu"));
    suggestions->answer
        = { { .name = QStringLiteral("  çay kutu ") }, { .name = QStringLiteral("Çay Bardağı") } };
    for (int i = 0; i < 10; ++i)
        suggestions->answer.append({ .name = QStringLiteral("Çay %1").arg(i) });

    // The spaces do not count: trimmed, this is one letter, so the source is not even asked.
    type(QStringLiteral(" ç "));
    EXPECT_TRUE(suggestions->asked.isEmpty());
    type(QStringLiteral("ça"));
    // The fake notes each question as the text and the business type, joined by a bar.
    EXPECT_EQ(suggestions->asked, QStringList { "ça|market" });
    ASSERT_TRUE(settle([&] { return picker->suggestions()->count() > 0; }));
    const QStringList shown = suggestionNames();
    EXPECT_EQ(shown.size(), 8);
    EXPECT_EQ(shown.first(), QStringLiteral("Çay Bardağı"));
    EXPECT_FALSE(shown.contains(QStringLiteral("  çay kutu ")));

    type(QStringLiteral("ç"));
    EXPECT_EQ(picker->suggestions()->count(), 0) << "one letter clears them";
}

TEST_F(PickerTest, ScanningFindsOrSearchesTheCode)
{
    addProduct(
        QStringLiteral("p1"), QStringLiteral("Kola"), 0, { .barcode = QStringLiteral("8690001") });
    open();
    QSignalSpy messages(picker.get(), &ProductPickerController::message);
    QSignalSpy closed(picker.get(), &ProductPickerController::closed);

    // An unknown code becomes the search text, so the user sees an empty result beside the message
    // and the sheet stays open.
    QCoro::waitFor(picker->scanned(QStringLiteral("0000000")));
    EXPECT_EQ(picker->query(), QStringLiteral("0000000"));
    EXPECT_TRUE(picker->productRows().isEmpty());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(
        messages.first().first().toString(), QStringLiteral("Bu barkodla kayıtlı ürün bulunamadı"));
    EXPECT_TRUE(closed.isEmpty());

    // A known barcode chooses its product and closes the sheet at once.
    QCoro::waitFor(picker->scanned(QStringLiteral("8690001")));
    ASSERT_EQ(closed.size(), 1);
    ASSERT_TRUE(picker->chosenProduct().has_value());
    EXPECT_EQ(picker->chosenProduct()->id, QStringLiteral("p1"));
}

TEST_F(PickerTest, AddingFromASuggestionNeedsTheRightAndClosesWithTheNewProduct)
{
    suggestions->answer = { { .name = QStringLiteral(" Ayran 300 ml "),
        .barcode = QStringLiteral("8690002"),
        .unit = QStringLiteral(" ŞİŞE ") } };
    type(QStringLiteral("ayran"));
    ASSERT_TRUE(settle([&] { return picker->suggestions()->count() == 1; }));
    QSignalSpy messages(picker.get(), &ProductPickerController::message);

    // The right is checked when adding, not when the suggestions were fetched: the row stays in
    // place, yet the first attempt writes nothing.
    picker->setCanManageProducts(false);
    QCoro::waitFor(picker->addSuggestion(0));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first().first().toString(),
        QStringLiteral("Ürün eklemeye yetkiniz yok. İşletme sahibi Ekip ayarlarından açabilir."));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM products")), 0);

    picker->setCanManageProducts(true);
    QCoro::waitFor(picker->addSuggestion(0));
    ASSERT_TRUE(picker->chosenProduct().has_value());
    const Product &made = *picker->chosenProduct();
    EXPECT_EQ(made.name, QStringLiteral("Ayran 300 ml"));
    // The unit is trimmed and lowered by Turkish rules. Unicode's default lowering would turn İ
    // into an i with a combining dot, which is a different string.
    EXPECT_EQ(made.unit, QStringLiteral("şişe"));
    EXPECT_EQ(made.barcode, std::optional<QString>(QStringLiteral("8690002")));
    // The suggestion brings no price, so the product starts at zero.
    EXPECT_DOUBLE_EQ(made.salePrice, 0);
    EXPECT_EQ(made.userId, QStringLiteral("u1"));
    EXPECT_FALSE(picker->adding());
}

// An empty answer means that the form made nothing, so the picker clears its search and reloads;
// otherwise it closes with the new product.
TEST_F(PickerTest, AddFormOutcomeDecidesBetweenClosingAndReloading)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Eski"));
    type(QStringLiteral("yok"));
    ASSERT_TRUE(picker->productRows().isEmpty());

    QCoro::waitFor(picker->addFormClosed(QVariant()));
    EXPECT_EQ(picker->query(), QString());
    ASSERT_TRUE(settle([&] { return picker->productRows().size() == 1; }));
    EXPECT_TRUE(picker->chosenProduct() == std::nullopt);

    ASSERT_TRUE(QCoro::waitFor(provider->addProduct({ .businessId = QStringLiteral("b1"),
        .userId = QStringLiteral("u1"),
        .name = QStringLiteral("Yeni") })));
    // This answer is not a product id, so the choice falls on the product the provider has just
    // created.
    QCoro::waitFor(picker->addFormClosed(QStringLiteral("kaydet-ve-cik")));
    ASSERT_TRUE(picker->chosenProduct().has_value());
    EXPECT_EQ(picker->chosenProduct()->name, QStringLiteral("Yeni"));
}

TEST_F(PickerTest, TheAddFormsAnsweredIdIsTheChosenProduct)
{
    // The add form closes its page with the new product's id: that product is chosen, even
    // when the list state created none itself.
    addProduct(QStringLiteral("p1"), QStringLiteral("Eski"));
    addProduct(QStringLiteral("p7"), QStringLiteral("Pirinç"));
    QSignalSpy closed(picker.get(), &ProductPickerController::closed);
    // The id is trimmed before the lookup, so " p7 " finds p7.
    QCoro::waitFor(picker->addFormClosed(QStringLiteral(" p7 ")));
    ASSERT_EQ(closed.size(), 1);
    ASSERT_TRUE(picker->chosenProduct().has_value());
    EXPECT_EQ(picker->chosenProduct()->id, QStringLiteral("p7"));
    // The closing signal carries the product as a map, so its fields are read by name.
    EXPECT_EQ(closed.first().first().toMap().value(QStringLiteral("name")).toString(),
        QStringLiteral("Pirinç"));
}

TEST_F(PickerTest, ClosingAnswersNothingAndDropsLateAnswers)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Kola"));
    QSignalSpy closed(picker.get(), &ProductPickerController::closed);
    repo->gated = true;
    // start() does not wait for the answer, which lets close() run while the search is still held.
    picker->start();
    picker->close();
    ASSERT_EQ(closed.size(), 1);
    // An invalid variant is the answer for "nothing chosen".
    EXPECT_FALSE(closed.first().first().isValid());
    repo->release(0);
    ASSERT_TRUE(settle([&] { return repo->answered == 1; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(picker->productRows().isEmpty());
    picker->setQuery(QStringLiteral("kola"));
    // Four times the quiet time passes, and the count stays at the one search start() made.
    clock.advance(1000);
    EXPECT_EQ(repo->searches.size(), 1) << "a closed sheet searches no more";
}

TEST_F(PickerTest, WithoutABusinessNothingLoads)
{
    picker->setBusinessId(QString());
    open();
    // With no business set, the picker stays in its loading state instead of showing an empty
    // list, and the repository is not asked.
    EXPECT_TRUE(picker->loading());
    EXPECT_TRUE(repo->searches.isEmpty());
}

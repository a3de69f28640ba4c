// The product views offscreen: the picker sheet driven by typing (and a stale answer that must
// not win), its empty views by right, the list tile's stock badges, and the category chips.

#include "features/products/product_picker_controller.h"
#include "picker_fakes.h"
#include "products_fixture.h"
#include "support/qml_harness.h"
#include "ui/theme_data.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace kp;
using namespace kp::db;
using kp::test::QmlHarness;

namespace {

// Drives the real QML views against a test ledger. The picker reads through a GatedRepository,
// which can hold its answers back, so a test decides in which order they arrive.
class ProductViewsTest : public test::ProductsFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because it inserts business b1, which the picker is pointed at
        // below.
        ProductsFixture::SetUp();
        repo = std::make_shared<test::GatedRepository>(ledger.handle(), clock, ids);
        picker = std::make_unique<ProductPickerController>(repo, nullptr, clock);
        picker->setBusinessId(QStringLiteral("b1"));
        picker->setCurrency(QStringLiteral("TRY"));
        // The right has to be given explicitly. The empty view test builds a second picker without
        // this call to see the refusal.
        picker->setCanManageProducts(true);
    }

    bool showPicker(QmlHarness &h)
    {
        // The sheet's "controller: picker" looks this name up while loading, so the property is
        // set before load. It passes a raw pointer: the harness must be gone before the fixture's
        // picker is replaced.
        h.setContextProperty(QStringLiteral("picker"), picker.get());
        return h.load(QStringLiteral("ProductPickerSheet { anchors.fill: parent; controller: "
                                     "picker; title: \"Ürün ekle\" }"));
    }

    /// Replaces the search text the way a user does: select all, then type (ASCII letters).
    void typeSearch(QmlHarness &h, const QString &text)
    {
        QQuickItem *field = h.findByObjectName(QStringLiteral("pickerSearch"));
        // A failed ASSERT leaves this helper but not the calling test, which goes on with its own
        // checks.
        ASSERT_NE(field, nullptr);
        field->forceActiveFocus();
        // Clearing and typing go through real key events, so the field's text changes letter by
        // letter instead of being set in one step.
        QTest::keyClick(field->window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field->window(), Qt::Key_Backspace);
        // keyClick takes a plain char, and toLatin1 turns letters such as ş or ı into a question
        // mark. That is why the searches here are "ko", "su" and "ayran".
        for (const char key : text.toLatin1())
            QTest::keyClick(field->window(), key);
    }

    static void saveShot(QmlHarness &h, const QString &name)
    {
        // Pictures are written just when KP_SHOT_DIR names a directory. The result of save is not
        // checked, so a picture that cannot be written does not fail the test.
        const QString dir = qEnvironmentVariable("KP_SHOT_DIR");
        if (!dir.isEmpty())
            h.grab().save(QDir(dir).filePath(name));
    }

    std::shared_ptr<test::GatedRepository> repo;
    std::unique_ptr<ProductPickerController> picker;
};

} // namespace

TEST_F(ProductViewsTest, PickerFiltersAsTheUserTypesAndKeepsTheNewestAnswer)
{
    // The stocks cover the levels: 0 gives "Stok yok", 3 under a minimum of 5 gives "(az)", and 24
    // is plentiful. The other two products get the fixture's price of 10, so "₺35,00" can come
    // from Kola alone.
    addProduct(QStringLiteral("p1"), QStringLiteral("Kola 1 L"), 0, { .salePrice = 35.0 });
    addProduct(QStringLiteral("p2"), QStringLiteral("Su 0,5 L"), 3, { .minStockLevel = 5.0 });
    addProduct(QStringLiteral("p3"), QStringLiteral("Ayran 300 ml"), 24);
    QmlHarness h({ 720, 900 });
    ASSERT_TRUE(showPicker(h)) << h.errors().toStdString();
    ASSERT_TRUE(h.waitFor([&] { return h.findText(QStringLiteral("Kola 1 L")) != nullptr; }));
    EXPECT_NE(h.findText(QStringLiteral("Ürün ekle")), nullptr);
    EXPECT_NE(h.findText(QStringLiteral("Stok yok")), nullptr);
    EXPECT_NE(h.findText(QStringLiteral("Stok 3 adet (az)")), nullptr);
    EXPECT_NE(h.findText(QStringLiteral("₺35,00")), nullptr);
    saveShot(h, QStringLiteral("picker.png"));

    typeSearch(h, QStringLiteral("ko"));
    // The query follows the typing at once; the search itself waits for the debounce time, which
    // passes on the fake clock when the test advances it.
    EXPECT_EQ(picker->query(), QStringLiteral("ko"));
    clock.advance(ProductPickerController::debounceMs);
    // Kola was already on screen before the search, so the wait also needs Ayran to disappear.
    // Otherwise it would end before the filtered list arrived.
    ASSERT_TRUE(h.waitFor([&] {
        return h.findText(QStringLiteral("Kola 1 L"))
            && !h.findText(QStringLiteral("Ayran 300 ml"));
    }));
    EXPECT_EQ(h.findText(QStringLiteral("Su 0,5 L")), nullptr);

    // From here answers are held and released by their position: 0 is the search for "su", 1 the
    // one for "ayran". The earlier searches ran ungated and take no position.
    repo->gated = true;
    typeSearch(h, QStringLiteral("su"));
    clock.advance(ProductPickerController::debounceMs);
    typeSearch(h, QStringLiteral("ayran"));
    clock.advance(ProductPickerController::debounceMs);
    // The newer answer is let through first, so the one for "su" arrives when the list already
    // shows Ayran and has to be dropped.
    repo->release(1);
    ASSERT_TRUE(h.waitFor([&] { return h.findText(QStringLiteral("Ayran 300 ml")) != nullptr; }));
    repo->release(0);
    // The counter is read after the release and must still grow, which relies on the answer
    // arriving through the event loop. Without this wait the check below could pass before the
    // late answer had come at all.
    const int answered = repo->answered;
    ASSERT_TRUE(h.waitFor([&] { return repo->answered > answered; }));
    // Gives the view time to show wrong rows, if there were any, before their absence is checked.
    h.settle();
    EXPECT_EQ(h.findText(QStringLiteral("Su 0,5 L")), nullptr) << "the answer for \"su\" came late";
    EXPECT_NE(h.findText(QStringLiteral("Ayran 300 ml")), nullptr);

    // The spy has to be connected before the click, since choosing a row emits closed with the
    // product as a map.
    QSignalSpy closed(picker.get(), &ProductPickerController::closed);
    h.click(h.findText(QStringLiteral("Ayran 300 ml")));
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(closed.first().first().toMap().value(QStringLiteral("id")).toString(),
        QStringLiteral("p3"));
}

TEST_F(ProductViewsTest, PickerEmptyViewDependsOnTheProductRight)
{
    {
        // The inner block destroys this harness before the picker it points to is replaced below.
        QmlHarness h({ 720, 900 });
        ASSERT_TRUE(showPicker(h)) << h.errors().toStdString();
        ASSERT_TRUE(
            h.waitFor([&] { return h.findText(QStringLiteral("İlk ürünü ekle")) != nullptr; }));
        EXPECT_NE(h.findText(QStringLiteral("Katalogda henüz ürün yok.")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("Yeni ürün ekle")), nullptr);
        saveShot(h, QStringLiteral("picker-empty.png"));
    }
    // The new picker is not given the product right, so the same empty catalogue must show the
    // refusal and offer no way to add a product.
    picker = std::make_unique<ProductPickerController>(repo, nullptr, clock);
    picker->setBusinessId(QStringLiteral("b1"));
    QmlHarness h({ 720, 900 });
    ASSERT_TRUE(showPicker(h)) << h.errors().toStdString();
    const QString refusal = QStringLiteral("Ürün bulunamadı. Ürün adını yazıp arayın ya da işletme "
                                           "sahibinden ürün eklemesini isteyin.");
    // The refusal is awaited first, so the two absence checks below look at a finished view and
    // not at one still loading.
    ASSERT_TRUE(h.waitFor([&] { return h.findText(refusal) != nullptr; }));
    EXPECT_EQ(h.findText(QStringLiteral("Yeni ürün ekle")), nullptr);
    EXPECT_EQ(h.findText(QStringLiteral("İlk ürünü ekle")), nullptr);
}

TEST_F(ProductViewsTest, ListTileShowsTheStockRule)
{
    struct Case
    {
        double stock;
        double minimum;
        // Null means that neither badge may appear.
        const char *badge;
        bool red;
    };
    const Case cases[] = {
        { 0, 0, "STOKTA YOK", true },
        { 3, 5, "DÜŞÜK STOK", true },
        { 5, 5, "DÜŞÜK STOK", true },
        { 6, 5, nullptr, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stock);
        QmlHarness h({ 600, 120 });
        // The parentheses around the braces make QML read an object and not a code block. The
        // level is worked out here with the rule's own bounds, so 5 of 5 is "low"; what is tested
        // is how the tile shows a level, not how it is derived.
        const QString body = QStringLiteral(
            "ProductListTile { width: 600; product: ({ name: \"Çay\", barcode: \"869\", unit: "
            "\"kg\", "
            "price: 12.5, stockQuantity: %1, minStockLevel: %2, stockLevel: \"%3\" }) }")
                                 .arg(c.stock)
                                 .arg(c.minimum)
                                 .arg(c.stock <= 0              ? "out"
                                         : c.stock <= c.minimum ? "low"
                                                                : "in");
        ASSERT_TRUE(h.load(body)) << h.errors().toStdString();
        // Both texts are looked up in each case, so a wrong badge fails as well as a missing one.
        // A null badge stops before qstrcmp and expects neither.
        for (const char *badge : { "STOKTA YOK", "DÜŞÜK STOK" }) {
            const bool expected = c.badge && qstrcmp(c.badge, badge) == 0;
            EXPECT_EQ(h.findText(QString::fromUtf8(badge)) != nullptr, expected) << badge;
        }
        QQuickItem *quantity = h.findByObjectName(QStringLiteral("stockQuantity"));
        ASSERT_NE(quantity, nullptr);
        // Compared with the expected flag in both directions: the quantity must have the danger
        // colour at 0, 3 and 5, and must not have it at 6.
        EXPECT_EQ(quantity->property("color").value<QColor>() == lightPalette().dangerText, c.red);
        EXPECT_NE(h.findText(QStringLiteral("Barkod: 869")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("KG")), nullptr);
        EXPECT_NE(h.findText(QStringLiteral("₺12,50")), nullptr);
    }
}

TEST_F(ProductViewsTest, CategoryChipsShowOneChipPerName)
{
    // The chip list is given a business id but no repository, so it reads through the shared
    // instance, which must be set before the view loads.
    ProductRepository::setInstance(
        std::make_shared<ProductRepository>(ledger.handle(), clock, ids));
    sync([](SqliteConnection &c) {
        // The sort order follows the insertion order, which makes c1 the first of the three equal
        // names.
        int order = 0;
        for (const auto &[id, name] : { std::pair { "c1", "İçecek" }, std::pair { "c2", "içecek " },
                 std::pair { "c3", "İÇECEK" }, std::pair { "c4", "Temizlik" } }) {
            AppDatabase::insertCategory(c,
                CategoriesCompanion { .id = QString::fromUtf8(id),
                    .userId = QStringLiteral("owner"),
                    .businessId = QStringLiteral("b1"),
                    .name = QString::fromUtf8(name),
                    .sortOrder = order++ });
        }
    });
    QmlHarness h({ 600, 60 });
    ASSERT_TRUE(h.load(
        QStringLiteral("CategoryChipList { width: 600; businessId: \"b1\"; selectedId: \"c2\"; "
                       "property var last: \"unset\"; onChosen: function (id) { last = id } }")))
        << h.errors().toStdString();
    ASSERT_TRUE(h.waitFor([&] { return h.findText(QStringLiteral("Temizlik")) != nullptr; }));
    const QStringList texts = h.visibleTexts();
    // The selected c2 stands for the three equal names, shown as stored with its trailing space. A
    // plain first-wins rule would show "İçecek".
    EXPECT_EQ(texts, (QStringList { "Tümü", "içecek ", "Temizlik" }));
    h.click(h.findText(QStringLiteral("Tümü")));
    // "Tümü" must hand over no id, and undefined and null both count as that. The starting text
    // "unset" is valid and not null, so a click that did nothing would fail here.
    EXPECT_FALSE(h.root()->property("last").isValid() && !h.root()->property("last").isNull());
    h.click(h.findText(QStringLiteral("Temizlik")));
    EXPECT_EQ(h.root()->property("last").toString(), QStringLiteral("c4"));
    // Takes away the shared repository built on this test's ledger before the fixture destroys
    // that ledger.
    ProductRepository::setInstance(nullptr);
}

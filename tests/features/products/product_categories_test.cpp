// The category lists of the chips and the selector: the entries around the business's
// categories, which entry is selected, and what a tap on each entry chooses.

#include "features/products/product_categories.h"

#include "products_fixture.h"

namespace kp::test {
namespace {

using Kind = CategoryChoice::Kind;

class ProductCategoriesTest : public ProductsFixture
{
protected:
    void addCategory(const QString &id, const QString &name, int order)
    {
        sync([=](db::SqliteConnection &c) {
            db::AppDatabase::insertCategory(c,
                db::CategoriesCompanion { .id = id,
                    .userId = QStringLiteral("owner"),
                    .businessId = QStringLiteral("b1"),
                    .name = name,
                    .sortOrder = order });
        });
    }

    /// A ProductCategories of b1 that has finished reading.
    std::unique_ptr<ProductCategories> opened(const QString &selectedId)
    {
        auto categories = std::make_unique<ProductCategories>();
        categories->setRepository(shared);
        categories->setSelectedId(selectedId);
        categories->setBusinessId(QStringLiteral("b1"));
        EXPECT_TRUE(settle([&] { return !categories->loading(); }));
        return categories;
    }

    static QStringList describe(const CategoryChoiceListModel &model)
    {
        QStringList out;
        for (const CategoryChoice &c : model.rows()) {
            const QString kind = c.kind == Kind::category ? c.categoryId
                : c.kind == Kind::all                     ? QStringLiteral("all")
                : c.kind == Kind::none                    ? QStringLiteral("none")
                                                          : QStringLiteral("add");
            out << (c.selected ? QStringLiteral("*") : QString()) + kind;
        }
        return out;
    }

    std::shared_ptr<ProductRepository> shared
        = std::make_shared<ProductRepository>(ledger.handle(), clock, ids);
};

// Same-named categories show once, the selected one winning; the chips open with "Tümü" and the
// selector wraps the categories in "Kategorisiz" and "Yeni kategori ekle"; the category-less
// entry is selected when the selection is not among the shown categories.
TEST_F(ProductCategoriesTest, ListsWrapTheCategoriesAndMarkTheSelection)
{
    addCategory(QStringLiteral("c1"), QStringLiteral("Meyve"), 0);
    addCategory(QStringLiteral("c2"), QStringLiteral("Sebze"), 1);
    addCategory(QStringLiteral("c3"), QStringLiteral("MEYVE"), 2);

    struct Case
    {
        const char *selectedId;
        QStringList chips;
        QStringList choices;
        int selectedRow;
    };
    const Case cases[] = {
        { "", { "*all", "c1", "c2" }, { "*none", "c1", "c2", "add" }, 0 },
        { "c2", { "all", "c1", "*c2" }, { "none", "c1", "*c2", "add" }, 2 },
        { "c3", { "all", "*c3", "c2" }, { "none", "*c3", "c2", "add" }, 1 },
        { "gone", { "*all", "c1", "c2" }, { "*none", "c1", "c2", "add" }, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selectedId);
        auto categories = opened(QString::fromUtf8(c.selectedId));
        EXPECT_TRUE(categories->hasCategories());
        EXPECT_EQ(describe(*categories->chips()), c.chips);
        EXPECT_EQ(describe(*categories->choices()), c.choices);
        EXPECT_EQ(categories->choices()->selectedRow(), c.selectedRow);
    }
}

// A tap chooses the category of a category row and null for every other row; the roles carry
// the row's kind, id, text and selection.
TEST_F(ProductCategoriesTest, RowsAnswerWhatATapChooses)
{
    addCategory(QStringLiteral("c1"), QStringLiteral("Meyve"), 0);
    auto categories = opened(QStringLiteral("c1"));
    CategoryChoiceListModel &choices = *categories->choices();
    ASSERT_EQ(choices.rowCount(), 3);

    struct Case
    {
        int row;
        int kind;
        QVariant chosen;
        QString name;
        bool selected;
    };
    const Case cases[] = {
        { 0, CategoryChoiceListModel::None, QVariant::fromValue(nullptr), "Kategorisiz", false },
        { 1, CategoryChoiceListModel::Category, QStringLiteral("c1"), "Meyve", true },
        { 2, CategoryChoiceListModel::Add, QVariant::fromValue(nullptr), "Yeni kategori ekle",
            false },
        { 7, CategoryChoiceListModel::Category, QVariant::fromValue(nullptr), {}, false },
    };
    const QHash<int, QByteArray> roles = choices.roleNames();
    const int kindRole = roles.key("kind");
    const int nameRole = roles.key("name");
    const int selectedRole = roles.key("selected");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(choices.kindAt(c.row), c.kind);
        EXPECT_EQ(choices.categoryAt(c.row), c.chosen);
        const QModelIndex index = choices.index(c.row);
        if (!index.isValid())
            continue;
        EXPECT_EQ(choices.data(index, kindRole).toInt(), c.kind);
        EXPECT_EQ(choices.data(index, nameRole).toString(), c.name);
        EXPECT_EQ(choices.data(index, selectedRole).toBool(), c.selected);
    }
    EXPECT_EQ(categories->chips()->categoryAt(0), QVariant::fromValue(nullptr));
}

// Moving the selection moves the selected row without a reset when the names stay; a business
// without categories shows the fixed entries only.
TEST_F(ProductCategoriesTest, SelectionAndEmptyBusiness)
{
    addCategory(QStringLiteral("c1"), QStringLiteral("Meyve"), 0);
    auto categories = opened(QString());
    int moved = 0;
    QObject::connect(
        categories->choices(), &CategoryChoiceListModel::selectedRowChanged, [&] { ++moved; });
    categories->setSelectedId(QStringLiteral("c1"));
    EXPECT_EQ(categories->choices()->selectedRow(), 1);
    EXPECT_EQ(moved, 1);
    categories->setSelectedId(QStringLiteral("c1"));
    EXPECT_EQ(moved, 1);

    categories->setBusinessId(QStringLiteral("b2"));
    ASSERT_TRUE(settle([&] { return !categories->loading(); }));
    EXPECT_FALSE(categories->hasCategories());
    EXPECT_EQ(describe(*categories->chips()), QStringList { "*all" });
    EXPECT_EQ(describe(*categories->choices()), (QStringList { "*none", "add" }));
}

// A category made from the selector is announced and shows in both lists.
TEST_F(ProductCategoriesTest, CreatedCategoryJoinsTheLists)
{
    auto categories = opened(QString());
    QString created;
    QObject::connect(categories.get(), &ProductCategories::categoryCreated,
        [&](const QString &id) { created = id; });
    categories->createCategory(QStringLiteral("İçecek"), QStringLiteral("owner"));
    ASSERT_TRUE(settle([&] { return !created.isEmpty() && categories->hasCategories(); }));
    ASSERT_EQ(categories->chips()->rowCount(), 2);
    EXPECT_EQ(categories->chips()->row(1).categoryId, created);
    EXPECT_EQ(categories->choices()->row(1).name, QStringLiteral("İçecek"));
}

} // namespace
} // namespace kp::test

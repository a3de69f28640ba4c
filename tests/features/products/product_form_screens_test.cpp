// The product screens offscreen on a fresh shop: a product added by typing, a second one whose
// barcode is typed into the barcode entry page, and the edit form of a staff member. With
// KP_SCREENSHOT_DIR set, each step is saved as a picture at 1280x720 and at the smallest
// window the app allows.

#include "core/number_format.h"
#include "core/qml_translator.h"
#include "core/translation_service.h"
#include "features/products/product_form.h"
#include "features/products/product_form_rules.h"
#include "features/products/product_repository.h"
#include "features/products/product_suggestion_source.h"
#include "form_fixture.h"
#include "support/money_field_cases.h"
#include "support/qml_harness.h"

#include <QDir>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

using namespace kp;
using kp::test::QmlHarness;

namespace {

// Drives the real product screens through QML: each test loads a screen in a QmlHarness, types and
// clicks as a user would, then checks the texts shown, the focus or the rows in the database. The
// fixture publishes its repository and suggestion source as the shared instances before a screen
// is loaded. Saves and page changes finish later than the click that starts them, so tests wait on
// a condition before they check the result. Where a text on screen cannot tell enough, the
// ProductForm behind the screen is read directly.
class ProductFormScreensTest : public test::FormFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, and only then are its repo and catalogue handed out as the
        // shared instances.
        FormFixture::SetUp();
        ProductRepository::setInstance(repo);
        ProductSuggestionSource::setInstance(catalogue);
    }
    void TearDown() override
    {
        // Both instances are cleared before the base tears down, so neither still points at this
        // test's objects while those go away.
        ProductRepository::setInstance(nullptr);
        ProductSuggestionSource::setInstance(nullptr);
        FormFixture::TearDown();
    }

    /// Types into the field with this object name (ASCII and Turkish letters alike).
    static void typeInto(QmlHarness &h, const QString &objectName, const QString &text)
    {
        QQuickItem *field = h.findByObjectName(objectName);
        // A failed ASSERT in a helper leaves only the helper. The calling test goes on with the
        // failure recorded.
        ASSERT_NE(field, nullptr) << objectName.toStdString();
        // A composite field exposes its inner text input as the property "input". Without that
        // property the conversion gives null, and the item itself takes the focus.
        QQuickItem *input = field->property("input").value<QQuickItem *>();
        (input ? input : field)->forceActiveFocus();
        // Each character is sent as the text of an unknown key, so letters such as "Ç" need no key
        // code. The event goes to the window, which passes it to the item with active focus; that
        // is why the focus is forced first.
        for (const QChar ch : text)
            QTest::sendKeyEvent(
                QTest::Click, field->window(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }

    // Does nothing unless the environment variable names a folder. The scene is settled before the
    // grab so that the picture shows the finished step.
    static void shot(QmlHarness &h, const QString &name)
    {
        const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            h.settle();
            h.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
        }
    }

    static QList<QSize> sizes() { return { { 1280, 720 }, { 800, 600 } }; }
};

} // namespace

TEST_F(ProductFormScreensTest, AShopOwnerAddsTwoProducts)
{
    for (const QSize size : sizes()) {
        const QString tag = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        // Both window sizes write to the same database, so each round compares against the count
        // it started from.
        const int before = productCount();
        // The last digit comes from the width, which gives each round its own barcode: 1280 / 100
        // % 10 is 2 and makes 8690504012342, while 800 gives 8 and makes 8690504012348. A repeated
        // code would run into the duplicate barcode question.
        const QString code = QStringLiteral("869050401234%1").arg(size.width() / 100 % 10);
        QmlHarness h(size);
        ASSERT_TRUE(h.load(QStringLiteral("ProductAddScreen { anchors.fill: parent }")))
            << h.errors().toStdString();
        EXPECT_TRUE(h.findText(QStringLiteral("Yeni Ürün")));
        shot(h, QStringLiteral("01_add_empty") + tag);

        // Saving the untouched form has to show the price error. The same screen is then filled
        // and saved, so a refusal must not block a later save.
        h.click(h.findByObjectName(QStringLiteral("saveProduct")));
        ASSERT_TRUE(h.waitFor([&] { return h.findText(QStringLiteral("Fiyat zorunludur")); }));
        shot(h, QStringLiteral("02_add_refused") + tag);

        typeInto(h, QStringLiteral("productNameField"), QStringLiteral("Çay 1 kg"));
        typeInto(h, QStringLiteral("productPriceField"), QStringLiteral("1250"));
        typeInto(h, QStringLiteral("productStockField"), QStringLiteral("20"));
        shot(h, QStringLiteral("03_add_filled") + tag);
        h.click(h.findByObjectName(QStringLiteral("saveProduct")));
        // The save is asynchronous, and the new row in the database is the sign that it has
        // finished.
        ASSERT_TRUE(h.waitFor([&] { return productCount() == before + 1; }));

        // The second product: its barcode comes from the barcode entry page.
        QmlHarness second(size);
        ASSERT_TRUE(second.load(QStringLiteral("ProductAddScreen { anchors.fill: parent }")));
        second.click(second.findByObjectName(QStringLiteral("scanIntoBarcode")));
        ASSERT_TRUE(second.waitFor(
            [&] { return second.findByObjectName(QStringLiteral("barcodeEntryField")); }));
        // Submitting the empty entry page must keep it open with a hint; the code is typed into
        // that same page afterwards.
        second.click(second.findByObjectName(QStringLiteral("barcodeEntrySubmit")));
        ASSERT_TRUE(second.waitFor([&] {
            return second.findText(QStringLiteral("Barkod girin veya okuyucuyla okutun"));
        }));
        shot(second, QStringLiteral("04_barcode_page_empty") + tag);
        typeInto(second, QStringLiteral("barcodeEntryField"), code);
        // Return goes to the focused entry field. The page then has to hand the code to the form's
        // barcode field, which the wait below reads.
        QTest::keyClick(second.root()->window(), Qt::Key_Return);
        ASSERT_TRUE(second.waitFor([&] {
            // The lookup is repeated on each try and may give null while the pages change, hence
            // the null check before the text is read.
            QQuickItem *f = second.findByObjectName(QStringLiteral("productBarcodeField"));
            return f && f->property("text").toString() == code;
        }));
        typeInto(second, QStringLiteral("productNameField"), QStringLiteral("Ayran 200 ml"));
        typeInto(second, QStringLiteral("productPriceField"), QStringLiteral("12,50"));
        shot(second, QStringLiteral("05_add_second") + tag);
        QTest::keyClick(second.root()->window(), Qt::Key_Return); // Enter in a field saves
        ASSERT_TRUE(second.waitFor([&] { return productCount() == before + 2; }))
            << lastMessage().toStdString()
            << second.visibleTexts().join(QLatin1Char('|')).toStdString();
    }
    // The count shows only that something was saved, so the row itself is read back by name to
    // check the barcode and the price.
    const auto products = sync([](db::SqliteConnection &c) {
        return db::selectRecords<db::Product>(
            c, QStringLiteral("name = ?"), { QStringLiteral("Ayran 200 ml") }, {});
    });
    ASSERT_FALSE(products.isEmpty());
    // The final 2 marks the code made in the 1280x720 round.
    EXPECT_EQ(products.first().barcode, std::optional<QString>(QStringLiteral("8690504012342")));
    EXPECT_DOUBLE_EQ(products.first().salePrice, 12.5);
}

TEST_F(ProductFormScreensTest, StaffSeeNoPurchasePrice)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Çay"), 4, { .purchasePrice = 40.0 });
    for (const bool owner : { true, false }) {
        // The role is set before the screen is loaded, and each role gets a fresh screen, so the
        // form starts with the rights under test.
        session.setOwnerOrAdmin(owner);
        QmlHarness h;
        ASSERT_TRUE(
            h.load(QStringLiteral("ProductEditScreen { anchors.fill: parent; productId: \"p1\" }")))
            << h.errors().toStdString();
        // The sale price label is shown to both roles. Waiting for it first makes the missing
        // purchase price below mean hidden rather than not yet drawn.
        ASSERT_TRUE(h.waitFor([&] { return h.findText(QStringLiteral("Satış Fiyatı *")); }));
        EXPECT_EQ(h.findText(QStringLiteral("Alış Fiyatı")) != nullptr, owner);
        shot(h, owner ? QStringLiteral("06_edit_owner") : QStringLiteral("07_edit_staff"));
    }
}

TEST_F(ProductFormScreensTest, ThePriceFieldsReadTheMoneyTableAndTwelveFiftyIsSavedAsTyped)
{
    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("ProductAddScreen { anchors.fill: parent }")))
        << h.errors().toStdString();
    // The form object behind the screen is needed to read the price text it received from the
    // field.
    auto *form = h.root()->findChild<ProductForm *>();
    ASSERT_NE(form, nullptr);
    QQuickItem *price = h.findByObjectName(QStringLiteral("productPriceField"));
    ASSERT_NE(price, nullptr);
    // The shared table of money texts is run against this field. The first callback finds the
    // input to type into; the second reports what the form would read, with no value standing for
    // a refusal shown under the field.
    test::expectMoneyFieldFollowsTheTable(
        h, [&] { return price->property("input").value<QQuickItem *>(); },
        [&]() -> std::optional<double> {
            if (!price->property("errorText").toString().isEmpty())
                return std::nullopt;
            return readPriceInput(form->price());
        });

    // Before one reader, "12.50" in a Turkish price was regrouped to "1.250" and saved so.
    const int before = productCount();
    typeInto(h, QStringLiteral("productNameField"), QStringLiteral("Ayran"));
    test::typeMoneyText(h, price->property("input").value<QQuickItem *>(), QStringLiteral("12.50"));
    h.click(h.findByObjectName(QStringLiteral("saveProduct")));
    ASSERT_TRUE(h.waitFor([&] { return productCount() == before + 1; }))
        << lastMessage().toStdString();
    const auto products = sync([](db::SqliteConnection &c) {
        return db::selectRecords<db::Product>(
            c, QStringLiteral("name = ?"), { QStringLiteral("Ayran") }, {});
    });
    ASSERT_EQ(products.size(), 1);
    // An exact comparison works here because 12.5 has an exact binary form.
    EXPECT_EQ(products.first().salePrice, 12.5);
    EXPECT_EQ(formatMoney(products.first().salePrice), QString::fromUtf8("₺12,50"));
}

TEST_F(ProductFormScreensTest, TheEditFormsPurchaseAndDiscountPricesReadTheMoneyTable)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Çay"), 4, { .purchasePrice = 40.0 });
    QmlHarness h;
    ASSERT_TRUE(
        h.load(QStringLiteral("ProductEditScreen { anchors.fill: parent; productId: \"p1\" }")))
        << h.errors().toStdString();
    // The purchase field belongs to the loaded form of an owner, so its label is awaited before
    // the fields are looked up.
    ASSERT_TRUE(h.waitFor([&] { return h.findText(QStringLiteral("Alış Fiyatı")) != nullptr; }));
    auto *form = h.root()->findChild<ProductForm *>();
    ASSERT_NE(form, nullptr);
    for (const char *name : { "productPurchasePriceField", "productDiscountPriceField" }) {
        SCOPED_TRACE(name);
        QQuickItem *field = h.findByObjectName(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr);
        // Selects which form property the reading comes from. Converting to std::string compares
        // the characters; comparing two char pointers would compare addresses.
        const bool purchase = std::string(name) == "productPurchasePriceField";
        test::expectMoneyFieldFollowsTheTable(
            h, [&] { return field->property("input").value<QQuickItem *>(); },
            [&]() -> std::optional<double> {
                if (!field->property("errorText").toString().isEmpty())
                    return std::nullopt;
                return readPriceInput(purchase ? form->purchasePrice() : form->discountPrice());
            });
        // Emptied again, so its refusal is not read as the next field's.
        test::typeMoneyText(h, field->property("input").value<QQuickItem *>(), QString());
    }
}

TEST_F(ProductFormScreensTest, AReadersEnterInTheBarcodeFieldMovesOnAndSavesNothing)
{
    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("ProductAddScreen { anchors.fill: parent }")))
        << h.errors().toStdString();
    const int before = productCount();
    QQuickItem *barcode = h.findByObjectName(QStringLiteral("productBarcodeField"));
    QQuickItem *input = barcode->property("input").value<QQuickItem *>();
    typeInto(h, QStringLiteral("productBarcodeField"), QStringLiteral("8690504000011"));
    QTest::keyClick(h.root()->window(), Qt::Key_Return);
    shot(h, QStringLiteral("08_barcode_enter"));
    // Losing the focus is the first visible effect of Enter, so the remaining checks wait for it.
    ASSERT_TRUE(h.waitFor([&] { return !input->hasActiveFocus(); }))
        << "Enter moves on to the next field";
    QQuickItem *focused = h.root()->window()->activeFocusItem();
    ASSERT_NE(focused, nullptr);
    // Asking an item for a property it does not have gives an invalid QVariant. A text input has
    // cursorPosition and a button does not, so this tells the two apart.
    EXPECT_TRUE(focused->property("cursorPosition").isValid()) << "the next field is a text field";
    // Name and price are still empty, so an attempted save would show one of these errors. The
    // product count alone could not reveal it, since a refused save writes nothing either.
    EXPECT_EQ(h.findText(QStringLiteral("Ürün adı zorunludur")), nullptr)
        << "the reader's Enter never submits the form";
    EXPECT_EQ(h.findText(QStringLiteral("Fiyat zorunludur")), nullptr);
    EXPECT_EQ(input->property("text").toString(), "8690504000011");
    EXPECT_EQ(productCount(), before);
}

TEST_F(ProductFormScreensTest, QuickEntrysFormOpensWithTheCursorInTheName)
{
    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("QuickProductEntryScreen { anchors.fill: parent }")))
        << h.errors().toStdString();
    QQuickItem *barcode = h.findByObjectName(QStringLiteral("quick-product-barcode"));
    ASSERT_NE(barcode, nullptr);
    // No field is clicked or focused by the test. The keys below go to the window, so the screen
    // itself must have put the cursor in the barcode field.
    ASSERT_TRUE(h.waitFor(
        [&] { return barcode->property("input").value<QQuickItem *>()->hasActiveFocus(); }));
    for (const QChar ch : QStringLiteral("8690504000028"))
        QTest::sendKeyEvent(
            QTest::Click, h.root()->window(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    QTest::keyClick(h.root()->window(), Qt::Key_Return);
    // The form appears some time after Return, so the condition holds only once it exists and the
    // input of its name field has the focus. The name field is searched inside quickAddForm, which
    // keeps a field of the same name elsewhere from matching.
    ASSERT_TRUE(h.waitFor([&] {
        QQuickItem *form = h.findByObjectName(QStringLiteral("quickAddForm"));
        if (!form)
            return false;
        QQuickItem *name = form->findChild<QQuickItem *>(QStringLiteral("productNameField"));
        return name && name->property("input").value<QQuickItem *>()->hasActiveFocus();
    })) << "typed text after a scan lands in the name field";
    // Again sent to the window without choosing a field. Had the focus stayed on the barcode,
    // these letters would be added to the code.
    for (const QChar ch : QStringLiteral("Ayran"))
        QTest::sendKeyEvent(
            QTest::Click, h.root()->window(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    QQuickItem *name = h.findByObjectName(QStringLiteral("quickAddForm"))
                           ->findChild<QQuickItem *>(QStringLiteral("productNameField"));
    EXPECT_EQ(name->property("text").toString(), "Ayran");
    shot(h, QStringLiteral("09_quick_entry_name"));
}

TEST_F(ProductFormScreensTest, TheEnglishProductFormHasNoTurkishLeft)
{
    // The language is chosen and the translator installed before the screen is loaded, so its
    // texts are English from the first binding.
    TranslationService::instance().setCurrentLanguage(QStringLiteral("en"));
    QmlTranslator::install();
    QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("ProductAddScreen { anchors.fill: parent }")))
        << h.errors().toStdString();
    ASSERT_TRUE(h.waitFor([&] { return h.findText(QStringLiteral("New product")) != nullptr; }))
        << h.visibleTexts().join(u'|').toStdString();
    QObject *unit = h.root()->findChild<QObject *>(QStringLiteral("productUnitField"));
    if (unit) {
        EXPECT_EQ(unit->property("displayText").toString(), "Piece");
    }
    shot(h, QStringLiteral("10_english_product_form"));
    // Finds Turkish in two ways: by letters English does not use, and by whole words such as
    // "adet" or "Stok" that contain none of those letters and would otherwise slip through.
    static const QRegularExpression turkish(
        QStringLiteral("[çğıöşüÇĞİÖŞÜ]|\\b(adet|Adet|Fiyat|Ürün|Kaydet|Barkod|Stok)\\b"));
    for (const QString &text : h.visibleTexts())
        EXPECT_FALSE(text.contains(turkish)) << text.toStdString();
    // The language is held by an instance shared across tests, and the other tests look for
    // Turkish texts.
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
}

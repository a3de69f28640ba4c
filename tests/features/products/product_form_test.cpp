// The product add and edit forms without a window: what a save writes, what it refuses and
// the questions it asks; and the catalogue's help while the add form is typed.

#include "backend_client/storage_service.h"
#include "features/products/product_form.h"
#include "features/products/product_image_files.h"
#include "features/products/product_photo_uploads.h"
#include "form_fixture.h"
#include "support/settle.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QUrl>

using namespace kp;
using namespace kp::db;

namespace {

// Drives ProductForm directly, without QML: setters stand in for typing, save() runs the
// asynchronous save to its end and answers its questions, and the results are read from signals,
// getters and the database. The session, repository, catalogue and clock come from the base
// fixture and are shared by the forms of one test, so a test can change the business, the role or
// the catalogue's answer between two steps. Delays pass only when the test advances the clock,
// after which it settles the pending work before checking.
class ProductFormTest : public test::FormFixture
{
protected:
    // The barcode must be set before start(). Left empty, it gives the plain add form; a given
    // code makes the form a quick entry. Nothing is awaited here, so a test that depends on loaded
    // categories has to settle the work itself.
    std::unique_ptr<ProductForm> addForm(const QString &initialBarcode = {})
    {
        auto form = std::make_unique<ProductForm>(repo, catalogue);
        form->setInitialBarcode(initialBarcode);
        form->start();
        return form;
    }

    // Sets the id before start() and waits until the product has been loaded. A setter called
    // earlier could be overwritten when the stored values are filled in. A missed load is recorded
    // with EXPECT, because ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<ProductForm> editForm(const QString &productId)
    {
        auto form = std::make_unique<ProductForm>(repo, catalogue);
        form->setProductId(productId);
        form->start();
        EXPECT_TRUE(settle([&] { return form->loaded(); }));
        return form;
    }

    /// Saves and answers each question the save asks with the given answers, in order.
    bool save(ProductForm &form, QVariantList answers = {})
    {
        // Stays empty while the save is running, so it serves both as the result and as the sign
        // that the save has ended.
        std::optional<bool> result;
        // The closure is kept in a named variable because a coroutine lambda reaches its captures
        // through the closure object. Calling a temporary one would leave the suspended coroutine
        // with captures that no longer exist.
        auto run = [&]() -> QCoro::Task<> {
            auto task = form.saveNow();
            result = co_await task;
        };
        auto task = run();
        while (!result) {
            // The save either ends or stops at a question. Waiting for both keeps the loop from
            // hanging on a prompt that nobody answers.
            EXPECT_TRUE(settle([&] { return result || form.prompts()->isOpen(); }));
            if (result)
                break;
            // A question without a prepared answer fails the test. Calling save() with no answers
            // therefore also checks that nothing is asked.
            if (answers.isEmpty()) {
                ADD_FAILURE() << "an unexpected question: "
                              << form.prompts()->current().value("title").toString().toStdString();
                return false;
            }
            // The title is noted before the answer is given, while the prompt is still the current
            // one.
            asked << form.prompts()->current().value(QStringLiteral("title")).toString();
            form.prompts()->answer(answers.takeFirst());
        }
        return *result;
    }

    // Titles of the questions answered so far, in order. save() adds to the list and never clears
    // it, so a test that saves several times sees them all together.
    QStringList asked;
};

} // namespace

TEST_F(ProductFormTest, AddWritesWhatWasTypedReadByTheOneParser)
{
    auto form = addForm();
    // closeRequested carries the id of the saved product as its first argument, which is how the
    // new row is found below.
    QSignalSpy closed(form.get(), &ProductForm::closeRequested);
    EXPECT_EQ(form->title(), QStringLiteral("Yeni Ürün"));
    EXPECT_FALSE(form->guardActive()) << "an untouched form leaves without a question";
    // The blanks around the name, and those around the barcode further down, must be gone from the
    // stored row.
    form->setName(QStringLiteral("  Çaykur Rize  "));
    EXPECT_TRUE(form->guardActive());
    form->setPrice(QStringLiteral("1.250"));
    form->setUnitsPerBox(QStringLiteral("12"));
    form->setStock(QStringLiteral("5"));
    form->setUnit(QStringLiteral("paket"));
    form->setBarcode(QStringLiteral(" 8690504012345 "));

    ASSERT_TRUE(save(*form));
    ASSERT_EQ(closed.count(), 1);
    // Read back from the database rather than from the form, so that the check covers what was
    // really written.
    const Product p = product(closed.at(0).at(0).toString());
    EXPECT_EQ(p.name, QStringLiteral("Çaykur Rize"));
    EXPECT_DOUBLE_EQ(p.salePrice, 1250) << "a grouping point is not a decimal point";
    // Fields left alone do not all store the same thing: purchase price and tax rate become 0,
    // while the discount price stays null, meaning there is none.
    EXPECT_DOUBLE_EQ(p.purchasePrice, 0);
    EXPECT_DOUBLE_EQ(p.taxRate, 0);
    EXPECT_EQ(p.discountPrice, std::nullopt);
    EXPECT_EQ(p.unitsPerBox, 12);
    EXPECT_DOUBLE_EQ(p.stockQuantity, 5);
    EXPECT_EQ(p.unit, QStringLiteral("paket"));
    EXPECT_EQ(p.barcode, std::optional<QString>(QStringLiteral("8690504012345")));
    EXPECT_EQ(p.businessId, QStringLiteral("b1"));
    EXPECT_EQ(lastMessage(), QStringLiteral("Ürün başarıyla eklendi"));
    // A finished save lowers the guard, so closing the form does not ask about input that is
    // already stored.
    EXPECT_FALSE(form->guardActive());
}

TEST_F(ProductFormTest, RefusedFieldsWriteNothing)
{
    // One set of typed values with the field that must be named first and the message that must
    // stand under it.
    struct Case
    {
        QString name, price, unitsPerBox;
        QString field; // the first field in error
        QString message;
    };
    const Case cases[] = {
        { "Süt", "0", "1", "price", "Fiyat sıfırdan büyük olmalıdır" },
        { "Süt", "-5", "1", "price", "Fiyat negatif olamaz" },
        { "Süt", "", "1", "price", "Fiyat zorunludur" },
        { "Süt", "   ", "1", "price", "Geçerli bir fiyat girin" },
        { "Süt", "10", "0", "unitsPerBox", "En az 1 tam sayı girin" },
        { "Süt", "10", "", "unitsPerBox", "En az 1 tam sayı girin" },
        { "Süt", "10", "1,5", "unitsPerBox", "En az 1 tam sayı girin" },
        { "  ", "10", "1", "name", "Ürün adı zorunludur" },
    };
    for (const Case &c : cases) {
        // Each row gets a new form, so an error left by one row cannot be taken for the next
        // one's.
        auto form = addForm();
        // refused is expected once per save and carries the key of the field in error, such as
        // "unitsPerBox".
        QSignalSpy refused(form.get(), &ProductForm::refused);
        form->setName(c.name);
        form->setPrice(c.price);
        form->setUnitsPerBox(c.unitsPerBox);
        EXPECT_FALSE(save(*form));
        ASSERT_EQ(refused.count(), 1) << c.price.toStdString();
        EXPECT_EQ(refused.at(0).at(0).toString(), c.field);
        // The error getter is chosen by the expected field, so the message has to appear at that
        // field and not merely somewhere on the form.
        const QString shown = c.field == QLatin1String("price") ? form->priceError()
            : c.field == QLatin1String("name")                  ? form->nameError()
                                                                : form->unitsPerBoxError();
        EXPECT_EQ(shown, c.message);
    }
    // Counted after all rows: a single refused save that wrote something would show here.
    EXPECT_EQ(productCount(), 0);
}

TEST_F(ProductFormTest, AShownErrorGoesWhenTheFieldBecomesValid)
{
    auto form = addForm();
    form->setName(QStringLiteral("Süt"));
    form->setPrice(QStringLiteral("0"));
    EXPECT_FALSE(save(*form));
    EXPECT_FALSE(form->priceError().isEmpty());
    // No second save is made. The setter alone has to check the field again and remove the error
    // that "0" left behind.
    form->setPrice(QStringLiteral("12,5"));
    EXPECT_TRUE(form->priceError().isEmpty());
}

TEST_F(ProductFormTest, ADuplicateBarcodeIsNeverASecondProduct)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Süt 1 L"), 3,
        { .barcode = QStringLiteral("86900001") });

    // The add form says which product has the code and can open it instead.
    auto form = addForm();
    QSignalSpy navigated(form.get(), &ProductForm::navigate);
    form->setName(QStringLiteral("Süt"));
    form->setPrice(QStringLiteral("30"));
    form->setBarcode(QStringLiteral("86900001"));
    // Answering true opens the existing product instead of saving, so save() still reports false
    // and the form asks to navigate to p1.
    EXPECT_FALSE(save(*form, { true }));
    EXPECT_EQ(asked, QStringList { QStringLiteral("Barkod zaten kayıtlı") });
    ASSERT_EQ(navigated.count(), 1);
    EXPECT_EQ(navigated.at(0).at(0).toString(), QStringLiteral("/products/edit"));
    EXPECT_EQ(navigated.at(0).at(1).toString(), QStringLiteral("p1"));
    EXPECT_EQ(productCount(), 1);

    // Opened by quick entry, the form refuses at once.
    auto quick = addForm(QStringLiteral("86900001"));
    EXPECT_TRUE(quick->quickEntry());
    EXPECT_EQ(quick->title(), QStringLiteral("Ürün Bilgileri · 86900001"));
    EXPECT_TRUE(quick->guardActive()) << "the handed-over code counts as input";
    quick->setName(QStringLiteral("Süt"));
    quick->setPrice(QStringLiteral("30"));
    // No answers are passed, so a question would fail the test. Quick entry has to refuse with a
    // message alone.
    EXPECT_FALSE(save(*quick));
    EXPECT_EQ(lastMessage(), QStringLiteral("Bu barkod Süt 1 L ürününde zaten kayıtlı."));
    EXPECT_EQ(productCount(), 1);
}

TEST_F(ProductFormTest, EditAsksBeforeTakingAnotherProductsBarcodeButNotItsOwn)
{
    addProduct(
        QStringLiteral("p1"), QStringLiteral("Süt"), 3, { .barcode = QStringLiteral("111") });
    addProduct(
        QStringLiteral("p2"), QStringLiteral("Ayran"), 3, { .barcode = QStringLiteral("222") });
    auto form = editForm(QStringLiteral("p1"));
    form->setName(QStringLiteral("Süt 1 L"));
    // p1 already holds 111. The duplicate check must leave out the product being edited, or every
    // save of an unchanged barcode would ask.
    EXPECT_TRUE(save(*form)) << "its own barcode asks nothing";

    auto again = editForm(QStringLiteral("p1"));
    again->setBarcode(QStringLiteral("222"));
    // False declines to take the code from p2. The save then has to stop as a whole, and p1 keeps
    // 111.
    EXPECT_FALSE(save(*again, { false }));
    EXPECT_EQ(asked, QStringList { QStringLiteral("Barkod zaten kayıtlı") });
    EXPECT_EQ(product(QStringLiteral("p1")).barcode, std::optional<QString>(QStringLiteral("111")));
}

TEST_F(ProductFormTest, ASaveAfterABusinessSwitchIsRefused)
{
    auto form = addForm();
    form->setName(QStringLiteral("Süt"));
    form->setPrice(QStringLiteral("30"));
    // The form was started under b1 and the session moves on to b2. A save that simply used the
    // current business would put the product in the wrong shop.
    session.setBusinessId(QStringLiteral("b2"));
    EXPECT_FALSE(save(*form));
    EXPECT_EQ(lastMessage(),
        QStringLiteral("İşletme değişti. Bu form başka bir işletme için açılmıştı; ürün "
                       "kaydedilmedi."));
    EXPECT_EQ(productCount(), 0);

    // Back to b1 so that both the stored product and the edit form belong to it before the session
    // is switched a second time.
    session.setBusinessId(QStringLiteral("b1"));
    addProduct(QStringLiteral("p1"), QStringLiteral("Süt"));
    auto edit = editForm(QStringLiteral("p1"));
    edit->setName(QStringLiteral("Başka"));
    session.setBusinessId(QStringLiteral("b2"));
    EXPECT_FALSE(save(*edit));
    EXPECT_EQ(product(QStringLiteral("p1")).name, QStringLiteral("Süt"));
}

TEST_F(ProductFormTest, EditShowsPricesAsTypedAndSavesThemBack)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Çay"), 4,
        { .purchasePrice = 8.0, .salePrice = 12.5, .discountPrice = 11.0 });
    auto form = editForm(QStringLiteral("p1"));
    // Stored numbers are shown as a user would type them, with a comma and two decimals: 12.5
    // becomes "12,50". The unchanged save below proves that this text reads back as the same
    // amount.
    EXPECT_EQ(form->price(), QStringLiteral("12,50"));
    EXPECT_EQ(form->purchasePrice(), QStringLiteral("8,00"));
    EXPECT_EQ(form->discountPrice(), QStringLiteral("11,00"));
    EXPECT_FALSE(form->guardActive()) << "filling does not make the form dirty";
    ASSERT_TRUE(save(*form));
    EXPECT_DOUBLE_EQ(product(QStringLiteral("p1")).salePrice, 12.5);

    auto again = editForm(QStringLiteral("p1"));
    again->setPrice(QStringLiteral("1.250"));
    again->setStock(QStringLiteral("9"));
    EXPECT_TRUE(again->guardActive());
    ASSERT_TRUE(save(*again));
    const Product p = product(QStringLiteral("p1"));
    EXPECT_DOUBLE_EQ(p.salePrice, 1250);
    EXPECT_DOUBLE_EQ(p.stockQuantity, 9);
    // The typed stock travels as the movement of the difference.
    ASSERT_EQ(movements(QStringLiteral("p1")).size(), 1);
    EXPECT_EQ(movements(QStringLiteral("p1")).first().movementType, QStringLiteral("IN"));
    EXPECT_DOUBLE_EQ(movements(QStringLiteral("p1")).first().convertedQuantity, 5);
}

TEST_F(ProductFormTest, StaffNeitherSeeNorOverwriteThePurchasePrice)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Çay"), 4, { .purchasePrice = 40.0 });
    // The role is changed before the form is made, so the form loads the product with staff
    // rights.
    session.setOwnerOrAdmin(false);
    auto form = editForm(QStringLiteral("p1"));
    EXPECT_FALSE(form->showPurchasePrice());
    EXPECT_TRUE(form->purchasePrice().isEmpty()) << "the cost is not even loaded";
    form->setPrice(QStringLiteral("55"));
    ASSERT_TRUE(save(*form));
    // The staff form holds an empty purchase price, and on an add an empty one is stored as 0. The
    // edit therefore has to leave the stored 40 alone instead of writing what the form holds.
    EXPECT_DOUBLE_EQ(product(QStringLiteral("p1")).purchasePrice, 40);
    EXPECT_DOUBLE_EQ(product(QStringLiteral("p1")).salePrice, 55);

    // The same product is opened again as owner, to show that the field is writable for that role
    // and that the rule depends on the role alone.
    session.setOwnerOrAdmin(true);
    auto owner = editForm(QStringLiteral("p1"));
    EXPECT_TRUE(owner->showPurchasePrice());
    owner->setPurchasePrice(QStringLiteral("45"));
    ASSERT_TRUE(save(*owner));
    EXPECT_DOUBLE_EQ(product(QStringLiteral("p1")).purchasePrice, 45);
}

TEST_F(ProductFormTest, RemovingThePhotoLeavesTheProductWithoutOne)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("Çay"), 4,
        { .imageUrl = QStringLiteral("https://x/cay.png") });
    auto form = editForm(QStringLiteral("p1"));
    EXPECT_EQ(form->photoSource(), QStringLiteral("https://x/cay.png"));
    // An empty path means that the photo is removed. It counts as a change, so the guard goes up.
    form->choosePhoto(QString());
    EXPECT_TRUE(form->guardActive());
    ASSERT_TRUE(save(*form));
    // The column becomes null, not an empty string, which is how a product without a photo is
    // stored.
    EXPECT_EQ(product(QStringLiteral("p1")).imageUrl, std::nullopt);
}

TEST_F(ProductFormTest, AFileThatIsNotAnImageIsRefusedBeforeAnythingIsWritten)
{
    auto form = addForm();
    form->setName(QStringLiteral("Süt"));
    form->setPrice(QStringLiteral("30"));
    form->choosePhoto(QStringLiteral("/tmp/fatura.pdf"));
    EXPECT_FALSE(save(*form));
    // Only the fixed start of the message is compared; the reason that follows it is left open.
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("Resim yüklenemedi: ")));
    EXPECT_EQ(productCount(), 0);
}

/// Object storage that keeps what it was asked to store.
class RecordingStorage : public ObjectStorage
{
public:
    // Notes the bucket and the path joined by a slash and always succeeds. The file's content is
    // not looked at.
    QCoro::Task<Result<void>> upload(StorageUpload upload) override
    {
        uploads << upload.bucket + QLatin1Char('/') + upload.path;
        co_return Success();
    }
    // Builds a predictable address from the same two parts, so the test can work out which image
    // address the product must store.
    QString publicUrl(const QString &bucket, const QString &path) const override
    {
        return QStringLiteral("https://depo.example/") + bucket + QLatin1Char('/') + path;
    }
    // Grows with each upload and is never cleared by the class itself, so the test empties it
    // before each round.
    QStringList uploads;
};

TEST_F(ProductFormTest, APhotoGoesUpWithTheSaveAndAShopWithoutAnAccountKeepsItsOwnCopy)
{
    test::TempDir folder;
    ProductImageFiles::setRootFolder(folder.path());
    // The root folder and the uploads instance are static state that would reach later tests. The
    // guard resets them even when an ASSERT leaves the test early. It is declared after the
    // temporary folder, so it runs before that folder is destroyed.
    const auto reset = qScopeGuard([] {
        ProductImageFiles::setRootFolder({});
        ProductPhotoUploads::setInstance(nullptr);
    });
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(folder.file(QStringLiteral("secilen.png"))));
    RecordingStorage storage;
    StorageService service(storage);
    // Both rounds share the storage, the folder and the database. Only the signed-in answer
    // differs, and with it the place where the photo ends up.
    for (const bool account : { true, false }) {
        SCOPED_TRACE(account ? "account" : "no account");
        ProductPhotoUploads::Collaborators c;
        c.database = ledger.handle();
        c.clock = &clock;
        c.storage = &service;
        c.signedIn = [account] { return account; };
        // The new instance is set before the form is made and saved, so this round's save uses
        // this round's signed-in answer.
        ProductPhotoUploads::setInstance(std::make_shared<ProductPhotoUploads>(c));
        storage.uploads.clear();

        auto form = addForm();
        QSignalSpy closed(form.get(), &ProductForm::closeRequested);
        form->setName(account ? QStringLiteral("Ayran") : QStringLiteral("Süt"));
        form->setPrice(QStringLiteral("30"));
        form->choosePhoto(folder.file(QStringLiteral("secilen.png")));
        ASSERT_TRUE(save(*form));
        ASSERT_EQ(closed.count(), 1);
        const std::optional<QString> image = product(closed.at(0).at(0).toString()).imageUrl;
        ASSERT_TRUE(image.has_value());
        // The expected file name is worked out after the save from the clock's milliseconds. It
        // matches because nothing between the save and this line advances the clock.
        const QString name
            = QString::number(clock.now().toMSecsSinceEpoch()) + QStringLiteral("_new.png");
        if (account) {
            // With an account there is exactly one upload, filed under the business id, and the
            // product stores the public address of that object.
            EXPECT_EQ(storage.uploads, QStringList { QStringLiteral("products/b1/") + name });
            EXPECT_EQ(*image, QStringLiteral("https://depo.example/products/b1/") + name);
        } else {
            EXPECT_TRUE(storage.uploads.isEmpty());
            EXPECT_EQ(*image, ProductImageFiles::folderUrl() + QStringLiteral("b1/") + name);
            // Without an account the stored value is a file URL. QFile needs a path, so the URL is
            // converted before the copy is looked for.
            EXPECT_TRUE(QFile::exists(QUrl(*image).toLocalFile()));
        }
    }
}

// ---- the catalogue's help ----

TEST_F(ProductFormTest, ABarcodeIsLookedUpOnceAfterQuietTypingAndFillsOnlyEmptyFields)
{
    // The category is stored as "İÇECEK" and the catalogue answers " içecek ". Matching them has
    // to ignore the outer blanks and the case, including the Turkish pair İ and i.
    sync([](SqliteConnection &c) {
        AppDatabase::insertCategory(c,
            CategoriesCompanion { .id = QStringLiteral("c1"),
                .userId = QStringLiteral("owner"),
                .businessId = QStringLiteral("b1"),
                .name = QStringLiteral("İÇECEK") });
    });
    // The answer pairs a suggestion with a flag. True says that the catalogue could be asked;
    // further down, false stands for being offline.
    catalogue->barcodeAnswer = { ProductSuggestion { .name = QStringLiteral("Ayran 1 L"),
                                     .unit = QStringLiteral("şişe"),
                                     .category = QStringLiteral(" içecek "),
                                     .source = QStringLiteral("off"),
                                     .priceHint = 24.5 },
        true };
    auto form = addForm();
    sync([](SqliteConnection &) {}); // the form has read the business's categories
    test::settleRounds();
    const QString code = QStringLiteral("8690000000017");
    // Every typed digit starts the quiet time again. The clock moves to 100 ms short of the delay
    // after each one, so much more than one delay passes in total, yet no lookup may start.
    // Without the restart, the first eight digits would already be looked up as a code of their
    // own.
    for (int i = 1; i <= code.size(); ++i) {
        form->setBarcode(code.left(i));
        clock.advance(ProductForm::kBarcodeLookupDelayMs - 100);
    }
    EXPECT_TRUE(catalogue->barcodeCalls.isEmpty());
    // The last digit has already waited the delay less 100 ms, so these 100 ms complete it and
    // start the one lookup, with the full code.
    clock.advance(100);
    ASSERT_TRUE(settle([&] { return !form->catalogueHitText().isEmpty(); }));
    EXPECT_EQ(catalogue->barcodeCalls, QStringList { code });
    EXPECT_EQ(form->name(), QStringLiteral("Ayran 1 L"));
    EXPECT_EQ(form->unit(), QStringLiteral("şişe"));
    EXPECT_EQ(form->categoryId(), QStringLiteral("c1")) << "matched by normalised name";
    EXPECT_TRUE(form->price().isEmpty()) << "the price hint is never copied";
    EXPECT_EQ(form->catalogueHitText(), QStringLiteral("Katalogda bulundu: Ayran 1 L"));
    EXPECT_EQ(form->priceHintText(), QStringLiteral("Diğer esnafın ortalama fiyatı: ~24,50 ₺"));
    EXPECT_TRUE(form->catalogueHitFromOff());

    // Twelve of the thirteen digits are left, so the banner would describe a code that is no
    // longer in the field. It has to go at once, without waiting for the clock.
    form->setBarcode(code.left(12));
    EXPECT_TRUE(form->catalogueHitText().isEmpty()) << "one changed digit removes the banner";
}

TEST_F(ProductFormTest, ATypedNameIsKeptAndAnUnknownCodeSaysSoOnlyWhileTheNameIsEmpty)
{
    catalogue->barcodeAnswer = { ProductSuggestion { .name = QStringLiteral("Katalog adı"),
                                     .unit = QStringLiteral("Koli") },
        true };
    auto form = addForm();
    form->setName(QStringLiteral("Benim adım"));
    form->setBarcode(QStringLiteral("12345678"));
    clock.advance(ProductForm::kBarcodeLookupDelayMs);
    ASSERT_TRUE(settle([&] { return !form->catalogueHitText().isEmpty(); }));
    EXPECT_EQ(form->name(), QStringLiteral("Benim adım"));
    // A unit the form does not offer is ignored, so the default "adet" stays.
    EXPECT_EQ(form->unit(), QStringLiteral("adet")) << "\"Koli\" is not one of the unit values";

    // No suggestion, but the flag is true: the catalogue was reached and does not know the code.
    // Only this combination may show the notice.
    catalogue->barcodeAnswer = { std::nullopt, true };
    auto empty = addForm();
    empty->setBarcode(QStringLiteral("87654321"));
    clock.advance(ProductForm::kBarcodeLookupDelayMs);
    ASSERT_TRUE(settle([&] { return empty->notInCatalogue(); }));

    catalogue->barcodeAnswer = { std::nullopt, false }; // offline
    auto offline = addForm();
    offline->setBarcode(QStringLiteral("11223344"));
    clock.advance(ProductForm::kBarcodeLookupDelayMs);
    // The calls add up over the forms of this test, so the third one belongs to the offline form.
    // Nothing visible changes when offline, which leaves the call itself as the thing to wait for.
    ASSERT_TRUE(settle([&] { return catalogue->barcodeCalls.size() == 3; }));
    // The checks below expect that nothing appears, so the answer first needs time to arrive and
    // be handled.
    test::settleRounds();
    EXPECT_FALSE(offline->notInCatalogue());
    EXPECT_TRUE(offline->catalogueHitText().isEmpty());

    auto shortCode = addForm();
    shortCode->setBarcode(QStringLiteral("1234567"));
    clock.advance(ProductForm::kBarcodeLookupDelayMs);
    test::settleRounds();
    // Still three, so the short code caused no call even after the full delay had passed.
    EXPECT_EQ(catalogue->barcodeCalls.size(), 3) << "seven digits ask nothing";
}

TEST_F(ProductFormTest, NameSuggestionsFollowTheFocusedNameField)
{
    // Two answers for the text typed below. "ayran" differs from "Ayran" only in case and must be
    // dropped, which leaves one row.
    catalogue->nameAnswer = { ProductSuggestion { .name = QStringLiteral("ayran") },
        ProductSuggestion {
            .name = QStringLiteral("Ayran 200 ml"), .barcode = QStringLiteral("86900002") } };
    auto form = addForm();
    // Suggestions are tied to the focus, so the field has to count as focused before the name is
    // typed.
    form->setNameFocused(true);
    form->setName(QStringLiteral("A"));
    clock.advance(ProductForm::kNameSuggestDelayMs);
    test::settleRounds();
    EXPECT_TRUE(catalogue->nameCalls.isEmpty()) << "one letter offers nothing";

    form->setName(QStringLiteral("Ayran"));
    clock.advance(ProductForm::kNameSuggestDelayMs);
    ASSERT_TRUE(settle([&] { return form->suggestions()->rowCount() > 0; }));
    EXPECT_EQ(catalogue->nameCalls, QStringList { QStringLiteral("Ayran") });
    ASSERT_EQ(form->suggestions()->rowCount(), 1) << "the typed name itself is not offered";

    // Picking a row fills both name and barcode and empties the list. The new name must not bring
    // the list straight back.
    form->pickSuggestion(0);
    EXPECT_EQ(form->name(), QStringLiteral("Ayran 200 ml"));
    EXPECT_EQ(form->barcode(), QStringLiteral("86900002"));
    EXPECT_EQ(form->suggestions()->rowCount(), 0);
    // A barcode set by a pick waits for the same quiet time as a typed one before it is looked up.
    clock.advance(ProductForm::kBarcodeLookupDelayMs);
    ASSERT_TRUE(settle([&] { return catalogue->barcodeCalls.size() == 1; }))
        << "the picked barcode is looked up";

    // Typing again after a pick has to bring the list back; it is needed here so that leaving the
    // field has something to hide.
    form->setName(QStringLiteral("Ayr"));
    clock.advance(ProductForm::kNameSuggestDelayMs);
    ASSERT_TRUE(settle([&] { return form->suggestions()->rowCount() > 0; }))
        << catalogue->nameCalls.join(QLatin1Char(',')).toStdString();
    form->setNameFocused(false);
    EXPECT_EQ(form->suggestions()->rowCount(), 0) << "leaving the field hides the list";
}

TEST_F(ProductFormTest, TheUnitAndTaxRatePickersFindTheirValueOrNothing)
{
    auto form = addForm();
    const QStringList units = form->unitValues();
    const QList<double> rates = form->vatValues();
    ASSERT_FALSE(units.isEmpty());
    ASSERT_FALSE(rates.isEmpty());
    // Every value offered must be found at its own position. A duplicate in the list would fail
    // here, because the search would stop at the first of the two.
    for (int i = 0; i < units.size(); ++i)
        EXPECT_EQ(form->indexOfUnit(units[i]), i) << units[i].toStdString();
    for (int i = 0; i < rates.size(); ++i)
        EXPECT_EQ(form->indexOfTaxRate(rates[i]), i) << rates[i];
    // A stored value the pickers do not offer: the screen then shows the first choice.
    EXPECT_EQ(form->indexOfUnit(QStringLiteral("varil")), -1);
    EXPECT_EQ(form->indexOfUnit(QString()), -1);
    EXPECT_EQ(form->indexOfTaxRate(7.5), -1);
}

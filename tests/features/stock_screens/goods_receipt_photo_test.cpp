// The goods receipt's lines from an invoice photo: the first reading's items replace the lines,
// the owner corrects them and books the receipt with its stock movements; a reading without
// items keeps the lines and says why; a new photo drops the lines of the last one.

#include "features/products/goods_receipt_state.h"
#include "features/smart_entry/ledger_photo_invoice_reader.h"
#include "stock_fixture.h"

#include "ui/snack_bars.h"

using namespace kp;
using kp::test::awaitTask;
using kp::test::StockFixture;

namespace {

// Runs the goods receipt from an invoice photo to the booked stock with a scripted reading in
// place of real recognition. open() wires the screen to the fixture's ledger and to a
// LedgerPhotoInvoiceReader whose pipeline notes its arguments and answers the reading member. A
// test sets reading, picks a photo, runs readInvoiceFlow(), then checks the lines and, after
// saveFlow(), the stock. This helper makes one item of such a reading; a null unit leaves the
// field unset, as when the invoice names none.
OcrItem invoiceItem(const char *name, double quantity, double unitPrice, const char *unit = nullptr)
{
    OcrItem i;
    i.productName = QString::fromUtf8(name);
    i.quantity = quantity;
    i.unitPrice = unitPrice;
    i.confidence = 0.88;
    if (unit)
        i.unit = QString::fromUtf8(unit);
    return i;
}

class GoodsReceiptPhoto : public StockFixture
{
protected:
    void open(GoodsReceiptState &screen)
    {
        // Provider, sources and reader are all set before startFlow(), and open() returns once the
        // provider has loaded the products.
        screen.setStockProvider(&provider);
        screen.setSources(repository,
            std::make_shared<GoodsReceiptRepository>(f.ledger.handle(), f.clock, f.ids));
        // The reader the shell installs, over a pipeline that answers the scripted reading.
        screen.setInvoiceReader(std::make_shared<LedgerPhotoInvoiceReader>(
            [this](QString sector, std::function<void(const OcrProgress &)> onProgress,
                QString path) -> QCoro::Task<OcrParseResult> {
                // Notes what the reader passed on, so tests can check the sector and path, or see
                // from an empty list that the pipeline did not run.
                sectors.append(sector);
                paths.append(path);
                // Reports one progress step, so the screen's callback is exercised as well.
                onProgress(OcrProgress::analysing());
                // Reads the member when the pipeline runs, not when it is installed, so a test may
                // change reading between two runs of one screen.
                OcrParseResult r = reading;
                co_return r;
            },
            [] { return QStringLiteral("bakkal"); }));
        awaitTask(screen.startFlow());
        ASSERT_TRUE(settle([&] { return provider.state() == StockProvider::State::loaded; }));
    }
    OcrParseResult reading;
    QStringList sectors;
    QStringList paths;
};

} // namespace

TEST_F(GoodsReceiptPhoto, AnInvoicePhotoFillsTheLinesWhichAreCorrectedAndBooked)
{
    addProduct("tea", "Çay 1 kg", 10);
    addProduct("sugar", "Şeker", 4);
    GoodsReceiptState screen;
    open(screen);
    OcrTransaction first;
    first.items = { invoiceItem("Çay 1 kg", 10, 120, "adet"), invoiceItem("Şeker", 5, 30),
        invoiceItem("Bilinmeyen Bisküvi", 3, 8) };
    // A second transaction with its own item, there to show that it adds no line.
    OcrTransaction second;
    second.items = { invoiceItem("Başka sayfa", 1, 1) };
    reading = OcrParseResult { true, { first, second }, std::nullopt };

    // The picture need not exist: the scripted pipeline takes the path without opening the file.
    screen.pickPhoto(QUrl::fromLocalFile(QStringLiteral("/fatura/irsaliye.jpg")));
    EXPECT_FALSE(screen.photo().isEmpty());
    awaitTask(screen.readInvoiceFlow());
    EXPECT_FALSE(screen.readingPhoto());
    // The picked URL must arrive as a plain local path.
    EXPECT_EQ(paths, QStringList { QStringLiteral("/fatura/irsaliye.jpg") });
    EXPECT_EQ(sectors, QStringList { QStringLiteral("bakkal") });
    EXPECT_EQ(SnackBars::instance().message(), QStringLiteral("3 ürün bulundu!"));
    ASSERT_EQ(screen.receiptLines().size(), 3) << "only the first reading is used";
    // The sugar item carried no unit, and the screen fills in pieces.
    EXPECT_EQ(screen.receiptLines()[1].unit, QStringLiteral("adet"));
    EXPECT_DOUBLE_EQ(screen.receiptLines()[1].confidence, 0.88);
    // The badge says the line matches a product, but no id is stored on the line; the booking
    // below still reaches the right product.
    EXPECT_FALSE(screen.receiptLines()[0].productId);
    EXPECT_EQ(screen.lines()->row(0).badge, QStringLiteral("Eşleşti"));
    EXPECT_EQ(screen.lines()->row(2).badge, QStringLiteral("Yeni"));

    // The owner counts twelve packs of tea, not ten, and leaves the biscuits out.
    screen.setLineQuantity(0, QStringLiteral("12"));
    screen.setLineSelected(2, false);
    awaitTask(screen.saveFlow());
    // The corrected count is booked, not the one read: 10 + 12 = 22, and for sugar 4 + 5 = 9.
    EXPECT_EQ(product("tea").stockQuantity, 22);
    EXPECT_EQ(product("sugar").stockQuantity, 9);
    const QVector<db::StockMovement> tea = movementsOf("tea");
    ASSERT_EQ(tea.size(), 1);
    EXPECT_EQ(tea[0].quantity, 12);
    EXPECT_EQ(tea[0].referenceType, "invoice");
    ASSERT_EQ(movementsOf("sugar").size(), 1);
    EXPECT_EQ(movementsOf("sugar")[0].quantity, 5);
    // 12 × 120 + 5 × 30 = 1590; the unticked biscuits, 3 × 8 = 24, are not part of the total.
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoices WHERE total_amount = 1590"), 1);
}

TEST_F(GoodsReceiptPhoto, AReadingWithoutItemsKeepsTheLinesAndANewPhotoDropsThem)
{
    addProduct("tea", "Çay 1 kg", 10);
    GoodsReceiptState screen;
    open(screen);
    screen.openSheet();
    screen.setSheetName(QStringLiteral("Çay 1 kg"));
    ASSERT_TRUE(screen.addManualLine());

    // Reading without a photo does nothing.
    awaitTask(screen.readInvoiceFlow());
    // No recorded path means the pipeline was not called.
    EXPECT_TRUE(paths.isEmpty());

    screen.pickPhoto(QUrl::fromLocalFile(QStringLiteral("/fatura/bos.jpg")));
    EXPECT_TRUE(screen.receiptLines().isEmpty()) << "a new photo starts a new list";
    screen.openSheet();
    screen.setSheetName(QStringLiteral("Çay 1 kg"));
    ASSERT_TRUE(screen.addManualLine());
    // A successful reading with one transaction but no items, which is a different case from the
    // failed reading further down.
    reading = OcrParseResult { true, { OcrTransaction {} }, std::nullopt };
    awaitTask(screen.readInvoiceFlow());
    EXPECT_EQ(SnackBars::instance().message(), QStringLiteral("Faturada ürün bulunamadı"));
    // The line typed after picking the photo survives, because lines are replaced only when the
    // reading brings items.
    EXPECT_EQ(screen.receiptLines().size(), 1);
    reading = OcrParseResult::failure(QStringLiteral("Yapay zeka izni verilmedi"));
    awaitTask(screen.readInvoiceFlow());
    // A failed reading shows its own text, not the general message for an invoice without
    // products.
    EXPECT_EQ(SnackBars::instance().message(), QStringLiteral("Yapay zeka izni verilmedi"));
    EXPECT_EQ(screen.receiptLines().size(), 1);
    EXPECT_FALSE(screen.readingPhoto());
    screen.clearEntry();
    EXPECT_TRUE(screen.photo().isEmpty());
}

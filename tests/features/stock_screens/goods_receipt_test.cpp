// The goods receipt screen's state: lines booked through the shared stock state with the
// cases converted, a receipt booked once per receipt id, the supplier debt's conditions, the
// hand-entry sheet and the result sheet's choices.

#include "core/money.h"
#include "features/products/goods_receipt_state.h"
#include "stock_fixture.h"

#include <QSignalSpy>

using namespace kp;
using kp::test::awaitTask;
using kp::test::StockFixture;

namespace {

// Exercises the goods receipt from typed lines to the stored invoice, stock movements and supplier
// debt. open() connects a screen to the shared stock provider and the ledger, typeLine() fills the
// hand-entry sheet, and saveFlow() books the lines; results are then read both from the screen and
// straight from the database. Opened with a product id the screen starts with that product's line,
// without one it is a free receipt, and several texts and closing choices differ between the two.
// Some tests also call the provider's addStockEntry directly to reach cases the screen does not
// offer.
class GoodsReceipt : public StockFixture
{
protected:
    void open(GoodsReceiptState &screen, const QString &productId = {})
    {
        // Provider, sources and product id go in before startFlow(), which uses them to build the
        // opening line. The wait afterwards makes sure the products are loaded before a test types
        // names to match.
        screen.setStockProvider(&provider);
        screen.setSources(repository,
            std::make_shared<GoodsReceiptRepository>(f.ledger.handle(), f.clock, f.ids));
        screen.setProductId(productId);
        awaitTask(screen.startFlow());
        ASSERT_TRUE(settle([&] { return provider.state() == StockProvider::State::loaded; }));
    }
    /// Types one line into the hand-entry sheet and adds it.
    static bool typeLine(GoodsReceiptState &screen, const char *name, const char *quantity,
        const char *unit, const char *price)
    {
        screen.openSheet();
        screen.setSheetName(QString::fromUtf8(name));
        screen.setSheetQuantity(QString::fromUtf8(quantity));
        screen.setSheetUnit(QString::fromUtf8(unit));
        screen.setSheetPrice(QString::fromUtf8(price));
        // False means the sheet refused the line; the tests then read the reason from the snack
        // bar.
        return screen.addManualLine();
    }
    QString invoiceNote()
    {
        // Expects a single invoice in the ledger, since the query neither filters nor sorts.
        return f.ledger.scalar(QStringLiteral("SELECT notes FROM invoices"), {}).toString();
    }
};

} // namespace

TEST_F(GoodsReceipt, CasesAreConvertedIntoTheProductsUnitAndThePriceFollowsPerPiece)
{
    addProduct("cola", "Kola 1 L", 5, [](auto &r) { r.unitsPerBox = 12; });
    GoodsReceiptState screen;
    open(screen);
    // The name is typed in small letters and still matches "Kola 1 L".
    ASSERT_TRUE(typeLine(screen, "kola 1 l", "2", "koli", "240"));
    EXPECT_EQ(screen.lines()->row(0).badge, "Eşleşti");
    ASSERT_TRUE(typeLine(screen, "Bilinmeyen Gazoz", "1", "", "5"));
    EXPECT_TRUE(screen.hasEntries());
    EXPECT_EQ(screen.lines()->row(1).badge, "Yeni");
    EXPECT_EQ(screen.receiptLines()[1].unit, "adet") << "an empty unit is a piece";
    EXPECT_EQ(screen.selectionText(), "2 / 2 seçili");
    // 2 × 240 + 1 × 5 = 485: the price belongs to the typed unit, here the case, and not to the
    // piece.
    EXPECT_EQ(screen.totalText(), "₺485,00");

    // A line no product matches is not dropped while the rest is booked: the receipt is
    // refused with the line named, and nothing at all is written.
    QSignalSpy results(&screen, &GoodsReceiptState::resultReady);
    awaitTask(screen.saveFlow());
    EXPECT_EQ(snack(),
        "«Bilinmeyen Gazoz» adlı ürün bulunamadı: önce ürünü ekleyin ya da satırı eşleştirin");
    EXPECT_EQ(results.count(), 0) << "no result sheet";
    EXPECT_EQ(product("cola").stockQuantity, 5);
    // Three tables are checked because a booking can write to each of them; the refusal has to
    // come before the first write.
    for (const char *sql : { "SELECT COUNT(*) FROM invoices",
             "SELECT COUNT(*) FROM stock_movements", "SELECT COUNT(*) FROM supplier_payments" })
        EXPECT_EQ(count(sql), 0) << sql;
    EXPECT_EQ(screen.lines()->count(), 2) << "the lines stay to be put right";

    // Without the unknown line the receipt books, and the sheet counts what was booked.
    screen.setLineSelected(1, false);
    awaitTask(screen.saveFlow());
    const db::Product cola = product("cola");
    // 5 + 2 × 12 = 29 pieces, and the case price of 240 becomes 240 / 12 = 20 per piece.
    EXPECT_EQ(cola.stockQuantity, 29);
    EXPECT_EQ(cola.purchasePrice, 20);
    const QVector<db::StockMovement> moves = movementsOf("cola");
    ASSERT_EQ(moves.size(), 1);
    // The movement keeps the quantity and unit as typed, 2 cases, and holds the 24 pieces beside
    // them.
    EXPECT_EQ(moves[0].quantity, 2);
    EXPECT_EQ(moves[0].unit, "koli");
    EXPECT_EQ(moves[0].convertedQuantity, 24);
    EXPECT_EQ(moves[0].referenceType, "invoice");
    // The total is 2 × 240 = 480, without the 5 of the unticked line.
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoices WHERE total_amount = 480"), 1)
        << "the invoice carries what was booked";
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 1);
    // A free receipt carries this note even when its lines were typed by hand; one opened for a
    // product carries "Mal girişi".
    EXPECT_EQ(invoiceNote(), "Fotoğraftan stok girişi");
    EXPECT_EQ(screen.lines()->count(), 0);
    EXPECT_FALSE(screen.hasEntries());
    EXPECT_EQ(screen.savedText(), "1 kayıt");
    EXPECT_EQ(screen.result().title, "1 kalem stoka eklendi");
    EXPECT_EQ(screen.result().itemCountText, "1");
    EXPECT_FALSE(screen.result().offersProduct);
}

TEST_F(GoodsReceipt, ARepeatedReceiptIdWritesNothingMore)
{
    addProduct("tea", "Çay", 1);
    GoodsReceiptState screen;
    open(screen, QStringLiteral("tea"));
    ASSERT_EQ(screen.lines()->count(), 1);

    // The first attempt was stored, but its answer never arrived: the screen keeps its id and
    // the user presses "Stoka Ekle" again.
    QSignalSpy results(&screen, &GoodsReceiptState::resultReady);
    // Holding the ledger keeps the first save unfinished, so the second press falls into the time
    // while saving() is true.
    f.ledger.hold();
    QCoro::Task<> first = screen.saveFlow();
    EXPECT_TRUE(screen.saving());
    screen.save();
    f.ledger.release();
    // The task is awaited after the release; awaiting it earlier would wait for a ledger that is
    // still held.
    awaitTask(std::move(first));
    EXPECT_EQ(results.count(), 1) << "a second press while saving does nothing";
    EXPECT_EQ(product("tea").stockQuantity, 2);

    // Takes the id of the stored invoice, so the next call repeats exactly that receipt.
    const QString stored
        = f.ledger.scalar(QStringLiteral("SELECT id FROM invoices"), {}).toString();
    // The provider is called directly here, so the test sets the user itself.
    provider.setUserId(QStringLiteral("u1"));
    // Same id but a quantity of 5: if it were booked, the stock would be 7 and not 2. The call
    // still answers true, so a retry of a stored receipt looks like a success to its caller.
    const bool again = awaitTask(provider.addStockEntry(f.clock.now(), stored,
        { StockEntryLine {
            .productId = QStringLiteral("tea"), .name = QStringLiteral("Çay"), .quantity = 5 } },
        QStringLiteral("Mal girişi"), std::nullopt, false));
    EXPECT_TRUE(again);
    EXPECT_EQ(product("tea").stockQuantity, 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements"), 1);
}

TEST_F(GoodsReceipt, AFailedBookingKeepsItsIdSoTheRetryCannotBookTwice)
{
    addProduct("tea", "Çay", 1);
    GoodsReceiptState screen;
    open(screen, QStringLiteral("tea"));
    screen.setNewSupplierText(QStringLiteral("Yeni Toptancı"));
    screen.setLinePrice(0, QStringLiteral("0"));
    // The wish for debt is kept even while it cannot be offered; the save further down must then
    // ignore it.
    screen.setDebtWanted(true);
    EXPECT_FALSE(screen.canOfferDebt()) << "no debt while the total is 0";

    // A debt of 0 asked for directly is refused by the booking, and the new supplier stays.
    provider.setUserId(QStringLiteral("u1"));
    // The last argument asks for the debt, and the line has no price. The supplier's row is
    // created although the booking is refused, which matters for the save that follows.
    const bool booked = awaitTask(provider.addStockEntry(f.clock.now(), QStringLiteral("r-1"),
        { StockEntryLine {
            .productId = QStringLiteral("tea"), .name = QStringLiteral("Çay"), .quantity = 1 } },
        QStringLiteral("Mal girişi"), QStringLiteral("Yeni Toptancı"), true));
    EXPECT_FALSE(booked);
    EXPECT_EQ(provider.errorMessage(), "Alış fiyatı girilmeden toptancı borcu yazılamaz");
    EXPECT_EQ(count("SELECT COUNT(*) FROM suppliers WHERE name = 'Yeni Toptancı'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 0);
    EXPECT_EQ(product("tea").stockQuantity, 1);

    // The screen ignores a ticked box that is no longer offered, and books without debt.
    awaitTask(screen.saveFlow());
    EXPECT_EQ(count("SELECT COUNT(*) FROM supplier_payments"), 0);
    // 1 + 1 = 2: the refused booking added nothing, and the screen's own save added its single
    // piece.
    EXPECT_EQ(product("tea").stockQuantity, 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM suppliers WHERE name = 'Yeni Toptancı'"), 1)
        << "the booking found the supplier by its name";

    // A booking that fails keeps the receipt id for the retry.
    ASSERT_TRUE(typeLine(screen, "Çay", "1", "adet", "3"));
    // Without a business the save stops before it takes a receipt id, so there is nothing to keep
    // for a retry.
    f.session.setBusinessId(QString());
    awaitTask(screen.saveFlow());
    EXPECT_FALSE(screen.entryId().has_value()) << "nothing was tried without a business";
    f.session.setBusinessId(QStringLiteral("b1"));
    // A price beyond the money limit makes the booking itself fail, after the id has been taken.
    screen.setLinePrice(0, QStringLiteral("2000000000000"));
    awaitTask(screen.saveFlow());
    ASSERT_TRUE(screen.entryId().has_value());
    // Remembered here because a successful save drops the id from the screen.
    const QString kept = *screen.entryId();
    EXPECT_EQ(snack(), moneyLimitError());
    EXPECT_EQ(screen.lines()->count(), 1) << "the lines stay for another attempt";
    screen.setLinePrice(0, QStringLiteral("3"));
    awaitTask(screen.saveFlow());
    // Two invoices: the one booked without debt and the retry. The direct call "r-1" and the
    // failed attempt left none.
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 2);
    EXPECT_EQ(
        f.ledger.scalar(QStringLiteral("SELECT COUNT(*) FROM invoices WHERE id = ?"), { kept })
            .toInt(),
        1)
        << "the retry booked under the kept id";
    EXPECT_FALSE(screen.entryId().has_value()) << "a success drops the id";
}

TEST_F(GoodsReceipt, OpenedForAProductTheSheetShowsItsNewStockAndOffersIt)
{
    addProduct("tea", "Çay", 10, [](auto &r) {
        r.purchasePrice = 7.5;
        r.unit = QStringLiteral("kg");
    });
    GoodsReceiptState screen;
    open(screen, QStringLiteral("tea"));
    EXPECT_EQ(screen.productName(), "Çay");
    EXPECT_EQ(screen.productStockText(), "Mevcut stok: 10 kg");
    ASSERT_EQ(screen.receiptLines().size(), 1);
    // The opening line takes its price and unit from the product.
    EXPECT_EQ(screen.receiptLines()[0].unitPrice, 7.5);
    EXPECT_EQ(screen.receiptLines()[0].unit, "kg");
    EXPECT_EQ(screen.lines()->row(0).priceText, "7,50");
    EXPECT_FALSE(screen.hasEntries()) << "the opened product's own line leaves without asking";
    screen.setLineQuantity(0, QStringLiteral("2,5"));
    EXPECT_TRUE(screen.hasEntries()) << "a typed quantity is asked about";
    // Saving therefore still books 2.5, which gives 10 + 2.5 = 12.5 kg in the result below.
    screen.setLineQuantity(0, QString()) /* an emptied field keeps the last quantity */;
    awaitTask(screen.saveFlow());
    EXPECT_EQ(invoiceNote(), "Mal girişi");
    EXPECT_EQ(screen.result().productName, "Çay");
    EXPECT_EQ(screen.result().newStockText, "12,5 kg");
    // A receipt for one product reports that product's new stock, so the item count stays empty; a
    // free receipt does the opposite.
    EXPECT_EQ(screen.result().itemCountText, "");
    EXPECT_TRUE(screen.result().offersProduct);

    QSignalSpy closed(&screen, &ScreenStateBase::closeRequested);
    QSignalSpy replaced(&screen, &ScreenStateBase::replaceRoute);
    // Going to the product replaces the receipt's route, with the product id as the second
    // argument.
    screen.finishResult(GoodsReceiptState::UrunuGor);
    ASSERT_EQ(replaced.count(), 1);
    EXPECT_EQ(replaced[0][0].toString(), "/products/detail");
    EXPECT_EQ(replaced[0][1].toString(), "tea");
    screen.finishResult(GoodsReceiptState::Kapat);
    EXPECT_EQ(closed.count(), 1) << "Kapat closes a receipt opened for a product";
}

TEST_F(GoodsReceipt, AProductWithoutACostOpensWithAnEmptyPriceField)
{
    addProduct("salt", "Tuz", 4, [](auto &r) { r.purchasePrice = 0.0; });
    GoodsReceiptState screen;
    open(screen, QStringLiteral("salt"));
    ASSERT_EQ(screen.lines()->count(), 1);
    // A stored cost of 0 is treated as unknown, unlike the 7.5 in the test above, which appears as
    // "7,50".
    EXPECT_EQ(screen.lines()->row(0).priceText, "") << "the field shows its hint, not 0.00";
    EXPECT_FALSE(screen.hasEntries());
    screen.setLinePrice(0, QStringLiteral("3,25"));
    // A typed price alone is enough to count as an entry that leaving would lose.
    EXPECT_TRUE(screen.hasEntries());
    EXPECT_EQ(screen.lines()->row(0).priceText, "3,25");
}

TEST_F(GoodsReceipt, TheResultChoicesOfAFreeReceipt)
{
    GoodsReceiptState screen;
    open(screen);
    QSignalSpy closed(&screen, &ScreenStateBase::closeRequested);
    QSignalSpy replaced(&screen, &ScreenStateBase::replaceRoute);
    screen.setNewSupplierText(QStringLiteral("Ali"));
    screen.finishResult(GoodsReceiptState::Kapat);
    // The same choice closes a receipt opened for a product; here the screen is emptied and stays
    // ready for the next delivery.
    EXPECT_EQ(closed.count(), 0) << "Kapat stays on a free receipt";
    EXPECT_EQ(screen.newSupplierText(), "") << "and clears the supplier";
    screen.finishResult(GoodsReceiptState::BirDaha);
    EXPECT_EQ(closed.count(), 0);
    screen.finishResult(GoodsReceiptState::ToptanciyiGor);
    ASSERT_EQ(replaced.count(), 1);
    EXPECT_EQ(replaced[0][0].toString(), "/suppliers");
    screen.finishResult(GoodsReceiptState::StokListesi);
    // The first close request in this test: neither Kapat, BirDaha nor the supplier choice raised
    // one.
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(GoodsReceipt, TheDebtIsOfferedOnlyToOwnersWithASupplierAndATotal)
{
    addProduct("tea", "Çay", 1, [](auto &r) { r.purchasePrice = 4.0; });
    struct Case
    {
        const char *who;
        bool ownerOrAdmin;
        const char *supplier;
        const char *price;
        bool offered;
    };
    // The first row meets all three conditions and every other row breaks exactly one, so a
    // failure points to its condition. A supplier made of two spaces counts as none.
    const Case cases[] = {
        { "owner with supplier and total", true, "Ali", "4", true },
        { "staff", false, "Ali", "4", false },
        { "no supplier", true, "  ", "4", false },
        { "total 0", true, "Ali", "0", false },
    };
    for (const Case &c : cases) {
        // The role is set before the screen is built and opened, so each row starts with its own
        // rights.
        f.session.setOwnerOrAdmin(c.ownerOrAdmin);
        GoodsReceiptState screen;
        open(screen, QStringLiteral("tea"));
        screen.setNewSupplierText(QString::fromUtf8(c.supplier));
        screen.setLinePrice(0, QString::fromUtf8(c.price));
        EXPECT_EQ(screen.canOfferDebt(), c.offered) << c.who;
    }
    // Sets the role explicitly, so this part does not depend on the last row of the table.
    f.session.setOwnerOrAdmin(true);
    GoodsReceiptState screen;
    open(screen, QStringLiteral("tea"));
    screen.setNewSupplierText(QStringLiteral("Ali Toptan"));
    screen.setLineQuantity(0, QStringLiteral("3"));
    // The price comes from the product's cost: 3 × 4 = 12.
    EXPECT_EQ(screen.debtText(), "Ali Toptan hesabına ₺12,00 borç yazılır");
    screen.setDebtWanted(true);
    awaitTask(screen.saveFlow());
    // Filters by entry type as well as amount, so a payment of 12 would not satisfy the check.
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM supplier_payments WHERE amount = 12 AND entry_type = 'debt'"),
        1);
    EXPECT_EQ(screen.result().debtText, "₺12,00");
    EXPECT_EQ(screen.result().supplierName, "Ali Toptan");
    EXPECT_TRUE(screen.result().offersSupplier);
    EXPECT_FALSE(screen.debtWanted()) << "the next receipt starts without debt";
}

TEST_F(GoodsReceipt, NothingTickedOrNothingTypedIsRefusedWithItsText)
{
    addProduct("tea", "Çay", 1);
    GoodsReceiptState screen;
    open(screen, QStringLiteral("tea"));
    screen.setLineSelected(0, false);
    // An unticked line stays in the list but adds nothing to the total.
    EXPECT_EQ(screen.totalText(), "₺0,00");
    awaitTask(screen.saveFlow());
    EXPECT_EQ(snack(), "En az bir ürün seçin");
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), 0);

    EXPECT_FALSE(typeLine(screen, "  ", "1", "adet", ""));
    EXPECT_EQ(snack(), "Ürün adı gerekli");
    // Zero is refused like a text that is no number; the empty price is not the reason, as the
    // accepted line below shows.
    EXPECT_FALSE(typeLine(screen, "Süt", "0", "adet", ""));
    EXPECT_EQ(snack(), "Geçerli bir miktar girin");
    EXPECT_FALSE(typeLine(screen, "Süt", "bir", "adet", ""));
    EXPECT_TRUE(typeLine(screen, "Süt", "1", "adet", ""));
    // An empty price is accepted and stored as 0, so goods can be received before their cost is
    // known.
    EXPECT_EQ(screen.receiptLines().last().unitPrice, 0);
}

TEST_F(GoodsReceipt, TheSheetSuggestsAndFetchesFromTheBusinessesProducts)
{
    addProduct("p1", "Süt 1 L", 3, [](auto &r) {
        r.purchasePrice = 21.5;
        r.unit = QStringLiteral("adet");
    });
    addProduct("p2", "Sütlaç", 3, [](auto &r) { r.unit = QStringLiteral("kutu"); });
    GoodsReceiptState screen;
    open(screen);
    screen.openSheet();
    // Capitals with a Turkish letter must match both "Süt 1 L" and "Sütlaç".
    screen.setSheetName(QStringLiteral("SÜT"));
    EXPECT_EQ(screen.suggestions()->count(), 2);
    // The index refers to the suggestion list; the second entry fills in the product's name and
    // its unit "kutu".
    screen.pickSuggestion(1);
    EXPECT_EQ(screen.sheetName(), "Sütlaç");
    EXPECT_EQ(screen.sheetUnit(), "kutu");
    EXPECT_EQ(screen.sheetChosenText(), "Mevcut ürün: Sütlaç");

    // Typed in small letters; fetching replaces it with the name as stored and fills the price
    // from the product's cost.
    screen.setSheetName(QStringLiteral("süt 1 l"));
    screen.fetchProductInfo();
    EXPECT_EQ(screen.sheetName(), "Süt 1 L");
    EXPECT_EQ(screen.sheetPrice(), "21,50") << "the price field speaks the language's decimal mark";
    EXPECT_EQ(snack(), "Süt 1 L bilgileri getirildi");
    ASSERT_TRUE(screen.addManualLine());
    EXPECT_FALSE(screen.receiptLines().last().productId.has_value())
        << "the booking finds the product again by name";

    screen.openSheet();
    screen.setSheetName(QStringLiteral("Kahve"));
    screen.fetchProductInfo();
    // An unknown name is not an error in the sheet: the line may still be added, though booking it
    // is refused until the product exists.
    EXPECT_EQ(snack(), "Ürün bulunamadı, yeni ürün olarak eklenecek");
    EXPECT_EQ(screen.sheetChosenText(), "");
}

TEST_F(GoodsReceipt, ASavedSupplierIsChosenAndTypingAnotherNameDropsTheChoice)
{
    GoodsReceiptState screen;
    open(screen);
    screen.setNewSupplierText(QStringLiteral("  Merkez Toptan "));
    screen.saveNewSupplier();
    // Saving finishes later, so the test waits for the new supplier to become the chosen one; -1
    // stands for no choice.
    ASSERT_TRUE(settle([&] { return screen.chosenSupplier() == 0; }));
    EXPECT_EQ(snack(), "Tedarikçi kaydedildi ve seçildi");
    // The spaces typed around the name are gone, and the text field is emptied because the choice
    // now carries the name.
    EXPECT_EQ(screen.supplierName(), "Merkez Toptan");
    EXPECT_EQ(screen.newSupplierText(), "");
    screen.setNewSupplierText(QStringLiteral("Başka Firma"));
    // A typed name and a chosen supplier exclude each other, so typing resets the choice and
    // supplierName() follows the text.
    EXPECT_EQ(screen.chosenSupplier(), -1);
    EXPECT_EQ(screen.supplierName(), "Başka Firma");
    screen.chooseSupplier(0);
    // Choosing from the list copies the name into the text field, which saving a new supplier did
    // not do.
    EXPECT_EQ(screen.newSupplierText(), "Merkez Toptan");
    screen.clearEntry();
    // With neither a choice nor a text there is no supplier at all, which is different from one
    // with an empty name.
    EXPECT_EQ(screen.supplierName(), std::nullopt);
}

// The van day as the member works it: the texts of the van screens, the load sheet's rows
// (suggestion, barcodes, boxes, refusals), the evening count with its barcode reads, and the
// screen state from opening to closing on a real ledger, with its failures and double taps.
// Then the counter selling from the van: the shop's stock stays, the van's goes down, never both.

#include "features/field/field_fixture.h"

#include "core/translation_service.h"
#include "features/field/route_repository.h"
#include "features/field/van_count_form.h"
#include "features/field/van_day_state.h"
#include "features/field/van_day_texts.h"
#include "features/field/van_load_form.h"
#include "features/field/van_register_adapter.h"
#include "features/field/van_stock_repository.h"
#include "features/finance/register_repository.h"
#include "features/finance/register_van_stock.h"
#include "ui/ledger_screen_session.h"
#include "ui/snack_bars.h"

namespace kp::test {
namespace {

// The optional first field stays empty because the text functions tested with these lines work
// from name, unit and quantities alone. Arguments follow the order loaded, sold, returned,
// adjusted, and what is left out counts as 0.
VanStockLine line(const QString &name, const QString &unit, double loaded, double sold = 0,
    double returned = 0, double adjusted = 0)
{
    return { std::nullopt, name, unit, loaded, sold, returned, adjusted };
}

TEST(VanDayTexts, Quantities)
{
    struct Case
    {
        double value;
        const char *load;
        const char *share;
    };
    const Case cases[] = { { 3, "3", "3" }, { 2.5, "2,5", "2,5" }, { 0.125, "0,125", "0,125" },
        { -2, "-2", "-2" }, { 1200, "1200", "1200" } };
    // The expected commas and Turkish texts depend on the language of a process-wide singleton. If
    // an earlier test left another language set, the run stops here instead of failing further
    // down with confusing differences.
    ASSERT_EQ(TranslationService::instance().currentLanguage(), QStringLiteral("tr"));
    for (const Case &c : cases) {
        EXPECT_EQ(formatLoadQuantity(c.value), QString::fromUtf8(c.load)) << c.value;
    }
    // The change reaches the whole process, so the switch back to "tr" at the end must be reached.
    // The checks in between are EXPECT, not ASSERT: a failing ASSERT would return early and leave
    // English on for the tests that follow.
    TranslationService::instance().setCurrentLanguage(QStringLiteral("en"));
    // The load sheet writes "," whatever the language; the count texts follow it.
    EXPECT_EQ(formatLoadQuantity(2.5), QStringLiteral("2,5"));
    // Expected 2, counted 1.5: the difference is 0.5 short, written with a point because the
    // language is English at this moment.
    EXPECT_EQ(countDifferenceText({ QStringLiteral("Tea"), QStringLiteral("kg"), 2, 1.5 }),
        QStringLiteral("Tea (kg): short 0.5"));
    TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
}

TEST(VanDayTexts, TheHeaderSumsEachUnitOnItsOwn)
{
    struct Case
    {
        QVector<VanStockLine> lines;
        const char *header;
    };
    // The amount per line is loaded less sold, summed per unit. Un with 5 - 5 = 0 adds nothing to
    // the 24 adet but still counts as one of the 3 items. 0.1 + 0.2 is not exactly 0.3 in binary,
    // so the sum must be rounded before it is printed. An oversold line, 2 - 5, shows -3 and is
    // not cut off at 0.
    const Case cases[] = {
        { {}, "Henüz mal yüklenmedi" },
        { { line("Çay", "adet", 10, 4) }, "Araçta 1 kalem mal var: 6 adet" },
        // 24 adet and 2,5 koli are never added up to 26,5 of anything.
        { { line("Su", "adet", 24), line("Çay", "koli", 3, 0.5), line("Un", "adet", 5, 5) },
            "Araçta 3 kalem mal var: 24 adet, 2,5 koli" },
        { { line("Şeker", "kg", 0.1), line("Tuz", "kg", 0.2) }, "Araçta 2 kalem mal var: 0,3 kg" },
        { { line("Yağ", "adet", 2, 5) }, "Araçta 1 kalem mal var: -3 adet" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(vanHeaderLine(c.lines), QString::fromUtf8(c.header));
}

TEST(VanDayTexts, LinesSuggestionsAndDifferences)
{
    // The return part appears only when something was returned: the same line without a return
    // ends after the sold quantity.
    EXPECT_EQ(vanLineDetail(line("Çay", "adet", 10, 4)), QStringLiteral("Yüklenen 10 · Satılan 4"));
    EXPECT_EQ(vanLineDetail(line("Çay", "adet", 10, 4, 1.5)),
        QStringLiteral("Yüklenen 10 · Satılan 4 · İade 1,5"));

    // The summary names the first three suggestions and counts the rest: of five, three are
    // written out and 5 - 3 = 2 become "+2 kalem". With two there is no such ending.
    const QVector<LoadSuggestion> five { { std::nullopt, "Çay", "koli", 2.5 },
        { std::nullopt, "Su", "adet", 24 }, { std::nullopt, "Un", "kg", 10 },
        { std::nullopt, "Tuz", "adet", 1 }, { std::nullopt, "Yağ", "adet", 3 } };
    EXPECT_EQ(loadSuggestionSummary(five.mid(0, 2)), QStringLiteral("2,5 koli Çay, 24 adet Su"));
    EXPECT_EQ(
        loadSuggestionSummary(five), QStringLiteral("2,5 koli Çay, 24 adet Su, 10 kg Un +2 kalem"));

    struct Case
    {
        double expected;
        double counted;
        const char *text;
    };
    // The sign of counted minus expected chooses the word, and the size is printed without a sign:
    // 1.5 against 2 is "eksik 0,5", 5 against 2 is "fazla 3". 1.1 - 1 gives slightly more than 0.1
    // in binary, so the last case fails if the difference is printed unrounded.
    const Case cases[] = { { 2, 1.5, "Çay (adet): eksik 0,5" }, { 2, 5, "Çay (adet): fazla 3" },
        { 0, 0.3, "Çay (adet): fazla 0,3" }, { 1.1, 1, "Çay (adet): eksik 0,1" } };
    for (const Case &c : cases)
        EXPECT_EQ(countDifferenceText(
                      { QStringLiteral("Çay"), QStringLiteral("adet"), c.expected, c.counted }),
            QString::fromUtf8(c.text));

    struct Typed
    {
        const char *text;
        std::optional<double> value;
    };
    // Spaces around the number are dropped and the comma is the decimal sign. Empty text, a lone
    // comma and a second comma give no value. "0" does parse, so a caller that needs a quantity
    // above zero has to refuse it itself, as the load form does on collecting.
    const Typed typed[] = { { " 2,5 ", 2.5 }, { "3", 3 }, { "", std::nullopt },
        { "1,2,3", std::nullopt }, { ",", std::nullopt }, { "0", 0 } };
    for (const Typed &t : typed)
        EXPECT_EQ(parseTypedQuantity(QString::fromUtf8(t.text)), t.value) << t.text;
}

// Gives each test a fresh ledger with two businesses and a session signed in as u1 of b1. Forms
// and screen state are built without being handed a ledger, so they depend on the process-wide
// session installed here. Tests drive the screen through them and then check the result in the
// database through the repositories.
class VanDayTest : public FieldFixture
{
protected:
    VanDayTest()
    {
        addBusiness(QStringLiteral("b1"));
        addBusiness(QStringLiteral("b2"));
        // The last argument is the number of pieces in a box: cay has 12, which is why 2,5 koli
        // becomes 30 adet further down. The third is the shop's stock; su starts at 0 to show the
        // "Depoda yok" note and a stock that goes negative.
        addProduct(QStringLiteral("cay"), QStringLiteral("b1"), 40, QStringLiteral("adet"), 12);
        addProduct(QStringLiteral("su"), QStringLiteral("b1"), 0, QStringLiteral("adet"), 1);
        addProduct(QStringLiteral("un"), QStringLiteral("b1"), 7.25, QStringLiteral("kg"), 1);
        // Belongs to the other business, though its barcode is in the same table. Lookups made for
        // b1 must not find it.
        addProduct(QStringLiteral("foreign"), QStringLiteral("b2"), 5);
        exec(QStringLiteral("UPDATE products SET barcode = '8690001' WHERE id = 'cay'"));
        exec(QStringLiteral("UPDATE products SET barcode = '8690002' WHERE id = 'su'"));
        exec(QStringLiteral("UPDATE products SET barcode = '8690009' WHERE id = 'foreign'"));
        session.setBusinessId(QStringLiteral("b1"));
        session.setBusinessOwnerId(QStringLiteral("u1"));
        session.setSignedInUserId(QStringLiteral("u1"));
        session.setClock(&clock);
        session.setIds(&ids);
        session.setDatabase(&ledger.database());
        // Installed only after business, user, clock, ids and database are set, so whatever picks
        // up the session finds it complete.
        LedgerScreenSession::setInstance(&session);
        // The snack bar is shared by the whole process. A message left by an earlier test could
        // otherwise satisfy or break a check on its text.
        SnackBars::instance().dismiss();
    }
    // The destructor body runs before the members are destroyed, so the global pointer is cleared
    // while the session still exists and is not left dangling.
    ~VanDayTest() override { LedgerScreenSession::setInstance(nullptr); }

    // Returns once the first read has ended, whether it succeeded or failed, so callers can look
    // at dayOpen and loadError at once. The wait uses EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    std::unique_ptr<VanDayState> openScreen()
    {
        auto day = std::make_unique<VanDayState>();
        day->setRepositories(vans, routes);
        day->start();
        EXPECT_TRUE(eventually([&] { return !day->loading(); }));
        return day;
    }
    // Lookups by code or product finish later, so rows and errors may be read only after this. A
    // failing ASSERT leaves only this helper, and the calling test carries on.
    void waitIdle(VanLoadForm &form)
    {
        ASSERT_TRUE(eventually([&] { return !form.looking(); }));
    }
    // Writes each row as "name=quantity unit". A row still empty therefore reads "= adet", which
    // lets a test see the blank row at the end of a sheet.
    static QStringList rowsOf(const VanLoadForm &form)
    {
        QStringList out;
        for (const VanLoadRow &r : form.rowData())
            out << r.name + QLatin1Char('=') + r.quantityText + QLatin1Char(' ') + r.unit;
        return out;
    }
    /// The open day's stock as "name remaining unit".
    QStringList vanStock()
    {
        // Read from the repository and not from the screen, so the check covers what was stored
        // even while the screen is still reloading.
        const auto stock
            = awaitTask(vans->vanStockOfOpenDay(QStringLiteral("b1"), QStringLiteral("u1")));
        EXPECT_TRUE(stock.isSuccess());
        QStringList out;
        for (const VanStockLine &l : stock.value())
            out << QStringLiteral("%1 %2 %3").arg(l.productName).arg(l.remaining()).arg(l.unit);
        return out;
    }

    LedgerScreenSession session { nullptr };
    // Both repositories use the inherited clock and ids. Base classes are constructed before these
    // initialisers run, so those objects already exist.
    std::shared_ptr<VanStockRepository> vans
        = std::make_shared<VanStockRepository>(accessor(), clock, ids);
    std::shared_ptr<RouteRepository> routes
        = std::make_shared<RouteRepository>(accessor(), clock, zone, ids);
};

TEST_F(VanDayTest, ThreeReadsOfOneCodeOnAnEmptySheetGiveOneRowOfThree)
{
    // The three reads are sent without waiting in between, as a fast scanner would. A lookup still
    // running must not cost a read or open a second row: 1 + 1 + 1 gives one row of 3. The line
    // break and the leading space must be trimmed, or the codes would not match.
    VanLoadForm form;
    form.scanCode(QStringLiteral("8690001"));
    form.scanCode(QStringLiteral("8690001\n"));
    form.scanCode(QStringLiteral(" 8690001"));
    waitIdle(form);
    EXPECT_EQ(rowsOf(form), QStringList { QStringLiteral("Ürün cay=3 adet") });
    EXPECT_EQ(form.rows().first().toMap().value("note"), QStringLiteral("Depo: 40"));

    // Another product goes on a new row; an unknown code and another business's code say so.
    form.scanCode(QStringLiteral("8690002"));
    waitIdle(form);
    EXPECT_EQ(rowsOf(form),
        (QStringList { QStringLiteral("Ürün cay=3 adet"), QStringLiteral("Ürün su=1 adet") }));
    EXPECT_EQ(form.rows().last().toMap().value("note"), QStringLiteral("Depoda yok"));
    // The second code exists, but in business b2. It gets the same message as a code nobody has,
    // and neither adds a row, so the sheet stays at 2.
    for (const QString &code : { QStringLiteral("000"), QStringLiteral("8690009") }) {
        form.scanCode(code);
        waitIdle(form);
        EXPECT_EQ(
            form.error(), QStringLiteral("Ürün bulunamadı. Önce Hızlı Ürün Ekle ile kaydedin."));
        EXPECT_EQ(form.rowData().size(), 2);
    }
}

TEST_F(VanDayTest, BoxesCountInTheBaseUnitAndBadRowsRefuseTheSave)
{
    VanLoadForm form;
    // A new form already holds one blank row. Rows are addressed by key and not by position, so a
    // key taken now still names its row after others are added or removed.
    const int first = form.rowData().first().key;
    form.pickProduct(first, QStringLiteral("cay"));
    waitIdle(form);
    EXPECT_EQ(form.rows().first().toMap().value("units").toStringList(),
        (QStringList { QStringLiteral("adet"), QStringLiteral("koli") }));
    form.setUnit(first, QStringLiteral("koli"));
    // With 12 pieces in a box, 2,5 koli is 2.5 × 12 = 30, which the box note shows in the base
    // unit.
    form.setQuantity(first, QStringLiteral("2,5"));
    EXPECT_EQ(form.rows().first().toMap().value("boxNote"), QStringLiteral("30 adet"));
    // A product of another business is not put on a row.
    form.addRow();
    const int second = form.rowData().last().key;
    form.pickProduct(second, QStringLiteral("foreign"));
    waitIdle(form);
    EXPECT_TRUE(form.rowData().last().name.isEmpty());
    // A completely empty row is left out; a quantity without a product refuses the save.
    std::optional<VanLoadResult> result = form.collect();
    ASSERT_TRUE(result);
    ASSERT_EQ(result->lines.size(), 1);
    // The collected line keeps the unit and quantity as typed, 2.5 koli. The conversion to 30 adet
    // shows only in the van's stock after the save.
    EXPECT_EQ(result->lines.first(),
        (VanLoadLine {
            QStringLiteral("cay"), QStringLiteral("Ürün cay"), QStringLiteral("koli"), 2.5 }));
    // The second row now has a quantity but no product. One such row refuses the whole sheet,
    // including the good first row, so a load is not half written.
    form.setQuantity(second, QStringLiteral("4"));
    EXPECT_FALSE(form.collect());
    EXPECT_EQ(form.error(), QStringLiteral("Her satırda ürün seçin ve geçerli miktar girin."));
    // So does a product with a quantity of 0 or one that does not parse.
    form.removeRow(second);
    // Empty text is refused here although a blank row was skipped above: this row has a product,
    // so leaving out its quantity is a mistake and not an unused row.
    for (const QString &typed : { QStringLiteral("0"), QStringLiteral(","), QStringLiteral("") }) {
        form.setQuantity(first, typed);
        EXPECT_FALSE(form.collect()) << typed.toStdString();
    }

    // Stored as 30 of the base unit.
    form.setQuantity(first, QStringLiteral("2,5"));
    // Opened through the repository before the screen starts, so the screen's first read already
    // finds the day.
    ASSERT_TRUE(
        awaitTask(vans->openVanDay(QStringLiteral("b1"), QStringLiteral("u1"))).isSuccess());
    auto day = openScreen();
    bool saved = false;
    QObject::connect(day.get(), &VanDayState::loadSaved, [&] { saved = true; });
    day->saveLoad(&form);
    ASSERT_TRUE(eventually([&] { return saved; }));
    // The saved signal does not promise that the new lines have been read, so the reload is waited
    // for separately.
    ASSERT_TRUE(eventually([&] { return !day->loading() && !day->lines().isEmpty(); }));
    EXPECT_EQ(vanStock(), QStringList { QStringLiteral("Ürün cay 30 adet") });
}

TEST_F(VanDayTest, TheSuggestionFillsTheRowsAndItsNameOnlyLinesMustBeChosen)
{
    VanLoadForm form;
    form.setSuggestions(
        { { QStringLiteral("cay"), QStringLiteral("Ürün cay"), QStringLiteral("adet"), 12 },
            { std::nullopt, QStringLiteral("Simit"), QStringLiteral("adet"), 30 } });
    EXPECT_TRUE(form.suggestionShown());
    EXPECT_EQ(form.suggestionText(), QStringLiteral("12 adet Ürün cay, 30 adet Simit"));
    form.applySuggestion();
    EXPECT_FALSE(form.suggestionShown());
    // The suggestion takes the place of the blank first row and leaves a new blank row at the end,
    // ready for more goods.
    EXPECT_EQ(rowsOf(form),
        (QStringList { QStringLiteral("Ürün cay=12 adet"), QStringLiteral("Simit=30 adet"),
            QStringLiteral("= adet") }));
    // Simit is known only by name: it must be chosen from the catalogue first.
    EXPECT_FALSE(form.collect());
    // Removing the name-only row by its key is enough to make the sheet valid: the blank last row
    // is left out, and only cay remains in the result.
    form.removeRow(form.rowData()[1].key);
    const auto result = form.collect();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->lines.size(), 1);
    // A scan of a product already on a row in its unit adds to that row.
    form.scanCode(QStringLiteral("8690001"));
    // The suggested 12 plus one read gives 13. The row is found by product and unit, so a
    // suggested row takes scans like a scanned one.
    waitIdle(form);
    EXPECT_EQ(rowsOf(form).first(), QStringLiteral("Ürün cay=13 adet"));
}

// Walks one day through the screen in the order the steps need: open, load, return, count, close.
// Later numbers rest on earlier ones: cay 10 loaded, su 6 loaded and 1 returned damaged, so 10 and
// 5 are expected at the count.
TEST_F(VanDayTest, ADayOpenedLoadedSoldReturnedCountedAndClosed)
{
    auto day = openScreen();
    EXPECT_FALSE(day->dayOpen());
    EXPECT_TRUE(day->loadError().isEmpty());
    // A double click opens one day.
    day->openDay();
    day->openDay();
    // Opening runs on after the call returns, so the second click arrives while the first is still
    // at work. Waiting for open, not busy and not loading together means the reload has finished
    // before the texts are checked.
    ASSERT_TRUE(eventually([&] { return day->dayOpen() && !day->busy() && !day->loading(); }));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM van_days")).toInt(), 1);
    EXPECT_EQ(day->headerLine(), QStringLiteral("Henüz mal yüklenmedi"));
    EXPECT_TRUE(day->openedText().startsWith(QStringLiteral("Gün açık — ")));
    // The screen does not offer to close a day with nothing loaded. The repository itself does
    // close such a day, as the refused van sale test further down relies on.
    EXPECT_FALSE(day->canClose());

    // A load: the sheet is asked for with its title.
    QString title;
    // The sheet is asked for by a signal that may come after requestLoad has returned, so the test
    // listens first and then waits for the title.
    QObject::connect(
        day.get(), &VanDayState::loadSheetRequested, [&](const QString &t, bool) { title = t; });
    day->requestLoad(false);
    ASSERT_TRUE(eventually([&] { return !title.isEmpty(); }));
    EXPECT_EQ(title, QStringLiteral("Araca Yükle"));
    VanLoadForm form;
    form.scanCode(QStringLiteral("8690001"));
    form.scanCode(QStringLiteral("8690002"));
    waitIdle(form);
    // Each scan left a quantity of 1; typing replaces it and does not add to it.
    form.setQuantity(form.rowData()[0].key, QStringLiteral("10"));
    form.setQuantity(form.rowData()[1].key, QStringLiteral("6"));
    int saves = 0;
    QObject::connect(day.get(), &VanDayState::loadSaved, [&] { ++saves; });
    // A double click on "Kaydet" loads once.
    day->saveLoad(&form);
    day->saveLoad(&form);
    ASSERT_TRUE(eventually([&] { return saves == 1 && day->lines().size() == 2; }));
    // One movement per row: two rows give 2. Had the second click written as well, there would be
    // 4.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM van_movements WHERE type = 'load'")), 2);
    EXPECT_EQ(day->headerLine(), QStringLiteral("Araçta 2 kalem mal var: 16 adet"));

    // Damaged goods leave the van.
    VanLoadForm back;
    // The same form serves loads and returns, and these flags decide which one the save writes.
    // Damaged goods leave the van, 6 - 1 = 5, but do not go back into the shop's stock, which
    // matters for the last check of this test.
    back.setIsReturn(true);
    back.setDamaged(true);
    back.scanCode(QStringLiteral("8690002"));
    waitIdle(back);
    day->saveLoad(&back);
    ASSERT_TRUE(eventually([&] { return saves == 2; }));
    ASSERT_TRUE(eventually([&] { return vanStock().contains(QStringLiteral("Ürün su 5 adet")); }));

    // The count: a wrong count stays in the sheet; one read of a code counts one.
    QVariantList closed;
    QString closedTitle;
    QObject::connect(day.get(), &VanDayState::dayClosed,
        [&](const QString &t, const QString &, const QVariantList &d) {
            closedTitle = t;
            closed = d;
        });
    // The canClose wait comes before the count sheet is filled from the screen's rows. Rows taken
    // before the return was read back would still expect 6 su.
    ASSERT_TRUE(eventually([&] { return day->canClose(); }));
    VanCountForm count;
    count.setStock(day->rows());
    // Count lines are keyed "product|unit", so one product carried in two units would be counted
    // on two lines.
    const QString cayKey = QStringLiteral("cay|adet");
    count.setCount(cayKey, QStringLiteral("1,2,3"));
    // Text that does not parse is caught before any work starts: the message is there as soon as
    // the call returns, and the screen is not busy, so the sheet stays usable.
    day->closeDay(&count);
    EXPECT_EQ(count.message(), QStringLiteral("Ürün cay: sayım geçersiz"));
    EXPECT_FALSE(day->busy());
    count.setCount(cayKey, QStringLiteral("9"));
    // An untouched line counts as what is expected, here 5. The first read of a code starts the
    // count at 1 instead of adding to that 5, so su ends 5 - 1 = 4 short.
    count.scanCode(QStringLiteral("8690002"));
    ASSERT_TRUE(eventually([&] { return !count.looking(); }));
    EXPECT_EQ(count.countText(QStringLiteral("su|adet")), QStringLiteral("1"));
    // The code of the other business matches nothing on the van. It gives an error message and
    // leaves the counts already made as they are.
    count.scanCode(QStringLiteral("8690009"));
    ASSERT_TRUE(eventually([&] { return !count.looking(); }));
    EXPECT_TRUE(count.messageIsError());
    day->closeDay(&count);
    day->closeDay(&count);
    ASSERT_TRUE(eventually([&] { return !closedTitle.isEmpty(); }));
    EXPECT_EQ(closedTitle, QStringLiteral("Sayım farkı var"));
    QStringList texts;
    for (const QVariant &d : closed)
        texts << d.toMap().value("text").toString();
    EXPECT_EQ(
        texts.join(" / "), QStringLiteral("Ürün cay (adet): eksik 1 / Ürün su (adet): eksik 4"));
    ASSERT_TRUE(eventually([&] { return !day->dayOpen() && !day->loading(); }));
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM van_days WHERE status = 'closed'")).toInt(), 1);
    // The shop gave the van its goods and took back what was counted: 40 - 10 + 9 teas; the
    // shop had no water, so the 6 loaded are owed to it until 1 came back.
    EXPECT_EQ(stockOf(QStringLiteral("cay")), 39);
    // 0 - 6 + 1 = -5. The one damaged piece is not in the sum; had it gone back to the shop, the
    // result would be -4.
    EXPECT_EQ(stockOf(QStringLiteral("su")), -5);
}

TEST_F(VanDayTest, ASheetWrittenOnceWritesNothingMore)
{
    ASSERT_TRUE(
        awaitTask(vans->openVanDay(QStringLiteral("b1"), QStringLiteral("u1"))).isSuccess());
    auto day = openScreen();
    int saves = 0;
    QObject::connect(day.get(), &VanDayState::loadSaved, [&] { ++saves; });
    VanLoadForm form;
    form.scanCode(QStringLiteral("8690001"));
    waitIdle(form);
    day->saveLoad(&form);
    // Waiting for not busy matters: the next save must be stopped because the sheet was already
    // written, not merely because a save is still running.
    ASSERT_TRUE(eventually([&] { return saves == 1 && !day->busy(); }));
    // A tap that reaches the closing sheet after its write finished.
    day->saveLoad(&form);
    // Checked straight after the call: a sheet already written does not even start a save. One
    // piece on the van, not 2, confirms it below.
    EXPECT_FALSE(day->busy());
    ASSERT_TRUE(eventually([&] { return !day->busy() && !day->loading(); }));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(vanStock(), QStringList { QStringLiteral("Ürün cay 1 adet") });

    QString closedTitle;
    QObject::connect(day.get(), &VanDayState::dayClosed,
        [&](const QString &t, const QString &, const QVariantList &) { closedTitle = t; });
    VanCountForm count;
    // No count is typed, so every line stands at its expected quantity and the day closes without
    // differences.
    count.setStock(day->rows());
    day->closeDay(&count);
    ASSERT_TRUE(eventually([&] { return !closedTitle.isEmpty() && !day->busy(); }));
    // The next day is opened; the old count sheet must not close it.
    ASSERT_TRUE(
        awaitTask(vans->openVanDay(QStringLiteral("b1"), QStringLiteral("u1"))).isSuccess());
    // Without a guard on the used sheet, the second close would act on the newly opened day,
    // because a close names the business and the member but not a particular day.
    day->closeDay(&count);
    EXPECT_FALSE(day->busy());
    ASSERT_TRUE(eventually([&] { return !day->busy(); }));
    // Exactly one open day is left: the new one, untouched by the old sheet.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM van_days WHERE status = 'open'")).toInt(), 1);
}

TEST_F(VanDayTest, AnEmptyCountClosesAgreed)
{
    ASSERT_TRUE(
        awaitTask(vans->openVanDay(QStringLiteral("b1"), QStringLiteral("u1"))).isSuccess());
    ASSERT_TRUE(awaitTask(
        vans->loadVan(QStringLiteral("b1"),
            { { QStringLiteral("cay"), {}, QStringLiteral("adet"), 3 } }, QStringLiteral("u1")))
                    .isSuccess());
    auto day = openScreen();
    QString title, text;
    QObject::connect(day.get(), &VanDayState::dayClosed,
        [&](const QString &t, const QString &x, const QVariantList &) {
            title = t;
            text = x;
        });
    VanCountForm count;
    count.setStock(day->rows());
    // Nothing was counted by hand, so cay stands at the expected 3. There is no difference, and
    // all 3 go back to the shop.
    day->closeDay(&count);
    ASSERT_TRUE(eventually([&] { return !title.isEmpty(); }));
    EXPECT_EQ(title, QStringLiteral("Sayım tuttu"));
    EXPECT_EQ(text,
        QStringLiteral("Araçta olması gereken mal ile sayılan aynı.\nDükkânın stoğuna geri döndü: "
                       "3 adet Ürün cay"));
}

TEST_F(VanDayTest, AReadThatFailsEndsTheLoadingAndSaysWhy)
{
    // Renaming the table makes every query on it fail, as a damaged ledger would. It has to happen
    // before the screen is opened, because the first read is the one under test.
    exec(QStringLiteral("ALTER TABLE van_days RENAME TO van_days_gone"));
    auto day = openScreen();
    EXPECT_FALSE(day->loading());
    EXPECT_FALSE(day->dayOpen());
    EXPECT_FALSE(day->loadError().isEmpty());
    // The reason is given twice: kept on the screen and shown in the snack bar.
    EXPECT_EQ(SnackBars::instance().message(), day->loadError());
    // Starting the day fails with its reason, and the screen is usable again.
    day->openDay();
    ASSERT_TRUE(eventually([&] { return !day->busy(); }));
    // Only the start of the text is compared, since the database's own reason may follow it. The
    // new beginning also shows that this message replaced the one from the failed read.
    EXPECT_TRUE(SnackBars::instance().message().startsWith(QStringLiteral("Araç günü açılamadı")))
        << SnackBars::instance().message().toStdString();
}

TEST_F(VanDayTest, ALoadWithoutAnOpenDayKeepsTheSheet)
{
    auto day = openScreen();
    VanLoadForm form;
    form.scanCode(QStringLiteral("8690001"));
    waitIdle(form);
    bool saved = false;
    QObject::connect(day.get(), &VanDayState::loadSaved, [&] { saved = true; });
    day->saveLoad(&form);
    // The refusal arrives later, so the end of the work is awaited before checking that nothing
    // was saved. The rows stay in the form, and the member can start the day and save the same
    // sheet again.
    ASSERT_TRUE(eventually([&] { return !day->busy(); }));
    EXPECT_FALSE(saved);
    EXPECT_EQ(SnackBars::instance().message(), QStringLiteral("Önce araç gününü başlatın"));
    EXPECT_EQ(rowsOf(form), QStringList { QStringLiteral("Ürün cay=1 adet") });
    EXPECT_EQ(count(QStringLiteral("van_movements")), 0);
}

// Adds what selling needs: a dealer with a balance of 100 and the adapter through which the
// register reaches the van's stock. The adapter is process-wide too, so a test may remove it to
// see how a sale behaves without it.
class VanRegisterTest : public VanDayTest
{
protected:
    VanRegisterTest()
    {
        addCustomer(QStringLiteral("d1"), QStringLiteral("b1"), 100, QStringLiteral("Bayi"));
        RegisterVanStock::setInstance(std::make_shared<VanRegisterAdapter>(clock, ids));
    }
    // Runs before the base class is taken down, so the adapter is removed while the clock and ids
    // it was given still exist.
    ~VanRegisterTest() override { RegisterVanStock::setInstance(nullptr); }

    // Sells 3 cay at 10 each, 30 in all. On credit the dealer d1 is set as customer, so his
    // balance goes from 100 to 130; a cash sale names no customer.
    Result<QString> sell(bool fromVan, bool credit)
    {
        RegisterSale sale;
        sale.businessId = QStringLiteral("b1");
        sale.userId = QStringLiteral("u1");
        sale.movementUserId = QStringLiteral("u1");
        sale.lines = { SaleLineInput {
            QStringLiteral("cay"), QStringLiteral("Ürün cay"), 3, 10, QStringLiteral("adet") } };
        sale.isCredit = credit;
        if (credit)
            sale.customerId = QStringLiteral("d1");
        sale.paymentMethod = QStringLiteral("cash");
        sale.fromVan = fromVan;
        const RegisterRepository repository(accessor(), clock, ids);
        return awaitTask(repository.recordSale(sale));
    }
    double vanSold()
    {
        // SUM over no rows is NULL in SQL, so COALESCE makes it 0 before the first van sale. Rows
        // marked as deleted are left out.
        return scalar(QStringLiteral("SELECT COALESCE(SUM(quantity), 0) FROM van_movements "
                                     "WHERE type = 'sale' AND deleted_at IS NULL"))
            .toDouble();
    }
};

TEST_F(VanRegisterTest, ASaleFromTheVanLeavesTheVanAndNeverTheShop)
{
    ASSERT_TRUE(
        awaitTask(vans->openVanDay(QStringLiteral("b1"), QStringLiteral("u1"))).isSuccess());
    ASSERT_TRUE(awaitTask(
        vans->loadVan(QStringLiteral("b1"),
            { { QStringLiteral("cay"), {}, QStringLiteral("adet"), 10 } }, QStringLiteral("u1")))
                    .isSuccess());
    const RegisterRepository repository(accessor(), clock, ids);
    EXPECT_EQ(awaitTask(repository.hasOpenVanDay(QStringLiteral("b1"), QStringLiteral("u1"))),
        Result<bool>(Success(true)));
    // A van day belongs to the member who opened it: u2 has none, although u1's day is open in the
    // same business.
    EXPECT_EQ(awaitTask(repository.hasOpenVanDay(QStringLiteral("b1"), QStringLiteral("u2"))),
        Result<bool>(Success(false)));

    // The 10 loaded left the shop's 40.
    EXPECT_EQ(stockOf(QStringLiteral("cay")), 30);
    // On credit to a dealer, from the van.
    const Result<QString> credit = sell(true, true);
    ASSERT_TRUE(credit.isSuccess()) << credit.toString().toStdString();
    EXPECT_EQ(stockOf(QStringLiteral("cay")), 30);
    EXPECT_EQ(vanSold(), 3);
    // 100 + 3 × 10 = 130: taking the goods from the van does not change what the dealer owes.
    EXPECT_EQ(balanceOf(QStringLiteral("d1")), 130);
    // Only the beginning is compared because the rest of the receipt number is made at the time of
    // the sale.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT notes FROM van_movements WHERE type = 'sale'"))
                    .toString()
                    .startsWith(QStringLiteral("Veresiye satış VRS-")));
    // The load is the shop's only movement: the sale from the van wrote none.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM stock_movements")).toInt(), 1);

    // From the shop while the day is open: the van does not move.
    ASSERT_TRUE(sell(false, false).isSuccess());
    // 30 - 3 = 27 in the shop, while the van still has 3 sold and 10 - 3 = 7 left. An open day
    // alone does not redirect a sale; the sale's fromVan flag decides.
    EXPECT_EQ(stockOf(QStringLiteral("cay")), 27);
    EXPECT_EQ(vanSold(), 3);
    EXPECT_EQ(vanStock(), QStringList { QStringLiteral("Ürün cay 7 adet") });
}

// The van is loaded from the shop: loading takes the goods out of the shop's stock, a sale from
// the van takes them out of the van only, and what the evening count finds goes back to the
// shop at the close. The shop's stock history names both movements.
TEST_F(VanRegisterTest, TheVanIsLoadedFromTheShopAndGivesBackWhatIsCounted)
{
    // A start of 50 makes each step easy to tell apart: 50 - 10 = 40 after the load, still 40
    // after the van sale, 40 + 7 = 47 after the close.
    exec(QStringLiteral("UPDATE products SET stock_quantity = 50 WHERE id = 'cay'"));
    ASSERT_TRUE(
        awaitTask(vans->openVanDay(QStringLiteral("b1"), QStringLiteral("u1"))).isSuccess());
    ASSERT_TRUE(awaitTask(
        vans->loadVan(QStringLiteral("b1"),
            { { QStringLiteral("cay"), {}, QStringLiteral("adet"), 10 } }, QStringLiteral("u1")))
                    .isSuccess());
    EXPECT_EQ(stockOf(QStringLiteral("cay")), 40);

    // Built by hand because sell() sells 3 pieces; with 2 sold, 10 - 2 = 8 are expected on the
    // van.
    RegisterSale sale;
    sale.businessId = QStringLiteral("b1");
    sale.userId = QStringLiteral("u1");
    sale.movementUserId = QStringLiteral("u1");
    sale.lines = { SaleLineInput {
        QStringLiteral("cay"), QStringLiteral("Ürün cay"), 2, 10, QStringLiteral("adet") } };
    sale.paymentMethod = QStringLiteral("cash");
    sale.fromVan = true;
    ASSERT_TRUE(awaitTask(RegisterRepository(accessor(), clock, ids).recordSale(sale)).isSuccess());
    EXPECT_EQ(stockOf(QStringLiteral("cay")), 40);

    // 8 should be on the van; 7 are counted: one short, and the 7 go back.
    const auto closed = awaitTask(vans->closeVanDay(
        QStringLiteral("b1"), { { QStringLiteral("cay|adet"), 7 } }, QStringLiteral("u1")));
    ASSERT_TRUE(closed.isSuccess()) << closed.toString().toStdString();
    EXPECT_EQ(closed.value().differences.size(), 1);
    EXPECT_TRUE(closed.value().loadedFromShop);
    // What goes back is the counted 7, not the expected 8. The missing piece stays a difference
    // and does not enter the shop's stock.
    EXPECT_EQ(closed.value().backToShop,
        (QVector<VanLoadLine> {
            { QStringLiteral("cay"), QStringLiteral("Ürün cay"), QStringLiteral("adet"), 7 } }));
    EXPECT_EQ(backToShopText(closed.value().backToShop),
        QStringLiteral("Dükkânın stoğuna geri döndü: 7 adet Ürün cay"));
    EXPECT_EQ(stockOf(QStringLiteral("cay")), 47);

    QStringList history;
    // Each movement is written as type, quantity, note and reference type. The sale from the van
    // must not show up here, since the shop's goods did not move.
    for (const db::StockMovement &m : rows<db::StockMovement>())
        history << QStringLiteral("%1 %2 %3 %4")
                       .arg(m.movementType)
                       .arg(m.convertedQuantity)
                       .arg(m.notes.value_or(QString()), m.referenceType.value_or(QString()));
    EXPECT_EQ(history,
        (QStringList { QStringLiteral("OUT 10 Araca yüklendi van_load"),
            QStringLiteral("IN 7 Araçtan dükkâna döndü van_return") }));
}

// A day loaded before the van was loaded from the shop took nothing from it, so its close gives
// nothing back: existing days move no stock.
TEST_F(VanRegisterTest, ADayLoadedWithoutTheShopGivesNothingBack)
{
    ASSERT_TRUE(
        awaitTask(vans->openVanDay(QStringLiteral("b1"), QStringLiteral("u1"))).isSuccess());
    const QString day
        = scalar(QStringLiteral("SELECT id FROM van_days WHERE status = 'open'")).toString();
    // Writing the load straight into the table goes round loadVan, so the shop's stock stays at 40
    // and no stock movement is recorded. The row needs the id of the open day, read just before,
    // to belong to it.
    exec(QStringLiteral("INSERT INTO van_movements (id, user_id, business_id, van_day_id, "
                        "product_id, product_name, quantity, unit, type, needs_sync, created_at, "
                        "updated_at) VALUES ('old', 'u1', 'b1', ?, 'cay', 'Ürün cay', 10, "
                        "'adet', 'load', 0, '2026-01-01T08:00:00.000Z', "
                        "'2026-01-01T08:00:00.000Z')"),
        { day });
    // Everything is counted, 10 of 10. If the close gave them back regardless, the shop would end
    // at 50 instead of 40.
    const auto closed = awaitTask(vans->closeVanDay(
        QStringLiteral("b1"), { { QStringLiteral("cay|adet"), 10 } }, QStringLiteral("u1")));
    ASSERT_TRUE(closed.isSuccess()) << closed.toString().toStdString();
    EXPECT_FALSE(closed.value().loadedFromShop);
    EXPECT_TRUE(closed.value().backToShop.isEmpty());
    EXPECT_EQ(stockOf(QStringLiteral("cay")), 40);
    EXPECT_EQ(count(QStringLiteral("stock_movements")), 0);
}

TEST_F(VanRegisterTest, AVanSaleAfterTheDayClosedIsRefusedAndWritesNothing)
{
    ASSERT_TRUE(
        awaitTask(vans->openVanDay(QStringLiteral("b1"), QStringLiteral("u1"))).isSuccess());
    ASSERT_TRUE(
        awaitTask(vans->closeVanDay(QStringLiteral("b1"), {}, QStringLiteral("u1"))).isSuccess());
    // Taken after the day was opened and closed, so a later difference could come only from the
    // refused sale.
    const QString before = snapshot();
    const Result<QString> sold = sell(true, false);
    ASSERT_TRUE(sold.isFailure());
    // The refusal has its own code besides the text for the member, so a caller can tell it from
    // other failures without comparing messages.
    EXPECT_EQ(sold.failure().code(), kRegisterRefused);
    EXPECT_EQ(sold.failure().message(),
        QStringLiteral("Araç günü kapalı; satış dükkân stoğundan yapılacak, tekrar deneyin."));
    EXPECT_EQ(snapshot(), before);

    // Without any van stock in the program a sale from the van is refused too.
    RegisterVanStock::setInstance(nullptr);
    EXPECT_TRUE(sell(true, false).isFailure());
    EXPECT_EQ(snapshot(), before);
}

// Sale and van deduction must stand or fall together. A credit sale is used because it also
// changes the dealer's balance, which has to be undone as well.
TEST_F(VanRegisterTest, AVanDeductionThatFailsUndoesTheSale)
{
    // The day is opened before the trigger is made, so the sale gets past the open-day check and
    // fails only when its van movement is written. ABORT undoes just the failing statement in
    // SQLite, so the rest of the sale has to be rolled back by its transaction.
    ASSERT_TRUE(
        awaitTask(vans->openVanDay(QStringLiteral("b1"), QStringLiteral("u1"))).isSuccess());
    // The van's movements cannot be written: the sale must not stay without them.
    exec(QStringLiteral("CREATE TRIGGER no_van BEFORE INSERT ON van_movements BEGIN "
                        "SELECT RAISE(ABORT, 'van full'); END"));
    const QString before = snapshot();
    EXPECT_TRUE(sell(true, true).isFailure());
    EXPECT_EQ(snapshot(), before);
    // Still 100 and not 130: the 30 of the failed sale did not stay on the dealer's account.
    EXPECT_EQ(balanceOf(QStringLiteral("d1")), 100);
}

} // namespace
} // namespace kp::test

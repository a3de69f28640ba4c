// The review of a spoken entry over a real ledger: the spoken name decides the customer panel,
// the lines total Σ quantity × price, and saving twice (also while the first save runs) writes
// one credit sale for the chosen customer.

#include "features/smart_entry/voice_credit_review_state.h"

#include "core/money_input_rules.h"
#include "core/number_format.h"
#include "features/ledger/ledger_fixture.h"
#include "features/ledger/transaction_repository.h"
#include "support/await_task.h"
#include "support/money_field_cases.h"
#include "support/qml_harness.h"
#include "support/qstring_printing.h"
#include "support/settle.h"
#include "ui/screen_prompts.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kp::test {
namespace {

// Takes a parsed voice entry through customer matching, line editing and saving, over the
// fixture's ledger database and finally on the real QML screen. The state reads customers from a
// list held by the fixture, while the repository writes to database rows with the same ids, so the
// two must agree. A test sets the parse result first, then loads, which decides the customer, and
// saves after that. A successful save opens a sheet and stays in progress until the sheet is
// answered. A second fixture adds a fake catalogue and a fake customer writer to the same ports.
db::Customer customer(const QString &id, const QString &name, double balance)
{
    db::Customer c;
    c.id = id;
    c.name = name;
    c.balance = balance;
    return c;
}

// Builds the entry most tests share: one bread line of 3 × 15 = 45, with no unit given. Passing no
// name stands for an entry in which no customer was heard.
VoiceParseResult spoken(std::optional<QString> name)
{
    VoiceParseResult parse;
    parse.customerName = std::move(name);
    VoiceParsedItem bread;
    bread.productName = QStringLiteral("Ekmek");
    bread.quantity = 3;
    bread.unitPrice = 15;
    bread.totalPrice = 99; // a read total that disagrees: the line writes 3 × 15
    parse.items = { bread };
    return parse;
}

// Customers exist twice here: as database rows, which the repository updates, and as the list the
// state loads. A change to one has to be made in the other, or matching and saving would work on
// different people.
class VoiceCreditReviewStateTest : public LedgerFixture
{
protected:
    void SetUp() override
    {
        addBusiness(QStringLiteral("B"));
        // The opening debt of 120 is the base for the balance of 165 expected after a sale of 45.
        addCustomer(
            QStringLiteral("c-ahmet"), QStringLiteral("B"), 120, QStringLiteral("Ahmet Yılmaz"));
        addCustomer(QStringLiteral("c-ayse"), QStringLiteral("B"), 0, QStringLiteral("Ayşe Demir"));
    }
    // Leaves the product, customer creation and order ports unset; tests that need them fill them
    // in on the returned value.
    VoiceCreditReviewState::Ports ports()
    {
        VoiceCreditReviewState::Ports p;
        p.businessId = [] { return std::optional<QString>(QStringLiteral("B")); };
        p.userId = [] { return QStringLiteral("u1"); };
        // Ignores the business it is given and returns the fixture's list as it stands at the time
        // of the call.
        p.customers = [this](QString) -> QCoro::Task<QList<db::Customer>> {
            QList<db::Customer> list = customers; // a copy: co_return moves what it is given
            co_return list;
        };
        p.writeCredit = [this](CreditSaleInput input) {
            // Counted before the repository runs, so a count of zero proves that no write was even
            // tried.
            ++writes;
            return repo.createCreditSale(std::move(input));
        };
        return p;
    }

    QList<db::Customer> customers { customer("c-ahmet", "Ahmet Yılmaz", 120),
        customer("c-ayse", "Ayşe Demir", 0) };
    int writes = 0;
    TransactionRepository repo { accessor(), clock, ids };
};

// Covers the three outcomes of matching: a known name, no name and a name that is not in the
// ledger.
TEST_F(VoiceCreditReviewStateTest, TheSpokenNameDecidesThePanel)
{
    struct Case
    {
        std::optional<QString> name;
        CustomerMatchDecision decision;
        bool panel;
        QString title;
        QStringList actions;
    };
    // The order of the actions matters. With an unknown name, opening a new customer comes first;
    // with no name heard, picking an existing one does.
    const QList<Case> cases {
        { QStringLiteral("Ahmet Yılmaz"), CustomerMatchDecision::autoSelect, false, {}, {} },
        { std::nullopt, CustomerMatchDecision::askName, true,
            QStringLiteral("Müşteri adı anlaşılmadı"), { "pick", "new" } },
        { QStringLiteral("Zeynep Kara"), CustomerMatchDecision::createNew, true,
            QStringLiteral("\"Zeynep Kara\" defterde yok"), { "new", "pick" } },
    };
    for (const Case &c : cases) {
        // A fresh state for each case, so that no customer chosen earlier can affect the next
        // decision.
        VoiceCreditReviewState state(ports());
        state.setParseResult(spoken(c.name));
        awaitTask(state.load());
        ASSERT_EQ(state.decision(), c.decision) << qPrintable(c.name.value_or("(none)"));
        EXPECT_EQ(state.panelVisible(), c.panel);
        EXPECT_EQ(state.panelTitle(), c.title);
        QStringList actions;
        for (const QVariant &b : state.panelButtons())
            actions << b.toMap().value("action").toString();
        EXPECT_EQ(actions, c.actions) << qPrintable(c.name.value_or("(none)"));
        // Saving needs a customer, and of these three outcomes only the automatic match supplies
        // one.
        EXPECT_EQ(state.canSave(), c.decision == CustomerMatchDecision::autoSelect);
    }
    // Taken from the voice: the card says so, and the balance shows.
    VoiceCreditReviewState matched(ports());
    matched.setParseResult(spoken(QStringLiteral("Ahmet Yılmaz")));
    awaitTask(matched.load());
    ASSERT_EQ(matched.decision(), CustomerMatchDecision::autoSelect);
    ASSERT_TRUE(matched.hasCustomer());
    EXPECT_TRUE(matched.matchedFromVoice());
    // The debt shown comes from the loaded customer list, not from a query on the database.
    EXPECT_EQ(matched.customerDetail(), QStringLiteral("Mevcut borç: ") + formatMoney(120));
    EXPECT_TRUE(matched.customerOwes());
    // Another customer from the sheet: no longer "Sesten eşleşti"; the matched one again: back.
    matched.pickCustomer(QStringLiteral("c-ayse"));
    EXPECT_FALSE(matched.matchedFromVoice());
    matched.pickCustomer(QStringLiteral("c-ahmet"));
    EXPECT_TRUE(matched.matchedFromVoice());
}

TEST_F(VoiceCreditReviewStateTest, TheSheetSearchesWithoutCaseAndKeepsListOrder)
{
    VoiceCreditReviewState state(ports());
    state.setParseResult(spoken(std::nullopt));
    awaitTask(state.load());
    state.setCustomerSearch(QStringLiteral("AYŞE")); // capitals find what small letters find
    ASSERT_EQ(state.customerRows().size(), 1);
    EXPECT_EQ(state.customerRows().first().toMap().value("name").toString(),
        QStringLiteral("Ayşe Demir"));
    // An empty search lifts the filter and brings the whole list back in its original order, Ahmet
    // before Ayşe.
    state.setCustomerSearch({});
    ASSERT_EQ(state.customerRows().size(), 2);
    EXPECT_EQ(
        state.customerRows().first().toMap().value("id").toString(), QStringLiteral("c-ahmet"));
    EXPECT_EQ(state.customerRows().first().toMap().value("balanceText").toString(),
        QStringLiteral("Borç: ") + formatMoney(120));
    // A zero balance gets its own wording rather than a debt of zero.
    EXPECT_EQ(state.customerRows().last().toMap().value("balanceText").toString(),
        QStringLiteral("Borç yok"));
}

TEST_F(VoiceCreditReviewStateTest, SavingTwiceWritesOneCreditSaleOfTheLines)
{
    VoiceCreditReviewState state(ports());
    state.setParseResult(spoken(QStringLiteral("Ahmet Yılmaz")));
    state.setOriginalTranscript(QStringLiteral("Ahmet Yılmaz 3 ekmek 15 lira"));
    awaitTask(state.load());
    ASSERT_TRUE(state.canSave());
    // The total is 3 × 15 = 45; the read total of 99 on the parsed item plays no part.
    EXPECT_EQ(state.totalText(), formatMoney(45));
    QSignalSpy saved(&state, &VoiceCreditReviewState::saved);
    QSignalSpy errors(&state, &VoiceCreditReviewState::errorShown);

    QSignalSpy followUps(&state, &VoiceCreditReviewState::followUp);

    // save() returns before its work is done, which is what lets the second press below arrive in
    // the middle of it.
    state.save();
    state.save(); // while the first runs
    // The post-save sheet: the title, the customer, the total and the balance after it.
    ASSERT_TRUE(settleUntil([&] { return state.prompts()->isOpen(); }));
    const QVariantMap sheet = state.prompts()->current();
    EXPECT_EQ(sheet.value("kind").toString(), QStringLiteral("postSave"));
    EXPECT_EQ(sheet.value("title").toString(), QStringLiteral("Veresiye kaydedildi"));
    EXPECT_EQ(sheet.value("customerId").toString(), QStringLiteral("c-ahmet"));
    EXPECT_DOUBLE_EQ(sheet.value("amount").toDouble(), 45);
    // The debt after the sale: 120 + 45 = 165.
    EXPECT_DOUBLE_EQ(sheet.value("newBalance").toDouble(), 165);
    EXPECT_EQ(sheet.value("continueLabel").toString(), QStringLiteral("Aynı Müşteriye Devam"));
    // While the sheet is open the screen stays in its saving view: a press does nothing.
    EXPECT_TRUE(state.isSaving());
    state.save();
    // This answer asks to go on with the same customer, and it is what releases the save that was
    // waiting on the sheet.
    state.prompts()->answer(QStringLiteral("devam"));
    ASSERT_TRUE(settleUntil([&] { return saved.size() >= 1 && !state.isSaving(); }));
    ASSERT_EQ(followUps.size(), 1);
    EXPECT_EQ(followUps[0][0].toString(), QStringLiteral("/transactions/add"));
    EXPECT_EQ(followUps[0][1].toMap().value("customerId").toString(), QStringLiteral("c-ahmet"));
    // Compared as a variant on purpose: a missing key would also read as false through toBool(),
    // but it does not equal QVariant(false).
    EXPECT_EQ(followUps[0][1].toMap().value("asOrder"), QVariant(false));
    state.save(); // after it: the same save id
    // Also ends on an error, so a failed second save shows up in the error check below instead of
    // as a time-out.
    ASSERT_TRUE(settleUntil([&] { return state.prompts()->isOpen() || !errors.isEmpty(); }));
    state.prompts()->answer(QStringLiteral("kapat"));
    ASSERT_TRUE(settleUntil([&] { return saved.size() >= 2 || !errors.isEmpty(); }));
    EXPECT_EQ(followUps.size(), 1); // "Kapat" leads nowhere
    // Lets work that is still pending finish, so a late second write would be seen by the counts
    // below.
    settleRounds();
    EXPECT_TRUE(errors.isEmpty()) << qPrintable(errors.value(0).value(0).toString());
    // The save went through twice and showed its sheet twice, yet there is one row, because the
    // repeated save carries the same id.
    EXPECT_EQ(count(QStringLiteral("sales")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT customer_id FROM sales")).toString(),
        QStringLiteral("c-ahmet"));
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT total_amount FROM sales")).toDouble(), 45.0);
    // The debt grew by 45 once. A second booking would have made it 210.
    EXPECT_DOUBLE_EQ(
        scalar(QStringLiteral("SELECT balance FROM customers WHERE id = 'c-ahmet'")).toDouble(),
        165.0);
    // The spoken sentence is kept in the sale's notes, so the entry can later be compared with
    // what was said.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT notes FROM sales"))
                    .toString()
                    .contains(QStringLiteral("Ahmet Yılmaz 3 ekmek 15 lira")));
}

TEST_F(VoiceCreditReviewStateTest, ALineThatCannotBeSavedSaysWhyAndWritesNothing)
{
    VoiceCreditReviewState state(ports());
    state.setParseResult(spoken(QStringLiteral("Ahmet Yılmaz")));
    awaitTask(state.load());
    QSignalSpy errors(&state, &VoiceCreditReviewState::errorShown);
    QSignalSpy large(&state, &VoiceCreditReviewState::largeAmountQuestion);
    // Text that is not a number leaves the quantity at its last good value, here 3.
    state.setLineQuantity(0, QStringLiteral("abc"));
    EXPECT_EQ(state.lines().first().quantity, 3);
    // A price of zero is taken into the line and refused only when saving.
    state.setLinePrice(0, QStringLiteral("0"));
    state.save();
    EXPECT_EQ(errors.last().at(0).toString(), QStringLiteral("Fiyat 0'dan büyük olmalı"));
    // The line now comes to 3 × 2,000,000 = 6,000,000, which makes the state ask first. The
    // question is never answered here, so nothing may be written.
    state.setLinePrice(0, QStringLiteral("2000000"));
    state.save();
    ASSERT_EQ(large.size(), 1);
    // The write would run later, so the test gives it time to appear before checking that it did
    // not.
    settleRounds();
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(count(QStringLiteral("sales")), 0);
}

} // namespace
} // namespace kp::test

namespace kp::test {
namespace {

// With the default of one unit per box the product has no usable box size, so a line in "koli"
// cannot be converted.
db::Product product(const QString &id, const QString &name, double price, const QString &unit,
    qint64 unitsPerBox = 1)
{
    db::Product p;
    p.id = id;
    p.name = name;
    p.salePrice = price;
    p.unit = unit;
    p.unitsPerBox = unitsPerBox;
    return p;
}

// Unlike spoken(), the total here agrees with quantity × price, so these lines test linking and
// units only.
VoiceParsedItem item(const QString &name, double quantity, double price, const QString &unit)
{
    VoiceParsedItem i;
    i.productName = name;
    i.quantity = quantity;
    i.unitPrice = price;
    i.unit = unit;
    i.totalPrice = quantity * price;
    i.confidence = 0.9;
    return i;
}

/// The review over fakes for the catalogue and the customer writer.
class VoiceReviewCatalogueTest : public VoiceCreditReviewStateTest
{
protected:
    // Starts from ports() and adds the catalogue and customer creation, so the sale itself is
    // still written to the real ledger.
    VoiceCreditReviewState::Ports catalogue()
    {
        VoiceCreditReviewState::Ports p = ports();
        p.products = [this](QString) -> QCoro::Task<QList<db::Product>> {
            QList<db::Product> list = products;
            co_return list;
        };
        p.addProduct = [this](NewProduct added) -> QCoro::Task<std::optional<QString>> {
            // Appending before the id is built makes the first opened product "p-new-1", the id
            // the tests look for.
            opened.append(added);
            const QString id = QStringLiteral("p-new-%1").arg(opened.size());
            co_return id;
        };
        p.createCustomer = [this](QString business, QString name, QString user,
                               QString note) -> QCoro::Task<Result<QString>> {
            // Recorded before the refusal, so refused attempts count as well.
            created.append({ business, name, user, note });
            if (refuseCustomer)
                co_return Failure(AppFailure(
                    QStringLiteral("Müşteri sınırına ulaşıldı"), QStringLiteral("limit")));
            const QString id = QStringLiteral("c-new");
            // The new customer joins the list behind the customers port with no debt, so a later
            // load would find it.
            customers.append(customer(id, name, 0));
            co_return Success(id);
        };
        return p;
    }
    // Each product serves a rule: a unit with a capital letter, a box of 12, a product sold by
    // weight, and a unit outside the known table.
    QList<db::Product> products { product("p-cay", "Çay", 40, "Paket"),
        product("p-su", "Su", 5, "adet", 12), product("p-un", "Un", 30, "kg"),
        product("p-ip", "Halat", 8, "Deste") };
    QList<NewProduct> opened;
    // Each entry holds the business, the name, the user and the note, in that order.
    QList<QStringList> created;
    bool refuseCustomer = false;
};

TEST_F(VoiceReviewCatalogueTest, LinesAreLinkedAtLoadAndSettledAtSaveByUnit)
{
    VoiceCreditReviewState state(catalogue());
    VoiceParseResult parse = spoken(QStringLiteral("Ahmet Yılmaz"));
    // Six lines with one purpose each: a missing price, a box unit, a unit that differs from the
    // product's, the word "Veresiye" itself, and one unknown product said twice with different
    // case and a trailing space.
    parse.items = { item("çay", 2, 0, "adet"), item("Su", 3, 4, "koli"), item("un", 2, 30, "adet"),
        item("Veresiye", 1, 50, "adet"), item("Simit ", 4, 10, "adet"),
        item("simit", 2, 10, "adet") };
    state.setParseResult(parse);
    state.start();
    // start() cannot be awaited, and products and customers load separately, so the test waits for
    // both before reading the lines.
    ASSERT_TRUE(settleUntil([&] { return !state.products().isEmpty() && state.hasCustomer(); }));
    // At load: "çay" takes the product's name, its unit and (no price said) its price; "Su"
    // keeps its spoken price and its "koli"; "Veresiye" and "Simit" stay free lines.
    const QList<VoiceReviewLine> &lines = state.lines();
    // "çay" finds "Çay", so linking does not depend on case.
    EXPECT_EQ(lines[0].productId, std::optional(QStringLiteral("p-cay")));
    EXPECT_EQ(lines[0].name, QStringLiteral("Çay"));
    EXPECT_EQ(lines[0].unit, std::optional(QStringLiteral("paket")));
    EXPECT_DOUBLE_EQ(lines[0].unitPrice, 40);
    EXPECT_EQ(lines[1].productId, std::optional(QStringLiteral("p-su")));
    // The spoken 4 wins over the catalogue price of 5. The catalogue price fills in only where
    // none was said, as for the tea line.
    EXPECT_DOUBLE_EQ(lines[1].unitPrice, 4);
    EXPECT_EQ(lines[1].unit, std::optional(QStringLiteral("koli")));
    EXPECT_EQ(lines[2].productId, std::optional(QStringLiteral("p-un")));
    // A spoken "adet" gives way to the unit of the linked product, here kg, whereas the "koli"
    // above was kept.
    EXPECT_EQ(lines[2].unit, std::optional(QStringLiteral("kg")));
    EXPECT_FALSE(lines[3].productId);
    EXPECT_FALSE(lines[4].productId);
    // The row tells the user beforehand whether the line is linked or will open a new product when
    // saved.
    EXPECT_EQ(state.lineRows()[0].toMap().value("productText").toString(),
        QStringLiteral("Ürün listesinden"));
    EXPECT_EQ(state.lineRows()[4].toMap().value("productText").toString(),
        QStringLiteral("Ürün listesine eklenecek"));

    // "Un" changed to "adet": a product sold in kg takes no line in "adet".
    state.setLineUnit(2, QStringLiteral("adet"));
    // Returns one pair for each line, in line order: the product to link, if there is one, and the
    // unit to save.
    const auto pairs
        = awaitTask(state.resolveLineProducts(QStringLiteral("B"), QStringLiteral("u1")));
    ASSERT_EQ(pairs.size(), 6);
    EXPECT_EQ(pairs[0].first, std::optional(QStringLiteral("p-cay")));
    EXPECT_EQ(pairs[1].first, std::optional(QStringLiteral("p-su"))); // 12 a box: koli converts
    EXPECT_EQ(pairs[2].first, std::nullopt); // adet into kg: saved without a link
    EXPECT_EQ(pairs[2].second, QStringLiteral("adet"));
    EXPECT_EQ(pairs[3].first, std::nullopt); // "Veresiye": never a product
    // The two simit lines open one product, named after the first line's trimmed name.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].name, QStringLiteral("Simit"));
    EXPECT_EQ(opened[0].unit, QStringLiteral("adet"));
    EXPECT_DOUBLE_EQ(opened[0].salePrice, 10);
    // Both simit lines get the product opened for the first. Opening one per line would leave
    // duplicates in the catalogue.
    EXPECT_EQ(pairs[4].first, std::optional(QStringLiteral("p-new-1")));
    EXPECT_EQ(pairs[5].first, std::optional(QStringLiteral("p-new-1")));
    // The state's own links are not changed by the settling.
    EXPECT_FALSE(state.lines()[4].productId);
}

// Checks the unit rule as a plain function first, then picking a product by hand on a loaded
// state.
TEST_F(VoiceReviewCatalogueTest, AUnitConvertsOnlyWhereTheProductDefinesIt)
{
    // The first unit is the product's own and the last is the one on the line; perBox says how
    // many pieces a box holds.
    struct Case
    {
        const char *unit;
        qint64 perBox;
        const char *line;
        bool compatible;
    };
    // A box converts to pieces only with a real box size: 12 works, while 1 and 0 do not. Grams
    // and kilograms convert without one, and a unit outside the table still matches itself.
    const Case cases[] = {
        { "adet", 12, "koli", true },
        { "adet", 1, "koli", false },
        { "adet", 0, "koli", false },
        { "adet", 1, "kg", false },
        { "kg", 1, "gr", true },
        { "Deste", 1, "Deste", true },
    };
    for (const Case &c : cases)
        EXPECT_EQ(VoiceCreditReviewState::isUnitCompatible(
                      product("p", "X", 1, QString::fromUtf8(c.unit), c.perBox),
                      QString::fromUtf8(c.line)),
            c.compatible)
            << c.unit << " " << c.perBox << " " << c.line;
    // A product picked for a line: its price, and its unit when the line's is "adet"; a unit
    // the table does not know is kept in lower case and offered as an extra choice.
    VoiceCreditReviewState state(catalogue());
    VoiceParseResult parse = spoken(QStringLiteral("Ahmet Yılmaz"));
    parse.items = { item("ip", 3, 1, "adet") };
    state.setParseResult(parse);
    awaitTask(state.load());
    state.start();
    ASSERT_TRUE(settleUntil([&] { return !state.products().isEmpty(); }));
    // Picked by hand, because the spoken "ip" does not match the product name "Halat".
    state.pickProductForLine(0, QStringLiteral("p-ip"));
    EXPECT_EQ(state.lines()[0].unit, std::optional(QStringLiteral("deste")));
    // Picking replaces the spoken price of 1 with the product's 8, while linking at load keeps a
    // spoken price. The total follows: 3 × 8 = 24.
    EXPECT_DOUBLE_EQ(state.lines()[0].unitPrice, 8);
    EXPECT_EQ(state.totalText(), formatMoney(24));
    const QVariantList units = state.lineRows()[0].toMap().value("units").toList();
    // The extra unit comes last, after the choices from the table.
    EXPECT_EQ(units.last().toMap().value("code").toString(), QStringLiteral("deste"));
    // Typing in the name unlinks it.
    state.setLineName(0, QStringLiteral("İp"));
    // A stale link would book the line on the rope product although the user has typed another
    // name.
    EXPECT_FALSE(state.lines()[0].productId);
}

TEST_F(VoiceReviewCatalogueTest, ANewCustomerIsOpenedSelectedAndWrittenTo)
{
    VoiceCreditReviewState state(catalogue());
    state.setParseResult(spoken(QStringLiteral("Zeynep Kara")));
    state.setOriginalTranscript(QStringLiteral("Zeynep Kara 3 ekmek 15 lira"));
    awaitTask(state.load());
    ASSERT_EQ(state.decision(), CustomerMatchDecision::createNew);
    // The name that was heard is offered as the starting text for the new customer.
    EXPECT_EQ(state.newCustomerStartName(), QStringLiteral("Zeynep Kara"));
    QSignalSpy errors(&state, &VoiceCreditReviewState::errorShown);

    // A refused creation says why and selects nobody.
    refuseCustomer = true;
    awaitTask(state.createReviewCustomer(QStringLiteral("Zeynep Kara")));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][0].toString(), QStringLiteral("Müşteri sınırına ulaşıldı"));
    EXPECT_FALSE(state.hasCustomer());
    // The panel stays open after a refusal, so the user can try again or pick someone else.
    EXPECT_TRUE(state.panelVisible());

    refuseCustomer = false;
    awaitTask(state.createReviewCustomer(QStringLiteral("Zeynep Kara")));
    // Two attempts: the refused one and the one that succeeded.
    ASSERT_EQ(created.size(), 2);
    EXPECT_EQ(created[1],
        (QStringList {
            "B", "Zeynep Kara", "u1", QStringLiteral("Sesli veresiye sırasında oluşturuldu") }));
    ASSERT_TRUE(state.hasCustomer());
    EXPECT_EQ(state.selectedCustomer()->id, QStringLiteral("c-new"));
    EXPECT_FALSE(state.panelVisible());
    EXPECT_FALSE(state.isCreatingCustomer());
    // Creating the customer also selects it, which is the step that makes saving possible.
    ASSERT_TRUE(state.canSave());

    // Nobody signed in: nothing is opened.
    VoiceCreditReviewState::Ports noUser = catalogue();
    noUser.userId = [] { return QString(); };
    VoiceCreditReviewState anonymous(noUser);
    awaitTask(anonymous.createReviewCustomer(QStringLiteral("Veli")));
    // Still the two attempts from before: without a user id the creation port is not called at
    // all.
    EXPECT_EQ(created.size(), 2);
}

TEST_F(VoiceCreditReviewStateTest, OrderModeWritesOneOrderAndItsSheetHasNoBalance)
{
    VoiceCreditReviewState::Ports p = ports();
    // The port holds a reference to this list, so it is declared before the state and outlives it.
    QList<NewOrder> orders;
    // Gives back the id the order arrived with, as a writer that stores the order under the
    // caller's id would.
    p.writeOrder = [&orders](NewOrder order) -> QCoro::Task<Result<QString>> {
        orders.append(order);
        const QString id = order.id.value_or(QString());
        co_return Success(id);
    };
    VoiceCreditReviewState state(p);
    state.setAsOrder(true);
    state.setParseResult(spoken(QStringLiteral("Ahmet Yılmaz")));
    awaitTask(state.load());
    EXPECT_EQ(state.title(), QStringLiteral("Sesli Sipariş"));
    QSignalSpy followUps(&state, &VoiceCreditReviewState::followUp);
    state.save();
    ASSERT_TRUE(settleUntil([&] { return state.prompts()->isOpen(); }));
    const QVariantMap sheet = state.prompts()->current();
    EXPECT_EQ(sheet.value("title").toString(), QStringLiteral("Sipariş alındı"));
    // An order adds no debt, so the sheet leaves the key out altogether instead of showing an
    // unchanged balance.
    EXPECT_FALSE(sheet.contains("newBalance"));
    EXPECT_EQ(sheet.value("continueLabel").toString(), QStringLiteral("Aynı Bayiye Devam"));
    state.prompts()->answer(QStringLiteral("devam"));
    ASSERT_TRUE(settleUntil([&] { return !state.isSaving(); }));
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders[0].customerId, QStringLiteral("c-ahmet"));
    // The order port took the entry, and nothing reached the sales table.
    EXPECT_EQ(count(QStringLiteral("sales")), 0);
    ASSERT_EQ(followUps.size(), 1);
    // The flag travels with the follow-up, so the next entry for this customer opens as an order
    // too.
    EXPECT_EQ(followUps[0][1].toMap().value("asOrder"), QVariant(true));
}

TEST_F(VoiceCreditReviewStateTest, TheSheetFindsTurkishCapitalsAsTyped)
{
    VoiceCreditReviewState state(ports());
    state.setParseResult(spoken(std::nullopt));
    awaitTask(state.load());
    for (const QString &typed : { QStringLiteral("DEMİR"), QStringLiteral("demir"),
             QStringLiteral("ayse"), QStringLiteral(" YILMAZ ") }) {
        state.setCustomerSearch(typed);
        EXPECT_EQ(state.customerRows().size(), 1) << qPrintable(typed);
    }
}

TEST_F(VoiceCreditReviewStateTest, TheLinesPriceOnScreenReadsTheMoneyTable)
{
    test::QmlHarness h(QSize(1000, 900));
    // The property must be in the context before the screen loads, because the QML text below
    // refers to it by name.
    h.engine()->rootContext()->setContextProperty(
        QStringLiteral("testParse"), QVariant::fromValue(spoken(QStringLiteral("Ahmet Yılmaz"))));
    ASSERT_TRUE(h.load(QStringLiteral("VoiceCreditReviewScreen { anchors.fill: parent;"
                                      " parseResult: testParse; originalTranscript: '3 ekmek' }")))
        << h.errors().toStdString();
    QQuickItem *price = nullptr;
    ASSERT_TRUE(h.waitFor([&] {
        // Looked up again on each round, since the line appears only once the screen has built its
        // rows.
        price = h.findByObjectName(QStringLiteral("linePrice0"));
        return price && price->isVisible();
    }));
    QQuickItem *error = h.findByObjectName(QStringLiteral("linePriceError0"));
    ASSERT_NE(error, nullptr);
    test::expectMoneyFieldFollowsTheTable(
        h, [&] { return price; },
        [&]() -> std::optional<double> {
            // A visible error means the field refused the text, which the shared table expects as
            // no value.
            if (error->isVisible())
                return std::nullopt;
            return readMoneyInput(price->property("text").toString());
        });
    // What the line keeps once the field is left: "1.250" is ₺1.250 a piece.
    auto *review = h.root()->findChild<VoiceCreditReviewState *>();
    ASSERT_NE(review, nullptr);
    test::typeMoneyText(h, price, QStringLiteral("1.250"));
    // Return ends the editing, and that is when the typed text reaches the line.
    QTest::keyClick(price->window(), Qt::Key_Return);
    // The dot separates thousands, so the line must hold 1250 and not 1.25. Exact comparison works
    // because 1250 has an exact double value.
    ASSERT_TRUE(h.waitFor([&] { return review->lines().value(0).unitPrice == 1250; }))
        << review->lines().value(0).unitPrice;
}

} // namespace
} // namespace kp::test

// The review of a spoken entry over a real ledger: the spoken name decides the customer panel,
// the lines total Σ quantity × price, and saving twice (also while the first save runs) writes
// one credit sale for the chosen customer.

#include "features/smart_entry/voice_credit_review_state.h"

#include "core/number_format.h"
#include "features/ledger/ledger_fixture.h"
#include "features/ledger/transaction_repository.h"
#include "support/await_task.h"
#include "support/qstring_printing.h"
#include "support/settle.h"
#include "ui/screen_prompts.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kp::test {
namespace {

db::Customer customer(const QString &id, const QString &name, double balance)
{
    db::Customer c;
    c.id = id;
    c.name = name;
    c.balance = balance;
    return c;
}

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

class VoiceCreditReviewStateTest : public LedgerFixture
{
protected:
    void SetUp() override
    {
        addBusiness(QStringLiteral("B"));
        addCustomer(
            QStringLiteral("c-ahmet"), QStringLiteral("B"), 120, QStringLiteral("Ahmet Yılmaz"));
        addCustomer(QStringLiteral("c-ayse"), QStringLiteral("B"), 0, QStringLiteral("Ayşe Demir"));
    }
    VoiceCreditReviewState::Ports ports()
    {
        VoiceCreditReviewState::Ports p;
        p.businessId = [] { return std::optional<QString>(QStringLiteral("B")); };
        p.userId = [] { return QStringLiteral("u1"); };
        p.customers = [this](QString) -> QCoro::Task<QList<db::Customer>> {
            QList<db::Customer> list = customers; // a copy: co_return moves what it is given
            co_return list;
        };
        p.writeCredit = [this](CreditSaleInput input) {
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
    const QList<Case> cases {
        { QStringLiteral("Ahmet Yılmaz"), CustomerMatchDecision::autoSelect, false, {}, {} },
        { std::nullopt, CustomerMatchDecision::askName, true,
            QStringLiteral("Müşteri adı anlaşılmadı"), { "pick", "new" } },
        { QStringLiteral("Zeynep Kara"), CustomerMatchDecision::createNew, true,
            QStringLiteral("\"Zeynep Kara\" defterde yok"), { "new", "pick" } },
    };
    for (const Case &c : cases) {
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
        EXPECT_EQ(state.canSave(), c.decision == CustomerMatchDecision::autoSelect);
    }
    // Taken from the voice: the card says so, and the balance shows.
    VoiceCreditReviewState matched(ports());
    matched.setParseResult(spoken(QStringLiteral("Ahmet Yılmaz")));
    awaitTask(matched.load());
    ASSERT_EQ(matched.decision(), CustomerMatchDecision::autoSelect);
    ASSERT_TRUE(matched.hasCustomer());
    EXPECT_TRUE(matched.matchedFromVoice());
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
    state.setCustomerSearch({});
    ASSERT_EQ(state.customerRows().size(), 2);
    EXPECT_EQ(
        state.customerRows().first().toMap().value("id").toString(), QStringLiteral("c-ahmet"));
    EXPECT_EQ(state.customerRows().first().toMap().value("balanceText").toString(),
        QStringLiteral("Borç: ") + formatMoney(120));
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
    EXPECT_EQ(state.totalText(), formatMoney(45));
    QSignalSpy saved(&state, &VoiceCreditReviewState::saved);
    QSignalSpy errors(&state, &VoiceCreditReviewState::errorShown);

    QSignalSpy followUps(&state, &VoiceCreditReviewState::followUp);

    state.save();
    state.save(); // while the first runs
    // The post-save sheet: the title, the customer, the total and the balance after it.
    ASSERT_TRUE(settleUntil([&] { return state.prompts()->isOpen(); }));
    const QVariantMap sheet = state.prompts()->current();
    EXPECT_EQ(sheet.value("kind").toString(), QStringLiteral("postSave"));
    EXPECT_EQ(sheet.value("title").toString(), QStringLiteral("Veresiye kaydedildi"));
    EXPECT_EQ(sheet.value("customerId").toString(), QStringLiteral("c-ahmet"));
    EXPECT_DOUBLE_EQ(sheet.value("amount").toDouble(), 45);
    EXPECT_DOUBLE_EQ(sheet.value("newBalance").toDouble(), 165);
    EXPECT_EQ(sheet.value("continueLabel").toString(), QStringLiteral("Aynı Müşteriye Devam"));
    // While the sheet is open the screen stays in its saving view: a press does nothing.
    EXPECT_TRUE(state.isSaving());
    state.save();
    state.prompts()->answer(QStringLiteral("devam"));
    ASSERT_TRUE(settleUntil([&] { return saved.size() >= 1 && !state.isSaving(); }));
    ASSERT_EQ(followUps.size(), 1);
    EXPECT_EQ(followUps[0][0].toString(), QStringLiteral("/transactions/add"));
    EXPECT_EQ(followUps[0][1].toMap().value("customerId").toString(), QStringLiteral("c-ahmet"));
    EXPECT_EQ(followUps[0][1].toMap().value("asOrder"), QVariant(false));
    state.save(); // after it: the same save id
    ASSERT_TRUE(settleUntil([&] { return state.prompts()->isOpen() || !errors.isEmpty(); }));
    state.prompts()->answer(QStringLiteral("kapat"));
    ASSERT_TRUE(settleUntil([&] { return saved.size() >= 2 || !errors.isEmpty(); }));
    EXPECT_EQ(followUps.size(), 1); // "Kapat" leads nowhere
    settleRounds();
    EXPECT_TRUE(errors.isEmpty()) << qPrintable(errors.value(0).value(0).toString());
    EXPECT_EQ(count(QStringLiteral("sales")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT customer_id FROM sales")).toString(),
        QStringLiteral("c-ahmet"));
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT total_amount FROM sales")).toDouble(), 45.0);
    EXPECT_DOUBLE_EQ(
        scalar(QStringLiteral("SELECT balance FROM customers WHERE id = 'c-ahmet'")).toDouble(),
        165.0);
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
    state.setLineQuantity(0, QStringLiteral("abc"));
    EXPECT_EQ(state.lines().first().quantity, 3);
    state.setLinePrice(0, QStringLiteral("0"));
    state.save();
    EXPECT_EQ(errors.last().at(0).toString(), QStringLiteral("Fiyat 0'dan büyük olmalı"));
    state.setLinePrice(0, QStringLiteral("2000000"));
    state.save();
    ASSERT_EQ(large.size(), 1);
    settleRounds();
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(count(QStringLiteral("sales")), 0);
}

} // namespace
} // namespace kp::test

// The suppliers screen's holder over a real ledger: what the cards and the total card say, the
// sheets' checks, the duplicate-name question, the delete question, and the statement's delete
// (whose failure is shown).

#include "support/await_task.h"
#include "support/counting_ids.h"
#include "support/money_field_cases.h"
#include "support/qml_harness.h"
#include "support/qstring_printing.h"
#include "support/test_ledger.h"

#include "core/clock.h"
#include "core/money_input_rules.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/finance/supplier_screen_state.h"
#include "features/products/supplier_ledger_writer.h"
#include "ui/ledger_screen_session.h"
#include "ui/snack_bars.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;

namespace {

// Each test gets its own fixture: a new ledger holding business b1 and supplier s1, and a holder
// that has already finished its first load. The session, the holder factory, the language and the
// snack bar are process-wide, so the constructor sets every one of them up again and the
// destructor unhooks those that point into the fixture.
class SupplierScreen : public ::testing::Test
{
protected:
    SupplierScreen()
    {
        // Seeded before the holder opens, so its first load already finds s1; the supplier names
        // b1 and u1, the same ids the session gets below.
        ledger.sync([](db::SqliteConnection &c) {
            db::AppDatabase::insertBusiness(
                c, db::BusinessesCompanion::insert("b1", "u1", "Bakkal"));
            db::AppDatabase::insertSupplier(
                c, db::SuppliersCompanion::insert("s1", "u1", "b1", "Zeki Toptan"));
        });
        // The expected texts are Turkish literals, and amounts typed in the tests use the Turkish
        // form, with a comma before the kuruş.
        TranslationService::instance().setCurrentLanguage(QStringLiteral("tr"));
        session.setBusinessId(QStringLiteral("b1"));
        session.setBusinessOwnerId(QStringLiteral("u1"));
        session.setSignedInUserId(QStringLiteral("u1"));
        session.setOwnerOrAdmin(true);
        session.setClock(&clock);
        session.setIds(&ids);
        session.setDatabase(&ledger.database());
        // The global instance is a plain pointer to a member of this fixture, so the destructor
        // has to clear it before the member goes.
        LedgerScreenSession::setInstance(&session);
        // The factory captures the fixture and hands out a provider over its ledger, clock and
        // ids. It has to be registered before open(), after which the tests reach the provider
        // through the holder.
        StateHolders::instance().setFactory(QStringLiteral("FinanceProvider"),
            [this](StateHolders &) { return new FinanceProvider(ledger.handle(), clock, ids); });
        // Many tests wait for a snack bar message; one left over from an earlier test would end
        // such a wait before the work was done.
        SnackBars::instance().dismiss();
        state = std::make_unique<SupplierScreenState>();
        state->setSession(&session);
        state->open();
        // An EXPECT, since the fatal ASSERT macros return from the function and cannot be used in
        // a constructor.
        EXPECT_TRUE(idle());
    }
    ~SupplierScreen() override
    {
        // The destructor body runs before any member is destroyed, so the holders are reset while
        // the ledger, clock and ids they were built on still exist.
        StateHolders::instance().reset();
        LedgerScreenSession::setInstance(nullptr);
    }

    // True once a provider exists and is neither loading nor saving; any other state, a failed one
    // included, counts as idle. A false result means the wait ran out, which is why callers assert
    // it.
    bool idle()
    {
        return ledger.settleUntil([&] {
            FinanceProvider *p = state->provider();
            return p && p->state() != FinanceProvider::State::loading
                && p->state() != FinanceProvider::State::saving;
        });
    }
    // Finds the role by the name a QML delegate would use. QHash::key() gives 0 for a name it does
    // not hold, which is Qt::DisplayRole, so a misspelt role reads the wrong data instead of
    // failing here.
    QVariant card(int row, const char *role)
    {
        const auto *m = state->suppliers();
        return m->index(row).data(m->roleNames().key(QByteArray(role)));
    }
    int count(const char *sql) { return ledger.count(QString::fromUtf8(sql)); }

    // Members are destroyed in reverse order: the holder first, then the session, and the ledger
    // last. Keep the ledger, clock and ids above what refers to them.
    test::TestLedger ledger;
    // A fixed moment, so dates can be compared as text: the statement test expects 05.03.2025 from
    // it.
    FakeClock clock { QDateTime(QDate(2025, 3, 5), QTime(10, 0)) };
    test::CountingIds ids;
    LedgerScreenSession session { nullptr };
    // A pointer, because the holder may only be built in the constructor body, after the session
    // is filled and the factory registered.
    std::unique_ptr<SupplierScreenState> state;
};

} // namespace

TEST_F(SupplierScreen, ADebtAndAPartPaymentShowOnTheCardAndTheTotal)
{
    // addEntry gives no result to wait on, so the snack bar serves as the sign of success. The
    // debt and the payment have different messages, so the second wait cannot be met by the first
    // one's text.
    state->addEntry(QStringLiteral("s1"), QStringLiteral("debt"), QStringLiteral("100"), QString());
    ASSERT_TRUE(
        ledger.settleUntil([&] { return SnackBars::instance().message() == "Borca eklendi"; }));
    // The message may show while the provider is still busy; the next entry starts only when it is
    // idle again.
    ASSERT_TRUE(idle());
    // The spaces around the note are deliberate: the last check expects it stored as "elden".
    state->addEntry(QStringLiteral("s1"), QStringLiteral("payment"), QStringLiteral("40"),
        QStringLiteral(" elden "));
    ASSERT_TRUE(
        ledger.settleUntil([&] { return SnackBars::instance().message() == "Borçtan düşüldü"; }));
    ASSERT_TRUE(idle());

    ASSERT_EQ(state->suppliers()->rowCount(), 1);
    // 100 owed less 40 paid leaves 60. With a single supplier the total card has to show the same
    // figure.
    EXPECT_EQ(card(0, "balanceText").toString(), QStringLiteral("₺60,00"));
    EXPECT_EQ(card(0, "balanceLabel").toString(), "borç");
    EXPECT_TRUE(card(0, "owes").toBool());
    EXPECT_EQ(card(0, "initial").toString(), "Z");
    EXPECT_EQ(card(0, "figuresText").toString(),
        QStringLiteral("Toplam mal: ₺100,00  ·  Ödenen: ₺40,00"));
    EXPECT_EQ(state->totalText(), QStringLiteral("₺60,00"));
    EXPECT_TRUE(state->totalOwed());
    EXPECT_EQ(state->totalLine(),
        "Her ödeme yaptığınızda ilgili toptancıdan düşün, bu rakam kendiliğinden azalır.");
    EXPECT_EQ(ledger
                  .scalar(QStringLiteral("SELECT notes FROM supplier_payments WHERE "
                                         "entry_type = 'payment'"))
                  .toString(),
        "elden");
}

// The words follow the balance's sign; a crumb below half a kuruş is settled.
TEST_F(SupplierScreen, TheBalanceWordsFollowTheSign)
{
    // The balance is debt less paid: 0.004 shows as zero and counts as settled, 0 - 25 is an
    // overpayment shown without its minus sign, and 10 - 0 is a debt. Only the last one sets owes.
    const struct
    {
        double debt, paid;
        const char *amount, *label, *line;
        bool owes;
    } cases[] = {
        { 0.004, 0, "₺0,00", "borç yok", "Şu an hiçbir toptancıya borcunuz görünmüyor.", false },
        { 0, 25, "₺25,00", "fazla ödeme", "Borcunuz yok; bu kadar fazla ödemeniz (avansınız) var.",
            false },
        { 10, 0, "₺10,00", "borç",
            "Her ödeme yaptığınızda ilgili toptancıdan düşün, bu rakam kendiliğinden azalır.",
            true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Entries add up per supplier, so each case has to start from none.
        ledger.exec(QStringLiteral("DELETE FROM supplier_payments"));
        // Rows as another device may have written them, unrounded.
        for (const auto &[type, amount] :
            { std::pair { "debt", c.debt }, std::pair { "payment", c.paid } })
            if (amount > 0)
                ledger.exec(
                    QStringLiteral("INSERT INTO supplier_payments (id, user_id, business_id, "
                                   "supplier_id, amount, entry_type) VALUES (?, 'u1', 'b1', "
                                   "'s1', ?, ?)"),
                    { ids.newId(), amount, QString::fromLatin1(type) });
        // The rows went in by SQL, past the provider, so it has to be told to read them again.
        awaitTask(state->provider()->reload());
        EXPECT_EQ(card(0, "balanceText").toString(), QString::fromUtf8(c.amount));
        EXPECT_EQ(card(0, "balanceLabel").toString(), QString::fromUtf8(c.label));
        EXPECT_EQ(card(0, "owes").toBool(), c.owes);
        EXPECT_EQ(state->totalLine(), QString::fromUtf8(c.line));
        EXPECT_EQ(state->totalOwed(), c.owes);
    }
    // The statement keeps the sign of an overpayment.
    ledger.exec(QStringLiteral("DELETE FROM supplier_payments"));
    // This payment goes through the holder, against no debt at all, which takes the balance below
    // zero.
    state->addEntry(
        QStringLiteral("s1"), QStringLiteral("payment"), QStringLiteral("25"), QString());
    // An exact comparison is fine here, as 25 has an exact binary form and is the only entry.
    ASSERT_TRUE(
        ledger.settleUntil([&] { return state->provider()->supplierBalance("s1") == -25; }));
    state->openStatement(QStringLiteral("s1"));
    EXPECT_EQ(state->statementTitle(), QStringLiteral("Zeki Toptan — hesap dökümü"));
    // The card words the same balance as "₺25,00" with "fazla ödeme"; the statement has no such
    // label beside the figure, so the minus sign carries the meaning.
    EXPECT_EQ(state->statementBalance(), QStringLiteral("-₺25,00"));
}

TEST_F(SupplierScreen, TheSheetsRefuseWhatCannotBeSaved)
{
    // An empty error means the name is accepted. Length is counted after trimming: three spaces
    // count as nothing, while " Ay " passes with its two letters.
    const struct
    {
        const char *name, *error;
    } names[] = { { "A", "En az 2 harf yazın" }, { "   ", "En az 2 harf yazın" },
        { "", "En az 2 harf yazın" }, { " Ay ", "" } };
    for (const auto &n : names)
        EXPECT_EQ(state->nameError(QString::fromUtf8(n.name)), QString::fromUtf8(n.error))
            << n.name;
    // Zero, a negative amount, an empty field and plain text all get the same message; only an
    // amount above zero passes.
    const struct
    {
        const char *amount, *error;
    } amounts[] = { { "0", "Bir tutar yazın" }, { "", "Bir tutar yazın" },
        { "-5", "Bir tutar yazın" }, { "abc", "Bir tutar yazın" }, { "1.250,50", "" } };
    for (const auto &a : amounts)
        EXPECT_EQ(state->amountError(QString::fromUtf8(a.amount)), QString::fromUtf8(a.error))
            << a.amount;

    // A refused form writes nothing.
    state->saveSupplier(QString(), QStringLiteral("A"), QString(), QString(), QString());
    state->addEntry(QStringLiteral("s1"), QStringLiteral("debt"), QStringLiteral("0"), QString());
    // Lets any write that was started after all reach the ledger, so the counts below cannot pass
    // merely by being early.
    ledger.settle();
    // The one supplier is the seeded s1.
    EXPECT_EQ(count("SELECT COUNT(*) FROM suppliers"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM supplier_payments"), 0);

    // With the Turkish language, 1.250,50 is 1250.5.
    state->addEntry(
        QStringLiteral("s1"), QStringLiteral("debt"), QStringLiteral("1.250,50"), QString());
    // Waiting on the row count also proves that the earlier refusal left nothing behind: the count
    // goes from 0 to 1.
    ASSERT_TRUE(
        ledger.settleUntil([&] { return count("SELECT COUNT(*) FROM supplier_payments") == 1; }));
    EXPECT_DOUBLE_EQ(
        ledger.scalar(QStringLiteral("SELECT amount FROM supplier_payments")).toDouble(), 1250.5);
}

// An amount is tested as it is written, to the kuruş: what rounds to ₺0,00 is no payment.
TEST_F(SupplierScreen, TheWriterRefusesAnAmountThatRoundsToNothing)
{
    // The amount is rounded to two decimals before it is judged: 0.0049999 becomes 0.00 and is
    // refused, 0.005 becomes 0.01 and is kept, and 12.344 is stored as 12.34.
    const struct
    {
        double amount;
        std::optional<double> written; // none: refused
    } cases[] = { { 0.004, std::nullopt }, { 0.0049999, std::nullopt }, { -0.004, std::nullopt },
        { 0.005, 0.01 }, { 12.344, 12.34 } };
    int n = 0;
    for (const auto &c : cases) {
        // An id of its own, p1 to p5, lets each case look up just its own row.
        const QString id = QStringLiteral("p%1").arg(++n);
        // Calls the writer directly on the connection, below the holder's amountError check, so
        // the rule has to hold in the writer itself. The exception is turned into a bool inside
        // the callback.
        const bool refused = ledger.sync([&](db::SqliteConnection &conn) {
            try {
                SupplierLedgerWriter::insertEntry(conn,
                    { .id = id,
                        .userId = QStringLiteral("u1"),
                        .businessId = QStringLiteral("b1"),
                        .supplierId = QStringLiteral("s1"),
                        .amount = c.amount,
                        .entryType = SupplierLedgerWriter::payment,
                        .date = clock.now() },
                    clock.now());
                return false;
            } catch (const AppException &e) {
                // Only the invalid_amount code counts as a refusal. Any other AppException gives
                // false, and then the check of the stored row fails.
                return e.hasCode(QStringLiteral("invalid_amount"));
            }
        });
        EXPECT_EQ(refused, !c.written) << c.amount;
        // An invalid QVariant stands for no row at all, which tells a refused entry from one
        // stored as 0.
        const QVariant stored = ledger.scalar(
            QStringLiteral("SELECT amount FROM supplier_payments WHERE id = ?"), { id });
        if (c.written)
            EXPECT_DOUBLE_EQ(stored.toDouble(), *c.written) << c.amount;
        else
            EXPECT_FALSE(stored.isValid()) << c.amount;
    }
}

TEST_F(SupplierScreen, ATakenNameIsAskedAboutFirst)
{
    // Counts over the whole test: one for the confirmed save, then a second for the edit.
    QSignalSpy saved(state.get(), &SupplierScreenState::formSaved);
    // The refusal comes first, so the second round meets the same single supplier and has to ask
    // again. The typed name matches "Zeki Toptan" although its case and outer spaces differ, and
    // the question quotes it trimmed but in the case typed.
    for (const bool confirm : { false, true }) {
        state->saveSupplier(
            QString(), QStringLiteral("  zeki TOPTAN "), QString(), QString(), QString());
        ASSERT_TRUE(ledger.settleUntil([&] { return state->prompts()->isOpen(); }));
        EXPECT_EQ(
            state->prompts()->current().value("title").toString(), "Aynı isimde tedarikçi var");
        EXPECT_EQ(state->prompts()->current().value("message").toString(),
            QStringLiteral("\"zeki TOPTAN\" adında kayıtlı bir tedarikçi zaten var. Yeni bir "
                           "tedarikçi olarak eklemek istiyor musunuz?"));
        state->prompts()->answer(confirm);
        ASSERT_TRUE(idle());
        // After a "no" there is nothing to wait for, so pending work is drained before the count
        // shows that no row was added.
        ledger.settle();
        EXPECT_EQ(count("SELECT COUNT(*) FROM suppliers"), confirm ? 2 : 1);
    }
    // The declined round must not report a saved form, or the sheet would be told of a save that
    // never happened.
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(SnackBars::instance().message(), "Tedarikçi eklendi");

    // Editing a supplier under its own name asks nothing.
    state->saveSupplier(QStringLiteral("s1"), QStringLiteral("Zeki Toptan"), QStringLiteral("0532"),
        QString(), QString());
    ASSERT_TRUE(ledger.settleUntil([&] { return saved.count() == 2; }));
    // The ledger now also holds "zeki TOPTAN" from the confirmed round, yet an edit that keeps the
    // supplier's own name still raises no question.
    EXPECT_FALSE(state->prompts()->isOpen());
    EXPECT_EQ(
        ledger.scalar(QStringLiteral("SELECT phone FROM suppliers WHERE id = 's1'")).toString(),
        "0532");
}

TEST_F(SupplierScreen, ASupplierIsDeletedOnlyAfterTheQuestion)
{
    // Declining first shows that the supplier survives a "no": the second round can still ask
    // about it and delete it.
    for (const bool confirm : { false, true }) {
        state->deleteSupplier(QStringLiteral("s1"));
        ASSERT_TRUE(ledger.settleUntil([&] { return state->prompts()->isOpen(); }));
        EXPECT_EQ(state->prompts()->current().value("title").toString(), "Tedarikçi silinsin mi?");
        state->prompts()->answer(confirm);
        ledger.settle();
        ASSERT_TRUE(idle());
    }
    ASSERT_TRUE(ledger.settleUntil([&] { return state->empty(); }));
    EXPECT_EQ(SnackBars::instance().message(), "Tedarikçi silindi");
    // The delete is a soft one: the row stays in the table with deleted_at set and only disappears
    // from the list.
    EXPECT_EQ(count("SELECT COUNT(*) FROM suppliers WHERE deleted_at IS NOT NULL"), 1);
}

// Deleting a statement entry closes the statement and the card follows; a delete that fails
// keeps the statement open and says why.
TEST_F(SupplierScreen, AStatementEntryDeleteClosesOrShowsItsFailure)
{
    state->addEntry(QStringLiteral("s1"), QStringLiteral("debt"), QStringLiteral("100"),
        QStringLiteral("fatura 12"));
    ASSERT_TRUE(idle());
    // The statement is opened only after the debt has reached the provider, so its row can be
    // expected.
    ASSERT_TRUE(
        ledger.settleUntil([&] { return state->provider()->supplierBalance("s1") == 100; }));
    state->openStatement(QStringLiteral("s1"));
    SupplierStatementModel *statement = state->statement();
    ASSERT_TRUE(ledger.settleUntil([&] { return statement->rowCount() == 1; }));
    const QModelIndex row = statement->index(0);
    EXPECT_EQ(
        row.data(SupplierStatementModel::AmountTextRole).toString(), QStringLiteral("+₺100,00"));
    EXPECT_EQ(row.data(SupplierStatementModel::DetailTextRole).toString(),
        QStringLiteral("05.03.2025 · fatura 12"));
    // Copied out now, because the row leaves the model once the delete succeeds and the id is
    // needed again for the second attempt.
    const QString id = row.data(SupplierStatementModel::RowIdRole).toString();

    QSignalSpy closed(state.get(), &SupplierScreenState::statementClosed);
    state->deleteStatementEntry(id);
    ASSERT_TRUE(ledger.settleUntil([&] { return closed.count() == 1; }));
    // The closing signal and the new balance are waited for separately, so the test does not
    // depend on which comes first.
    ASSERT_TRUE(ledger.settleUntil([&] { return state->provider()->supplierBalance("s1") == 0; }));
    EXPECT_EQ(card(0, "balanceLabel").toString(), "borç yok");

    state->deleteStatementEntry(id); // gone already: a double click
    ASSERT_TRUE(ledger.settleUntil([&] {
        return SnackBars::instance().message()
            == QStringLiteral("Ödeme silinemedi: Ödeme bulunamadı");
    }));
    EXPECT_EQ(SnackBars::instance().kind(), SnackBars::Error);
    // Still 1 from the successful delete: the failed one must not emit statementClosed.
    EXPECT_EQ(closed.count(), 1) << "the statement stays open over a failed delete";
}

// The screen itself, offscreen: the empty view without suppliers, then the total and the card.
TEST_F(SupplierScreen, TheScreenShowsTheEmptyViewThenTheCards)
{
    // Marks the seeded supplier as deleted directly in the ledger; the reload makes the provider
    // see the empty list before the screen is loaded.
    ledger.exec(QStringLiteral("UPDATE suppliers SET deleted_at = 1"));
    awaitTask(state->provider()->reload());
    test::QmlHarness h;
    ASSERT_TRUE(h.load(QStringLiteral("SuppliersScreen { anchors.fill: parent }")))
        << h.errors().toStdString();
    ASSERT_TRUE(h.waitFor([&] { return h.findText(QStringLiteral("Tedarikçi yok")) != nullptr; }))
        << h.errors().toStdString();
    EXPECT_EQ(h.findText(QStringLiteral("TOPTANCILARA TOPLAM BORCUM")), nullptr)
        << "no total card without suppliers";

    ledger.exec(QStringLiteral("UPDATE suppliers SET deleted_at = NULL"));
    // The entry is made through the fixture's holder, not the screen's controls, so the screen has
    // to follow a change it did not start.
    state->addEntry(QStringLiteral("s1"), QStringLiteral("debt"), QStringLiteral("100"), QString());
    ASSERT_TRUE(
        ledger.settleUntil([&] { return state->provider()->supplierBalance("s1") == 100; }));
    // The total item may not exist until there is a supplier, so the pointer is tested on every
    // try before its text is read.
    ASSERT_TRUE(h.waitFor([&] {
        QQuickItem *total = h.findByObjectName(QStringLiteral("supplierTotalAmount"));
        return total && total->property("text").toString() == QStringLiteral("₺100,00");
    }));
    EXPECT_NE(h.findText(QStringLiteral("Toplam mal: ₺100,00  ·  Ödenen: ₺0,00")), nullptr);
    EXPECT_TRUE(h.errors().isEmpty()) << h.errors().toStdString();
}

TEST_F(SupplierScreen, TheEntrySheetsAmountReadsTheMoneyTableInBothLanguages)
{
    test::QmlHarness h(QSize(1000, 900));
    ASSERT_TRUE(h.load(QStringLiteral("SuppliersScreen { anchors.fill: parent }")))
        << h.errors().toStdString();
    QObject *sheet = nullptr;
    ASSERT_TRUE(h.waitFor([&] {
        // The single = is intended: it keeps the found sheet for later use, and the pointer itself
        // says whether the wait is over.
        return (sheet = h.root()->findChild<QObject *>(QStringLiteral("supplierEntrySheet")));
    }));
    // Untyped parameters of a QML function are QVariants to the meta-object system, so each
    // argument has to be passed as one for the call to match.
    QMetaObject::invokeMethod(sheet, "start", Q_ARG(QVariant, QStringLiteral("s1")),
        Q_ARG(QVariant, QStringLiteral("Toptancı")), Q_ARG(QVariant, false));
    QQuickItem *field = nullptr;
    ASSERT_TRUE(h.waitFor([&] {
        field = h.findByObjectName(QStringLiteral("supplierAmountField"));
        // Being found is not enough: the field has to be visible before anything is typed into it.
        return field && field->isVisible();
    }));
    // In English "0,004" was once read as 4.00: the table holds it among the refused texts.
    test::expectMoneyFieldFollowsTheTable(
        h, [&] { return field->property("input").value<QQuickItem *>(); },
        [&]() -> std::optional<double> {
            // Gives the table what the field makes of the typed text: no value when either the
            // field shows an error or the holder's own check refuses it, otherwise the number
            // readMoneyInput finds.
            const QString text = field->property("text").toString();
            if (!field->property("errorText").toString().isEmpty()
                || !state->amountError(text).isEmpty())
                return std::nullopt;
            return readMoneyInput(text);
        });
}

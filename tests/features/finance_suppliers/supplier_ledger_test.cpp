// The supplier ledger through the app's finance state over a real ledger: the balance and total
// rules against an independent sum, the writes that must stay inside their business, the money
// rule, and the goods receipt's debts meeting the same rows.

#include "features/ledger/ledger_fixture.h"

#include "core/money.h"
#include "features/auth/guest_mode_service.h"
#include "features/finance/finance_provider.h"
#include "features/products/stock_entry_service.h"

#include <gmock/gmock.h>

#include <map>

using namespace kp;
using namespace kp::db;
using kp::test::awaitTask;

namespace {

/// One step of a case: an entry written through the provider, a row of another type written
/// straight into the table, or a delete.
struct Step
{
    // Debt and Payment carry a supplier and an amount. DeleteSupplier reads only the supplier, and
    // DeleteLastEntry reads neither, since it finds its row by insertion order.
    enum Kind { Debt, Payment, OtherType, DeleteLastEntry, DeleteSupplier, OtherBusiness } kind;
    const char *supplier;
    double amount = 0;
};

// The starting rows that the tests count on: s1 and s2 in business b1, sx in b2, and a provider
// bound to b1 as user u1. Adding a supplier here changes the list sizes and row counts expected
// below.
class SupplierLedger : public test::LedgerFixture
{
protected:
    // The provider already exists when this body runs, but it has no business yet. The rows go in
    // first, then the business is set, and the reload comes last so that it reads them.
    SupplierLedger()
    {
        addBusiness(QStringLiteral("b1"));
        addBusiness(QStringLiteral("b2"));
        run([](SqliteConnection &c) {
            AppDatabase::insertSupplier(
                c, SuppliersCompanion::insert("s1", "u1", "b1", "Zeki Toptan"));
            AppDatabase::insertSupplier(
                c, SuppliersCompanion::insert("s2", "u1", "b1", "İzmir Gıda"));
            AppDatabase::insertSupplier(c, SuppliersCompanion::insert("sx", "u2", "b2", "Başka"));
        });
        provider.setBusiness(QStringLiteral("b1"), QStringLiteral("u1"));
        awaitTask(provider.reload());
    }

    // Hands back the provider's own answer instead of asserting it, so the same helper serves
    // entries that must be accepted and amounts that must be refused.
    bool entry(const char *supplier, double amount, const QString &type)
    {
        return awaitTask(
            provider.addSupplierPayment(std::nullopt, QString::fromLatin1(supplier), amount, type));
    }
    // Goes by rowid, so the answer depends neither on timestamps nor on how ids are generated. It
    // looks at the whole table, so a row inserted by raw SQL would be picked too if it came last.
    QString lastEntryId()
    {
        return scalar(QStringLiteral("SELECT id FROM supplier_payments WHERE deleted_at IS NULL "
                                     "ORDER BY rowid DESC LIMIT 1"))
            .toString();
    }

    // Built on the fixture's own accessor, clock and ids, so it works on the same tables as the
    // raw SQL and the tests can compare its stamps with the clock.
    FinanceProvider provider { accessor(), clock, ids };
};

} // namespace

// Each case is applied step by step; the expected figures are summed here from the steps
// alone, never read back from the table.
TEST_F(SupplierLedger, BalanceAndTotalEqualAnIndependentSum)
{
    using K = Step::Kind;
    // Expected totals, in order: 60, -25, 70, 50, 75, 10 and 0. A negative total means paid ahead.
    // In the deleted supplier case s2 still owes 80 while s1 is 5 ahead, which makes 75.
    const struct
    {
        const char *name;
        std::vector<Step> steps;
    } cases[] = {
        { "debt then part payment", { { K::Debt, "s1", 100 }, { K::Payment, "s1", 40 } } },
        { "paid ahead", { { K::Payment, "s2", 25 } } },
        { "a deleted entry",
            { { K::Debt, "s1", 70 }, { K::Debt, "s1", 30 }, { K::DeleteLastEntry, "s1" } } },
        { "an entry of another type", { { K::Debt, "s1", 50 }, { K::OtherType, "s1", 20 } } },
        { "a deleted supplier keeps counting",
            { { K::Debt, "s2", 80 }, { K::Payment, "s1", 5 }, { K::DeleteSupplier, "s2" } } },
        { "another business", { { K::Debt, "s1", 10 }, { K::OtherBusiness, "sx", 999 } } },
        { "kuruş crumbs",
            { { K::Debt, "s1", 0.1 }, { K::Debt, "s1", 0.2 }, { K::Payment, "s1", 0.3 } } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so entries are removed outright and a supplier deleted by
        // an earlier case is brought back. Without this a case's figures would depend on those
        // before it.
        exec(QStringLiteral("DELETE FROM supplier_payments"));
        exec(QStringLiteral("UPDATE suppliers SET deleted_at = NULL"));
        // The two statements above go past the provider, so it has to read the tables again.
        awaitTask(provider.reload());

        std::map<std::string, std::pair<double, double>> expected; // debts, paid
        std::vector<std::tuple<std::string, bool, double>> live; // supplier, is debt, amount
        for (const Step &s : c.steps) {
            switch (s.kind) {
            case K::Debt:
            case K::Payment: {
                const bool debt = s.kind == K::Debt;
                ASSERT_TRUE(entry(s.supplier, s.amount,
                    debt ? QStringLiteral("debt") : QStringLiteral("payment")));
                live.emplace_back(s.supplier, debt, s.amount);
                break;
            }
            // Nothing is added to live here: a refund row must count neither as debt nor as
            // payment.
            case K::OtherType:
                exec(QStringLiteral("INSERT INTO supplier_payments (id, user_id, business_id, "
                                    "supplier_id, amount, entry_type) VALUES (?, 'u1', 'b1', ?, ?, "
                                    "'refund')"),
                    { ids.newId(), QString::fromLatin1(s.supplier), s.amount });
                break;
            // Also left out of live. If the business filter failed, the 999 would show up in the
            // total, which is why that amount is so far from the 10 beside it.
            case K::OtherBusiness:
                exec(QStringLiteral("INSERT INTO supplier_payments (id, user_id, business_id, "
                                    "supplier_id, amount, entry_type) VALUES (?, 'u2', 'b2', ?, ?, "
                                    "'debt')"),
                    { ids.newId(), QString::fromLatin1(s.supplier), s.amount });
                break;
            case K::DeleteLastEntry:
                ASSERT_TRUE(awaitTask(provider.deleteSupplierPayment(lastEntryId())));
                // Mirrors the delete in the independent list. The two agree only while the newest
                // row in the table is also the last one pushed to live, so this step must not
                // follow a raw insert.
                live.pop_back();
                break;
            // live is left alone on purpose: the deleted supplier's entries are still expected in
            // its own figures and in the total.
            case K::DeleteSupplier:
                ASSERT_TRUE(awaitTask(provider.deleteSupplier(QString::fromLatin1(s.supplier))));
                break;
            }
        }
        // The rows inserted by raw SQL are unknown to the provider until it reads again. Without
        // the reload the refund and other-business cases would prove nothing.
        awaitTask(provider.reload());
        double total = 0;
        // The conditional picks which half of the pair the amount is added to, while total takes
        // it with its sign. A debt of 100 and a payment of 40 give the pair (100, 40) and a total
        // of 60.
        for (const auto &[supplier, debt, amount] : live) {
            (debt ? expected[supplier].first : expected[supplier].second) += amount;
            total += debt ? amount : -amount;
        }
        // Both suppliers are checked in each case. For one without entries, the map lookup creates
        // a pair of zeros, so the provider must report 0 for it.
        for (const char *s : { "s1", "s2" }) {
            const auto [debts, paid] = expected[s];
            // Compared with a tolerance because these are sums of doubles: 0.1 + 0.2 - 0.3 does
            // not come out as exactly 0.
            EXPECT_NEAR(provider.supplierDebtTotal(QString::fromLatin1(s)), debts, 1e-9) << s;
            EXPECT_NEAR(provider.supplierPaymentTotal(QString::fromLatin1(s)), paid, 1e-9) << s;
            EXPECT_NEAR(provider.supplierBalance(QString::fromLatin1(s)), debts - paid, 1e-9) << s;
        }
        EXPECT_NEAR(provider.totalSupplierDebt(), total, 1e-9);
    }
}

TEST_F(SupplierLedger, ADeletedSupplierLeavesTheListButItsEntriesStay)
{
    // Read before any write, to have the old updatedAt to compare with.
    const Supplier before = rows<Supplier>(QStringLiteral("id = 's2'")).value(0);
    ASSERT_TRUE(entry("s2", 80, QStringLiteral("debt")));
    ASSERT_TRUE(awaitTask(provider.deleteSupplier(QStringLiteral("s2"))));
    // There is no reload between the delete and these checks, so the delete itself must bring the
    // provider's list up to date while the 80 stays in the total.
    ASSERT_EQ(provider.supplierList().size(), 1);
    EXPECT_EQ(provider.supplierList().first().id, "s1");
    EXPECT_DOUBLE_EQ(provider.totalSupplierDebt(), 80);
    const Supplier gone = rows<Supplier>(QStringLiteral("id = 's2'")).value(0);
    // The deletion time must be exactly the clock's, whereas updatedAt is only required to be
    // later than the row's previous one.
    EXPECT_EQ(gone.deletedAt, clock.now());
    EXPECT_GT(gone.updatedAt, before.updatedAt) << "an edit is never stamped before its version";
    EXPECT_EQ(gone.version, 2);
    EXPECT_TRUE(gone.needsSync);
    EXPECT_EQ(count(QStringLiteral("supplier_payments")), 1) << "its entries are not touched";
}

// Every write names its row's business; a write that changes nothing says so and writes nothing.
TEST_F(SupplierLedger, WritesStayInsideTheBusinessAndReportNotFound)
{
    // Written by SQL because the provider is bound to b1. It gives the last case a real row to
    // miss, not merely an unknown id.
    exec(QStringLiteral("INSERT INTO supplier_payments (id, user_id, business_id, supplier_id, "
                        "amount, entry_type) VALUES ('theirs', 'u2', 'b2', 'sx', 9, 'debt')"));
    // Joins all column values of both tables into one string. There is no filter on deleted_at or
    // business, so a changed stamp, version or sync flag shows up as well as a changed amount.
    const QString before = run([](SqliteConnection &c) {
        QString out;
        for (const char *t : { "suppliers", "supplier_payments" })
            for (const Row &r : c.query(QStringLiteral("SELECT * FROM ") + QLatin1String(t)))
                for (const QVariant &v : r.values())
                    out += v.toString() + QLatin1Char('|');
        return out;
    });
    // Builds the string in the same way as before, so the two can be compared directly. It is a
    // lambda because it has to be read afresh after each write.
    const auto after = [&] {
        return run([](SqliteConnection &c) {
            QString out;
            for (const char *t : { "suppliers", "supplier_payments" })
                for (const Row &r : c.query(QStringLiteral("SELECT * FROM ") + QLatin1String(t)))
                    for (const QVariant &v : r.values())
                        out += v.toString() + QLatin1Char('|');
            return out;
        });
    };
    const struct
    {
        const char *name;
        // Holds the call and not a task, so a write starts only when the loop reaches its case.
        std::function<QCoro::Task<bool>()> write;
        // The expected text names the action that failed and then the reason. A supplier of
        // another business and one that does not exist give the same reason.
        const char *message;
    } cases[] = {
        { "delete another business's supplier", [&] { return provider.deleteSupplier("sx"); },
            "Tedarikçi silinemedi: Tedarikçi bulunamadı" },
        { "delete a supplier that is not there", [&] { return provider.deleteSupplier("nope"); },
            "Tedarikçi silinemedi: Tedarikçi bulunamadı" },
        { "edit another business's supplier",
            [&] { return provider.updateSupplier("sx", "", "Benim", "", ""); },
            "Tedarikçi güncellenemedi: Tedarikçi bulunamadı" },
        { "an entry for another business's supplier",
            [&] { return provider.addSupplierPayment(std::nullopt, "sx", 10, "debt"); },
            "Ödeme kaydedilemedi: Tedarikçi bulunamadı" },
        { "delete another business's entry",
            [&] { return provider.deleteSupplierPayment("theirs"); },
            "Ödeme silinemedi: Ödeme bulunamadı" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(awaitTask(c.write()));
        // A missing message becomes an empty string here, which matches none of the expected texts
        // and so fails the check.
        EXPECT_EQ(provider.errorMessage().value_or(QString()), QString::fromUtf8(c.message));
        EXPECT_EQ(after(), before);
    }

    // A supplier deleted once is not found the second time.
    ASSERT_TRUE(awaitTask(provider.deleteSupplier(QStringLiteral("s1"))));
    // These checks come after the loop because they do change the tables, and the snapshot in
    // before would no longer match.
    EXPECT_FALSE(awaitTask(provider.deleteSupplier(QStringLiteral("s1"))));
    EXPECT_FALSE(awaitTask(provider.addSupplierPayment(std::nullopt, "s1", 10, "debt")))
        << "no new entry for a deleted supplier";
}

TEST_F(SupplierLedger, AmountsFollowTheMoneyRule)
{
    ASSERT_TRUE(entry("s1", 10.005, QStringLiteral("debt")));
    // Reads the stored row, so the rounding must happen before the write and not only when a
    // balance is shown. The half goes up: 10.005 becomes 10.01.
    EXPECT_DOUBLE_EQ(rows<SupplierPayment>().value(0).amount, 10.01);
    EXPECT_DOUBLE_EQ(provider.supplierBalance(QStringLiteral("s1")), 10.01);
    // Zero, a negative amount and one that is too large are each refused.
    for (const double refused : { 0.0, -3.0, 1e12 })
        EXPECT_FALSE(entry("s1", refused, QStringLiteral("payment"))) << refused;
    // Only the accepted 10.01 is in the table, so the three refusals left no row behind.
    EXPECT_EQ(count(QStringLiteral("supplier_payments")), 1);
}

TEST_F(SupplierLedger, ANewSupplierIsTrimmedAndEmptyFieldsAreNone)
{
    // The arguments are address, name, notes and phone. The address is only blanks and the notes
    // are empty, and both must end up as no value instead of empty text.
    ASSERT_TRUE(awaitTask(provider.saveSupplier(
        QStringLiteral("  "), QStringLiteral("  Ay  "), QString(), QStringLiteral(" 0532 "))));
    // The query matches the exact name, so a name stored with its blanks would not be found.
    const Supplier s = rows<Supplier>(QStringLiteral("name = 'Ay'")).value(0);
    EXPECT_EQ(s.name, "Ay");
    EXPECT_EQ(s.phone, QStringLiteral("0532"));
    EXPECT_EQ(s.address, std::nullopt);
    EXPECT_EQ(s.notes, std::nullopt);
    EXPECT_EQ(s.email, std::nullopt);
    EXPECT_EQ(s.userId, "u1");
    EXPECT_TRUE(s.needsSync);
    EXPECT_EQ(provider.state(), FinanceProvider::State::loaded);
    // The two suppliers of b1 and the new one; sx belongs to b2 and is not listed.
    EXPECT_EQ(provider.supplierList().size(), 3);

    // An edit writes the typed fields, clears an emptied one and raises the version.
    ASSERT_TRUE(awaitTask(provider.updateSupplier(s.id, QStringLiteral("Kemeraltı"),
        QStringLiteral("Ay Toptan"), QStringLiteral("salı"), QString())));
    const Supplier edited = rows<Supplier>(QStringLiteral("id = ?"), { s.id }).value(0);
    EXPECT_EQ(edited.name, "Ay Toptan");
    // The edit passes an empty phone, which must remove the stored 0532 and not be taken as "leave
    // unchanged".
    EXPECT_EQ(edited.phone, std::nullopt);
    EXPECT_EQ(edited.address, QStringLiteral("Kemeraltı"));
    EXPECT_EQ(edited.notes, QStringLiteral("salı"));
    EXPECT_EQ(edited.version, s.version + 1);

    // The name is empty once trimmed, so the save is refused and the provider's state moves from
    // loaded to error.
    EXPECT_FALSE(
        awaitTask(provider.saveSupplier(QString(), QStringLiteral("   "), QString(), QString())));
    EXPECT_EQ(provider.state(), FinanceProvider::State::error);
}

TEST_F(SupplierLedger, TheAccountLessUsersRowsStayOnThisComputer)
{
    // Only the user changes; the business stays b1, so s1 and s2 can still be written to.
    provider.setBusiness(QStringLiteral("b1"), GuestModeService::guestUserId);
    EXPECT_FALSE(provider.writesNeedSync());
    ASSERT_TRUE(awaitTask(
        provider.saveSupplier(QString(), QStringLiteral("Misafir Toptan"), QString(), QString())));
    ASSERT_TRUE(entry("s1", 12, QStringLiteral("debt")));
    ASSERT_TRUE(awaitTask(provider.deleteSupplier(QStringLiteral("s2"))));
    // Covers an insert and a delete made by the guest. The same delete made by u1 sets needsSync,
    // as the deleted supplier test above expects.
    for (const Supplier &s : rows<Supplier>(QStringLiteral("name = 'Misafir Toptan' OR id = 's2'")))
        EXPECT_FALSE(s.needsSync) << s.name.toStdString();
    EXPECT_FALSE(rows<SupplierPayment>().value(0).needsSync);
}

TEST_F(SupplierLedger, NamesMeetWhateverTheirCaseAndBlanks)
{
    const struct
    {
        const char *typed;
        bool taken;
    } cases[] = { { "zeki toptan", true }, { "  ZEKİ TOPTAN ", true }, { "izmir gida", false },
        { "İZMİR GIDA", true }, { "Zeki", false }, { "", false } };
    for (const auto &c : cases)
        EXPECT_EQ(provider.hasSupplierNamed(QString::fromUtf8(c.typed)), c.taken) << c.typed;
}

// A goods receipt on credit books its debt to the supplier the suppliers screen shows, by the
// same name rule, rounded as money and counted by the same balance rule.
TEST_F(SupplierLedger, AGoodsReceiptOnCreditMeetsTheSameSupplierAndRule)
{
    addProduct(QStringLiteral("p1"), QStringLiteral("b1"), 0);
    addProduct(QStringLiteral("p2"), QStringLiteral("b1"), 0);
    // Puts s1 100 ahead first, so the receipt's debt has to be offset against an entry made
    // through the provider.
    ASSERT_TRUE(entry("s1", 100, QStringLiteral("payment")));
    StockEntryService receipts(accessor(), clock, ids);
    // The lines come to 3 × 0.335 = 1.005 plus 200, and 201.005 is booked as 201.01. The supplier
    // name differs from the stored one in case and blanks, so only the shared name rule can lead
    // it to s1.
    const auto booked = awaitTask(receipts.createStockEntryFromInvoice({ .businessId = "b1",
        .date = clock.now(),
        .lines = { { .productId = QStringLiteral("p1"),
                       .name = "Ürün p1",
                       .quantity = 3,
                       .unitPrice = 0.335 },
            { .productId = QStringLiteral("p2"),
                .name = "Ürün p2",
                .quantity = 1,
                .unitPrice = 200 } },
        .supplierName = QStringLiteral("  zeki TOPTAN "),
        .writeDebt = true,
        .userId = GuestModeService::guestUserId }));
    ASSERT_TRUE(booked.isSuccess()) << booked.failure().message().toStdString();
    // The three are s1, s2 and sx from the fixture; a fourth would mean the receipt had created
    // its own supplier.
    EXPECT_EQ(count(QStringLiteral("suppliers")), 3) << "no second Zeki Toptan";
    // Filtered by type because the payment of 100 is in the same table.
    const SupplierPayment debt
        = rows<SupplierPayment>(QStringLiteral("entry_type = 'debt'")).value(0);
    EXPECT_EQ(debt.supplierId, "s1");
    EXPECT_DOUBLE_EQ(debt.amount, 201.01) << "3 × 0.335 + 200 as money";
    EXPECT_DOUBLE_EQ(booked.value().totalAmount, debt.amount);
    EXPECT_FALSE(debt.needsSync) << "the account-less user's debt stays here";

    // The receipt service writes without going through the provider, so the provider sees the debt
    // only after a reload. The balance is then 201.01 - 100 = 101.01.
    awaitTask(provider.reload());
    EXPECT_DOUBLE_EQ(provider.supplierDebtTotal(QStringLiteral("s1")), 201.01);
    EXPECT_DOUBLE_EQ(provider.supplierBalance(QStringLiteral("s1")), 101.01);
    EXPECT_DOUBLE_EQ(provider.totalSupplierDebt(), 101.01);

    // A new name typed on the receipt is a supplier like any other, trimmed.
    ASSERT_TRUE(awaitTask(receipts.createStockEntryFromInvoice({ .businessId = "b1",
                              .date = clock.now(),
                              .lines = { { .productId = QStringLiteral("p1"),
                                  .name = "Ürün p1",
                                  .quantity = 1,
                                  .unitPrice = 5 } },
                              .supplierName = QStringLiteral(" Ege Toptan "),
                              .writeDebt = true,
                              .userId = QStringLiteral("u1") }))
                    .isSuccess());
    awaitTask(provider.reload());
    ASSERT_TRUE(provider.hasSupplierNamed(QStringLiteral("ege toptan")));
    // Found by exact name, so the supplier was stored without the outer blanks and with its
    // capitals as typed.
    const Supplier ege = rows<Supplier>(QStringLiteral("name = 'Ege Toptan'")).value(0);
    EXPECT_DOUBLE_EQ(provider.supplierBalance(ege.id), 5);
}

TEST_F(SupplierLedger, TheStatementIsPagedNewestFirst)
{
    for (int i = 0; i < 25; ++i) {
        // The amount doubles as the entry's place in time: 1 is the oldest and 25 the newest.
        ASSERT_TRUE(entry("s1", i + 1, QStringLiteral("debt")));
        // Moves the clock on after each entry so that no two share a time and the expected order
        // is definite.
        clock.advance(60 * 1000);
    }
    // Written last and for another supplier. If the statement were not limited to s1, this 7 would
    // be its newest entry and the second page would hold six.
    ASSERT_TRUE(entry("s2", 7, QStringLiteral("debt")));
    // The numbers are how many entries to skip and how many to return. The first page holds
    // amounts 25 down to 6 and the second 5 down to 1, with none repeated or lost at the boundary.
    const auto first = awaitTask(provider.supplierEntries(QStringLiteral("s1"), 0, 20));
    const auto second = awaitTask(provider.supplierEntries(QStringLiteral("s1"), 20, 20));
    ASSERT_TRUE(first.isSuccess() && second.isSuccess());
    ASSERT_EQ(first.value().size(), 20);
    ASSERT_EQ(second.value().size(), 5);
    EXPECT_DOUBLE_EQ(first.value().first().amount, 25) << "newest first";
    EXPECT_DOUBLE_EQ(second.value().last().amount, 1);
}

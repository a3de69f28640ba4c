#pragma once

// A ledger for the screen holders' tests: the shared test ledger with businesses b1 and b2, the
// real customer directory and product shelf over it, a recording ledger writer that moves balances
// like the engine does, and a session set to b1, signed in as u1.

#include "backend_client/backend_client.h"
#include "backend_client/settings_service.h"
#include "core/clock.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "features/auth/guest_mode_service.h"
#include "features/customers/database_customer_directory.h"
#include "features/ledger/ledger_postings.h"
#include "features/ledger/repository_product_shelf.h"
#include "features/products/product_repository.h"
#include "ui/ledger_screen_session.h"
#include "ui/snack_bars.h"

#include "support/counting_ids.h"
#include "support/test_ledger.h"

#include "database/app_database.h"
#include "database/sqlite_connection.h"

#include <qcoro/qcorofuture.h>

#include <functional>
#include <memory>

namespace kp::test {

/// Records the writes and applies them to the customer's balance, as the engine would; a
/// credit sale id that was written already is answered without a second write.
class RecordingLedger : public LedgerPostings
{
public:
    explicit RecordingLedger(db::AppDatabase &db)
        : m_db(db)
    { }

    QVector<CreditSaleInput> credits;
    QVector<PaymentInput> payments;
    /// The next write fails with this message.
    std::optional<QString> failNext;

    QCoro::Task<Result<QString>> createCreditSale(CreditSaleInput r) override
    {
        if (auto f = takeFailure())
            co_return Failure(*f);
        if (r.saleId)
            for (const auto &c : credits)
                if (c.saleId == r.saleId)
                    co_return Success(*r.saleId);
        double total = 0;
        for (const auto &l : r.lines)
            total += l.quantity * l.unitPrice;
        credits.append(r);
        co_await move(r.customerId, total);
        co_return Success(r.saleId.value_or(QStringLiteral("sale-%1").arg(credits.size())));
    }

    QCoro::Task<Result<QString>> createPayment(PaymentInput r) override
    {
        if (auto f = takeFailure())
            co_return Failure(*f);
        payments.append(r);
        co_await move(r.customerId, -r.amount);
        co_return Success(QStringLiteral("payment-%1").arg(payments.size()));
    }

private:
    std::optional<AppFailure> takeFailure()
    {
        if (!failNext)
            return std::nullopt;
        AppFailure f(*failNext, QStringLiteral("write_failed"));
        failNext.reset();
        return f;
    }
    QCoro::Task<> move(QString customerId, double by)
    {
        auto job = m_db.executor().run([customerId, by](db::SqliteConnection &c) {
            c.execute(QStringLiteral("UPDATE customers SET balance = balance + ? WHERE id = ?"),
                { by, customerId });
        });
        co_await job;
    }
    db::AppDatabase &m_db;
};

/// The account-less prompts' decisions, set by the test.
class ScriptedGuestPrompts : public GuestPromptPolicy
{
public:
    bool first = false;
    bool second = false;
    QCoro::Task<bool> shouldShowBackupPrompt() override { co_return std::exchange(first, false); }
    QCoro::Task<bool> shouldShowSecondBackupPrompt() override
    {
        co_return std::exchange(second, false);
    }
};

class ScreenFixture
{
public:
    ScreenFixture()
    {
        const db::DatabaseHandle access = ledger.handle();
        customers = std::make_unique<DatabaseCustomerDirectory>(access,
            std::make_shared<CustomerRepository>(access, clock, ids),
            [this](QString businessId) { return guestMode.countGuestCustomers(businessId); });
        products = std::make_unique<RepositoryProductShelf>(
            std::make_shared<ProductRepository>(access, clock, ids));
        writer = std::make_unique<RecordingLedger>(ledger.database());
        ledger.sync([](db::SqliteConnection &c) {
            db::AppDatabase::insertBusiness(
                c, db::BusinessesCompanion::insert("b1", "u1", "Bakkal"));
            db::AppDatabase::insertBusiness(
                c, db::BusinessesCompanion::insert("b2", "u2", "Başka"));
        });
        session.setBusinessId(QStringLiteral("b1"));
        session.setBusinessName(QStringLiteral("Bakkal"));
        session.setBusinessOwnerId(QStringLiteral("u1"));
        session.setSignedInUserId(QStringLiteral("u1"));
        session.setOwnerOrAdmin(true);
        session.setClock(&clock);
        session.setIds(&ids);
        session.setServices(customers.get(), writer.get(), writer.get(), products.get());
        session.setGuestPrompts(&guest);
        session.setDatabase(&ledger.database());
        LedgerScreenSession::setInstance(&session);
        SettingsService::setInstance(settings);
        SnackBars::instance().dismiss();
    }

    ~ScreenFixture()
    {
        SettingsService::setInstance(nullptr);
        LedgerScreenSession::setInstance(nullptr);
    }

    void addCustomer(const QString &id, const QString &name, double balance = 0,
        std::optional<QString> phone = std::nullopt, const QString &user = QStringLiteral("u1"),
        const QString &business = QStringLiteral("b1"))
    {
        const auto at = clock.now().addSecs(m_rows++);
        ledger.sync([=](db::SqliteConnection &c) {
            auto row = db::CustomersCompanion::insert(id, user, business, name);
            row.balance = balance;
            row.phone = phone;
            row.createdAt = at;
            row.updatedAt = at;
            db::AppDatabase::insertCustomer(c, row);
        });
    }

    void addProduct(const QString &id, const QString &name, double price, double stock = 10,
        std::optional<QString> barcode = std::nullopt)
    {
        ledger.sync([=](db::SqliteConnection &c) {
            auto row = db::ProductsCompanion::insert(id, "u1", "b1", name, price);
            row.stockQuantity = stock;
            row.barcode = barcode;
            db::AppDatabase::insertProduct(c, row);
        });
    }

    double balanceOf(const QString &customerId)
    {
        return ledger
            .scalar(QStringLiteral("SELECT balance FROM customers WHERE id = ?"), { customerId })
            .toDouble();
    }

    int customerCount() { return ledger.count(QStringLiteral("SELECT COUNT(*) FROM customers")); }

    TestLedger ledger;
    /// The customer directory reads a search's exact count this many search keys per job
    /// (a book of more than three jobs' worth is counted capped first, then in parts).
    void readCustomerSummariesInJobsOf(qint64 keys)
    {
        const db::DatabaseHandle access = ledger.handle();
        customers = std::make_unique<DatabaseCustomerDirectory>(
            access, std::make_shared<CustomerRepository>(access, clock, ids),
            [this](QString businessId) { return guestMode.countGuestCustomers(businessId); }, keys);
        session.setServices(customers.get(), writer.get(), writer.get(), products.get());
    }

    FakeClock clock;
    /// Ids that differ in their first characters, so sales in one instant get distinct numbers.
    CountingIds ids;
    /// The account-less counts over this ledger.
    GuestModeService guestMode { std::make_shared<SecureStore>(
                                     std::make_shared<MemorySecureStoreBackend>()),
        ledger.handle(), clock, ids };
    std::unique_ptr<DatabaseCustomerDirectory> customers;
    std::unique_ptr<RepositoryProductShelf> products;
    /// The ledger writes of the screens, recorded.
    std::unique_ptr<RecordingLedger> writer;
    ScriptedGuestPrompts guest;
    LedgerScreenSession session { nullptr };
    /// The secure store behind the process-wide settings (the due days of new credits).
    std::shared_ptr<MemorySecureStoreBackend> settingsStore
        = std::make_shared<MemorySecureStoreBackend>();
    std::shared_ptr<SettingsService> settings = std::make_shared<SettingsService>(
        std::make_shared<SecureStore>(settingsStore),
        []() -> BackendClient & { return BackendClient::instance(); }, clock);

private:
    int m_rows = 0;
};

} // namespace kp::test

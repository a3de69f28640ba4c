#pragma once

// The app's one finance state: for one business and one date range it holds the expenses,
// the daily incomes, the supplier payments and ledger entries, the suppliers and the range's
// summary, and it writes the expenses, incomes and supplier entries the user enters. Rows are
// written with needs_sync (but for the account-less user) and reach the backend through the
// sync engine, which notices local writes.
//
//   provider.setBusiness(businessId, userId);
//   co_await provider.reload();
//   const bool saved = co_await provider.addExpense(std::nullopt, id, "kira", now, 1250.5);
//
// Amounts are refused before any write when they are not finite, not above 0 or at or above
// the money limit, and are stored rounded to the kuruş.

#include "core/clock.h"
#include "features/finance/expense_category.h"
#include "features/finance/finance_repository.h"
#include "features/finance/supplier_ledger_reader.h"
#include "features/products/supplier_ledger_writer.h"

#include "database/database_handle.h"
#include "database/rows/records.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

/// The figures of a range: invoice purchases, supplier payments and the POS and cash incomes.
struct FinanceSummary
{
    double totalPurchases = 0;
    double totalSupplierPayments = 0;
    double totalPosIncome = 0;
    double totalCashIncome = 0;
    double totalIncome = 0;
    /// Incomes − supplier payments; expenses and supplier debts never count.
    double balance = 0;
    bool operator==(const FinanceSummary &) const = default;
};

/// Sums the range's invoices, supplier payments ("payment" entries only) and POS and cash
/// incomes; "other" incomes count nowhere. Runs on the database thread.
FinanceSummary computeFinanceSummary(db::SqliteConnection &c, const QString &businessId,
    const QDateTime &start, const QDateTime &end);

class FinanceProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app's one finance state lives in the holder registry")

public:
    enum class State { initial, loading, loaded, saving, error };
    Q_ENUM(State)

    /// The expense list holds at most this many rows; the header figures count them all.
    static constexpr int kExpenseListCap = 500;

    explicit FinanceProvider(db::DatabaseHandle database = {}, Clock &clock = Clock::system(),
        IdSource &ids = IdSource::system(), QObject *parent = nullptr);

    State state() const { return m_state; }
    std::optional<QString> businessId() const { return m_businessId; }
    std::optional<QString> userId() const { return m_userId; }
    /// The last failure text; a later success does not clear it.
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QDateTime startDate() const { return m_startDate; }
    QDateTime endDate() const { return m_endDate; }
    /// The range's supplier payments ("payment" entries), newest first.
    const QVector<db::SupplierPayment> &supplierPayments() const { return m_supplierPayments; }
    const QVector<db::DailyIncome> &dailyIncomes() const { return m_dailyIncomes; }
    const QVector<db::Expense> &expenseList() const { return m_expenses; }
    const QVector<db::Supplier> &supplierList() const { return m_suppliers; }
    std::optional<FinanceSummary> summary() const { return m_summary; }
    double expenseTotal() const { return m_expenseTotal; }
    int expenseCount() const { return m_expenseCount; }

    /// The business shown and written, and the user new rows carry.
    void setBusiness(const QString &businessId, const QString &userId);
    /// From local midnight of start's day to 23:59:59.999 of end's day; then reloads.
    void setDateRange(const QDate &start, const QDate &end);

    /// The five loads; a failure of any sets "Veriler yüklenemedi: {0}" and the error state.
    QCoro::Task<> reload();

    QCoro::Task<bool> addSupplierPayment(std::optional<QString> notes, QString supplierId,
        double amount, QString entryType = QStringLiteral("payment"),
        std::optional<QString> receiptNumber = std::nullopt);
    /// One row per business, day and type: saving a type again for a day replaces its amount.
    QCoro::Task<bool> addDailyIncome(
        std::optional<QString> description, QDateTime date, QString incomeType, double amount);
    /// An expense id that exists already writes nothing (a form saved twice is one expense).
    QCoro::Task<bool> addExpense(std::optional<QString> description,
        std::optional<QString> expenseId, QString categoryKey, QDateTime date, double amount);
    QCoro::Task<bool> deleteSupplierPayment(QString id);
    QCoro::Task<bool> deleteDailyIncome(QString id);
    QCoro::Task<bool> deleteExpense(QString id);

    // ---- suppliers and their ledger ----
    /// A live supplier of the list has this name (SupplierLedgerWriter::nameKey).
    bool hasSupplierNamed(const QString &name) const;
    /// Inserts a supplier (texts trimmed, empty ones none) and reloads the supplier list;
    /// false with "Tedarikçi kaydedilemedi: {0}" and the error state on failure.
    QCoro::Task<bool> saveSupplier(QString address, QString name, QString note, QString phone);
    /// Writes the typed fields over the supplier of the business and reloads the list; false
    /// with "Tedarikçi güncellenemedi: {0}" (a supplier that is gone: "Tedarikçi bulunamadı").
    QCoro::Task<bool> updateSupplier(
        QString id, QString address, QString name, QString note, QString phone);
    /// Soft-deletes the supplier of the business (its ledger entries stay) and reloads the
    /// list; false with "Tedarikçi silinemedi: {0}". The state does not change.
    QCoro::Task<bool> deleteSupplier(QString id);
    /// debts(S), paid(S) and balance(S) of the balance rule (SupplierLedgerReader).
    double supplierDebtTotal(const QString &supplierId) const;
    double supplierPaymentTotal(const QString &supplierId) const;
    double supplierBalance(const QString &supplierId) const;
    /// What the shop owes all its suppliers, deleted ones included.
    double totalSupplierDebt() const { return m_supplierFigures.total; }
    /// A page of the supplier's entries, newest payment_date first.
    QCoro::Task<Result<QVector<db::SupplierPayment>>> supplierEntries(
        QString supplierId, int offset, int limit);
    /// Rows written now travel to the backend: false only for the account-less user.
    bool writesNeedSync() const;

Q_SIGNALS:
    /// Anything the screens show changed.
    void changed();

private:
    QCoro::Task<> loadSuppliers();
    QCoro::Task<> loadSupplierPayments();
    QCoro::Task<> loadDailyIncomes();
    QCoro::Task<> loadExpenses();
    QCoro::Task<> loadSummary();
    /// Runs work as one job; raises its failure so the loads can tell the caller.
    template <typename F> auto read(F work) -> QCoro::Task<db::CallValueOf<F>>;
    /// The refusal of an amount before any write, or none when it may be written.
    static std::optional<QString> amountRefusal(double amount);
    using WriteJob = std::function<void(db::SqliteConnection &)>;
    /// Checks the ids and the amount (and, oneAtATime, that no save runs), then runs the job
    /// made by makeJob in one transaction and reloads everything, or only the expenses.
    QCoro::Task<bool> runWrite(double amount, bool oneAtATime, std::function<WriteJob()> makeJob,
        QString failureKey, QString code, bool expensesOnly);
    using SoftDelete
        = void (*)(db::SqliteConnection &, const QString &, const QString &, const QDateTime &);
    /// Deletes the row of the business, then reloads everything, or only the expenses.
    QCoro::Task<bool> softDeleteRow(
        QString id, SoftDelete remove, QString failureKey, QString code, bool expensesOnly);
    bool requireIds();
    /// Runs a supplier write in one transaction, then reloads the supplier list only.
    QCoro::Task<bool> runSupplierWrite(
        std::function<void(db::SqliteConnection &)> job, QString failureKey, bool changeState);
    void fail(const QString &messageKey, const AppException &failure, bool changeState);
    void setState(State state);
    bool uploads() const;

    db::DatabaseHandle m_database;
    Clock &m_clock;
    IdSource &m_ids;
    State m_state = State::initial;
    std::optional<QString> m_businessId;
    std::optional<QString> m_userId;
    std::optional<QString> m_errorMessage;
    QDateTime m_startDate;
    QDateTime m_endDate;
    QVector<db::SupplierPayment> m_supplierPayments;
    SupplierLedgerFigures m_supplierFigures;
    QVector<db::DailyIncome> m_dailyIncomes;
    QVector<db::Expense> m_expenses;
    QVector<db::Supplier> m_suppliers;
    std::optional<FinanceSummary> m_summary;
    double m_expenseTotal = 0;
    int m_expenseCount = 0;
};

} // namespace kp

/*
 * Loads one business's finance figures for a date range into memory and writes incomes, expenses,
 * supplier entries and suppliers. Reads go through read() or a job of their own; reload() runs the
 * five loads in turn and reports the first failure. Writes go through runWrite(), softDeleteRow()
 * or runSupplierWrite(), which run one transaction and then reread the affected lists. Coroutines
 * that use members after an await hold a QPointer, since the provider can be destroyed meanwhile.
 * The business must be set before loading, and changed() tells screens to look again.
 */
#include "features/finance/finance_provider.h"

#include "core/money.h"
#include "core/translation_service.h"
#include "features/auth/guest_mode_service.h"

#include "database/record_statements.h"

#include <QPointer>

#include <algorithm>

#include <cmath>

namespace kp {

using db::SqliteConnection;

namespace {

const QString kNotFound = QStringLiteral("not_found");

QDateTime startOfDay(const QDate &d)
{
    return QDateTime(d, QTime(0, 0), Qt::LocalTime);
}

QDateTime endOfDayOf(const QDate &d)
{
    return QDateTime(d, QTime(23, 59, 59, 999), Qt::LocalTime);
}

double sumOf(const auto &rows)
{
    double sum = 0;
    for (const auto &r : rows)
        sum += r.amount;
    return sum;
}

} // namespace

// Purchases are reported beside the balance and do not enter it. With 300 by POS, 200 in cash, 120
// paid to suppliers and 1000 purchased, the income is 500 and the balance 380.
FinanceSummary computeFinanceSummary(
    SqliteConnection &c, const QString &businessId, const QDateTime &start, const QDateTime &end)
{
    FinanceSummary s;
    s.totalPurchases = FinanceRepository::purchasesTotal(c, businessId, start, end);
    s.totalSupplierPayments = sumOf(FinanceRepository::getSupplierPayments(
        c, businessId, start, end, QStringLiteral("payment")));
    s.totalPosIncome = sumOf(
        FinanceRepository::getDailyIncomes(c, businessId, start, end, QStringLiteral("pos")));
    s.totalCashIncome = sumOf(
        FinanceRepository::getDailyIncomes(c, businessId, start, end, QStringLiteral("cash")));
    s.totalIncome = s.totalPosIncome + s.totalCashIncome;
    s.balance = s.totalIncome - s.totalSupplierPayments;
    return s;
}

FinanceProvider::FinanceProvider(
    db::DatabaseHandle database, Clock &clock, IdSource &ids, QObject *parent)
    : QObject(parent)
    , m_database(std::move(database))
    , m_clock(clock)
    , m_ids(ids)
{
    const QDate today = m_clock.now().toLocalTime().date();
    // Thirty days back plus today makes 31 calendar days: on 31 March the range opens at midnight
    // on 1 March. It does not move with the clock afterwards; only setDateRange() changes it.
    m_startDate = startOfDay(today.addDays(-30));
    m_endDate = endOfDayOf(today);
}

// Empty texts become unset ids, so later checks have one thing to test. Nothing is read or
// signalled here, and the lists keep their former rows until a reload.
void FinanceProvider::setBusiness(const QString &businessId, const QString &userId)
{
    m_businessId = businessId.isEmpty() ? std::nullopt : std::optional<QString>(businessId);
    m_userId = userId.isEmpty() ? std::nullopt : std::optional<QString>(userId);
}

void FinanceProvider::setDateRange(const QDate &start, const QDate &end)
{
    m_startDate = startOfDay(start);
    m_endDate = endOfDayOf(end);
    emit changed();
    // The reload is started and not awaited: a QCoro task begins at once and runs on after its
    // Task object is gone.
    auto run = reload();
    Q_UNUSED(run)
}

void FinanceProvider::setState(State state)
{
    m_state = state;
    emit changed();
}

bool FinanceProvider::uploads() const
{
    return m_userId != GuestModeService::guestUserId;
}

// ---- loading ----

template <typename F> auto FinanceProvider::read(F work) -> QCoro::Task<db::CallValueOf<F>>
{
    auto task = m_database.job(std::move(work),
        { AppFailure(translate(QStringLiteral("Veriler yüklenemedi")),
            QStringLiteral("finance_load_failed")) });
    auto result = co_await task;
    // Thrown rather than returned, so that a load stops here and leaves its stored rows as they
    // were; reload() and the write helpers catch it.
    if (result.isFailure())
        throw result.failure();
    co_return result.takeValue();
}

// Emits nothing itself: reload() and runSupplierWrite() signal after it. A new caller has to emit
// changed() too, or screens are not told of the new list.
QCoro::Task<> FinanceProvider::loadSuppliers()
{
    if (!m_businessId)
        co_return;
    auto task = read([id = *m_businessId](
                         SqliteConnection &c) { return FinanceRepository::getSuppliers(c, id); });
    QPointer<FinanceProvider> self(this);
    auto rows = co_await task;
    if (!self)
        co_return;
    m_suppliers = std::move(rows);
}

QCoro::Task<> FinanceProvider::loadSupplierPayments()
{
    if (!m_businessId)
        co_return;
    auto task
        = read([id = *m_businessId, start = m_startDate, end = m_endDate](SqliteConnection &c) {
              // The payments cover the chosen range, while the supplier figures are asked for
              // without dates. One job reads both, and they are stored together under a single
              // changed().
              return std::make_pair(FinanceRepository::getSupplierPayments(
                                        c, id, start, end, SupplierLedgerWriter::payment),
                  SupplierLedgerReader::figures(c, id));
          });
    QPointer<FinanceProvider> self(this);
    auto [payments, figures] = co_await task;
    if (!self)
        co_return;
    m_supplierPayments = payments;
    m_supplierFigures = figures;
    emit changed();
}

QCoro::Task<> FinanceProvider::loadDailyIncomes()
{
    if (!m_businessId)
        co_return;
    auto task
        = read([id = *m_businessId, start = m_startDate, end = m_endDate](SqliteConnection &c) {
              return FinanceRepository::getDailyIncomes(c, id, start, end);
          });
    QPointer<FinanceProvider> self(this);
    auto rows = co_await task;
    if (!self)
        co_return;
    m_dailyIncomes = std::move(rows);
    emit changed();
}

QCoro::Task<> FinanceProvider::loadExpenses()
{
    if (!m_businessId)
        co_return;
    auto task = read([id = *m_businessId, start = m_startDate, end = m_endDate](
                         SqliteConnection &c) {
        // The totals are computed apart from the list because the list is capped: with 620
        // expenses in the range it holds 500 rows while the count is 620.
        return std::make_pair(FinanceRepository::getExpenses(c, id, start, end, kExpenseListCap),
            expenseTotals(c, id, start, end));
    });
    QPointer<FinanceProvider> self(this);
    auto [rows, totals] = co_await task;
    if (!self)
        co_return;
    m_expenses = rows;
    m_expenseCount = totals.count;
    m_expenseTotal = totals.amount;
    emit changed();
}

QCoro::Task<> FinanceProvider::loadSummary()
{
    if (!m_businessId)
        co_return;
    auto task = read([id = *m_businessId, start = m_startDate, end = m_endDate](
                         SqliteConnection &c) { return computeFinanceSummary(c, id, start, end); });
    QPointer<FinanceProvider> self(this);
    auto summary = co_await task;
    if (!self)
        co_return;
    m_summary = summary;
    emit changed();
}

// Without a business this returns with the state untouched. Otherwise the state passes through
// loading and ends as loaded or error; a load's AppException is not passed on, so a caller has to
// look at the state.
QCoro::Task<> FinanceProvider::reload()
{
    if (!m_businessId)
        co_return;
    QPointer<FinanceProvider> self(this);
    setState(State::loading);
    std::optional<AppException> failed;
    // Each load stores what it read even when another fails.
    for (auto load : { &FinanceProvider::loadSuppliers, &FinanceProvider::loadSupplierPayments,
             &FinanceProvider::loadDailyIncomes, &FinanceProvider::loadExpenses,
             &FinanceProvider::loadSummary }) {
        try {
            auto task = (this->*load)();
            co_await task;
        } catch (const AppException &e) {
            // Only the first failure is kept for the message: if suppliers and expenses both fail,
            // the suppliers' reason is shown.
            if (!failed)
                failed = e;
        }
        if (!self)
            co_return;
    }
    if (failed) {
        m_errorMessage
            = translate(QStringLiteral("Veriler yüklenemedi: {0}"), { db::failureText(*failed) });
        setState(State::error);
    } else {
        setState(State::loaded);
    }
}

// ---- writes ----

std::optional<QString> FinanceProvider::amountRefusal(double amount)
{
    // NaN and infinity are caught first to get their own message; positive infinity would
    // otherwise pass the test for being above zero.
    if (!std::isfinite(amount))
        return translate(QStringLiteral("Geçerli bir tutar girin"));
    if (!(amount > 0))
        return translate(QStringLiteral("Tutar sıfırdan büyük olmalı"));
    // The limit is tested on the rounded amount, because rounding to the kuruş can lift an amount
    // just below the limit up to it.
    if (!isMoneyWithinLimit(roundToKurus(amount)))
        return moneyLimitError();
    return std::nullopt;
}

bool FinanceProvider::requireIds()
{
    if (m_businessId && m_userId)
        return true;
    m_errorMessage = translate(QStringLiteral("Business veya User ID eksik"));
    emit changed();
    return false;
}

void FinanceProvider::fail(const QString &messageKey, const AppException &failure, bool changeState)
{
    m_errorMessage = translate(messageKey, { db::failureText(failure) });
    // Set directly instead of through setState(), so message and state go out under one changed().
    if (changeState)
        m_state = State::error;
    emit changed();
}

// The order of the checks matters: makeJob dereferences both ids, so it is called only once they
// are known to be present and the amount is accepted. It runs before the first await, while the
// provider still exists, and hands the database a job made of copied values.
QCoro::Task<bool> FinanceProvider::runWrite(double amount, bool oneAtATime,
    std::function<WriteJob()> makeJob, QString failureKey, QString code, bool expensesOnly)
{
    if (!requireIds())
        co_return false;
    if (const auto refused = amountRefusal(amount)) {
        m_errorMessage = refused;
        emit changed();
        co_return false;
    }
    // Tested before this call sets saving itself, otherwise it would refuse its own write. The
    // refusal is silent: no message and no signal.
    if (oneAtATime && m_state == State::saving)
        co_return false;
    QPointer<FinanceProvider> self(this);
    setState(State::saving);
    auto task = m_database.transaction(makeJob(), { AppFailure(translate(failureKey), code) });
    const Result<> written = co_await task;
    // With the provider gone there is no list to refresh, but the caller still learns whether the
    // write went through.
    if (!self)
        co_return written.isSuccess();
    const QString messageKey = failureKey + QStringLiteral(": {0}");
    if (written.isFailure()) {
        fail(messageKey, written.failure(), true);
        co_return false;
    }
    if (expensesOnly) {
        // An expense changes neither the summary nor the other lists.
        try {
            auto loading = loadExpenses();
            co_await loading;
        } catch (const AppException &e) {
            // The write has succeeded by now, so false reports the failed reread; saving again
            // with the same expense id adds no second row.
            if (self)
                fail(messageKey, e, true);
            co_return false;
        }
    } else {
        auto reloading = reload();
        co_await reloading;
    }
    if (self)
        setState(State::loaded);
    co_return true;
}

// Saves may overlap here, and each draws its own id, so calling twice makes two entries. Types
// other than "payment" do not appear in the payment list or the summary, which ask for that type
// alone.
QCoro::Task<bool> FinanceProvider::addSupplierPayment(std::optional<QString> notes,
    QString supplierId, double amount, QString entryType, std::optional<QString> receiptNumber)
{
    auto makeJob = [=, this] {
        const SupplierEntryInput entry { .id = m_ids.newId(),
            .userId = *m_userId,
            .businessId = *m_businessId,
            .supplierId = supplierId,
            .amount = amount,
            .entryType = entryType,
            .receiptNumber = receiptNumber,
            .notes = notes,
            .date = m_clock.now() };
        return WriteJob([entry, now = m_clock.now()](SqliteConnection &c) {
            SupplierLedgerWriter::insertEntry(c, entry, now);
        });
    };
    return runWrite(amount, false, makeJob, QStringLiteral("Ödeme kaydedilemedi"),
        QStringLiteral("add_supplier_payment_failed"), false);
}

QCoro::Task<bool> FinanceProvider::addDailyIncome(
    std::optional<QString> description, QDateTime date, QString incomeType, double amount)
{
    auto makeJob = [=, this] {
        return WriteJob([businessId = *m_businessId, userId = *m_userId, description, date,
                            incomeType, amount = roundToKurus(amount), upload = uploads(),
                            now = m_clock.now(), id = m_ids.newId()](SqliteConnection &c) {
            // Search and write share one transaction, so the row found is the row replaced. Saving
            // 100 and then 250 in cash for one day leaves a single row of 250.
            auto found = FinanceRepository::findDailyIncomeOfDay(c, businessId, date, incomeType);
            if (!found) {
                db::AppDatabase::insertDailyIncome(c,
                    db::DailyIncomesCompanion::insert(id, userId, businessId, amount, date,
                        { .incomeType = incomeType,
                            .description = description,
                            .notes = std::nullopt,
                            .needsSync = upload }));
                return;
            }
            // Saving a type again for a day replaces its amount; nothing is added up.
            db::DailyIncome row = *found;
            // The row keeps its id, user and date; amount, description, sync mark and update time
            // are new, and any earlier notes are dropped.
            row.amount = amount;
            row.description = description;
            row.notes = std::nullopt;
            row.needsSync = upload;
            row.updatedAt = now;
            FinanceRepository::replaceDailyIncome(c, row);
        });
    };
    return runWrite(amount, true, makeJob, QStringLiteral("Gelir kaydedilemedi"),
        QStringLiteral("add_daily_income_failed"), false);
}

QCoro::Task<bool> FinanceProvider::addExpense(std::optional<QString> description,
    std::optional<QString> expenseId, QString categoryKey, QDateTime date, double amount)
{
    auto makeJob = [=, this] {
        return WriteJob(
            [id = expenseId.value_or(m_ids.newId()), businessId = *m_businessId, userId = *m_userId,
                description, categoryKey, date, amount = roundToKurus(amount),
                upload = uploads()](SqliteConnection &c) {
                // A known id counts as a successful write even if the other fields differ: after
                // 50 is stored, saving the same id with 80 leaves 50.
                if (db::findRecordById<db::Expense>(c, id))
                    return; // the same form saved again
                db::AppDatabase::insertExpense(c,
                    db::ExpensesCompanion::insert(id, userId, businessId, amount, categoryKey, date,
                        { .description = description, .needsSync = upload }));
            });
    };
    return runWrite(amount, true, makeJob, QStringLiteral("Gider kaydedilemedi"),
        QStringLiteral("add_expense_failed"), true);
}

// Does not check the ids first: an unset business goes along as an empty text. The saving state is
// not used and a failed delete leaves the state alone, but a full reload, used for rows the
// summary may count, still moves it through loading.
QCoro::Task<bool> FinanceProvider::softDeleteRow(
    QString id, SoftDelete remove, QString failureKey, QString code, bool expensesOnly)
{
    QPointer<FinanceProvider> self(this);
    auto task = m_database.transaction(
        [id, remove, businessId = m_businessId.value_or(QString()), now = m_clock.now()](
            SqliteConnection &c) { remove(c, businessId, id, now); },
        { AppFailure(translate(failureKey), code), { kNotFound } });
    const Result<> done = co_await task;
    if (!self)
        co_return done.isSuccess();
    const QString messageKey = failureKey + QStringLiteral(": {0}");
    if (done.isFailure()) {
        fail(messageKey, done.failure(), false);
        co_return false;
    }
    if (!expensesOnly) {
        auto reloading = reload();
        co_await reloading;
        co_return true;
    }
    // An expense changes neither the summary nor the other lists.
    try {
        auto loading = loadExpenses();
        co_await loading;
    } catch (const AppException &e) {
        // The row is already deleted, so a failed reread leaves a message while the result stays
        // true.
        if (self)
            fail(messageKey, e, false);
    }
    co_return true;
}

// The full reload is needed because a payment counts in both the payment list and the summary's
// balance.
QCoro::Task<bool> FinanceProvider::deleteSupplierPayment(QString id)
{
    return softDeleteRow(id, &FinanceRepository::softDeleteSupplierPayment,
        QStringLiteral("Ödeme silinemedi"), QStringLiteral("delete_supplier_payment_failed"),
        false);
}

QCoro::Task<bool> FinanceProvider::deleteDailyIncome(QString id)
{
    return softDeleteRow(id, &FinanceRepository::softDeleteDailyIncome,
        QStringLiteral("Gelir silinemedi"), QStringLiteral("delete_daily_income_failed"), false);
}

QCoro::Task<bool> FinanceProvider::deleteExpense(QString id)
{
    return softDeleteRow(id, &FinanceRepository::softDeleteExpense,
        QStringLiteral("Gider silinemedi"), QStringLiteral("delete_expense_failed"), true);
}

// ---- suppliers ----

bool FinanceProvider::writesNeedSync() const
{
    return SupplierLedgerWriter::writesNeedSync(m_userId.value_or(QString()));
}

// Looks only in the loaded list, so before the first load no name is found. Both names pass
// through nameKey(), so they match whenever their keys do.
bool FinanceProvider::hasSupplierNamed(const QString &name) const
{
    const QString key = SupplierLedgerWriter::nameKey(name);
    return std::any_of(m_suppliers.cbegin(), m_suppliers.cend(),
        [&](const db::Supplier &s) { return SupplierLedgerWriter::nameKey(s.name) == key; });
}

// The figures are those stored by the last loadSupplierPayments(); a supplier write does not
// refresh them. For an unknown id value() returns a default-made entry and adds nothing to the
// table.
double FinanceProvider::supplierDebtTotal(const QString &supplierId) const
{
    return m_supplierFigures.bySupplier.value(supplierId).debts;
}

double FinanceProvider::supplierPaymentTotal(const QString &supplierId) const
{
    return m_supplierFigures.bySupplier.value(supplierId).paid;
}

double FinanceProvider::supplierBalance(const QString &supplierId) const
{
    return m_supplierFigures.bySupplier.value(supplierId).balance();
}

// With changeState the state goes to saving and ends as loaded or error; without it, only the
// message and changed() tell the outcome. The job arrives ready built, before requireIds() has
// run, so callers must fill it without dereferencing the ids.
QCoro::Task<bool> FinanceProvider::runSupplierWrite(
    std::function<void(SqliteConnection &)> job, QString failureKey, bool changeState)
{
    if (!requireIds())
        co_return false;
    QPointer<FinanceProvider> self(this);
    if (changeState)
        setState(State::saving);
    auto task = m_database.transaction(std::move(job),
        { AppFailure(translate(failureKey), QStringLiteral("supplier_write_failed")),
            { kNotFound, QStringLiteral("invalid_supplier_name") } });
    const Result<> written = co_await task;
    if (!self)
        co_return written.isSuccess();
    const QString messageKey = failureKey + QStringLiteral(": {0}");
    if (written.isFailure()) {
        fail(messageKey, written.failure(), changeState);
        co_return false;
    }
    try {
        auto loading = loadSuppliers();
        co_await loading;
    } catch (const AppException &e) {
        if (self)
            fail(messageKey, e, changeState);
        co_return false;
    }
    if (!self)
        co_return true;
    // loadSuppliers() does not signal, so both branches must; setState() emits changed() by
    // itself.
    if (changeState)
        setState(State::loaded);
    else
        emit changed();
    co_return true;
}

QCoro::Task<bool> FinanceProvider::saveSupplier(
    QString address, QString name, QString note, QString phone)
{
    // SupplierFields is filled by position as name, phone, address, note, unlike the order of the
    // parameters. All four are QString, so a swap would compile and store an address as a phone
    // number. value_or() is used because the lambda is built before the ids are checked; if one is
    // unset, requireIds() refuses and the empty text is never written.
    return runSupplierWrite(
        [id = m_ids.newId(), userId = m_userId.value_or(QString()),
            businessId = m_businessId.value_or(QString()), now = m_clock.now(),
            fields = SupplierFields { name, phone, address, note }](SqliteConnection &c) {
            SupplierLedgerWriter::insertSupplier(c, id, userId, businessId, fields, now);
        },
        QStringLiteral("Tedarikçi kaydedilemedi"), true);
}

QCoro::Task<bool> FinanceProvider::updateSupplier(
    QString id, QString address, QString name, QString note, QString phone)
{
    return runSupplierWrite(
        [id, userId = m_userId.value_or(QString()), businessId = m_businessId.value_or(QString()),
            now = m_clock.now(),
            fields = SupplierFields { name, phone, address, note }](SqliteConnection &c) {
            SupplierLedgerWriter::updateSupplier(c, businessId, id, fields, userId, now);
        },
        QStringLiteral("Tedarikçi güncellenemedi"), true);
}

// Passing false keeps a failed delete from putting the whole provider in the error state; the list
// is still reread after a successful one.
QCoro::Task<bool> FinanceProvider::deleteSupplier(QString id)
{
    return runSupplierWrite(
        [id, userId = m_userId.value_or(QString()), businessId = m_businessId.value_or(QString()),
            now = m_clock.now()](SqliteConnection &c) {
            SupplierLedgerWriter::deleteSupplier(c, businessId, id, userId, now);
        },
        QStringLiteral("Tedarikçi silinemedi"), false);
}

// Hands the page to the caller and stores nothing, so a failure comes back inside the Result and
// not through errorMessage(). Without a business the page is empty and counts as a success. No
// member is used after the await, so no QPointer is held.
QCoro::Task<Result<QVector<db::SupplierPayment>>> FinanceProvider::supplierEntries(
    QString supplierId, int offset, int limit)
{
    if (!m_businessId)
        co_return Success(QVector<db::SupplierPayment> {});
    auto task = m_database.job(
        [businessId = *m_businessId, supplierId, offset, limit](SqliteConnection &c) {
            return SupplierLedgerReader::entries(c, businessId, supplierId, offset, limit);
        },
        { AppFailure(translate(QStringLiteral("Hesap dökümü yüklenemedi")),
            QStringLiteral("supplier_entries_failed")) });
    co_return co_await task;
}

} // namespace kp

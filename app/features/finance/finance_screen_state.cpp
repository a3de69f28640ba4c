/*
 * Turns the lists and summary of a FinanceProvider into texts and rows ready to show, and carries
 * the screen's saves and deletes back to it. setProvider ties the provider's changed signal to
 * publish, which refills the list models and then emits dataChanged, while the text getters
 * compute their answer when asked. A save checks its input first, then a coroutine awaits the
 * provider and reports the outcome. After each co_await the alive() token is checked before the
 * object is touched again. open hands the provider its business and user before it asks for a
 * reload.
 */
#include "features/finance/finance_screen_state.h"

#include "core/money.h"
#include "core/money_input_rules.h"
#include "core/number_format.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/auth/guest_mode_service.h"

#include <QLocale>
#include <QMap>

namespace kp {

namespace {

// Passed to deleteFlow as an int, where it picks the list to search, the wording and the provider
// call. Code there treats whatever is neither ExpenseRow nor IncomeRow as a payment.
enum DeleteKind { ExpenseRow, IncomeRow, PaymentRow };

// Types other than "pos" and "cash" share the label "Diğer", so an unknown type still gets a
// readable row.
QString incomeTypeName(const QString &type)
{
    if (type == QLatin1String("pos"))
        return QStringLiteral("POS");
    if (type == QLatin1String("cash"))
        return QStringLiteral("Nakit");
    return QStringLiteral("Diğer");
}

} // namespace

FinanceScreenState::FinanceScreenState(QObject *parent)
    : ScreenStateBase(parent)
    , m_expenses(new FinanceExpenseListModel(this))
    , m_incomeDays(new FinanceIncomeDayListModel(this))
    , m_payments(new FinancePaymentListModel(this))
    , m_suppliers(new FinanceChoiceListModel(this))
    , m_categories(new FinanceChoiceListModel(this))
{
    // A session change only redraws what the provider already holds; passing on a new business is
    // left to open.
    connect(this, &ScreenStateBase::sessionChanged, this, &FinanceScreenState::publish);
    publish();
}

// The pointer is stored before publish runs, because publish reads m_provider directly. The
// closing call shows the provider's present data without waiting for its next changed signal.
void FinanceScreenState::setProvider(FinanceProvider *provider)
{
    m_provider = provider;
    connect(provider, &FinanceProvider::changed, this, &FinanceScreenState::publish);
    publish();
}

// Looks up the shared provider on first need and keeps it. Until the lookup succeeds it returns
// null and tries again on the next call, so callers must check the result. Getters such as loading
// read m_provider instead and never trigger the lookup.
FinanceProvider *FinanceScreenState::provider() const
{
    if (!m_provider) {
        auto *shared = qobject_cast<FinanceProvider *>(
            StateHolders::instance().get(QStringLiteral("FinanceProvider")));
        if (shared) {
            // Adopting the provider changes members and emits signals, which this const method can
            // do only through the cast.
            const_cast<FinanceScreenState *>(this)->setProvider(shared);
        }
    }
    return m_provider;
}

// Any language other than "tr" gets English month and day names.
QLocale FinanceScreenState::locale() const
{
    return TranslationService::instance().currentLanguage() == QLatin1String("tr")
        ? QLocale(QStringLiteral("tr_TR"))
        : QLocale(QStringLiteral("en_US"));
}

// ---- what the tabs show ----

void FinanceScreenState::publish()
{
    FinanceProvider *p = m_provider;
    QVector<FinanceChoiceRow> categories;
    for (const ExpenseCategoryInfo &c : expenseCategories())
        categories.append({ c.key, translate(c.label), c.icon });
    // Categories come from a fixed list and need no provider, so the expense form can offer them
    // before one is attached.
    m_categories->setRowsIfChanged(categories);
    if (!p) {
        // The other models keep their rows here, but the signal still goes out so that texts and
        // flags are read again.
        emit dataChanged();
        return;
    }
    const QLocale loc = locale();

    QVector<FinanceExpenseRow> expenses;
    for (const db::Expense &e : p->expenseList()) {
        // The stored category text is parsed to find its icon and label; the label is translated
        // on each publish, so it follows the current language.
        const ExpenseCategoryInfo &c = expenseCategoryInfo(parseExpenseCategory(e.category));
        QString subtitle
            = loc.toString(e.expenseDate.toLocalTime().date(), QStringLiteral("d MMM yyyy"));
        if (e.description && !e.description->isEmpty())
            subtitle += QStringLiteral(" · ") + *e.description;
        expenses.append({ e.id, c.icon, translate(c.label), subtitle, money(e.amount) });
    }
    m_expenses->setRowsIfChanged(expenses);

    // Day cards: one per day with incomes or expenses, newest day first. A shop owner reads a
    // day's money in and out together; the card's total stays the day's incomes.
    struct Day
    {
        // These point into the provider's lists and must not outlive them; the map is gone when
        // publish returns.
        QVector<const db::DailyIncome *> incomes;
        QVector<const db::Expense *> expenses;
    };
    // Keys in year-month-day form with leading zeros sort as text in date order: "2025-02-09"
    // comes before "2025-02-10". Days are taken in local time, so an entry just after local
    // midnight belongs to the new day.
    QMap<QString, Day> byDay;
    const auto keyOf = [](const QDateTime &t) {
        return t.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    };
    for (const db::DailyIncome &i : p->dailyIncomes())
        byDay[keyOf(i.incomeDate)].incomes.append(&i);
    for (const db::Expense &e : p->expenseList())
        byDay[keyOf(e.expenseDate)].expenses.append(&e);
    QVector<FinanceIncomeDayRow> days;
    // QMap runs in ascending key order, so walking back from the end puts the newest day first.
    // The iterator is stepped down before use because constEnd() refers to no entry.
    for (auto it = byDay.constEnd(); it != byDay.constBegin();) {
        --it;
        double incomeSum = 0;
        double expenseSum = 0;
        QVariantList rows;
        for (const db::DailyIncome *i : it.value().incomes) {
            incomeSum += i->amount;
            rows.append(QVariant::fromValue(FinanceIncomeRow { i->id, incomeTypeName(i->incomeType),
                i->incomeType, i->description.value_or(QString()), money(i->amount) }));
        }
        for (const db::Expense *e : it.value().expenses) {
            expenseSum += e->amount;
            // Expenses reuse the income row type, marked by the type "expense" and a negative
            // amount. With incomes of 500 and 200 and an expense of 150, the card shows a total of
            // 700, an expense line of 150 and an expense row of -150.
            rows.append(QVariant::fromValue(FinanceIncomeRow { e->id,
                translate(expenseCategoryInfo(parseExpenseCategory(e->category)).label),
                QStringLiteral("expense"), e->description.value_or(QString()),
                money(-e->amount) }));
        }
        // The key is parsed back into a date so that the heading can carry the month and weekday
        // names of the chosen language.
        const QDate day = QDate::fromString(it.key(), QStringLiteral("yyyy-MM-dd"));
        days.append({ it.key(), loc.toString(day, QStringLiteral("dd MMMM yyyy, dddd")),
            translate(QStringLiteral("Toplam: {0}"), { money(incomeSum) }),
            it.value().expenses.isEmpty()
                ? QString()
                : translate(QStringLiteral("Gider: {0}"), { money(expenseSum) }),
            rows });
    }
    m_incomeDays->setRowsIfChanged(days);

    QVector<FinancePaymentRow> payments;
    for (const db::SupplierPayment &sp : p->supplierPayments()) {
        // A payment whose supplier is not in the provider's list keeps this name and stays
        // visible, so its amount does not vanish from the tab.
        QString name = QStringLiteral("Bilinmeyen");
        for (const db::Supplier &s : p->supplierList()) {
            if (s.id == sp.supplierId) {
                name = s.name;
                break;
            }
        }
        payments.append({ sp.id, name,
            loc.toString(sp.paymentDate.toLocalTime(), QStringLiteral("dd MMM yyyy, HH:mm")),
            sp.receiptNumber && !sp.receiptNumber->isEmpty()
                ? translate(QStringLiteral("Fiş: {0}"), { *sp.receiptNumber })
                : QString(),
            money(sp.amount) });
    }
    m_payments->setRowsIfChanged(payments);

    QVector<FinanceChoiceRow> suppliers;
    for (const db::Supplier &s : p->supplierList())
        suppliers.append({ s.id, s.name, QString() });
    m_suppliers->setRowsIfChanged(suppliers);
    // Emitted after the models are filled, so a listener that reads both finds them in agreement.
    emit dataChanged();
}

// False without a provider. Loading and saving are values of one provider state, so they are never
// both true.
bool FinanceScreenState::loading() const
{
    return m_provider && m_provider->state() == FinanceProvider::State::loading;
}

bool FinanceScreenState::saving() const
{
    return m_provider && m_provider->state() == FinanceProvider::State::saving;
}

QString FinanceScreenState::expenseHeader() const
{
    return translate(QStringLiteral("Dönem gideri ({0} kayıt)"),
        { m_provider ? m_provider->expenseCount() : 0 });
}

QString FinanceScreenState::expenseTotalText() const
{
    return money(m_provider ? m_provider->expenseTotal() : 0);
}

// Without a provider the range falls back to the last 30 days: on 31 March it starts on 1 March.
QDate FinanceScreenState::rangeStart() const
{
    return m_provider ? m_provider->startDate().date() : today().addDays(-30);
}

QDate FinanceScreenState::rangeEnd() const
{
    return m_provider ? m_provider->endDate().date() : today();
}

// The year is printed once, after the end date, as in "05 Mar - 04 Apr 2025".
QString FinanceScreenState::rangeText() const
{
    const QLocale loc = locale();
    return loc.toString(rangeStart(), QStringLiteral("dd MMM")) + QStringLiteral(" - ")
        + loc.toString(rangeEnd(), QStringLiteral("dd MMM yyyy"));
}

// Gives the getters below a default-built summary when there is no provider or it has no summary
// yet, so none of them has to test for it.
FinanceSummary FinanceScreenState::summaryOrZero() const
{
    return m_provider ? m_provider->summary().value_or(FinanceSummary {}) : FinanceSummary {};
}

QString FinanceScreenState::purchasesText() const
{
    return money(summaryOrZero().totalPurchases);
}

QString FinanceScreenState::supplierPaymentsText() const
{
    return money(summaryOrZero().totalSupplierPayments);
}

// The debt is purchases minus supplier payments: 1000 bought and 400 paid leaves 600. More paid
// than bought gives a negative figure, and debtRemains is then false, as it is at exactly zero.
QString FinanceScreenState::remainingDebtText() const
{
    const FinanceSummary s = summaryOrZero();
    return money(s.totalPurchases - s.totalSupplierPayments);
}

bool FinanceScreenState::debtRemains() const
{
    const FinanceSummary s = summaryOrZero();
    return s.totalPurchases - s.totalSupplierPayments > 0;
}

QString FinanceScreenState::posIncomeText() const
{
    return money(summaryOrZero().totalPosIncome);
}

QString FinanceScreenState::cashIncomeText() const
{
    return money(summaryOrZero().totalCashIncome);
}

QString FinanceScreenState::totalIncomeText() const
{
    return money(summaryOrZero().totalIncome);
}

QString FinanceScreenState::balanceText() const
{
    return money(summaryOrZero().balance);
}

// A balance of exactly zero counts as non-negative.
bool FinanceScreenState::balanceNonNegative() const
{
    return summaryOrZero().balance >= 0;
}

// A tab without an add action gets an empty text.
QString FinanceScreenState::addButtonText(int tab) const
{
    switch (tab) {
    case Expenses:
        return translate(QStringLiteral("Gider Ekle"));
    case Incomes:
        return translate(QStringLiteral("Ek Gelir Ekle"));
    case Suppliers:
        return translate(QStringLiteral("Ödeme Ekle"));
    default:
        return {};
    }
}

// The day comes from the session's clock, not straight from the system, and the date limits below
// build on it. They therefore move together when that clock is replaced.
QDate FinanceScreenState::today() const
{
    return session().clock().now().toLocalTime().date();
}

// Local midnight 365 days before today.
QDateTime FinanceScreenState::pastLimit() const
{
    return QDateTime(today().addDays(-365), QTime(0, 0));
}

QDateTime FinanceScreenState::todayStart() const
{
    return QDateTime(today(), QTime(0, 0));
}

QDateTime FinanceScreenState::expenseFirstDate() const
{
    return QDateTime(QDate(2020, 1, 1), QTime(0, 0));
}

// Midnight at the start of tomorrow, so the limit lies after every moment of today.
QDateTime FinanceScreenState::expenseLastDate() const
{
    return QDateTime(today().addDays(1), QTime(0, 0));
}

QDateTime FinanceScreenState::now() const
{
    return session().clock().now().toLocalTime();
}

// Includes the weekday, as in "05 March 2025, Wednesday"; shortDateText gives "5 March 2025" for
// the same day.
QString FinanceScreenState::longDateText(const QDateTime &date) const
{
    return locale().toString(date.toLocalTime().date(), QStringLiteral("dd MMMM yyyy, dddd"));
}

QString FinanceScreenState::shortDateText(const QDateTime &date) const
{
    return locale().toString(date.toLocalTime().date(), QStringLiteral("d MMMM yyyy"));
}

// ---- opening and the range ----

void FinanceScreenState::open()
{
    FinanceProvider *p = provider();
    if (!p || session().businessId().isEmpty())
        return;
    // Rows carry the signed-in user, else the business's own user (account-less use).
    const QString user = session().signedInUserId().isEmpty() ? session().businessOwnerId()
                                                              : session().signedInUserId();
    // The business must be set before the reload, or the provider would be asked to load without
    // knowing whose rows are meant.
    p->setBusiness(session().businessId(), user);
    reload();
}

void FinanceScreenState::reload()
{
    if (FinanceProvider *p = provider()) {
        // The task is not awaited, so this returns without a result; the screen learns of new data
        // through the changed signal.
        auto run = p->reload();
        Q_UNUSED(run)
    }
}

// Reduces both times to local days. An invalid date or a start after the end is ignored without a
// message, and the old range stays; a single day, with start equal to end, is accepted.
void FinanceScreenState::setRange(const QDateTime &startTime, const QDateTime &endTime)
{
    const QDate start = startTime.toLocalTime().date();
    const QDate end = endTime.toLocalTime().date();
    if (FinanceProvider *p = provider(); p && start.isValid() && end.isValid() && start <= end)
        p->setDateRange(start, end);
}

// ---- the add sheets ----

std::optional<double> FinanceScreenState::readAmount(const QString &text) const
{
    const std::optional<double> amount = readMoneyInput(text);
    // Written as a negated comparison so that NaN is refused along with zero and negative amounts.
    if (!amount || !(*amount > 0))
        return std::nullopt;
    return amount;
}

void FinanceScreenState::saveSupplierPayment(const QString &supplierId, const QString &amountText,
    const QString &receiptNumber, const QString &note)
{
    // The supplier is checked before the amount, so a form with both missing reports the supplier
    // first.
    if (supplierId.isEmpty()) {
        showError(translate(QStringLiteral("Toptancı seçin")));
        return;
    }
    const auto amount = readAmount(amountText);
    if (!amount) {
        showError(translate(QStringLiteral("Geçerli bir tutar girin")));
        return;
    }
    saveSupplierPaymentFlow(supplierId, *amount, receiptNumber.trimmed(), note.trimmed());
}

// The parameters are taken by value because the coroutine can still be suspended after the
// caller's strings are gone. The three save flows and deleteFlow all depend on this.
QCoro::Task<> FinanceScreenState::saveSupplierPaymentFlow(
    QString supplierId, double amount, QString receipt, QString note)
{
    FinanceProvider *p = provider();
    if (!p)
        co_return;
    // Taken before the await, while the object surely exists; it is the one thing that can be
    // asked afterwards whether the screen is still there.
    const auto life = alive();
    // Empty texts are passed as nullopt, so the provider gets an absent note or receipt number and
    // not an empty one.
    auto save = p->addSupplierPayment(note.isEmpty() ? std::nullopt : std::optional<QString>(note),
        supplierId, amount, QStringLiteral("payment"),
        receipt.isEmpty() ? std::nullopt : std::optional<QString>(receipt));
    const bool saved = co_await save;
    if (life.expired())
        co_return;
    if (saved) {
        emit sheetSaved();
        showSuccess(translate(QStringLiteral("Ödeme kaydedildi")));
    } else if (p->errorMessage()) {
        showError(*p->errorMessage());
    }
}

void FinanceScreenState::saveDailyIncome(const QString &incomeType, const QDateTime &date,
    const QString &amountText, const QString &description)
{
    // A second tap while the provider is saving is dropped without a message.
    if (saving())
        return;
    const auto amount = readAmount(amountText);
    if (!amount) {
        showError(translate(QStringLiteral("Geçerli bir tutar girin")));
        return;
    }
    saveDailyIncomeFlow(incomeType, date, *amount, description.trimmed());
}

QCoro::Task<> FinanceScreenState::saveDailyIncomeFlow(
    QString type, QDateTime date, double amount, QString description)
{
    FinanceProvider *p = provider();
    if (!p)
        co_return;
    const auto life = alive();
    auto save = p->addDailyIncome(
        description.isEmpty() ? std::nullopt : std::optional<QString>(description), date, type,
        amount);
    const bool saved = co_await save;
    if (life.expired())
        co_return;
    if (saved) {
        emit sheetSaved();
        showSuccess(translate(QStringLiteral("Gelir kaydedildi")));
    } else if (p->errorMessage()) {
        showError(*p->errorMessage());
    }
}

// Guarded by the form's own flag and not by saving(), so a save elsewhere in the provider does not
// block this form.
void FinanceScreenState::saveExpense(const QString &categoryKey, const QDateTime &date,
    const QString &amountText, const QString &description)
{
    if (m_expenseSaving)
        return;
    const auto amount = readAmount(amountText);
    if (!amount) {
        showError(translate(QStringLiteral("Geçerli bir tutar girin")));
        return;
    }
    saveExpenseFlow(categoryKey, date, *amount, description.trimmed());
}

QCoro::Task<> FinanceScreenState::saveExpenseFlow(
    QString category, QDateTime date, double amount, QString description)
{
    FinanceProvider *p = provider();
    if (!p)
        co_return;
    const auto life = alive();
    // Set before the first suspension, so a second tap that arrives during the await is turned
    // away by saveExpense.
    m_expenseSaving = true;
    // The form keeps its id across attempts, so a retry after a failure is the same expense.
    if (!m_expenseFormId)
        m_expenseFormId = session().ids().newId();
    emit expenseFormChanged();
    auto save
        = p->addExpense(description.isEmpty() ? std::nullopt : std::optional<QString>(description),
            m_expenseFormId, category, date, amount);
    const bool saved = co_await save;
    if (life.expired())
        co_return;
    // Cleared on success and failure alike, before the outcome is examined; otherwise a failed
    // attempt would leave the form locked.
    m_expenseSaving = false;
    emit expenseFormChanged();
    if (!saved) {
        showError(p->errorMessage().value_or(translate(QStringLiteral("Gider kaydedilemedi"))));
        co_return;
    }
    // The id is kept after a success too. startNextExpense or expenseFormClosed must run before
    // another expense is entered, or it would be sent under the same id.
    emit expenseSaved(money(roundToKurus(amount)),
        translate(expenseCategoryInfo(parseExpenseCategory(category)).label), description);
}

void FinanceScreenState::startNextExpense()
{
    m_expenseFormId.reset();
}

// Drops the id and the saving flag together, so a reopened form starts with a fresh id and an
// unlocked button.
void FinanceScreenState::expenseFormClosed()
{
    m_expenseFormId.reset();
    m_expenseSaving = false;
    emit expenseFormChanged();
}

// ---- deletes ----

void FinanceScreenState::deleteExpense(const QString &id)
{
    deleteFlow(id, ExpenseRow);
}

void FinanceScreenState::deleteIncome(const QString &id)
{
    deleteFlow(id, IncomeRow);
}

void FinanceScreenState::deletePayment(const QString &id)
{
    deleteFlow(id, PaymentRow);
}

// Finds the row in the loaded lists, asks for confirmation, then deletes by id. An id that is no
// longer listed ends the flow silently, before any prompt.
QCoro::Task<> FinanceScreenState::deleteFlow(QString id, int kind)
{
    FinanceProvider *p = provider();
    if (!p)
        co_return;
    QString title;
    QString message;
    if (kind == ExpenseRow) {
        const auto &rows = p->expenseList();
        const auto row = std::find_if(
            rows.cbegin(), rows.cend(), [&](const db::Expense &e) { return e.id == id; });
        if (row == rows.cend())
            co_return;
        // Title and message are built in full before the prompt, so no iterator into the
        // provider's list is used after the wait, when a reload may have replaced the rows.
        title = translate(QStringLiteral("Gideri sil"));
        message = translate(expenseCategoryInfo(parseExpenseCategory(row->category)).label)
            + QStringLiteral(" · ") + money(row->amount);
    } else {
        double amount = 0;
        bool found = false;
        if (kind == IncomeRow) {
            for (const db::DailyIncome &i : p->dailyIncomes())
                if (i.id == id)
                    amount = i.amount, found = true;
        } else {
            for (const db::SupplierPayment &sp : p->supplierPayments())
                if (sp.id == id)
                    amount = sp.amount, found = true;
        }
        if (!found)
            co_return;
        title = kind == IncomeRow ? translate(QStringLiteral("Geliri Sil"))
                                  : translate(QStringLiteral("Ödemeyi Sil"));
        message = kind == IncomeRow
            ? translate(QStringLiteral("{0} tutarındaki geliri silmek istediğinize emin misiniz?"),
                { money(amount) })
            : translate(QStringLiteral("{0} tutarındaki ödemeyi silmek istediğinize emin misiniz?"),
                { money(amount) });
    }
    const auto life = alive();
    auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("confirm") },
        { QStringLiteral("title"), title }, { QStringLiteral("message"), message },
        { QStringLiteral("confirmLabel"), translate(QStringLiteral("Sil")) },
        { QStringLiteral("cancelLabel"),
            kind == ExpenseRow ? translate(QStringLiteral("Vazgeç"))
                               : translate(QStringLiteral("İptal")) } });
    const QVariant answer = co_await ask;
    // An invalid answer converts to false, so anything but a clear yes leaves the row alone.
    if (life.expired() || answer.toBool() != true)
        co_return;
    auto remove = kind == ExpenseRow ? p->deleteExpense(id)
        : kind == IncomeRow          ? p->deleteDailyIncome(id)
                                     : p->deleteSupplierPayment(id);
    const bool done = co_await remove;
    if (life.expired())
        co_return;
    if (done) {
        showSuccess(kind == ExpenseRow ? translate(QStringLiteral("Gider silindi"))
                : kind == IncomeRow    ? translate(QStringLiteral("Gelir silindi"))
                                       : translate(QStringLiteral("Ödeme silindi")));
    } else {
        // Unlike the income and payment saves, a failed delete shows a general message when the
        // provider gives none.
        showError(p->errorMessage().value_or(translate(QStringLiteral("Silinemedi"))));
    }
}

} // namespace kp

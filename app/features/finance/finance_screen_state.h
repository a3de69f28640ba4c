#pragma once

// The finance screen ("Gelir ve Gider"): the expenses, the extra daily incomes, the payments to
// wholesalers and the summary of a date range, all read from the app's one FinanceProvider.
// This holder turns the provider's rows into what the four tabs show (money in the business's
// currency), reads the add sheets' typed amounts with the app's money reading, and asks before
// a delete.
//
//   FinanceScreenState { id: finance }   Component.onCompleted: finance.open()

#include "features/finance/finance_provider.h"
#include "ui/gadget_row_list_model.h"
#include "ui/screen_state_base.h"

#include <QDate>
#include <QPointer>
#include <QVariantList>

namespace kp {

struct FinanceExpenseRow
{
    Q_GADGET
    Q_PROPERTY(QString rowId MEMBER rowId)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString label MEMBER label)
    /// "d MMM yyyy", then " · " and the description when there is one.
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(QString amountText MEMBER amountText)
public:
    QString rowId, icon, label, subtitle, amountText;
    bool operator==(const FinanceExpenseRow &) const = default;
};

/// One income inside a day card.
struct FinanceIncomeRow
{
    Q_GADGET
    QML_VALUE_TYPE(financeIncomeRow)
    Q_PROPERTY(QString rowId MEMBER rowId)
    /// "POS", "Nakit" or "Diğer" as written.
    Q_PROPERTY(QString typeName MEMBER typeName)
    /// "pos", "cash", "other", or "expense" for an expense of that day: the row's colour.
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(QString amountText MEMBER amountText)
public:
    QString rowId, typeName, kind, description, amountText;
    bool operator==(const FinanceIncomeRow &) const = default;
};

/// One day of incomes, newest day first.
struct FinanceIncomeDayRow
{
    Q_GADGET
    Q_PROPERTY(QString dayKey MEMBER dayKey)
    /// "dd MMMM yyyy, EEEE".
    Q_PROPERTY(QString dayText MEMBER dayText)
    /// "Toplam: {0}".
    Q_PROPERTY(QString totalText MEMBER totalText)
    /// "Gider: {0}" when the day has expenses, else empty.
    Q_PROPERTY(QString expenseText MEMBER expenseText)
    /// The day's incomes, then its expenses (FinanceIncomeRow values), newest first each.
    Q_PROPERTY(QVariantList incomes MEMBER incomes)
public:
    QString dayKey, dayText, totalText, expenseText;
    QVariantList incomes;
    bool operator==(const FinanceIncomeDayRow &o) const
    {
        return dayKey == o.dayKey && dayText == o.dayText && totalText == o.totalText
            && expenseText == o.expenseText && incomes == o.incomes;
    }
};

struct FinancePaymentRow
{
    Q_GADGET
    Q_PROPERTY(QString rowId MEMBER rowId)
    /// The supplier's name, "Bilinmeyen" when it is gone.
    Q_PROPERTY(QString supplierName MEMBER supplierName)
    /// "dd MMM yyyy, HH:mm".
    Q_PROPERTY(QString dateText MEMBER dateText)
    /// "Fiş: {0}", empty without a receipt number.
    Q_PROPERTY(QString receiptText MEMBER receiptText)
    Q_PROPERTY(QString amountText MEMBER amountText)
public:
    QString rowId, supplierName, dateText, receiptText, amountText;
    bool operator==(const FinancePaymentRow &) const = default;
};

/// A choice of a drop-down: a supplier or an expense category.
struct FinanceChoiceRow
{
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString icon MEMBER icon)
public:
    QString key, label, icon;
    bool operator==(const FinanceChoiceRow &) const = default;
};

class FinanceExpenseListModel : public GadgetRowListModel<FinanceExpenseRow>
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    using GadgetRowListModel::GadgetRowListModel;
};
class FinanceIncomeDayListModel : public GadgetRowListModel<FinanceIncomeDayRow>
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    using GadgetRowListModel::GadgetRowListModel;
};
class FinancePaymentListModel : public GadgetRowListModel<FinancePaymentRow>
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    using GadgetRowListModel::GadgetRowListModel;
};
class FinanceChoiceListModel : public GadgetRowListModel<FinanceChoiceRow>
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    using GadgetRowListModel::GadgetRowListModel;
};

class FinanceScreenState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    // Everything read from the provider changes together.
    /// The provider is loading (the tabs show a progress ring while they have nothing).
    Q_PROPERTY(bool loading READ loading NOTIFY dataChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY dataChanged)
    Q_PROPERTY(kp::FinanceExpenseListModel *expenses READ expenses CONSTANT)
    Q_PROPERTY(kp::FinanceIncomeDayListModel *incomeDays READ incomeDays CONSTANT)
    Q_PROPERTY(kp::FinancePaymentListModel *payments READ payments CONSTANT)
    Q_PROPERTY(kp::FinanceChoiceListModel *suppliers READ suppliers CONSTANT)
    Q_PROPERTY(kp::FinanceChoiceListModel *categories READ categories CONSTANT)
    /// "Dönem gideri ({0} kayıt)".
    Q_PROPERTY(QString expenseHeader READ expenseHeader NOTIFY dataChanged)
    Q_PROPERTY(QString expenseTotalText READ expenseTotalText NOTIFY dataChanged)
    /// The range: "dd MMM - dd MMM yyyy".
    Q_PROPERTY(QString rangeText READ rangeText NOTIFY dataChanged)
    Q_PROPERTY(QDateTime rangeStart READ rangeStartTime NOTIFY dataChanged)
    /// The summary's figures as money.
    Q_PROPERTY(QString purchasesText READ purchasesText NOTIFY dataChanged)
    Q_PROPERTY(QString supplierPaymentsText READ supplierPaymentsText NOTIFY dataChanged)
    Q_PROPERTY(QString remainingDebtText READ remainingDebtText NOTIFY dataChanged)
    /// Purchases exceed payments: the remaining debt is orange, else green.
    Q_PROPERTY(bool debtRemains READ debtRemains NOTIFY dataChanged)
    Q_PROPERTY(QString posIncomeText READ posIncomeText NOTIFY dataChanged)
    Q_PROPERTY(QString cashIncomeText READ cashIncomeText NOTIFY dataChanged)
    Q_PROPERTY(QString totalIncomeText READ totalIncomeText NOTIFY dataChanged)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY dataChanged)
    /// The net balance is 0 or more: green with a rising trend, else red.
    Q_PROPERTY(bool balanceNonNegative READ balanceNonNegative NOTIFY dataChanged)
    /// The expense form is saving.
    Q_PROPERTY(bool expenseSaving READ expenseSaving NOTIFY expenseFormChanged)

public:
    enum Tab { Expenses, Incomes, Suppliers, Summary };
    Q_ENUM(Tab)

    explicit FinanceScreenState(QObject *parent = nullptr);

    /// Reads and drives this provider (tests); the app's shared one otherwise.
    void setProvider(FinanceProvider *provider);
    FinanceProvider *provider() const;

    bool loading() const;
    bool saving() const;
    FinanceExpenseListModel *expenses() const { return m_expenses; }
    FinanceIncomeDayListModel *incomeDays() const { return m_incomeDays; }
    FinancePaymentListModel *payments() const { return m_payments; }
    FinanceChoiceListModel *suppliers() const { return m_suppliers; }
    FinanceChoiceListModel *categories() const { return m_categories; }
    QString expenseHeader() const;
    QString expenseTotalText() const;
    QString rangeText() const;
    QDate rangeStart() const;
    QDate rangeEnd() const;
    QDateTime rangeStartTime() const { return QDateTime(rangeStart(), QTime(0, 0)); }
    QString purchasesText() const;
    QString supplierPaymentsText() const;
    QString remainingDebtText() const;
    bool debtRemains() const;
    QString posIncomeText() const;
    QString cashIncomeText() const;
    QString totalIncomeText() const;
    QString balanceText() const;
    bool balanceNonNegative() const;
    bool expenseSaving() const { return m_expenseSaving; }

    /// Points the provider at the current business and reloads it.
    Q_INVOKABLE void open();
    Q_INVOKABLE void reload();
    /// The floating button's text for the tab; empty on the summary.
    Q_INVOKABLE QString addButtonText(int tab) const;
    /// The range picker's choice.
    Q_INVOKABLE void setRange(const QDateTime &start, const QDateTime &end);
    /// The date pickers' limits: 365 days back, and the expense form's 2020-01-01 to tomorrow.
    Q_INVOKABLE QDateTime pastLimit() const;
    Q_INVOKABLE QDateTime todayStart() const;
    Q_INVOKABLE QDateTime expenseFirstDate() const;
    Q_INVOKABLE QDateTime expenseLastDate() const;
    QDate today() const;
    /// "dd MMMM yyyy, EEEE" and "d MMMM yyyy" in the app's language.
    Q_INVOKABLE QString longDateText(const QDateTime &date) const;
    Q_INVOKABLE QString shortDateText(const QDateTime &date) const;
    /// Now, for a sheet that opens.
    Q_INVOKABLE QDateTime now() const;

    /// "Kaydet" of the sheets: true when saved (the sheet closes). A refused amount shows
    /// "Geçerli bir tutar girin".
    Q_INVOKABLE void saveSupplierPayment(const QString &supplierId, const QString &amountText,
        const QString &receiptNumber, const QString &note);
    Q_INVOKABLE void saveDailyIncome(const QString &incomeType, const QDateTime &date,
        const QString &amountText, const QString &description);
    Q_INVOKABLE void saveExpense(const QString &categoryKey, const QDateTime &date,
        const QString &amountText, const QString &description);
    /// "Bir Gider Daha": the next save is a new expense.
    Q_INVOKABLE void startNextExpense();
    /// The expense sheet closed: its id is forgotten.
    Q_INVOKABLE void expenseFormClosed();
    /// Long presses: ask, then delete.
    Q_INVOKABLE void deleteExpense(const QString &id);
    Q_INVOKABLE void deleteIncome(const QString &id);
    Q_INVOKABLE void deletePayment(const QString &id);

Q_SIGNALS:
    void dataChanged();
    void expenseFormChanged();
    /// The payment or income sheet saved: it closes.
    void sheetSaved();
    /// The expense saved: the "Gider kaydedildi" sheet shows these.
    void expenseSaved(const QString &amountText, const QString &label, const QString &description);

private:
    void publish();
    std::optional<double> readAmount(const QString &text) const;
    FinanceSummary summaryOrZero() const;
    QLocale locale() const;
    QCoro::Task<> saveSupplierPaymentFlow(
        QString supplierId, double amount, QString receipt, QString note);
    QCoro::Task<> saveDailyIncomeFlow(
        QString type, QDateTime date, double amount, QString description);
    QCoro::Task<> saveExpenseFlow(
        QString category, QDateTime date, double amount, QString description);
    QCoro::Task<> deleteFlow(QString id, int kind);

    mutable QPointer<FinanceProvider> m_provider;
    FinanceExpenseListModel *m_expenses;
    FinanceIncomeDayListModel *m_incomeDays;
    FinancePaymentListModel *m_payments;
    FinanceChoiceListModel *m_suppliers;
    FinanceChoiceListModel *m_categories;
    std::optional<QString> m_expenseFormId;
    bool m_expenseSaving = false;
};

} // namespace kp

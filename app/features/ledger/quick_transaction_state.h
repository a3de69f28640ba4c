#pragma once

// The quick transaction screen: one debt or one payment for one customer in a few steps. In
// quick entry the screen stays open after each save, keeps the customer, empties its inputs
// and shows a banner with the customer's balance read back from the database; in collection
// mode (a fixed customer, payments only) it closes after the saved sheet. One save at a time.

#include "features/ledger/entry_method_list_model.h"
#include "features/ledger/quick_amount_list_model.h"
#include "features/ledger/quick_line_list_model.h"
#include "features/ledger/recent_customer_list_model.h"
#include "ui/screen_state_base.h"

#include "database/rows/customer.h"

namespace kp {

/// One product line of quick entry.
struct QuickLine
{
    QString productId;
    QString productName;
    double unitPrice = 0;
    QString unit;
    double quantity = 1;
};

// The base is named with its namespace so that the QML type registry records it, and the QML
// tools see the inherited properties (prompts, currency).
class QuickTransactionState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// The customer to preselect (route argument); empty for none.
    Q_PROPERTY(QString customerId READ customerId WRITE setCustomerId NOTIFY customerIdChanged)
    /// Payments only, fixed customer, closes after saving.
    Q_PROPERTY(bool collectionMode READ collectionMode WRITE setCollectionMode NOTIFY
            collectionModeChanged)
    /// "Hızlı Kayıt" or "Tahsilat".
    Q_PROPERTY(QString title READ title NOTIFY collectionModeChanged)
    /// The chosen customer, fresh from the database (empty map when none).
    Q_PROPERTY(QVariantMap customer READ customer NOTIFY customerChanged)
    /// A customer is chosen.
    Q_PROPERTY(bool hasCustomer READ hasCustomer NOTIFY customerChanged)
    /// The chosen customer's name; empty when none.
    Q_PROPERTY(QString customerName READ customerName NOTIFY customerChanged)
    /// "Mevcut borç: {0}" of the chosen customer.
    Q_PROPERTY(QString balanceLine READ balanceLine NOTIFY balanceChanged)
    /// The customer owes (balanceSign above 0; shown in red).
    Q_PROPERTY(bool owes READ owes NOTIFY balanceChanged)
    /// Up to six customers to tap, favourites first, shown while none is chosen.
    Q_PROPERTY(kp::RecentCustomerListModel *recentCustomers READ recentCustomers CONSTANT)
    /// The typed amount.
    Q_PROPERTY(QString amountText READ amountText WRITE setAmountText NOTIFY amountTextChanged)
    /// The amount to save, rounded to the kuruş: the lines' sum when there are lines, else the
    /// typed amount.
    Q_PROPERTY(double amount READ amount NOTIFY amountChanged)
    /// Why the amount cannot be saved (the money limit's message); empty when it can.
    Q_PROPERTY(QString amountError READ amountError NOTIFY amountErrorChanged)
    /// In collection mode "Fazla ödeme: müşteri ₺750,00 alacaklı olacak" while a payment of the
    /// amount would take the customer into credit; in quick entry, whose typed amount may still
    /// be a debt, "Ödeme olarak yazılırsa müşteri ₺750,00 alacaklı olur" for a customer who
    /// owes, and nothing for one who owes nothing or while product lines make it a sale. Empty
    /// otherwise. The payment is still allowed (an advance).
    Q_PROPERTY(QString overpaymentNotice READ overpaymentNotice NOTIFY overpaymentNoticeChanged)
    /// The lines' amount in money and "({0} ürün)"; empty without lines.
    Q_PROPERTY(QString linesAmountText READ linesAmountText NOTIFY linesAmountTextChanged)
    /// The product lines.
    Q_PROPERTY(kp::QuickLineListModel *lines READ lines CONSTANT)
    /// The quick amount buttons.
    Q_PROPERTY(kp::QuickAmountListModel *quickAmounts READ quickAmounts CONSTANT)
    /// The note as typed.
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY noteChanged)
    /// Both save buttons are enabled.
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)
    /// A save runs.
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    /// The result banner; empty when none.
    Q_PROPERTY(QString lastMessage READ lastMessage NOTIFY lastSaveChanged)
    /// The banner follows a debt (amber) rather than a payment (green).
    Q_PROPERTY(bool lastWasCredit READ lastWasCredit NOTIFY lastSaveChanged)
    /// The id of the last written sale or payment.
    Q_PROPERTY(QString lastSaleId READ lastSaleId NOTIFY lastSaveChanged)
    /// An amount, a note or a product line is entered and not yet saved: leaving asks first.
    Q_PROPERTY(bool guardActive READ guardActive NOTIFY guardActiveChanged)

public:
    static constexpr int kRecentCount = 6;

    explicit QuickTransactionState(QObject *parent = nullptr);

    QString customerId() const { return m_customerId; }
    void setCustomerId(const QString &id);
    bool collectionMode() const { return m_collectionMode; }
    void setCollectionMode(bool on);
    QString title() const;
    QVariantMap customer() const { return m_customer; }
    bool hasCustomer() const { return !m_customer.isEmpty(); }
    QString customerName() const { return m_customer.value(QStringLiteral("name")).toString(); }
    QString balanceLine() const;
    bool owes() const;
    RecentCustomerListModel *recentCustomers() const { return m_recent; }
    QString amountText() const { return m_amountText; }
    void setAmountText(const QString &text);
    double amount() const;
    QString amountError() const;
    QString overpaymentNotice() const;
    QString linesAmountText() const;
    QuickLineListModel *lines() const { return m_linesModel; }
    QuickAmountListModel *quickAmounts() const { return m_quickAmounts; }
    QString note() const { return m_note; }
    void setNote(const QString &note);
    bool canSave() const;
    bool saving() const { return m_saving; }
    QString lastMessage() const { return m_lastMessage; }
    bool lastWasCredit() const { return m_lastWasCredit; }
    QString lastSaleId() const { return m_lastSaleId; }
    bool guardActive() const;

    /// Loads the recent customers and the preselected customer.
    Q_INVOKABLE void start();
    /// The customer card: the picker sheet, then its answer.
    Q_INVOKABLE void pickCustomer();
    /// A recent customer was tapped.
    Q_INVOKABLE void chooseRecent(int index);
    /// A quick amount button: adds its value to the typed amount.
    Q_INVOKABLE void addQuickAmount(double value);
    /// "Ürün ekle": the product picker, then a new line or one more of an existing one.
    Q_INVOKABLE void addProduct();
    Q_INVOKABLE void increment(int line);
    /// One less; the line goes at quantity 1 or below.
    Q_INVOKABLE void decrement(int line);
    /// "Borç yazdım".
    Q_INVOKABLE void saveDebt();
    /// "Ödeme aldım": the method sheet, then the payment.
    Q_INVOKABLE void savePayment();
    /// The banner's close button (or a tap on the amount field).
    Q_INVOKABLE void dismissBanner();
    /// "Diğer yöntemler": the ways of writing an entry, then the chosen screen in this one's
    /// place.
    Q_INVOKABLE void otherMethods();
    /// Whether the sheet offers voice entry; the platform's answer unless a test sets it.
    void setVoiceEntryAvailable(bool available) { m_voiceEntryAvailable = available; }

    /// Adds a product line (the picker's answer): id, name, salePrice, unit.
    void addProductLine(const QVariantMap &product);
    /// The customer becomes the chosen one.
    void selectCustomer(const db::Customer &customer);

Q_SIGNALS:
    void customerIdChanged();
    void collectionModeChanged();
    void customerChanged();
    void balanceChanged();
    void amountTextChanged();
    void amountChanged();
    void amountErrorChanged();
    void overpaymentNoticeChanged();
    void linesAmountTextChanged();
    void noteChanged();
    void canSaveChanged();
    void savingChanged();
    /// The banner's message, its colour and the last sale id.
    void lastSaveChanged();
    void guardActiveChanged();
    /// The amount field takes the focus.
    void focusAmount();

private:
    /// The values computed from the entry's state, as last announced.
    struct Shown
    {
        QString balanceLine;
        bool owes = false;
        double amount = 0;
        QString amountError;
        QString overpaymentNotice;
        QString linesAmountText;
        bool canSave = false;
        bool guardActive = false;
    };
    Shown computeShown() const;
    /// Announces each computed value that differs from the last announcement; called after
    /// every change of the state they are computed from.
    void publish();
    void setCustomer(const QVariantMap &customer);
    void setSaving(bool saving);
    double balance() const;
    void syncLines();
    QCoro::Task<> loadStart();
    QCoro::Task<> loadRecent();
    QCoro::Task<> pickFlow();
    QCoro::Task<> createFromName(QString name);
    QCoro::Task<> openFullForm();
    QCoro::Task<> productFlow();
    QCoro::Task<> paymentFlow();
    QCoro::Task<> saveFlow(bool debt, QString method);
    QCoro::Task<> guestPromptsAfterDebt();
    QCoro::Task<> otherMethodsFlow();
    /// True when the business is known to have no product (a failed read says false).
    QCoro::Task<bool> noProductYet();
    QCoro::Task<std::optional<db::Customer>> readCustomer(QString id);

    QString m_customerId;
    bool m_collectionMode = false;
    bool m_voiceEntryAvailable = isVoiceEntryAvailable();
    QVariantMap m_customer;
    RecentCustomerListModel *m_recent;
    QString m_amountText;
    QVector<QuickLine> m_lines;
    QuickLineListModel *m_linesModel;
    QuickAmountListModel *m_quickAmounts;
    /// The ways "Diğer yöntemler" offers, handed to the sheet as its list.
    EntryMethodListModel *m_entryMethods;
    QString m_note;
    bool m_saving = false;
    QString m_lastMessage;
    bool m_lastWasCredit = true;
    QString m_lastSaleId;
    Shown m_shown;
};

} // namespace kp

#pragma once

// The full credit sale form: one customer, product lines with quantity and unit price, the
// part paid at once, a due date and a note. Saving writes the credit sale with one sale id
// kept for the life of the form (a repeated press never writes a second sale), then the
// paid-now part as a separate payment, then offers the post-save sheet. Customers and
// products are looked up in the database, never only in a loaded page.

#include "features/ledger/credit_product_list_model.h"
#include "features/ledger/repeat_line.h"
#include "ui/screen_state_base.h"

#include "database/rows/product.h"

#include <QDateTime>
#include <QSet>

namespace kp {

/// One chosen product of the form.
struct CreditFormLine
{
    db::Product product;
    double quantity = 1;
    double unitPrice = 0;
};

// The base is named with its namespace so that the QML type registry records it, and the QML
// tools see the inherited properties (prompts, currency).
class AddCreditForm : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// Route inputs: the customer to preselect, a business other than the current one, the
    /// lines of a repeated sale (maps of productId and quantity), and the start-up scan.
    Q_PROPERTY(QString customerId READ customerId WRITE setCustomerId NOTIFY argumentsChanged)
    Q_PROPERTY(QString businessIdArgument READ businessIdArgument WRITE setBusinessIdArgument NOTIFY
            argumentsChanged)
    Q_PROPERTY(
        QVariantList repeatLines READ repeatLines WRITE setRepeatLines NOTIFY argumentsChanged)
    Q_PROPERTY(bool startWithScanner READ startWithScanner WRITE setStartWithScanner NOTIFY
            argumentsChanged)
    /// The user may add products: the products section offers "Yeni ürün".
    Q_PROPERTY(bool canManageProducts READ canManageProducts WRITE setCanManageProducts NOTIFY
            canManageProductsChanged)
    /// What the screen shows (see View).
    Q_PROPERTY(View view READ view NOTIFY viewChanged)
    /// The chosen customer (customer map), empty when none.
    Q_PROPERTY(QVariantMap customer READ customer NOTIFY customerChanged)
    /// The chosen customer's name; empty when none.
    Q_PROPERTY(QString customerName READ customerName NOTIFY customerChanged)
    /// The chosen customer owes the shop (the badge beside the name shows).
    Q_PROPERTY(bool customerOwes READ customerOwes NOTIFY customerChanged)
    /// The chosen customer's balance in the business's money.
    Q_PROPERTY(QString customerBalanceText READ customerBalanceText NOTIFY customerChanged)
    /// "Lütfen bir müşteri seçin" after a save attempt without customer.
    Q_PROPERTY(QString customerError READ customerError NOTIFY customerErrorChanged)
    /// The product search as typed.
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    /// The products matching the search, each with its line (see CreditProductListModel).
    Q_PROPERTY(kp::CreditProductListModel *products READ products CONSTANT)
    /// The product list's empty text ("Ürün bulunamadı" / "Henüz ürün yok"); empty when not.
    Q_PROPERTY(QString productsEmptyText READ productsEmptyText NOTIFY productsEmptyTextChanged)
    /// The number of product lines.
    Q_PROPERTY(int lineCount READ lineCount NOTIFY lineCountChanged)
    /// The lines' sum, rounded to the kuruş.
    Q_PROPERTY(double total READ total NOTIFY totalChanged)
    /// The total in money.
    Q_PROPERTY(QString totalText READ totalText NOTIFY totalChanged)
    /// "{0} ürün seçildi".
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY lineCountChanged)
    /// The paid-now amount as typed.
    Q_PROPERTY(QString paidNowText READ paidNowText WRITE setPaidNowText NOTIFY paidNowTextChanged)
    /// The paid-now rule's message; empty when valid.
    Q_PROPERTY(QString paidNowError READ paidNowError NOTIFY paidNowErrorChanged)
    /// The paid-now part is above 0: the method choice and the remaining line show.
    Q_PROPERTY(bool hasPaidNow READ hasPaidNow NOTIFY hasPaidNowChanged)
    /// "Kalan veresiye: {0}".
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY remainingTextChanged)
    /// "cash" or "card", the paid-now part's method.
    Q_PROPERTY(
        QString paymentMethod READ paymentMethod WRITE setPaymentMethod NOTIFY paymentMethodChanged)
    /// The due date; invalid for none.
    Q_PROPERTY(QDateTime dueDate READ dueDate WRITE setDueDate NOTIFY dueDateChanged)
    /// "5.3.2025", empty without due date.
    Q_PROPERTY(QString dueDateText READ dueDateText NOTIFY dueDateChanged)
    /// The due-date picker's range (yesterday to 730 days ahead) and the day it opens on (the
    /// due date, else 30 days ahead), all by the injected clock.
    Q_PROPERTY(QDateTime dueDateFirstDay READ dueDateFirstDay NOTIFY dueDateChanged)
    Q_PROPERTY(QDateTime dueDateLastDay READ dueDateLastDay NOTIFY dueDateChanged)
    Q_PROPERTY(QDateTime dueDatePickerStart READ dueDatePickerStart NOTIFY dueDateChanged)
    /// The note as typed.
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY noteChanged)
    /// A customer, at least one line and no save running.
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)
    /// A save runs.
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    /// Product lines, a paid-now amount or a note are entered and the credit is not written
    /// yet: leaving asks first.
    Q_PROPERTY(bool guardActive READ guardActive NOTIFY guardActiveChanged)

public:
    static constexpr int kProductLimit = 100;

    /// What the screen shows.
    enum View {
        NoBusiness, ///< no business is chosen
        Loading, ///< the counts, the products and the route's lines are loading
        NoCustomersNoProducts, ///< the business has neither customers nor products
        NoCustomers, ///< products but no customer yet
        Redirect, ///< customers but no products: quick entry takes over
        Form, ///< the form itself
    };
    Q_ENUM(View)

    explicit AddCreditForm(QObject *parent = nullptr);

    QString customerId() const { return m_customerIdArgument; }
    void setCustomerId(const QString &id);
    QString businessIdArgument() const { return m_businessIdArgument; }
    void setBusinessIdArgument(const QString &id);
    QVariantList repeatLines() const { return m_repeatArgument; }
    void setRepeatLines(const QVariantList &lines);
    bool startWithScanner() const { return m_startWithScanner; }
    void setStartWithScanner(bool on);

    bool canManageProducts() const { return m_canManageProducts; }
    void setCanManageProducts(bool can);

    View view() const;
    QVariantMap customer() const { return m_customer; }
    QString customerName() const;
    bool customerOwes() const;
    QString customerBalanceText() const;
    QString customerError() const { return m_customerError; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    CreditProductListModel *products() const { return m_products; }
    QString productsEmptyText() const;
    int lineCount() const { return int(m_lines.size()); }
    double total() const;
    QString totalText() const { return money(total()); }
    QString selectedText() const;
    QString paidNowText() const { return m_paidNowText; }
    void setPaidNowText(const QString &text);
    QString paidNowError() const { return m_paidNowError; }
    /// The paid-now part as the save takes it, rounded to the kuruş: 0 for an empty,
    /// unreadable, negative or too large input.
    double paidNow() const;
    bool hasPaidNow() const { return paidNow() > 0; }
    QString remainingText() const;
    QString paymentMethod() const { return m_paymentMethod; }
    void setPaymentMethod(const QString &method);
    QDateTime dueDate() const { return m_dueDate; }
    void setDueDate(const QDateTime &date);
    QString dueDateText() const;
    QDateTime dueDateFirstDay() const;
    QDateTime dueDateLastDay() const;
    QDateTime dueDatePickerStart() const;
    QString note() const { return m_note; }
    void setNote(const QString &note);
    bool canSave() const;
    bool saving() const { return m_saving; }
    bool guardActive() const;
    QString businessId() const;

    /// The paid-now rule: empty is valid; at or above the money limit its message; unreadable
    /// or negative "Geçerli bir tutar girin"; above the total (both rounded to the kuruş)
    /// "Toplam tutardan fazla olamaz".
    static QString paidNowRule(const QString &text, double total);

    /// Loads the customer, the products and the route's lines once.
    Q_INVOKABLE void start();
    /// The customer field: the picker dialog (searching every customer).
    Q_INVOKABLE void chooseCustomer();
    /// "Yeni Müşteri": the add form in selection mode; only a returned customer is chosen.
    Q_INVOKABLE void newCustomer();
    /// "Yeni ürün" and the empty screen's "Ürün Ekle": the product add form.
    Q_INVOKABLE void newProduct();
    /// A page this form opened has closed with its result. After the product add form the
    /// counts are read again, and the new product (its id is the result) becomes a line.
    Q_INVOKABLE void routeClosed(const QString &route, const QVariant &result);
    /// The awaitable form of routeClosed.
    QCoro::Task<> pageClosed(QString route, QVariant result);
    /// A product row's checkbox or card tap.
    Q_INVOKABLE void setSelected(const QString &productId, bool selected);
    Q_INVOKABLE void setQuantity(const QString &productId, double quantity);
    /// A typed unit price; an unreadable text keeps the line's price.
    Q_INVOKABLE void setUnitPriceText(const QString &productId, const QString &text);
    /// "Temizle ({0})".
    Q_INVOKABLE void clearLines();
    /// "Barkod": the scanner, then the product with that barcode.
    Q_INVOKABLE void scanBarcode();
    /// A scanned code: one more of that product, or a search for it.
    Q_INVOKABLE void applyBarcode(const QString &code);
    Q_INVOKABLE void clearDueDate();
    /// A day picked in the due-date picker becomes the due date at its midnight; a day outside
    /// the picker's range changes nothing.
    Q_INVOKABLE void pickDueDate(const QDateTime &day);
    /// "Veresiye Kaydet"; ignored while a save runs.
    Q_INVOKABLE void save();

Q_SIGNALS:
    void argumentsChanged();
    void canManageProductsChanged();
    void viewChanged();
    void customerChanged();
    void customerErrorChanged();
    void searchTextChanged();
    void productsEmptyTextChanged();
    void lineCountChanged();
    void totalChanged();
    void paidNowTextChanged();
    void paidNowErrorChanged();
    void hasPaidNowChanged();
    void remainingTextChanged();
    void paymentMethodChanged();
    void dueDateChanged();
    void noteChanged();
    void canSaveChanged();
    void savingChanged();
    void guardActiveChanged();

private:
    /// The values computed from the form's state, as last announced.
    struct Shown
    {
        View view = Loading;
        QString productsEmptyText;
        QString selectedText;
        QString totalText;
        bool hasPaidNow = false;
        QString remainingText;
        QString dueDateText;
        QString customerBalanceText;
        bool canSave = false;
        bool guardActive = false;
    };
    Shown computeShown() const;
    /// Announces each computed value that differs from the last announcement; called after
    /// every change of the state they are computed from.
    void publish();
    void setCustomer(const QVariantMap &customer);
    void setCustomerError(const QString &error);
    void setPaidNowError(const QString &error);
    void setSaving(bool saving);
    CreditProductRow productRow(const db::Product &p) const;
    void refreshProductRow(const QString &productId);
    /// Every unit price, line amount and the total are below the money limit.
    bool linesWithinMoneyLimit() const;
    void putLine(const db::Product &product, double quantity, double unitPrice);
    /// Hands over to quick entry, once per form, when customers exist but no product does.
    void redirectIfNoProducts();
    QCoro::Task<> addReturnedProduct(QString productId);
    QCoro::Task<> loadStart();
    QCoro::Task<> presetDueDate();
    /// Shows a due date without marking it as the user's choice.
    void showDueDate(const QDateTime &date);
    QCoro::Task<> loadCounts();
    QCoro::Task<> loadProducts();
    QCoro::Task<> applyRouteArguments();
    QCoro::Task<> chooseCustomerFlow();
    QCoro::Task<> newCustomerFlow();
    QCoro::Task<> scanFlow();
    QCoro::Task<> applyBarcodeFlow(QString code);
    QCoro::Task<> saveFlow();
    QCoro::Task<bool> saveSteps();

    QString m_customerIdArgument;
    QString m_businessIdArgument;
    QVariantList m_repeatArgument; ///< the route argument as given
    QVector<RepeatLine> m_repeatLines; ///< the same, read once
    bool m_startWithScanner = false;
    bool m_canManageProducts = false;
    bool m_redirectDone = false;
    bool m_started = false;
    /// The user set or cleared the due date; the stored default no longer applies.
    bool m_dueDateChosen = false;
    bool m_loading = true;
    int m_customerCount = -1;
    int m_productCount = -1;
    QVariantMap m_customer;
    QString m_customerError;
    QString m_searchText;
    CreditProductListModel *m_products;
    QVector<CreditFormLine> m_lines;
    /// Products whose typed unit price does not read; the save waits for a readable one.
    QSet<QString> m_unreadablePrices;
    QString m_paidNowText;
    QString m_paidNowError;
    QString m_paymentMethod = QStringLiteral("cash");
    QDateTime m_dueDate;
    QString m_note;
    bool m_saving = false;
    bool m_written = false;
    QString m_pendingSaleId;
    quint64 m_productSerial = 0;
    Shown m_shown;
};

} // namespace kp

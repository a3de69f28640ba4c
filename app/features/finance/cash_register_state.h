#pragma once

// The cash register screen ("Kasa"): the scan field a USB reader types into, the cart, and the
// checkout choices (cash or card, on credit to a customer, a due date). The cart and the
// status line live in the CashRegisterController; this holder keeps the checkout choices, asks
// its view for pickers and sheets, and says when the scan field should take the focus again.
//
//   CashRegisterState { id: register; canManageProducts: TeamService.canManageProducts }
//   Component.onCompleted: register.open()

#include "features/finance/cash_register_controller.h"
#include "features/ledger/transaction_repository.h"
#include "features/products/product_suggestion_source.h"
#include "ui/gadget_row_list_model.h"
#include "ui/screen_state_base.h"

#include <QDate>
#include <QPointer>

namespace kp {

/// One cart line as the register shows it.
struct RegisterCartRow
{
    Q_GADGET
    Q_PROPERTY(QString productId MEMBER productId)
    Q_PROPERTY(QString name MEMBER name)
    /// price × quantity in the business's currency.
    Q_PROPERTY(QString lineTotalText MEMBER lineTotalText)
    /// "₺12,50 / adet".
    Q_PROPERTY(QString unitPriceText MEMBER unitPriceText)
    /// "3", or "1.5" for a part quantity.
    Q_PROPERTY(QString quantityText MEMBER quantityText)
public:
    QString productId;
    QString name;
    QString lineTotalText;
    QString unitPriceText;
    QString quantityText;
    bool operator==(const RegisterCartRow &) const = default;
};

class RegisterCartListModel : public GadgetRowListModel<RegisterCartRow>
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    using GadgetRowListModel::GadgetRowListModel;
};

class CashRegisterState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// "Kasa · {0}" with the business's name.
    Q_PROPERTY(QString title READ title NOTIFY sessionChanged)
    Q_PROPERTY(kp::RegisterCartListModel *cart READ cart CONSTANT)
    // The cart, the busy state and the status line change together.
    Q_PROPERTY(int lineCount READ lineCount NOTIFY cartChanged)
    /// "{0} çeşit ürün".
    Q_PROPERTY(QString kindsText READ kindsText NOTIFY cartChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY cartChanged)
    /// The checkout button is enabled.
    Q_PROPERTY(bool canComplete READ canComplete NOTIFY cartChanged)
    /// No sale is being recorded and no lookup is pending: the cart and the choices may change.
    Q_PROPERTY(bool idle READ idle NOTIFY cartChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY cartChanged)
    /// "Barkodlar işleniyor…" while a lookup is pending, else the controller's message.
    Q_PROPERTY(QString statusText READ statusText NOTIFY cartChanged)
    Q_PROPERTY(bool statusIsError READ statusIsError NOTIFY cartChanged)
    /// Leaving would lose something: lines in the cart, a sale or a lookup in flight.
    Q_PROPERTY(bool hasUnsavedWork READ hasUnsavedWork NOTIFY cartChanged)
    /// "Kaydediliyor…", "Veresiyeye kaydet", "Kredi kartı satışını tamamla", "Nakit satışı
    /// tamamla".
    Q_PROPERTY(QString checkoutLabel READ checkoutLabel NOTIFY checkoutLabelChanged)

    /// The sale goes on a customer's account.
    Q_PROPERTY(bool creditMode READ creditMode WRITE setCreditMode NOTIFY choicesChanged)
    /// "cash" or "card" (kept while on credit, where it plays no part).
    Q_PROPERTY(
        QString paymentMethod READ paymentMethod WRITE setPaymentMethod NOTIFY choicesChanged)
    Q_PROPERTY(bool hasCustomer READ hasCustomer NOTIFY choicesChanged)
    /// The customer's name, or "Müşteri seç · zorunlu" / "Müşteri seç · isteğe bağlı".
    Q_PROPERTY(QString customerText READ customerText NOTIFY choicesChanged)
    Q_PROPERTY(bool hasDueDate READ hasDueDate NOTIFY choicesChanged)
    /// "Vade ekle · isteğe bağlı" or "Vade: {0}.{1}.{2}".
    Q_PROPERTY(QString dueDateText READ dueDateText NOTIFY choicesChanged)
    /// The due-date picker's first and last day and where it opens.
    Q_PROPERTY(QDateTime dueDateFirst READ dueDateFirst CONSTANT)
    Q_PROPERTY(QDateTime dueDateLast READ dueDateLast CONSTANT)
    Q_PROPERTY(QDateTime dueDateInitial READ dueDateInitial NOTIFY choicesChanged)
    /// The cash the customer handed over, as typed (only to work out the change).
    Q_PROPERTY(QString tenderedText READ tenderedText WRITE setTenderedText NOTIFY tenderedChanged)
    /// "Para üstü: {0}", or "Eksik: {0}" when the cash does not cover the total; empty when no
    /// cash was typed.
    Q_PROPERTY(QString changeText READ changeText NOTIFY tenderedChanged)
    Q_PROPERTY(bool changeShort READ changeShort NOTIFY tenderedChanged)
    /// A dialog, sheet or page of this screen is open: the scan field leaves the focus alone.
    Q_PROPERTY(bool dialogOpen READ dialogOpen WRITE setDialogOpen NOTIFY dialogOpenChanged)
    /// The member may add products (the new-product sheet is offered for unknown codes).
    Q_PROPERTY(bool canManageProducts READ canManageProducts WRITE setCanManageProducts NOTIFY
            canManageProductsChanged)
    /// Sales recorded since the screen opened (the receipt printer's place follows it).
    Q_PROPERTY(int salesRecorded READ salesRecorded NOTIFY salesRecordedChanged)
    /// The note after the last credit sale ("{0} adına veresiye yazıldı.") and its customer.
    Q_PROPERTY(QString creditNotice READ creditNotice NOTIFY creditNoticeChanged)
    /// The user has an open van day: the counter offers to sell from the van.
    Q_PROPERTY(bool vanDayOpen READ vanDayOpen NOTIFY vanChanged)
    /// The next sale leaves the van, not the shop (on by default while a van day is open).
    Q_PROPERTY(bool sellFromVan READ sellFromVan WRITE setSellFromVan NOTIFY vanChanged)

    /// The day's sales as the home tells them: "Bugün: {0} kayıt · nakit {1} · veresiye {2}".
    Q_PROPERTY(QString todayText READ todayText NOTIFY todayChanged)
    /// "Nakit {0} · Kart {1}" of today's sales.
    Q_PROPERTY(QString todaySplitText READ todaySplitText NOTIFY todayChanged)
    /// After a sale: the stock left of each product sold ("Çay · kalan stok 11 adet").
    Q_PROPERTY(QString stockNotice READ stockNotice NOTIFY todayChanged)

    // The new-product sheet for an unknown code.
    Q_PROPERTY(bool newProductOpen READ newProductOpen NOTIFY newProductChanged)
    /// "Hazır listede bulundu" with a suggestion, else "Yeni ürün".
    Q_PROPERTY(QString newProductTitle READ newProductTitle NOTIFY newProductChanged)
    Q_PROPERTY(QString newProductLead READ newProductLead NOTIFY newProductChanged)
    Q_PROPERTY(QString newProductCode READ newProductCode NOTIFY newProductChanged)
    /// The prefilled name and price (the suggestion's).
    Q_PROPERTY(QString newProductName READ newProductName NOTIFY newProductChanged)
    Q_PROPERTY(QString newProductPrice READ newProductPrice NOTIFY newProductChanged)
    /// The price field takes the focus (a suggestion named the product).
    Q_PROPERTY(bool newProductFocusPrice READ newProductFocusPrice NOTIFY newProductChanged)
    Q_PROPERTY(QString newProductError READ newProductError NOTIFY newProductChanged)
    Q_PROPERTY(bool newProductSaving READ newProductSaving NOTIFY newProductChanged)

public:
    explicit CashRegisterState(QObject *parent = nullptr);
    ~CashRegisterState() override;

    /// The catalogue asked for unknown codes (tests); the process-wide one otherwise.
    void setSuggestionSource(std::shared_ptr<ProductSuggestionSource> source);
    /// The signed-in backend user now (tests); the session's otherwise.
    void setCurrentUser(std::function<QString()> user) { m_currentUser = std::move(user); }
    CashRegisterController *controller() const { return m_controller; }

    QString title() const;
    RegisterCartListModel *cart() const { return m_cart; }
    int lineCount() const;
    QString kindsText() const;
    QString totalText() const;
    bool canComplete() const;
    bool idle() const;
    bool submitting() const;
    QString statusText() const;
    bool statusIsError() const;
    bool hasUnsavedWork() const;
    QString checkoutLabel() const;
    bool creditMode() const { return m_creditMode; }
    void setCreditMode(bool on);
    QString paymentMethod() const { return m_paymentMethod; }
    void setPaymentMethod(const QString &method);
    bool hasCustomer() const { return m_customer.has_value(); }
    QString customerText() const;
    bool hasDueDate() const { return m_dueDate.has_value(); }
    QString dueDateText() const;
    QDateTime dueDateFirst() const;
    QDateTime dueDateLast() const;
    QDateTime dueDateInitial() const;
    QString tenderedText() const { return m_tenderedText; }
    void setTenderedText(const QString &text);
    QString changeText() const;
    bool changeShort() const;
    bool dialogOpen() const { return m_dialogOpen; }
    void setDialogOpen(bool open);
    bool canManageProducts() const { return m_canManageProducts; }
    void setCanManageProducts(bool can);
    int salesRecorded() const { return m_salesRecorded; }
    QString creditNotice() const { return m_creditNotice; }
    bool vanDayOpen() const { return m_vanDayOpen; }
    bool sellFromVan() const { return m_vanDayOpen && m_sellFromVan; }
    void setSellFromVan(bool v);
    /// Asks whether the user's van day is open (when the screen opens and after each sale).
    QCoro::Task<> loadVanDay();
    QString todayText() const;
    QString todaySplitText() const;
    QString stockNotice() const { return m_stockNotice; }
    /// Reads today's sales again (after a sale, and when the screen opens).
    QCoro::Task<> loadToday();
    bool newProductOpen() const;
    QString newProductTitle() const;
    QString newProductLead() const;
    QString newProductCode() const;
    QString newProductName() const;
    QString newProductPrice() const;
    bool newProductFocusPrice() const;
    QString newProductError() const;
    bool newProductSaving() const;

    /// Opening: binds the register to the current business and user (once).
    Q_INVOKABLE void open();
    /// Enter in the scan field or "Barkodu ekle".
    Q_INVOKABLE void submitBarcode(const QString &text);
    /// The checkout button: on credit without a customer it opens the customer choice.
    Q_INVOKABLE void checkout();
    Q_INVOKABLE void chooseCustomer();
    Q_INVOKABLE void newCustomer();
    Q_INVOKABLE void clearCustomer();
    /// The due-date picker's day (its time of day is ignored).
    Q_INVOKABLE void setDueDate(const QDateTime &date);
    /// "Sepeti boşalt": asks first.
    Q_INVOKABLE void askClearCart();
    /// "Barkodsuz ürün seç".
    Q_INVOKABLE void pickProduct();
    Q_INVOKABLE void increase(const QString &productId);
    Q_INVOKABLE void decrease(const QString &productId);
    Q_INVOKABLE void remove(const QString &productId);
    /// The quantity dialog's title: the name, " · " and the unit.
    Q_INVOKABLE QString quantityTitle(const QString &productId) const;
    /// The quantity dialog's prefilled text ("2,0" or "1,5" in Turkish).
    Q_INVOKABLE QString quantityFieldText(const QString &productId) const;
    /// "Uygula": sets the quantity and answers ""; or answers "0 ile 999999 arasında bir
    /// miktar girin" and changes nothing.
    Q_INVOKABLE QString applyQuantity(const QString &productId, const QString &text);
    /// "Kaydet ve sepete ekle" of the new-product sheet.
    /// The new-product sheet's save: the stock on the shelf is asked too (blank for none), so
    /// the sale does not take an uncounted product below zero unseen.
    Q_INVOKABLE void saveNewProduct(
        const QString &name, const QString &priceText, const QString &stockText = QString());
    /// "Vazgeç" or a dismissed sheet.
    Q_INVOKABLE void cancelNewProduct();
    /// "Müşteriyi aç" of the credit notice.
    Q_INVOKABLE void openNoticeCustomer();
    /// Closing: the controller stops and nothing answers any more.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void cartChanged();
    void checkoutLabelChanged();
    void choicesChanged();
    void dialogOpenChanged();
    void tenderedChanged();
    void canManageProductsChanged();
    void salesRecordedChanged();
    void creditNoticeChanged();
    void vanChanged();
    void newProductChanged();
    void todayChanged();
    /// The scan field takes the focus again (after the next frame, when nothing is open).
    void focusScanField();

private:
    struct NewProductSheet;
    void publishCart();
    std::optional<CartLine> lineOf(const QString &productId) const;
    void returnFocus();
    QString registerUserId() const;
    db::DatabaseHandle database() const;
    QCoro::Task<std::optional<CartProduct>> onUnknownBarcode(QString code);
    QCoro::Task<> checkoutFlow();
    QCoro::Task<> chooseCustomerFlow();
    QCoro::Task<> newCustomerFlow();
    QCoro::Task<> clearCartFlow();
    QCoro::Task<> pickProductFlow();
    QCoro::Task<> saveNewProductFlow(QString name, double price, double stock);
    void finishNewProduct(std::optional<CartProduct> product);
    QCoro::Task<> loadStockNotice(QVector<CartLine> sold);
    void resetChoices();
    /// The typed cash minus the total, or none when no cash is typed.
    std::optional<double> changeDue() const;

    RegisterCartListModel *m_cart;
    QPointer<CashRegisterController> m_controller;
    std::shared_ptr<ProductSuggestionSource> m_suggestions;
    std::function<QString()> m_currentUser;
    bool m_opened = false;
    bool m_closed = false;
    bool m_creditMode = false;
    QString m_paymentMethod = QStringLiteral("cash");
    std::optional<SelectedCustomer> m_customer;
    std::optional<QDate> m_dueDate;
    bool m_dialogOpen = false;
    QString m_tenderedText;
    bool m_canManageProducts = false;
    int m_salesRecorded = 0;
    QString m_creditNotice;
    bool m_vanDayOpen = false;
    bool m_sellFromVan = true;
    QString m_noticeCustomerId;
    std::unique_ptr<NewProductSheet> m_newProduct;
    PeriodTotals m_todayTotals;
    double m_todayCash = 0;
    double m_todayCard = 0;
    QString m_stockNotice;
};

} // namespace kp

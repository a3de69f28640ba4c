#pragma once

// The page of one customer (in wholesale mode: one dealer): who the customer is, what is owed
// either way, the all-time payments, the five newest entries, and every action on the
// customer: payment, new credit, call, mail, copy, WhatsApp reminder and balance notice,
// balance link, statement, balance correction, edit, favourite and delete. The page follows
// the ledger: a write to the customer or its sales, credits, payments or orders reloads it.
//
//   CustomerDetailState { id: detail; customerId: page.customerId }

#include "features/customers/customer_entry_list_model.h"
#include "features/customers/customer_repository.h"
#include "ui/screen_state_base.h"

#include <optional>

namespace kp {

class CustomerDetailState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// The customer shown; setting it loads the page.
    Q_PROPERTY(QString customerId READ customerId WRITE setCustomerId NOTIFY customerIdChanged)
    /// What the page shows.
    Q_PROPERTY(View view READ view NOTIFY viewChanged)
    /// "Bayi Detayı" in wholesale mode, else "Müşteri Detayı".
    Q_PROPERTY(QString title READ title NOTIFY sessionChanged)
    /// The business works in wholesale mode.
    Q_PROPERTY(bool wholesale READ wholesale NOTIFY sessionChanged)
    /// The line under "Geçmiş hareketler".
    Q_PROPERTY(QString historyLine READ historyLine NOTIFY sessionChanged)
    /// Owners and admins may delete a customer; staff and an unknown standing may not.
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY sessionChanged)
    /// "Bakiye (TRY)": the correction field's label in the business's currency.
    Q_PROPERTY(QString balanceFieldLabel READ balanceFieldLabel NOTIFY sessionChanged)

    // ---- the customer (all change together when a load lands) ----
    Q_PROPERTY(QString name READ name NOTIFY customerChanged)
    /// The avatar's letters.
    Q_PROPERTY(QString initials READ initials NOTIFY customerChanged)
    /// The customer is a company: violet avatar and chip, the corporate card.
    Q_PROPERTY(bool corporate READ corporate NOTIFY customerChanged)
    /// "Kurumsal" or "Bireysel".
    Q_PROPERTY(QString typeLabel READ typeLabel NOTIFY customerChanged)
    Q_PROPERTY(bool favorite READ favorite NOTIFY customerChanged)
    /// The stored texts as they are; empty when none is stored.
    Q_PROPERTY(QString phone READ phone NOTIFY customerChanged)
    Q_PROPERTY(QString email READ email NOTIFY customerChanged)
    Q_PROPERTY(QString address READ address NOTIFY customerChanged)
    Q_PROPERTY(QString companyName READ companyName NOTIFY customerChanged)
    Q_PROPERTY(QString taxNumber READ taxNumber NOTIFY customerChanged)
    Q_PROPERTY(QString taxOffice READ taxOffice NOTIFY customerChanged)
    Q_PROPERTY(QString notes READ notes NOTIFY customerChanged)
    /// A phone is stored ("Ara", the contact row, the WhatsApp balance notice).
    Q_PROPERTY(bool hasPhone READ hasPhone NOTIFY customerChanged)
    /// An e-mail is stored ("E-posta").
    Q_PROPERTY(bool hasEmail READ hasEmail NOTIFY customerChanged)
    /// "dd.MM.yyyy HH:mm" in local time.
    Q_PROPERTY(QString createdText READ createdText NOTIFY customerChanged)
    Q_PROPERTY(QString updatedText READ updatedText NOTIFY customerChanged)
    /// +1 the customer owes, -1 the business owes, 0 settled (the one balance-sign rule).
    Q_PROPERTY(int balanceSign READ balanceSignValue NOTIFY customerChanged)
    /// "Müşteri Borcu" or "Müşteri Alacağı".
    Q_PROPERTY(QString balanceLabel READ balanceLabel NOTIFY customerChanged)
    /// The balance without sign, in the business's currency.
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY customerChanged)
    /// "WhatsApp ile Hatırlat": a debt and a phone that is more than spaces.
    Q_PROPERTY(bool showReminder READ showReminder NOTIFY customerChanged)
    /// The second line of "WhatsApp ile bakiye bildir" by the balance.
    Q_PROPERTY(QString noticeLine READ noticeLine NOTIFY customerChanged)
    /// The correction field's first text.
    Q_PROPERTY(QString balanceFieldText READ balanceFieldText NOTIFY customerChanged)
    /// The delete question's text; empty for the dialog's default one.
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY customerChanged)
    /// "Bu kayıt başka bir cihazda değiştirildi" while a change of this customer made here was
    /// replaced by another device's version and waits for review; empty otherwise.
    Q_PROPERTY(QString replacedNotice READ replacedNotice NOTIFY replacedChanged)
    /// The notice's button: "Değişiklikleri incele".
    Q_PROPERTY(QString replacedAction READ replacedAction NOTIFY replacedChanged)

    // ---- the balance link's sheet (all change together when a link is made) ----
    /// "Bu bağlantıyı bilen herkes {0} hesabını görebilir. …" with the customer's name.
    Q_PROPERTY(QString shareSheetText READ shareSheetText NOTIFY shareChanged)
    /// The backend has the link's token: no warning line.
    Q_PROPERTY(bool sharePublished READ sharePublished NOTIFY shareChanged)
    /// A link is being made or renewed: the actions wait.
    Q_PROPERTY(bool shareBusy READ shareBusy NOTIFY shareChanged)

    // ---- recent entries and totals ----
    /// The five newest entries.
    Q_PROPERTY(kp::CustomerEntryListModel *recent READ recent CONSTANT)
    /// What the recent-entries card shows.
    Q_PROPERTY(RecentView recentView READ recentView NOTIFY recentChanged)
    /// Why the recent entries did not load.
    Q_PROPERTY(QString recentError READ recentError NOTIFY recentChanged)
    /// The payments taken over all time, and their cash and card parts, as money.
    Q_PROPERTY(QString collectedText READ collectedText NOTIFY totalsChanged)
    Q_PROPERTY(QString collectedCashText READ collectedCashText NOTIFY totalsChanged)
    Q_PROPERTY(QString collectedCardText READ collectedCardText NOTIFY totalsChanged)

public:
    enum View {
        Loading, ///< the first load runs: a progress indicator
        NotFound, ///< no customer has the id: "Müşteri bulunamadı"
        Shown, ///< the customer's page
    };
    Q_ENUM(View)

    enum RecentView {
        RecentWaiting, ///< the entries load
        RecentEmpty, ///< "Henüz işlem yok"
        RecentFailed, ///< the failure in red
        RecentRows, ///< the entries
    };
    Q_ENUM(RecentView)

    explicit CustomerDetailState(QObject *parent = nullptr);
    ~CustomerDetailState() override;

    QString customerId() const { return m_customerId; }
    void setCustomerId(const QString &id);
    View view() const { return m_view; }
    QString title() const;
    bool wholesale() const { return session().wholesale(); }
    QString historyLine() const;
    bool canDelete() const { return session().ownerOrAdmin(); }
    QString balanceFieldLabel() const;

    /// The customer on the page; none before the first load or when none has the id.
    const std::optional<db::Customer> &customer() const { return m_customer; }
    QString name() const { return field(&db::Customer::name); }
    QString initials() const;
    bool corporate() const;
    QString typeLabel() const;
    bool favorite() const { return m_customer && m_customer->isFavorite; }
    QString phone() const { return optionalField(&db::Customer::phone); }
    QString email() const { return optionalField(&db::Customer::email); }
    QString address() const { return optionalField(&db::Customer::address); }
    QString companyName() const { return optionalField(&db::Customer::companyName); }
    QString taxNumber() const { return optionalField(&db::Customer::taxNumber); }
    QString taxOffice() const { return optionalField(&db::Customer::taxOffice); }
    QString notes() const { return optionalField(&db::Customer::notes); }
    bool hasPhone() const { return m_customer && m_customer->phone.has_value(); }
    bool hasEmail() const { return m_customer && m_customer->email.has_value(); }
    QString createdText() const;
    QString updatedText() const;
    double balance() const { return m_customer ? m_customer->balance : 0.0; }
    int balanceSignValue() const;
    QString balanceLabel() const;
    QString balanceText() const;
    bool showReminder() const;
    QString noticeLine() const;
    QString balanceFieldText() const;
    QString deleteMessage() const;

    QString shareSheetText() const;
    bool sharePublished() const { return m_sharePublished; }
    bool shareBusy() const { return m_shareBusy; }
    /// The link the share sheet sends; empty before one was made.
    QString shareLinkText() const { return m_shareLink; }

    CustomerEntryListModel *recent() const { return m_recent; }
    RecentView recentView() const { return m_recentView; }
    QString recentError() const { return m_recentError; }
    QString replacedNotice() const;
    QString replacedAction() const;
    QString collectedText() const { return money(m_totals.total()); }
    QString collectedCashText() const { return money(m_totals.cash); }
    QString collectedCardText() const { return money(m_totals.card); }

    /// Loads the customer, the recent entries and the totals again (never shows Loading again).
    Q_INVOKABLE void reload();
    /// The star: flips the stored mark; a failure shows its message.
    Q_INVOKABLE void toggleFavorite();
    /// "Ara": "tel:" and the stored phone to the desktop; nothing without a phone.
    Q_INVOKABLE void call();
    /// "E-posta": "mailto:" and the stored address to the desktop.
    Q_INVOKABLE void sendEmail();
    /// Puts a contact text ("phone", "email", "address") on the clipboard.
    Q_INVOKABLE void copyContact(const QString &which);
    /// "WhatsApp ile Hatırlat": the debt reminder in a WhatsApp chat.
    Q_INVOKABLE void sendReminder();
    /// "WhatsApp ile bakiye bildir": the notice of the balance by its sign.
    Q_INVOKABLE void sendBalanceNotice();
    /// "Bakiye bağlantısı gönder": makes (or reuses) the customer's balance link and asks the
    /// page for the share sheet; without a backend or an account it says why there is none.
    Q_INVOKABLE void shareLink();
    /// The share sheet's "WhatsApp ile gönder": the share text in the customer's chat.
    Q_INVOKABLE void sendLinkByWhatsapp();
    /// "Bağlantıyı kopyala": the link itself on the clipboard.
    Q_INVOKABLE void copyLink();
    /// "Bağlantıyı yenile": a new token, published; the old link stops working.
    Q_INVOKABLE void renewLink();
    /// "PDF döküm gönder": asks the page for the statement's options sheet (once a customer
    /// is shown); the page then opens the preview with the sheet's answer.
    Q_INVOKABLE void openStatement();
    /// "Güncelle" of the balance dialog: false (the dialog stays) when the text is no finite
    /// number; else the correction starts and true closes the dialog.
    Q_INVOKABLE bool correctBalance(const QString &text);
    /// What the balance field shows next to itself for its text: the money reader's refusal or
    /// the money limit, or an empty text.
    Q_INVOKABLE QString balanceFieldError(const QString &text) const;
    /// Deletes the customer after the user confirmed; the page closes when it is done.
    Q_INVOKABLE void deleteCustomer();
    /// The routes the page's buttons open.
    Q_INVOKABLE void takePayment();
    Q_INVOKABLE void addCredit();
    Q_INVOKABLE void openEdit();
    /// The notice's button: the conflicts screen, where the replaced change is shown.
    Q_INVOKABLE void openConflicts();
    Q_INVOKABLE void openAllEntries();
    Q_INVOKABLE void openEntry(const QString &route, const QString &id);

Q_SIGNALS:
    void customerIdChanged();
    void viewChanged();
    void customerChanged();
    void recentChanged();
    void totalsChanged();
    void replacedChanged();
    /// The page shows the statement's options sheet.
    void statementOptionsRequested();
    void shareChanged();
    /// The page shows the balance link's sheet.
    void shareSheetRequested();

private:
    QString field(QString db::Customer::*member) const
    {
        return m_customer ? (*m_customer).*member : QString();
    }
    QString optionalField(std::optional<QString> db::Customer::*member) const
    {
        return m_customer ? ((*m_customer).*member).value_or(QString()) : QString();
    }
    std::shared_ptr<CustomerRepository> repository() const;
    QCoro::Task<> loadCustomer();
    QCoro::Task<> loadRecent();
    QCoro::Task<> loadTotals();
    QCoro::Task<> loadReplaced();
    QCoro::Task<> runToggleFavorite(QString id);
    QCoro::Task<> runCorrection(QString id, double value);
    QCoro::Task<> runDelete(QString id);
    QCoro::Task<> runShareLink(QString id);
    QCoro::Task<> runRenewLink(QString id);
    void setShareBusy(bool busy);
    void setView(View view);
    void openWhatsapp(const QString &message);
    std::optional<QString> businessName() const;

    QString m_customerId;
    View m_view = Loading;
    std::optional<db::Customer> m_customer;
    CustomerEntryListModel *m_recent;
    RecentView m_recentView = RecentWaiting;
    QString m_recentError;
    CollectedTotals m_totals;
    bool m_deleting = false;
    bool m_replaced = false;
    QString m_shareLink;
    QString m_shareMessage;
    bool m_sharePublished = false;
    bool m_shareBusy = false;
};

} // namespace kp

#pragma once

// The transaction detail screen: one ledger row with its product lines, and what can be done
// with it (take a payment, repeat it, save its receipt, print, edit its note, cancel, delete)
// as the sale's kind and state and the user's role allow. Every load starts by dropping the
// sale shown before, so a failed load ends on "İşlem bulunamadı", never on another sale that
// could then be printed or cancelled. The screen follows the ledger: a cancellation anywhere
// shows here, with the customer's new balance.
//
//   TransactionDetailState { saleId: page.saleId }   // then start()

#include "features/ledger/sale_item_list_model.h"
#include "features/ledger/sale_view.h"
#include "features/ledger/transaction_detail_rules.h"
#include "ui/screen_state_base.h"

#include <functional>
#include <memory>
#include <optional>

namespace kp {

class TransactionNotifier;
class TransactionRepository;

class TransactionDetailState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// The sale shown (route input).
    Q_PROPERTY(QString saleId READ saleId WRITE setSaleId NOTIFY saleIdChanged)
    /// What the screen shows: Loading (placeholders), Ready, or NotFound ("İşlem bulunamadı").
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    /// The sale shown; its id is empty while none is held.
    Q_PROPERTY(kp::SaleView sale READ sale NOTIFY detailChanged)
    /// The sale's live product lines.
    Q_PROPERTY(kp::SaleItemListModel *items READ items CONSTANT)
    /// "Veresiye" for a debt, "Ödeme" for every other kind (the header's word).
    Q_PROPERTY(QString headerWord READ headerWord NOTIFY detailChanged)
    /// The total in the business's currency.
    Q_PROPERTY(QString amountText READ amountText NOTIFY detailChanged)
    /// The sale is a debt / is cancelled (header colour, strike-through, banner).
    Q_PROPERTY(bool isCredit READ isCredit NOTIFY detailChanged)
    Q_PROPERTY(bool isCancelled READ isCancelled NOTIFY detailChanged)
    /// The customer's name; "-" when it cannot be read.
    Q_PROPERTY(QString customerName READ customerName NOTIFY detailChanged)
    /// The sale has a customer.
    Q_PROPERTY(bool hasCustomer READ hasCustomer NOTIFY detailChanged)
    /// The customer's current balance in the currency; empty without a customer.
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY detailChanged)
    /// "dd MMMM yyyy, HH:mm" in the app's language.
    Q_PROPERTY(QString dateText READ dateText NOTIFY detailChanged)
    /// The kind's label ("Veresiye", "Ödeme", "Nakit Satış", …).
    Q_PROPERTY(QString kindText READ kindText NOTIFY detailChanged)
    /// "Kredi kartı" or "Nakit" for a payment or a cash sale; empty for other kinds.
    Q_PROPERTY(QString methodText READ methodText NOTIFY detailChanged)
    /// The status label and its colour role ("warning", "success", "danger", "neutral").
    Q_PROPERTY(QString statusText READ statusText NOTIFY detailChanged)
    Q_PROPERTY(QString statusTone READ statusTone NOTIFY detailChanged)
    /// "{0} kalem".
    Q_PROPERTY(QString itemCountText READ itemCountText NOTIFY detailChanged)
    /// The actions the sale offers now.
    Q_PROPERTY(bool canTakePayment READ canTakePayment NOTIFY detailChanged)
    Q_PROPERTY(bool canRepeat READ canRepeat NOTIFY detailChanged)
    Q_PROPERTY(bool canEditNote READ canEditNote NOTIFY detailChanged)
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY detailChanged)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY detailChanged)
    /// A write (cancel, delete, note) or a receipt is running: the actions wait.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    enum class Phase { Loading, Ready, NotFound };
    Q_ENUM(Phase)

    explicit TransactionDetailState(QObject *parent = nullptr);
    ~TransactionDetailState() override;

    QString saleId() const { return m_saleId; }
    void setSaleId(const QString &id);
    Phase phase() const { return m_phase; }
    SaleView sale() const;
    SaleItemListModel *items() const;
    QString headerWord() const;
    QString amountText() const;
    bool isCredit() const;
    bool isCancelled() const;
    QString customerName() const;
    bool hasCustomer() const;
    QString balanceText() const;
    QString dateText() const;
    QString kindText() const;
    QString methodText() const;
    QString statusText() const;
    QString statusTone() const;
    QString itemCountText() const;
    TransactionActions actions() const;
    bool canTakePayment() const { return actions().takePayment; }
    bool canRepeat() const { return actions().repeat; }
    bool canEditNote() const { return actions().editNote; }
    bool canCancel() const { return actions().cancel; }
    bool canDelete() const { return actions().remove; }
    bool busy() const { return m_busy; }

    /// Loads the sale and its customer; again whenever the ledger changes.
    Q_INVOKABLE void start();
    Q_INVOKABLE void reload();
    /// "{0} {1} x {2}": quantity, unit and unit price of a line.
    Q_INVOKABLE QString itemLine(double quantity, const QString &unit, double unitPrice) const;
    /// "Ödeme Al": the collection entry for the customer.
    Q_INVOKABLE void takePayment();
    /// "Tekrarla": the credit form with the customer and the lines' products.
    Q_INVOKABLE void repeat();
    /// "Müşteriyi Gör".
    Q_INVOKABLE void openCustomer();
    /// "Fiş Paylaş" / "PDF paylaş": the receipt PDF on the Desktop.
    Q_INVOKABLE void saveReceipt();
    /// "Bluetooth yazıcıdan bas": on the desktop only the notice that it works on Android.
    Q_INVOKABLE void printReceipt();
    /// "Notu Düzenle": the note dialog, then the new note.
    Q_INVOKABLE void editNote();
    /// "İptal Et": the confirmation, then the cancellation.
    Q_INVOKABLE void cancelSale();
    /// "Sil": the confirmation, then the deletion; the screen closes with true.
    Q_INVOKABLE void deleteSale();

    /// Replaces the repository (tests); the default is the process-wide one.
    void setRepository(std::shared_ptr<TransactionRepository> repository);
    TransactionNotifier &notifier() const { return *m_notifier; }

Q_SIGNALS:
    void saleIdChanged();
    void phaseChanged();
    void detailChanged();
    void busyChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> receiptFlow();
    QCoro::Task<> noteFlow();
    /// A destructive write the user confirms first: the question, the write, and what the
    /// screen says and does after it.
    struct ConfirmedWrite
    {
        QString title;
        QString message;
        QString confirmLabel;
        std::function<QCoro::Task<bool>()> write;
        QString doneText;
        QString failedText;
        std::function<void()> afterDone;
    };
    QCoro::Task<> cancelFlow();
    QCoro::Task<> deleteFlow();
    QCoro::Task<> confirmThenWrite(ConfirmedWrite step);
    static QCoro::Task<> noTask();
    void setPhase(Phase phase);
    void setBusy(bool busy);
    void setCustomer(std::optional<QString> name, double balance);

    QString m_saleId;
    Phase m_phase = Phase::Loading;
    TransactionNotifier *m_notifier;
    std::optional<QString> m_customerName;
    double m_customerBalance = 0;
    bool m_busy = false;
    quint64 m_loads = 0;
};

} // namespace kp

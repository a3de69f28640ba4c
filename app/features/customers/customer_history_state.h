#pragma once

// The whole history of one customer in two tabs: what the customer took (credit sales; orders
// in wholesale mode) and what the customer paid, newest first, each a paged list read off the
// customer's own index (the first page shows at once however long the history); cancelled rows
// stay with "İptal edildi", deleted ones go. The lists follow the ledger: a write to the sales
// or orders tables reads the rows held again, so a sale cancelled elsewhere changes while the
// page is open.

#include "features/customers/customer_entry_page_model.h"
#include "ui/screen_state_base.h"

#include "database/rows/customer.h"

#include <optional>

namespace kp {

class CustomerHistoryState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// The customer whose history is shown; setting it loads the page.
    Q_PROPERTY(QString customerId READ customerId WRITE setCustomerId NOTIFY customerIdChanged)
    /// The app bar's title: the customer's name.
    Q_PROPERTY(QString title READ title NOTIFY customerChanged)
    /// "Sipariş geçmişi" in wholesale mode, else "Veresiye geçmişi".
    Q_PROPERTY(QString firstTabLabel READ firstTabLabel NOTIFY sessionChanged)
    /// The first tab's rows (orders or credit sales) and what it shows.
    Q_PROPERTY(kp::CustomerEntryPageModel *taken READ taken CONSTANT)
    Q_PROPERTY(TabView takenView READ takenView NOTIFY takenChanged)
    /// The second tab's rows (payments) and what it shows.
    Q_PROPERTY(kp::CustomerEntryPageModel *paid READ paid CONSTANT)
    Q_PROPERTY(TabView paidView READ paidView NOTIFY paidChanged)

public:
    enum TabView {
        Failed, ///< "Geçmiş yüklenemedi. Lütfen yeniden açın."
        Waiting, ///< no list has arrived yet
        Empty, ///< "Henüz kayıt yok"
        Rows, ///< the list
    };
    Q_ENUM(TabView)

    explicit CustomerHistoryState(QObject *parent = nullptr);
    ~CustomerHistoryState() override;

    QString customerId() const { return m_customerId; }
    void setCustomerId(const QString &id);
    QString title() const { return m_customer ? m_customer->name : QString(); }
    QString firstTabLabel() const;
    CustomerEntryPageModel *taken() const { return m_taken; }
    TabView takenView() const { return viewOf(m_taken); }
    CustomerEntryPageModel *paid() const { return m_paid; }
    TabView paidView() const { return viewOf(m_paid); }

    /// Loads both tabs again.
    Q_INVOKABLE void reload();
    /// Opens the row's page (a sale's or an order's detail).
    Q_INVOKABLE void openEntry(int tab, int row);

Q_SIGNALS:
    void customerIdChanged();
    void customerChanged();
    void takenChanged();
    void paidChanged();

private:
    QCoro::Task<> load();
    /// Reads the rows each tab holds again (a write to the ledger).
    QCoro::Task<> reloadHeld();
    QCoro::Task<Result<QList<CustomerEntryRow>>> takenPage(int offset, int limit);
    QCoro::Task<Result<QList<CustomerEntryRow>>> paidPage(int offset, int limit);
    TabView viewOf(const CustomerEntryPageModel *list) const;

    QString m_customerId;
    std::optional<db::Customer> m_customer;
    /// The customer's row could not be read: both tabs say so.
    bool m_customerFailed = false;
    CustomerEntryPageModel *m_taken;
    CustomerEntryPageModel *m_paid;
};

} // namespace kp

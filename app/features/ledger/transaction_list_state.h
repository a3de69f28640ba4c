#pragma once

// The transaction list screen: the ledger rows of the business (or of one customer), newest
// first, a page of 20 at a time as the user scrolls, filtered by kind, each with its customer's
// name; and the export of every row of the filter (not just the pages on screen) as a CSV file
// on the Desktop. The list follows the ledger: a write anywhere reloads it from its first page.
//
//   TransactionListState { customerId: page.customerId; customerName: page.customerName }

#include "features/ledger/sale_list_model.h"
#include "ui/screen_state_base.h"

#include <QHash>
#include <QSet>

#include <memory>

namespace kp {

class TransactionNotifier;
class TransactionRepository;

class TransactionListState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// Only this customer's rows (route input); empty for the whole business.
    Q_PROPERTY(QString customerId READ customerId WRITE setCustomerId NOTIFY customerChanged)
    /// The customer's name for the title and every card (route input).
    Q_PROPERTY(QString customerName READ customerName WRITE setCustomerName NOTIFY customerChanged)
    /// "İşlemler: {0}" with the customer's name, else "Veresiye İşlemleri".
    Q_PROPERTY(QString title READ title NOTIFY customerChanged)
    /// The kind shown: "" (all), "credit" or "payment".
    Q_PROPERTY(QString filter READ filter NOTIFY filterChanged)
    /// The rows loaded so far, with the paging flags (loading, loadingMore, hasMore).
    Q_PROPERTY(kp::SaleListModel *transactions READ transactions CONSTANT)
    /// The first page is loading and nothing is shown yet: the placeholders.
    Q_PROPERTY(bool firstLoad READ firstLoad NOTIFY shownChanged)
    /// Nothing to list: the empty view.
    Q_PROPERTY(bool empty READ empty NOTIFY shownChanged)
    /// The empty view's title and text.
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY customerChanged)
    Q_PROPERTY(QString emptySubtitle READ emptySubtitle NOTIFY filterChanged)
    /// "Veresiye Ekle" on the empty view: only for one customer's list.
    Q_PROPERTY(bool canAddCredit READ canAddCredit NOTIFY customerChanged)
    /// Moves whenever more customer names are known (bindings on nameOf re-read).
    Q_PROPERTY(int namesRevision READ namesRevision NOTIFY namesChanged)
    /// An export is running.
    Q_PROPERTY(bool exporting READ exporting NOTIFY exportingChanged)

public:
    explicit TransactionListState(QObject *parent = nullptr);
    ~TransactionListState() override;

    QString customerId() const { return m_customerId; }
    void setCustomerId(const QString &id);
    QString customerName() const { return m_customerName; }
    void setCustomerName(const QString &name);
    QString title() const;
    QString filter() const { return m_filter; }
    SaleListModel *transactions() const;
    bool firstLoad() const;
    bool empty() const;
    QString emptyTitle() const;
    QString emptySubtitle() const;
    bool canAddCredit() const { return !m_customerId.isEmpty(); }
    int namesRevision() const { return m_namesRevision; }
    bool exporting() const { return m_exporting; }

    /// Loads the first page; again when the ledger changes.
    Q_INVOKABLE void start();
    Q_INVOKABLE void reload();
    /// The next page, when the list is near its end.
    Q_INVOKABLE void loadMore();
    /// Chooses the kind ("", "credit", "payment") and reloads.
    Q_INVOKABLE void setFilter(const QString &kind);
    /// The name a row's card shows: the screen's customer, else the looked-up name, else "".
    Q_INVOKABLE QString nameOf(const QString &customerId) const;
    /// Opens a row's detail.
    Q_INVOKABLE void open(const QString &saleId);
    /// "Veresiye Ekle" for the screen's customer.
    Q_INVOKABLE void addCredit();
    /// "Ara".
    Q_INVOKABLE void search();
    /// "CSV Dışa Aktar": every row of the filter to a CSV file on the Desktop.
    Q_INVOKABLE void exportCsv();

    /// Replaces the repository (tests); the default is the process-wide one.
    void setRepository(std::shared_ptr<TransactionRepository> repository);
    TransactionNotifier &notifier() const { return *m_notifier; }

Q_SIGNALS:
    void customerChanged();
    void filterChanged();
    void shownChanged();
    void namesChanged();
    void exportingChanged();

private:
    void makeNotifier(std::shared_ptr<TransactionRepository> repository);
    std::optional<QString> customerFilter() const;
    std::optional<QString> kindFilter() const;
    QCoro::Task<> lookUpNames();
    QCoro::Task<> exportFlow();
    void setExporting(bool on);

    QString m_customerId;
    QString m_customerName;
    QString m_filter;
    TransactionNotifier *m_notifier = nullptr;
    std::shared_ptr<TransactionRepository> m_repository;
    QHash<QString, QString> m_names;
    /// Ids already looked up since the last reload (found or not).
    QSet<QString> m_asked;
    int m_namesRevision = 0;
    bool m_exporting = false;
    bool m_lookingUp = false;
};

} // namespace kp

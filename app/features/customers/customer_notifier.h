#pragma once

// The customers of the current business as the screens see them: the pages of 20 loaded so far
// under the search text, type filter and order; the count and receivable total of every
// matching customer; a busy flag, the last error and a coarse state. Screens create, change
// and delete customers through it, so the account-less cap, the busy flag and the error text
// live in one place. It reloads by itself 400 ms after the customers, sales or payments
// tables change, as many rows as were shown.
//
//   notifier.setSearchQuery("ali");
//   co_await notifier.reloadCustomers(businessId, /*refresh=*/true);

#include "features/customers/customer_repository.h"
#include "core/backup_uploader.h"

#include "database/helpers/table_watcher.h"

#include <QObject>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

class CustomerNotifier : public QObject
{
    Q_OBJECT
    /// Where the list is: initial, loading, loaded or error.
    Q_PROPERTY(State state READ state NOTIFY changed)
    /// The customers loaded so far, as maps (one entry per column, camelCase).
    Q_PROPERTY(QVariantList customers READ customerMaps NOTIFY changed)
    /// The number of customers loaded so far.
    Q_PROPERTY(int count READ count NOTIFY changed)
    /// The message of the last failure; empty when there is none.
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    /// A page load or a write is running.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    /// Active customers matching the search and type filter.
    Q_PROPERTY(int totalCount READ totalCount NOTIFY changed)
    /// The sum of their debts (balances of at least 0.005).
    Q_PROPERTY(double totalReceivable READ totalReceivable NOTIFY changed)
    /// The search text; empty for none.
    Q_PROPERTY(QString searchQuery READ searchText NOTIFY changed)
    /// "individual", "corporate", or empty for all.
    Q_PROPERTY(QString typeFilter READ typeFilterText NOTIFY changed)
    /// Another page may exist.
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    /// The business whose customers are held; empty before the first load.
    Q_PROPERTY(QString currentBusinessId READ currentBusinessIdText NOTIFY changed)
    /// The customer the last createCustomerFromForm created; empty otherwise.
    Q_PROPERTY(QString lastCreatedCustomerId READ lastCreatedCustomerIdText NOTIFY changed)

public:
    enum class State { initial, loading, loaded, error };
    Q_ENUM(State)

    /// Rows per page.
    static constexpr int pageSize = 20;
    /// Customers an account-less user may keep in one business.
    static constexpr int defaultGuestCustomerLimit = 10;

    explicit CustomerNotifier(std::shared_ptr<CustomerRepository> repository,
        Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~CustomerNotifier() override;

    State state() const { return m_state; }
    const QVector<db::Customer> &customers() const { return m_customers; }
    QVariantList customerMaps() const;
    int count() const { return int(m_customers.size()); }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool isLoading() const { return m_isLoading; }
    int totalCount() const { return m_totalCount; }
    double totalReceivable() const { return m_totalReceivable; }
    const std::optional<QString> &searchQuery() const { return m_searchQuery; }
    QString searchText() const { return m_searchQuery.value_or(QString()); }
    const std::optional<QString> &typeFilter() const { return m_typeFilter; }
    QString typeFilterText() const { return m_typeFilter.value_or(QString()); }
    CustomerSortOption sortOption() const { return m_sortOption; }
    int page() const { return m_page; }
    bool hasMore() const { return m_hasMore; }
    const std::optional<QString> &currentBusinessId() const { return m_currentBusinessId; }
    QString currentBusinessIdText() const { return m_currentBusinessId.value_or(QString()); }
    QString lastCreatedCustomerIdText() const
    {
        return m_lastCreatedCustomerId.value_or(QString());
    }

    /// The uploader used after a creation (default: the process-wide one).
    void setBackupUploader(std::shared_ptr<BackupUploader> uploader);
    /// Counts the account-less user's live customers in a business.
    using GuestCustomerCounter = std::function<QCoro::Task<int>(QString businessId)>;
    /// Where the account-less cap counts (default: GuestModeService::countGuestCustomers).
    void setGuestCustomerCounter(GuestCustomerCounter counter)
    {
        m_countGuestCustomers = std::move(counter);
    }
    /// The account-less cap: a guest may create customers while fewer than this many exist in
    /// the business (default 10).
    void setGuestCustomerLimit(int limit) { m_guestCustomerLimit = limit; }

    // ---- state ----

    /// Stores the message, moves to error, notifies.
    void setError(const QString &message);
    /// Forgets the error (error goes back to initial) without notifying.
    void clearError();
    /// clearError, then notify.
    Q_INVOKABLE void clearErrorAndNotify();
    /// Sets the busy flag (initial becomes loading when it is set) and notifies.
    void setBusy(bool busy);
    /// Stores the search text (empty: none) and notifies; no load.
    Q_INVOKABLE void setSearchQuery(const QString &text);
    /// Stores the type filter (none: all) and notifies; no load.
    void setCustomerTypeFilter(const std::optional<QString> &type);
    /// Stores the order and notifies; no load.
    void setSortOption(CustomerSortOption option);

    // ---- loading ----

    /// Loads the first page (refresh, or another business than the one held) or the next one.
    /// An answer overtaken by a newer refresh or another business is dropped.
    QCoro::Task<> reloadCustomers(QString businessId, bool refresh = false);
    /// The next page, only while nothing loads and another page may exist.
    QCoro::Task<> loadMore(QString businessId);

    // ---- writes ----

    /// Creates a customer of type "individual"; its id, or none (error set) on failure or when
    /// an account-less user has reached the cap.
    QCoro::Task<std::optional<QString>> createCustomer(QString businessId, QString name,
        QString userId, std::optional<QString> phone = std::nullopt,
        std::optional<QString> notes = std::nullopt);
    /// Creates a customer with every form field; on success its id becomes
    /// lastCreatedCustomerId.
    QCoro::Task<bool> createCustomerFromForm(
        QString businessId, QString userId, CustomerFields fields);
    QCoro::Task<bool> updateCustomer(QString customerId, CustomerFields fields);
    /// Sets a balance by hand (see CustomerRepository::updateBalance); the busy flag is left
    /// alone.
    QCoro::Task<bool> updateBalance(QString customerId, double newBalance);
    /// Soft-deletes a customer and takes it out of the list at once; totals follow with the
    /// next reload.
    QCoro::Task<bool> deleteCustomer(QString customerId);
    /// Flips the favourite mark of a loaded customer; false (nothing written) for any other.
    QCoro::Task<bool> toggleFavorite(QString customerId);

    /// Stops watching the tables; nothing is notified after it.
    void dispose();

signals:
    /// Any field changed.
    void changed();

private:
    /// busy: the write runs behind the busy flag, cleared at its end; quiet: the flag is left
    /// alone and a success notifies.
    enum class WriteKind { busy, quiet };
    /// Awaits a repository write: a failure becomes the error; onSuccess runs on success.
    /// Answers whether it succeeded. The repository is kept alive while the write runs.
    QCoro::Task<bool> finishWrite(std::shared_ptr<CustomerRepository> repository,
        QCoro::Task<Result<>> request, WriteKind kind, std::function<void()> onSuccess = {});
    void watchBusiness(const QString &businessId);
    QCoro::Task<> refreshAfterChange(QString watchedId);
    QCoro::Task<> refreshSummary(QString businessId, quint64 generation);
    /// Runs the account-less cap; false (error set, busy cleared) when the customer may not
    /// be created.
    QCoro::Task<bool> mayCreate(QString businessId, QString userId);
    CustomerQuery queryFor(const QString &businessId, int limit, int offset) const;
    void notify();

    std::shared_ptr<CustomerRepository> m_repository;
    std::shared_ptr<BackupUploader> m_backup;
    db::TableWatcher m_watcher;
    QVector<db::Customer> m_customers;
    State m_state = State::initial;
    std::optional<QString> m_error;
    bool m_isLoading = false;
    int m_totalCount = 0;
    double m_totalReceivable = 0;
    std::optional<QString> m_searchQuery;
    std::optional<QString> m_typeFilter;
    CustomerSortOption m_sortOption = CustomerSortOption::nameAsc;
    int m_page = 0;
    bool m_hasMore = true;
    std::optional<QString> m_currentBusinessId;
    std::optional<QString> m_watchedBusinessId;
    std::optional<QString> m_lastCreatedCustomerId;
    bool m_isDisposed = false;
    int m_guestCustomerLimit = defaultGuestCustomerLimit;
    GuestCustomerCounter m_countGuestCustomers;
    /// Moves with every refresh, so an overtaken answer is recognised and dropped.
    quint64 m_generation = 0;
};

/// "CustomerState.<member>".
QString customerStateText(CustomerNotifier::State state);

} // namespace kp

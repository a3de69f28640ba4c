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

#include "core/backup_uploader.h"
#include "features/customers/customer_list_model.h"
#include "features/customers/customer_repository.h"

#include "database/helpers/table_watcher.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

/// The list itself (state, loading, loadingMore, hasMore, errorText, count and the customer
/// roles) comes from CustomerListModel; isLoading() and error() are the loading flag and the
/// error text under the names the rest of the app calls them by.
class CustomerNotifier : public kp::CustomerListModel
{
    Q_OBJECT
    /// Active customers matching the search and type filter.
    Q_PROPERTY(int totalCount READ totalCount NOTIFY summaryChanged)
    /// The sum of their debts (balances of at least 0.005).
    Q_PROPERTY(double totalReceivable READ totalReceivable NOTIFY summaryChanged)
    /// The search text; empty for none.
    Q_PROPERTY(QString searchQuery READ searchText NOTIFY searchQueryChanged)
    /// "individual", "corporate", or empty for all.
    Q_PROPERTY(QString typeFilter READ typeFilterText NOTIFY typeFilterChanged)
    /// The business whose customers are held; empty before the first load.
    Q_PROPERTY(QString currentBusinessId READ currentBusinessIdText NOTIFY currentBusinessIdChanged)
    /// The customer the last createCustomerFromForm created; empty otherwise.
    Q_PROPERTY(QString lastCreatedCustomerId READ lastCreatedCustomerIdText NOTIFY
            lastCreatedCustomerIdChanged)

public:
    /// Rows per page.
    static constexpr int pageSize = 20;
    /// Customers an account-less user may keep in one business.
    static constexpr int defaultGuestCustomerLimit = 10;

    explicit CustomerNotifier(std::shared_ptr<CustomerRepository> repository,
        Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~CustomerNotifier() override;

    const QList<db::Customer> &customers() const { return rows(); }
    /// The last failure's message; none when there is none.
    std::optional<QString> error() const
    {
        return errorText().isEmpty() ? std::nullopt : std::optional<QString>(errorText());
    }
    bool isLoading() const { return loading(); }
    int totalCount() const { return m_totalCount; }
    double totalReceivable() const { return m_totalReceivable; }
    const std::optional<QString> &searchQuery() const { return m_searchQuery; }
    QString searchText() const { return m_searchQuery.value_or(QString()); }
    const std::optional<QString> &typeFilter() const { return m_typeFilter; }
    QString typeFilterText() const { return m_typeFilter.value_or(QString()); }
    CustomerSortOption sortOption() const { return m_sortOption; }
    int page() const { return pages(); }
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

    using PagedListModel::clearError;
    /// Forgets the error; the flags say so at once (the name the screens call it by).
    Q_INVOKABLE void clearErrorAndNotify() { clearError(); }
    using PagedListModel::setBusy;
    using PagedListModel::setError;
    /// Stores the search text (empty: none) and notifies; no load.
    Q_INVOKABLE void setSearchQuery(const QString &text);
    /// Stores the type filter (none: all) and notifies; no load.
    void setCustomerTypeFilter(const std::optional<QString> &type);
    /// Stores the order; no load.
    void setSortOption(CustomerSortOption option);

    // ---- loading ----

    /// Loads the first page (refresh, or another business than the one held) or the next one.
    /// An answer overtaken by a newer refresh or another business is dropped.
    QCoro::Task<> reloadCustomers(QString businessId, bool refresh = false);
    /// The next page, only while nothing loads and another page may exist.
    QCoro::Task<> loadMore(QString businessId);
    using PagedListModel::loadMore;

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
    /// Writes an edit (see CustomerRepository::updateCustomer for `absent`).
    QCoro::Task<bool> updateCustomer(QString customerId, CustomerFields fields,
        OptionalFieldEdit absent = OptionalFieldEdit::keepAbsent);
    /// Sets a balance by hand (see CustomerRepository::updateBalance); the busy flag is left
    /// alone.
    QCoro::Task<bool> updateBalance(QString customerId, double newBalance);
    /// Soft-deletes a customer and takes it out of the list at once; totals follow with the
    /// next reload.
    QCoro::Task<bool> deleteCustomer(QString customerId);
    /// Flips the stored favourite mark of any customer, loaded on a page or not (the row is read
    /// by its id); a loaded row follows with the next reload. False with the error set when the
    /// write failed.
    QCoro::Task<bool> toggleFavorite(QString customerId);

    /// Stops watching the tables; nothing is notified after it.
    void dispose();

Q_SIGNALS:
    /// totalCount and totalReceivable (they come from one query).
    void summaryChanged();
    void searchQueryChanged();
    void typeFilterChanged();
    void currentBusinessIdChanged();
    void lastCreatedCustomerIdChanged();

protected:
    QCoro::Task<Result<QList<db::Customer>>> fetchRows(int offset, int limit) override;
    /// refresh() and loadMore() from QML work on the business held.
    void startLoad(bool refresh) override;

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
    void setLastCreatedCustomerId(const std::optional<QString> &id);

    std::shared_ptr<CustomerRepository> m_repository;
    std::shared_ptr<BackupUploader> m_backup;
    db::TableWatcher m_watcher;
    int m_totalCount = 0;
    double m_totalReceivable = 0;
    std::optional<QString> m_searchQuery;
    std::optional<QString> m_typeFilter;
    CustomerSortOption m_sortOption = CustomerSortOption::nameAsc;
    std::optional<QString> m_currentBusinessId;
    std::optional<QString> m_watchedBusinessId;
    std::optional<QString> m_lastCreatedCustomerId;
    bool m_isDisposed = false;
    int m_guestCustomerLimit = defaultGuestCustomerLimit;
    GuestCustomerCounter m_countGuestCustomers;
};

/// "CustomerState.<member>": initial, loading, loaded or error.
QString customerStateText(CustomerNotifier::State state);

} // namespace kp

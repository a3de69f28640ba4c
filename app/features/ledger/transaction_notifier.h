#pragma once

// The state through which the ledger screens list, load, record, cancel and delete sales: the
// list of sales loaded so far (pages of 20, newest first, for one business, optionally one
// customer and one kind), the sale the detail screen shows, and the outcome of the last
// operation. The list reloads from its first page 400 ms after the ledger tables change.
// After a recorded credit sale or payment it starts a backup of the business's changed rows.
// The list's paging machine (loading, loadingMore, hasMore, errorText, refresh(), loadMore())
// is the app's one, on the `transactions` model; this holder adds the operation state.
//
//   co_await notifier.loadTransactions(businessId, customerId, /*refresh=*/true);
//   const bool saved = co_await notifier.createCreditSale(...);

#include "core/backup_uploader.h"
#include "features/ledger/sale_item_list_model.h"
#include "features/ledger/sale_list_model.h"
#include "features/ledger/sale_view.h"
#include "features/ledger/transaction_repository.h"

#include "database/helpers/table_watcher.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

namespace kp {

class TransactionNotifier : public QObject
{
    Q_OBJECT
    /// What the last operation is doing or did: initial, loading, loaded, submitting, success
    /// or error.
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    /// The sales loaded so far, newest sale date first, with the list's paging flags.
    Q_PROPERTY(kp::SaleListModel *transactions READ transactionModel CONSTANT)
    /// The number of sales loaded so far.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    /// The sale loadSaleDetail loaded; its id is empty while none is held.
    Q_PROPERTY(kp::SaleView selectedSale READ selectedSale NOTIFY selectedSaleChanged)
    /// The held sale's live items.
    Q_PROPERTY(kp::SaleItemListModel *selectedItems READ selectedItems CONSTANT)
    /// The message of the last failed operation; empty when there is none.
    Q_PROPERTY(QString errorMessage READ errorText NOTIFY errorMessageChanged)
    /// The last page came back full: another may exist (the list's own flag).
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged)
    /// The kind the list is filtered by ("credit", "payment"), empty for all.
    Q_PROPERTY(QString saleTypeFilter READ saleTypeFilterText NOTIFY saleTypeFilterChanged)

public:
    enum class State { initial, loading, loaded, submitting, success, error };
    Q_ENUM(State)

    /// Rows per page (the app's one page size).
    static constexpr int pageSize = PagedListModel::pageSize;

    explicit TransactionNotifier(std::shared_ptr<TransactionRepository> repository,
        Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~TransactionNotifier() override;

    State state() const { return m_state; }
    const QList<db::Sale> &transactions() const { return m_transactions->rows(); }
    SaleListModel *transactionModel() const { return m_transactions; }
    int count() const { return m_transactions->count(); }
    const std::optional<SaleWithItems> &selectedDetail() const { return m_selectedDetail; }
    SaleView selectedSale() const;
    SaleItemListModel *selectedItems() const { return m_selectedItems; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorText() const { return m_errorMessage.value_or(QString()); }
    bool hasMore() const { return m_transactions->hasMore(); }
    /// How many rows the current list holds.
    int offset() const { return m_transactions->count(); }
    const std::optional<QString> &saleTypeFilter() const { return m_saleTypeFilter; }
    QString saleTypeFilterText() const { return m_saleTypeFilter.value_or(QString()); }

    /// The uploader used after a recorded sale or payment (default: the process-wide one).
    void setBackupUploader(std::shared_ptr<BackupUploader> uploader);

    // ---- list and detail ----

    /// Loads the first page (refresh) or the next page of the business's sales, for one
    /// customer and one kind when given. An answer overtaken by a newer refresh is dropped.
    QCoro::Task<> loadTransactions(QString businessId, std::optional<QString> customerId = {},
        bool refresh = false, std::optional<QString> saleType = {});
    /// The next page under the current kind, only while nothing loads and another may exist.
    QCoro::Task<> loadMore(QString businessId, std::optional<QString> customerId = {});
    /// Forgets the sale held before, then loads this one; only the latest request lands.
    QCoro::Task<> loadSaleDetail(QString saleId);

    // ---- writes: each answers true on success ----

    /// A credit sale with stock tracking on; a backup starts after it.
    QCoro::Task<bool> createCreditSale(QString businessId, QString customerId,
        std::optional<QString> saleId, QVector<SaleLineInput> lines, std::optional<QString> note,
        QString userId, std::optional<QDateTime> dueDate = std::nullopt);
    /// A cash sale without a customer, paid in cash, with stock tracking on (the voice cash
    /// sale); a backup starts after it.
    QCoro::Task<bool> submitCashSale(QString businessId, QVector<SaleLineInput> lines,
        std::optional<QString> note, QString userId);
    /// A payment; a backup starts after it.
    QCoro::Task<bool> createPayment(QString businessId, QString customerId, QString paymentMethod,
        QString userId, double amount, std::optional<QString> note = std::nullopt);
    /// Cancels a sale and shows its new state in the list at once.
    QCoro::Task<bool> cancelSale(QString saleId);
    /// Deletes a sale and takes it out of the list at once.
    QCoro::Task<bool> deleteSale(QString saleId);
    /// Replaces a sale's note.
    QCoro::Task<bool> updateSaleNote(QString saleId, std::optional<QString> note);

    /// Stops watching the tables; nothing is notified after it.
    void dispose();

Q_SIGNALS:
    void stateChanged();
    void countChanged();
    /// The held sale or its items.
    void selectedSaleChanged();
    void errorMessageChanged();
    void hasMoreChanged();
    void saleTypeFilterChanged();

private:
    /// The business, customer and kind of the list (and of its table watch).
    using WatchKey = std::tuple<QString, std::optional<QString>, std::optional<QString>>;
    void watch(const WatchKey &key);
    /// One page of the list held in m_listKey; an empty failure message gets the fallback.
    QCoro::Task<Result<QList<db::Sale>>> fetchSales(int offset, int limit);
    /// The list's QML refresh()/loadMore(): a load of the list held, through the state.
    void startListLoad(bool refresh);
    void startWrite();
    /// success or error (with the failure's message, else the fallback), then notify.
    void finishWrite(const std::optional<AppException> &failure, const QString &fallbackKey);
    void backup(const QString &businessId);
    void setState(State state);
    void setErrorMessage(std::optional<QString> message);
    void setSaleTypeFilter(std::optional<QString> filter);
    void setSelectedDetail(std::optional<SaleWithItems> detail);
    /// Runs a change of the list; nothing after dispose().
    void changeList(const std::function<void()> &change);

    std::shared_ptr<TransactionRepository> m_repository;
    std::shared_ptr<BackupUploader> m_backup;
    db::TableWatcher m_watcher;
    State m_state = State::initial;
    SaleListModel *m_transactions;
    SaleItemListModel *m_selectedItems;
    std::optional<SaleWithItems> m_selectedDetail;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_saleTypeFilter;
    std::optional<WatchKey> m_watchKey;
    /// What the list's pages are fetched for; set by every loadTransactions.
    std::optional<WatchKey> m_listKey;
    bool m_isDisposed = false;
    /// Moves with every detail request, so only the latest one lands.
    quint64 m_detailGeneration = 0;
};

/// "TransactionState.<member>".
QString transactionStateText(TransactionNotifier::State state);

} // namespace kp

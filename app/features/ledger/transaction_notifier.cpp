/*
 * Holds the state behind the ledger screens: a paged list of sales, one selected sale with its
 * lines, and the progress of the latest operation. Loads go through loadTransactions(), which
 * records what is listed in m_listKey, watches the ledger tables for it and has the list model
 * call back into fetchSales() for the rows. Writes share one path: startWrite(), the repository
 * call, then finishWrite(), with a backup after a new sale or payment. Lists, details and writes
 * report through the same state and error message. Coroutines recheck that the notifier still
 * exists after waiting, and dispose() silences it before deletion.
 */
#include "features/ledger/transaction_notifier.h"

#include "core/background_task.h"
#include "core/translation_service.h"

#include <QPointer>

namespace kp {

using db::Sale;

namespace {
const BackupTexts kBackupTexts { QStringLiteral("☁️ İşlem yedekleniyor: "),
    QStringLiteral("✅ İşlem yedeklendi: ") };
} // namespace

QString transactionStateText(TransactionNotifier::State state)
{
    // The position is the enumerator's numeric value, so this list must keep the order of State. A
    // value past the end yields only the prefix.
    static const QStringList names { QStringLiteral("initial"), QStringLiteral("loading"),
        QStringLiteral("loaded"), QStringLiteral("submitting"), QStringLiteral("success"),
        QStringLiteral("error") };
    return QStringLiteral("TransactionState.") + names.value(int(state));
}

TransactionNotifier::TransactionNotifier(
    std::shared_ptr<TransactionRepository> repository, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_repository(std::move(repository))
    , m_backup(BackupUploader::instance())
    , m_watcher(clock)
    , m_transactions(new SaleListModel(this))
    , m_selectedItems(new SaleItemListModel(this))
{
    // The model does not know the repository: it gets its rows through the first callback. The
    // second lets a load that begins in the model take the normal route, so that state, errors and
    // the watch are kept up as well.
    m_transactions->setFetch([this](int offset, int limit) { return fetchSales(offset, limit); });
    m_transactions->setStart([this](bool refresh) { startListLoad(refresh); });
    connect(
        m_transactions, &PagedListModel::countChanged, this, &TransactionNotifier::countChanged);
    connect(m_transactions, &PagedListModel::hasMoreChanged, this,
        &TransactionNotifier::hasMoreChanged);
}

TransactionNotifier::~TransactionNotifier() = default;

SaleView TransactionNotifier::selectedSale() const
{
    return m_selectedDetail ? SaleView::of(m_selectedDetail->sale) : SaleView();
}

void TransactionNotifier::setBackupUploader(std::shared_ptr<BackupUploader> uploader)
{
    m_backup = std::move(uploader);
}

void TransactionNotifier::setState(State state)
{
    // An unchanged state sends no signal. After dispose() the value is still stored, and only the
    // signal is held back; the setters below follow the same rule.
    if (state == m_state)
        return;
    m_state = state;
    if (!m_isDisposed)
        emit stateChanged();
}

void TransactionNotifier::setErrorMessage(std::optional<QString> message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = std::move(message);
    if (!m_isDisposed)
        emit errorMessageChanged();
}

void TransactionNotifier::setSaleTypeFilter(std::optional<QString> filter)
{
    if (filter == m_saleTypeFilter)
        return;
    m_saleTypeFilter = std::move(filter);
    if (!m_isDisposed)
        emit saleTypeFilterChanged();
}

void TransactionNotifier::setSelectedDetail(std::optional<SaleWithItems> detail)
{
    // Only going from none to none is skipped. A detail that is present is not compared with the
    // old one, so loading the same sale again still notifies.
    if (!detail && !m_selectedDetail)
        return;
    m_selectedDetail = std::move(detail);
    if (m_isDisposed)
        return;
    // The lines are replaced before the signal, so whoever reads them on selectedSaleChanged sees
    // those of the new sale.
    m_selectedItems->setRows(m_selectedDetail ? m_selectedDetail->items : QVector<db::SaleItem>());
    emit selectedSaleChanged();
}

void TransactionNotifier::changeList(const std::function<void()> &change)
{
    // A disposed notifier's screen is gone: its list stays as it was.
    if (!m_isDisposed)
        change();
}

// ---- list and detail ----

void TransactionNotifier::watch(const WatchKey &key)
{
    // loadTransactions() calls this on every load, including loads started by the watch itself; an
    // equal key keeps the running watch instead of registering it again.
    if (m_watchKey == key)
        return;
    m_watchKey = key;
    const auto [businessId, customerId, saleType] = key;
    Q_UNUSED(saleType)
    m_watcher.watch(m_repository->database(),
        [this, businessId, customerId] {
            // A ledger change reloads from the first page, with the kind in force at that moment.
            loadTransactions(businessId, customerId, true, m_saleTypeFilter);
        },
        { QStringLiteral("sales"), QStringLiteral("sale_items"), QStringLiteral("credits"),
            QStringLiteral("payments"), QStringLiteral("customers") });
}

QCoro::Task<Result<QList<Sale>>> TransactionNotifier::fetchSales(int offset, int limit)
{
    // Before the first loadTransactions() there is no business to ask for, so the page is empty
    // rather than an error.
    if (!m_listKey)
        co_return Success(QList<Sale> {});
    const auto [businessId, customerId, saleType] = *m_listKey;
    // The coroutine holds its own reference, so the repository lives until the query ends even if
    // this notifier is deleted meanwhile.
    std::shared_ptr<TransactionRepository> repository = m_repository;
    auto request = repository->getSales({ .businessId = businessId,
        .limit = limit,
        .offset = offset,
        .customerId = customerId,
        .saleType = saleType });
    co_return co_await request;
}

void TransactionNotifier::startListLoad(bool refresh)
{
    if (!m_listKey || m_isDisposed)
        return;
    // These names refer into m_listKey, which loadTransactions() overwrites; that is sound because
    // it takes its arguments by value.
    const auto &[businessId, customerId, saleType] = *m_listKey;
    startInBackground(loadTransactions(businessId, customerId, refresh, saleType),
        QStringLiteral("⚠️ Satışlar yüklenemedi: "));
}

QCoro::Task<> TransactionNotifier::loadTransactions(QString businessId,
    std::optional<QString> customerId, bool refresh, std::optional<QString> saleType)
{
    if (m_isDisposed)
        co_return;
    setSaleTypeFilter(saleType);
    // Must be set before loadPage(), since fetchSales() takes the business, customer and kind from
    // it.
    m_listKey = WatchKey { businessId, customerId, saleType };
    watch(*m_listKey);
    // Another customer's or another kind's rows never stay on screen under the new list.
    if (refresh)
        m_transactions->clear();
    // When the last page is already in, a request for more ends here and leaves the state
    // untouched. This comes after the watch, which is therefore in place either way.
    if (!hasMore() && !refresh)
        co_return;
    setState(State::loading);
    setErrorMessage(std::nullopt);

    QPointer<TransactionNotifier> self(this);
    auto load = m_transactions->loadPage(refresh);
    // Read after loadPage() has started, as a QCoro task runs at once up to its first suspension,
    // and before waiting for it. A different number afterwards means that another load has
    // replaced this one.
    const quint64 asked = m_transactions->generation();
    const bool landed = co_await load;
    // The pointer is tested first, because the other two checks read members of an object that may
    // be gone.
    if (!self || m_isDisposed || asked != m_transactions->generation())
        co_return; // a newer refresh took over; it sets the state
    if (landed) {
        setState(State::loaded);
        co_return;
    }
    const QString message = m_transactions->errorText();
    // The model's own error text wins; the general sentence is used only when it is empty.
    setErrorMessage(message.isEmpty()
            ? translate(QStringLiteral("Satışlar yüklenirken hata oluştu"))
            : message);
    setState(State::error);
}

QCoro::Task<> TransactionNotifier::loadMore(QString businessId, std::optional<QString> customerId)
{
    // Scrolling can ask many times near the end of the list. Requests during a load or past the
    // last page are dropped, so that one page is not fetched twice.
    if (m_state == State::loading || m_transactions->loading() || !hasMore())
        co_return;
    auto load = loadTransactions(businessId, customerId, false, m_saleTypeFilter);
    co_await load;
}

QCoro::Task<> TransactionNotifier::loadSaleDetail(QString saleId)
{
    // The sale held before is dropped first: a failed or slow load must never leave another
    // sale on the screen to be printed, cancelled or edited.
    const quint64 generation = ++m_detailGeneration;
    setSelectedDetail(std::nullopt);
    setState(State::loading);
    setErrorMessage(std::nullopt);

    QPointer<TransactionNotifier> self(this);
    std::shared_ptr<TransactionRepository> repository = m_repository;
    auto request = repository->getSaleWithItems(saleId);
    const Result<SaleWithItems> result = co_await request;
    if (!self || generation != m_detailGeneration)
        co_return;
    if (result.isFailure()) {
        setErrorMessage(result.failure().message().isEmpty()
                ? translate(QStringLiteral("Satış detayı yüklenirken hata oluştu"))
                : result.failure().message());
        setState(State::error);
    } else {
        // Set before the state, so a listener on stateChanged already finds the sale when it sees
        // "loaded".
        setSelectedDetail(result.value());
        setState(State::loaded);
    }
}

// ---- writes ----

void TransactionNotifier::startWrite()
{
    // The previous operation's error is cleared here, so a message seen after a write belongs to
    // that write.
    setState(State::submitting);
    setErrorMessage(std::nullopt);
}

// Ends a write. The fallback is a translation key, used only when the failure carries no message
// of its own. The message is set before the state, so a listener reacting to the error state reads
// the right text.
void TransactionNotifier::finishWrite(
    const std::optional<AppException> &failure, const QString &fallbackKey)
{
    if (failure) {
        setErrorMessage(failure->message().isEmpty() ? translate(fallbackKey) : failure->message());
        setState(State::error);
    } else {
        setState(State::success);
    }
}

void TransactionNotifier::backup(const QString &businessId)
{
    // Runs in the background: the write has already succeeded, and a slow or failed backup changes
    // neither its result nor the state shown.
    startInBackground(runBackup(m_backup, businessId, kBackupTexts),
        QStringLiteral("⚠️ Yedekleme başarısız: "));
}

QCoro::Task<bool> TransactionNotifier::createCreditSale(QString businessId, QString customerId,
    std::optional<QString> saleId, QVector<SaleLineInput> lines, std::optional<QString> note,
    QString userId, std::optional<QDateTime> dueDate)
{
    startWrite();
    CreditSaleInput input;
    input.businessId = businessId;
    input.customerId = customerId;
    input.lines = std::move(lines);
    input.userId = userId;
    input.saleId = saleId;
    input.note = note;
    input.dueDate = dueDate;
    QPointer<TransactionNotifier> self(this);
    std::shared_ptr<TransactionRepository> repository = m_repository;
    auto request = repository->createCreditSale(std::move(input));
    const Result<QString> result = co_await request;
    // The notifier may be deleted while the sale is being written. The caller still learns the
    // true outcome, but nothing here touches members any more, so no backup is started from this
    // point.
    if (!self)
        co_return result.isSuccess();
    finishWrite(result.failureOrNull(), QStringLiteral("Veresiye satışı oluşturulamadı"));
    if (result.isSuccess())
        backup(businessId);
    co_return result.isSuccess();
}

QCoro::Task<bool> TransactionNotifier::submitCashSale(
    QString businessId, QVector<SaleLineInput> lines, std::optional<QString> note, QString userId)
{
    startWrite();
    CashSaleInput input;
    input.businessId = businessId;
    input.lines = std::move(lines);
    // Cash sales have a fixed method; createPayment() takes it from the caller instead.
    input.paymentMethod = QStringLiteral("cash");
    input.userId = userId;
    input.note = note;
    QPointer<TransactionNotifier> self(this);
    std::shared_ptr<TransactionRepository> repository = m_repository;
    auto request = repository->createCashSale(std::move(input));
    const Result<QString> result = co_await request;
    if (!self)
        co_return result.isSuccess();
    finishWrite(result.failureOrNull(), QStringLiteral("Nakit satış oluşturulamadı"));
    if (result.isSuccess())
        backup(businessId);
    co_return result.isSuccess();
}

QCoro::Task<bool> TransactionNotifier::createPayment(QString businessId, QString customerId,
    QString paymentMethod, QString userId, double amount, std::optional<QString> note)
{
    startWrite();
    QPointer<TransactionNotifier> self(this);
    std::shared_ptr<TransactionRepository> repository = m_repository;
    // The fields are filled by position. Several neighbours are strings, so two swapped values
    // would still compile and be stored in the wrong place.
    auto request = repository->createPaymentSale(
        { businessId, customerId, note, paymentMethod, userId, amount });
    const Result<QString> result = co_await request;
    if (!self)
        co_return result.isSuccess();
    finishWrite(result.failureOrNull(), QStringLiteral("Ödeme kaydı oluşturulamadı"));
    if (result.isSuccess())
        backup(businessId);
    co_return result.isSuccess();
}

QCoro::Task<bool> TransactionNotifier::cancelSale(QString saleId)
{
    startWrite();
    QPointer<TransactionNotifier> self(this);
    std::shared_ptr<TransactionRepository> repository = m_repository;
    auto request = repository->cancelSale(saleId);
    const Result<> result = co_await request;
    if (!self)
        co_return result.isSuccess();
    // Tells whether the sale is among the rows loaded so far; if it is not, there is no row to
    // refresh and the second read is skipped.
    const auto listed = [&] {
        return std::any_of(m_transactions->rows().cbegin(), m_transactions->rows().cend(),
            [&](const Sale &s) { return s.id == saleId; });
    };
    if (result.isSuccess() && listed()) {
        // The row is read back rather than patched, so the list shows what the ledger now holds.
        // If this read brings nothing, the old row stays and the cancellation still counts as
        // done.
        auto reread = repository->getSale(saleId);
        const Result<std::optional<Sale>> fresh = co_await reread;
        // The second wait needs its own check. The cancellation had already succeeded, hence true.
        if (!self)
            co_return true;
        if (const std::optional<db::Sale> sale = fresh.valueOrNull())
            changeList([&] { m_transactions->replace(*sale); });
    }
    // Comes after the row is replaced, so the list is already up to date when the success state is
    // announced.
    finishWrite(result.failureOrNull(), QStringLiteral("Satış iptal edilemedi"));
    co_return result.isSuccess();
}

QCoro::Task<bool> TransactionNotifier::deleteSale(QString saleId)
{
    startWrite();
    QPointer<TransactionNotifier> self(this);
    std::shared_ptr<TransactionRepository> repository = m_repository;
    auto request = repository->deleteSale(saleId);
    const Result<> result = co_await request;
    if (!self)
        co_return result.isSuccess();
    // The row is taken out directly, without a reload, and only after the repository has confirmed
    // the deletion; a failed one leaves the list as it was.
    if (result.isSuccess())
        changeList([&] { m_transactions->removeId(saleId); });
    finishWrite(result.failureOrNull(), QStringLiteral("Satış silinemedi"));
    co_return result.isSuccess();
}

QCoro::Task<bool> TransactionNotifier::updateSaleNote(QString saleId, std::optional<QString> note)
{
    startWrite();
    QPointer<TransactionNotifier> self(this);
    std::shared_ptr<TransactionRepository> repository = m_repository;
    // The note goes to the repository as given, including "none". Neither the list nor the
    // selected sale is changed here.
    auto request = repository->updateSaleNote(saleId, note);
    const Result<> result = co_await request;
    if (!self)
        co_return result.isSuccess();
    finishWrite(result.failureOrNull(), QStringLiteral("Satış güncellenemedi"));
    co_return result.isSuccess();
}

void TransactionNotifier::dispose()
{
    // The object stays alive after this, so coroutines still waiting can finish: their setters
    // store values without signalling. The flag is set first, then the model's signals to this
    // notifier are cut and the watch ends, so ledger changes start no further loads.
    m_isDisposed = true;
    disconnect(m_transactions, nullptr, this, nullptr);
    m_watcher.dispose();
}

} // namespace kp

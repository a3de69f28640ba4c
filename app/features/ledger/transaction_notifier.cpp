#include "features/ledger/transaction_notifier.h"

#include "core/background_task.h"
#include "ui/record_maps.h"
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
{ }

TransactionNotifier::~TransactionNotifier() = default;

QVariantList TransactionNotifier::transactionMaps() const
{
    return recordMaps(m_transactions);
}

QVariantMap TransactionNotifier::selectedSaleMap() const
{
    return m_selectedDetail ? recordMap(m_selectedDetail->sale) : QVariantMap();
}

QVariantList TransactionNotifier::selectedItemMaps() const
{
    return m_selectedDetail ? recordMaps(m_selectedDetail->items) : QVariantList();
}

void TransactionNotifier::setBackupUploader(std::shared_ptr<BackupUploader> uploader)
{
    m_backup = std::move(uploader);
}

void TransactionNotifier::notify()
{
    if (!m_isDisposed)
        emit changed();
}

// ---- list and detail ----

void TransactionNotifier::watch(const WatchKey &key)
{
    if (m_watchKey == key)
        return;
    m_watchKey = key;
    const auto [businessId, customerId, saleType] = key;
    Q_UNUSED(saleType)
    m_watcher.watch(m_repository->database(),
        [this, businessId, customerId] {
            loadTransactions(businessId, customerId, true, m_saleTypeFilter);
        },
        { QStringLiteral("sales"), QStringLiteral("sale_items"), QStringLiteral("credits"),
            QStringLiteral("payments"), QStringLiteral("customers") });
}

QCoro::Task<> TransactionNotifier::loadTransactions(QString businessId,
    std::optional<QString> customerId, bool refresh, std::optional<QString> saleType)
{
    m_saleTypeFilter = saleType;
    watch({ businessId, customerId, saleType });
    if (refresh) {
        ++m_listGeneration;
        m_offset = 0;
        m_transactions.clear();
        m_hasMore = true;
    }
    if (!m_hasMore && !refresh)
        co_return;
    m_state = State::loading;
    m_errorMessage.reset();
    notify();

    const quint64 generation = m_listGeneration;
    QPointer<TransactionNotifier> self(this);
    std::shared_ptr<TransactionRepository> repository = m_repository;
    auto request = repository->getSales({ .businessId = businessId,
        .limit = pageSize,
        .offset = m_offset,
        .customerId = customerId,
        .saleType = saleType });
    const Result<QVector<Sale>> result = co_await request;
    if (!self || generation != m_listGeneration)
        co_return; // a newer refresh took over
    if (result.isFailure()) {
        m_state = State::error;
        m_errorMessage = result.failure().message().isEmpty()
            ? translate(QStringLiteral("Satışlar yüklenirken hata oluştu"))
            : result.failure().message();
    } else {
        const QVector<Sale> page = result.valueOrNull().value_or(QVector<Sale> {});
        if (refresh)
            m_transactions = page;
        else
            m_transactions += page;
        m_hasMore = page.size() > pageSize - 1;
        m_offset += int(page.size());
        m_state = State::loaded;
    }
    notify();
}

QCoro::Task<> TransactionNotifier::loadMore(QString businessId, std::optional<QString> customerId)
{
    if (m_state == State::loading || !m_hasMore)
        co_return;
    auto load = loadTransactions(businessId, customerId, false, m_saleTypeFilter);
    co_await load;
}

QCoro::Task<> TransactionNotifier::loadSaleDetail(QString saleId)
{
    // The sale held before is dropped first: a failed or slow load must never leave another
    // sale on the screen to be printed, cancelled or edited.
    const quint64 generation = ++m_detailGeneration;
    m_selectedDetail.reset();
    m_state = State::loading;
    m_errorMessage.reset();
    notify();

    QPointer<TransactionNotifier> self(this);
    std::shared_ptr<TransactionRepository> repository = m_repository;
    auto request = repository->getSaleWithItems(saleId);
    const Result<SaleWithItems> result = co_await request;
    if (!self || generation != m_detailGeneration)
        co_return;
    if (result.isFailure()) {
        m_state = State::error;
        m_errorMessage = result.failure().message().isEmpty()
            ? translate(QStringLiteral("Satış detayı yüklenirken hata oluştu"))
            : result.failure().message();
    } else {
        m_selectedDetail = result.value();
        m_state = State::loaded;
    }
    notify();
}

// ---- writes ----

void TransactionNotifier::startWrite()
{
    m_state = State::submitting;
    m_errorMessage.reset();
    notify();
}

void TransactionNotifier::finishWrite(
    const std::optional<AppException> &failure, const QString &fallbackKey)
{
    if (failure) {
        m_state = State::error;
        m_errorMessage = failure->message().isEmpty() ? translate(fallbackKey) : failure->message();
    } else {
        m_state = State::success;
    }
    notify();
}

void TransactionNotifier::backup(const QString &businessId)
{
    startInBackground(runBackup(m_backup, businessId, kBackupTexts), QStringLiteral("⚠️ Yedekleme başarısız: "));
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
    if (!self)
        co_return result.isSuccess();
    finishWrite(result.failureOrNull(), QStringLiteral("Veresiye satışı oluşturulamadı"));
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
    const auto listed = [&] {
        return std::find_if(m_transactions.begin(), m_transactions.end(),
            [&](const Sale &s) { return s.id == saleId; });
    };
    if (result.isSuccess() && listed() != m_transactions.end()) {
        auto reread = repository->getSale(saleId);
        const Result<std::optional<Sale>> fresh = co_await reread;
        if (!self)
            co_return true;
        const auto at = listed();
        if (fresh.valueOrNull() && at != m_transactions.end())
            *at = *fresh.value();
    }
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
    if (result.isSuccess())
        m_transactions.removeIf([&](const Sale &s) { return s.id == saleId; });
    finishWrite(result.failureOrNull(), QStringLiteral("Satış silinemedi"));
    co_return result.isSuccess();
}

QCoro::Task<bool> TransactionNotifier::updateSaleNote(QString saleId, std::optional<QString> note)
{
    startWrite();
    QPointer<TransactionNotifier> self(this);
    std::shared_ptr<TransactionRepository> repository = m_repository;
    auto request = repository->updateSaleNote(saleId, note);
    const Result<> result = co_await request;
    if (!self)
        co_return result.isSuccess();
    finishWrite(result.failureOrNull(), QStringLiteral("Satış güncellenemedi"));
    co_return result.isSuccess();
}

void TransactionNotifier::dispose()
{
    m_isDisposed = true;
    m_watcher.dispose();
}

} // namespace kp

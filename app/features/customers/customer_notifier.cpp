/*
 * Holds the customer list of one business, its totals and the writes made on it. Search, type and
 * order are only stored by their setters and take effect when queryFor builds the next query, so a
 * refresh has to follow a change. A load fetches rows first and then the summary, and the
 * generation number ties the two together. Most writes pass through finishWrite, while a creation
 * has its own path with the guest cap and a backup. The notifier may be destroyed during an await,
 * so a QPointer is checked before members are touched again.
 */
#include "features/customers/customer_notifier.h"

#include "core/background_task.h"
#include "core/log.h"
#include "core/translation_service.h"
#include "features/auth/guest_mode_service.h"

#include <QPointer>

#include <algorithm>

namespace kp {

using db::Customer;

namespace {
const BackupTexts kBackupTexts { QStringLiteral("☁️ Müşteri yedekleniyor: "),
    QStringLiteral("✅ Müşteri yedeklendi: ") };
} // namespace

QString customerStateText(CustomerNotifier::State state)
{
    // The order must match the State enum, because its value is used as the index. A value past
    // the end gives an empty name, not a crash.
    static const QStringList names { QStringLiteral("initial"), QStringLiteral("loading"),
        QStringLiteral("loaded"), QStringLiteral("error") };
    return QStringLiteral("CustomerState.") + names.value(int(state));
}

CustomerNotifier::CustomerNotifier(
    std::shared_ptr<CustomerRepository> repository, Clock &clock, QObject *parent)
    : CustomerListModel(parent)
    , m_repository(std::move(repository))
    , m_backup(BackupUploader::instance())
    , m_watcher(clock)
    , m_countGuestCustomers([](QString businessId) {
        return GuestModeService::instance().countGuestCustomers(std::move(businessId));
    })
{ }

CustomerNotifier::~CustomerNotifier() = default;

void CustomerNotifier::setBackupUploader(std::shared_ptr<BackupUploader> uploader)
{
    m_backup = std::move(uploader);
}

// ---- state ----

void CustomerNotifier::setSearchQuery(const QString &text)
{
    // Empty text and no search are stored the same way, so clearing an already empty search emits
    // nothing.
    const std::optional<QString> query
        = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    if (m_searchQuery == query)
        return;
    m_searchQuery = query;
    emit searchQueryChanged();
}

void CustomerNotifier::setCustomerTypeFilter(const std::optional<QString> &type)
{
    if (m_typeFilter == type)
        return;
    m_typeFilter = type;
    emit typeFilterChanged();
}

void CustomerNotifier::setSortOption(CustomerSortOption option)
{
    m_sortOption = option;
}

void CustomerNotifier::setLastCreatedCustomerId(const std::optional<QString> &id)
{
    if (m_lastCreatedCustomerId == id)
        return;
    m_lastCreatedCustomerId = id;
    emit lastCreatedCustomerIdChanged();
}

// ---- loading ----

CustomerQuery CustomerNotifier::queryFor(const QString &businessId, int limit, int offset) const
{
    return CustomerQuery { .businessId = businessId,
        .search = m_searchQuery,
        .limit = limit,
        .sort = m_sortOption,
        .typeFilter = m_typeFilter,
        .offset = offset };
}

QCoro::Task<Result<QList<db::Customer>>> CustomerNotifier::fetchRows(int offset, int limit)
{
    // The local copy keeps the repository alive until the answer arrives, even if the notifier
    // goes away meanwhile.
    std::shared_ptr<CustomerRepository> repository = m_repository;
    auto request = repository->listCustomers(
        queryFor(m_currentBusinessId.value_or(QString()), limit, offset));
    co_return co_await request;
}

void CustomerNotifier::startLoad(bool refresh)
{
    if (m_currentBusinessId)
        startInBackground(reloadCustomers(*m_currentBusinessId, refresh),
            QStringLiteral("⚠️ Müşteriler yüklenemedi: "));
}

// The id is taken by value because the coroutine outlives the call that started it; a reference
// could dangle after the first await.
QCoro::Task<> CustomerNotifier::reloadCustomers(QString businessId, bool refresh)
{
    watchBusiness(businessId);
    // A change of business forces a refresh whatever the caller asked for, since a next page of
    // the old list would make no sense for the new one.
    if (m_currentBusinessId != businessId) {
        m_currentBusinessId = businessId;
        emit currentBusinessIdChanged();
        refresh = true;
    }
    // Another business's or another search's rows never stay on screen under the new one.
    if (refresh)
        setRows({});
    QPointer<CustomerNotifier> self(this);
    auto load = loadPage(refresh);
    // The await comes first, so self is tested only after the load has ended. A load that answers
    // false skips the summary too.
    if (!co_await load || !self)
        co_return;
    auto summary = refreshSummary(businessId, generation());
    co_await summary;
}

QCoro::Task<> CustomerNotifier::loadMore(QString businessId)
{
    // Without this guard, a repeated scroll event could ask for a page while one is still on its
    // way, or past the end.
    if (isLoading() || !hasMore())
        co_return;
    auto load = reloadCustomers(businessId);
    co_await load;
}

// Loads the count and receivable total under the current filters. The answer is dropped when the
// generation has moved on from the one passed in, and a failure leaves the old totals standing
// without setting an error.
QCoro::Task<> CustomerNotifier::refreshSummary(QString businessId, quint64 asked)
{
    QPointer<CustomerNotifier> self(this);
    std::shared_ptr<CustomerRepository> repository = m_repository;
    auto request = repository->loadSummary(businessId, m_typeFilter, m_searchQuery);
    const Result<CustomerSummary> summary = co_await request;
    if (!self || asked != generation() || summary.isFailure())
        co_return;
    if (m_totalCount == summary.value().count
        && m_totalReceivable == summary.value().receivableTotal)
        co_return;
    m_totalCount = summary.value().count;
    m_totalReceivable = summary.value().receivableTotal;
    emit summaryChanged();
}

void CustomerNotifier::watchBusiness(const QString &businessId)
{
    if (m_watchedBusinessId == businessId)
        return;
    m_watchedBusinessId = businessId;
    // The callback carries the id it was registered for, so refreshAfterChange can tell a change
    // meant for a business no longer shown.
    m_watcher.watch(m_repository->database(),
        [this, businessId] { refreshAfterChange(businessId); },
        { QStringLiteral("customers"), QStringLiteral("sales"), QStringLiteral("payments") });
}

QCoro::Task<> CustomerNotifier::refreshAfterChange(QString watchedId)
{
    if (isLoading() || m_isDisposed)
        co_return;
    if (m_currentBusinessId && *m_currentBusinessId != watchedId)
        co_return;
    // Taken before the reload, so if the generation changes during the await, refreshSummary
    // discards its totals.
    const quint64 asked = generation();
    QPointer<CustomerNotifier> self(this);
    auto reload = reloadShown();
    const std::optional<QString> failure = co_await reload;
    if (!self)
        co_return;
    // A failed automatic reload is only logged here, as the user did not ask for it.
    if (failure) {
        logLine(QStringLiteral("⚠️ Müşteri otomatik tazeleme hatası: ") + *failure);
        co_return;
    }
    auto summary = refreshSummary(watchedId, asked);
    co_await summary;
}

// ---- writes ----

QCoro::Task<bool> CustomerNotifier::mayCreate(QString businessId, QString userId)
{
    // Signed-in users skip the count altogether.
    if (userId != GuestModeService::guestUserId)
        co_return true;
    QPointer<CustomerNotifier> self(this);
    auto counting = m_countGuestCustomers(businessId);
    const int count = co_await counting;
    if (!self)
        co_return false;
    // With the default limit of 10, a guest with 9 customers may add one more and a guest with 10
    // is refused.
    if (count >= m_guestCustomerLimit) {
        setError(translate(QStringLiteral("Devam etmek için ücretsiz hesap oluşturun")));
        // createCustomerFromForm returns at once on a refusal, so the busy flag it raised has to
        // be lowered here.
        setBusy(false);
        co_return false;
    }
    co_return true;
}

QCoro::Task<std::optional<QString>> CustomerNotifier::createCustomer(QString businessId,
    QString name, QString userId, std::optional<QString> phone, std::optional<QString> notes)
{
    CustomerFields fields;
    fields.name = name;
    fields.phone = phone;
    fields.notes = notes;
    QPointer<CustomerNotifier> self(this);
    auto create = createCustomerFromForm(businessId, userId, fields);
    const bool created = co_await create;
    if (!created || !self)
        co_return std::nullopt;
    // A copy goes out: the task takes a returned lvalue over, which would empty the member.
    std::optional<QString> createdId = m_lastCreatedCustomerId;
    co_return createdId;
}

QCoro::Task<bool> CustomerNotifier::createCustomerFromForm(
    QString businessId, QString userId, CustomerFields fields)
{
    setBusy(true);
    clearError();
    QPointer<CustomerNotifier> self(this);
    auto allowed = mayCreate(businessId, userId);
    if (!co_await allowed || !self)
        co_return false;
    std::shared_ptr<CustomerRepository> repository = m_repository;
    auto request = repository->insertCustomerRow(businessId, userId, fields);
    const Result<QString> id = co_await request;
    if (!self)
        co_return id.isSuccess();
    if (id.isFailure()) {
        setError(id.failure().message());
        setBusy(false);
        co_return false;
    }
    setLastCreatedCustomerId(id.value());
    setBusy(false);
    // The backup runs on its own: the creation has already succeeded, and the answer does not wait
    // for it.
    startInBackground(runBackup(m_backup, businessId, kBackupTexts),
        QStringLiteral("⚠️ Yedekleme başarısız: "));
    co_return true;
}

// The repository parameter is never read; it sits in the coroutine frame so that the object
// outlives the pending request. onSuccess runs only after the self check, which lets callers
// capture this in it, and before the busy flag falls.
QCoro::Task<bool> CustomerNotifier::finishWrite(
    [[maybe_unused]] std::shared_ptr<CustomerRepository> repository, QCoro::Task<Result<>> request,
    WriteKind kind, std::function<void()> onSuccess)
{
    QPointer<CustomerNotifier> self(this);
    const Result<> result = co_await request;
    if (!self)
        co_return result.isSuccess();
    if (result.isFailure())
        setError(result.failure().message());
    else if (onSuccess)
        onSuccess();
    if (kind == WriteKind::busy)
        setBusy(false);
    co_return result.isSuccess();
}

QCoro::Task<bool> CustomerNotifier::updateCustomer(
    QString customerId, CustomerFields fields, OptionalFieldEdit absent)
{
    setBusy(true);
    clearError();
    auto write = finishWrite(
        m_repository, m_repository->updateCustomer(customerId, fields, absent), WriteKind::busy);
    co_return co_await write;
}

QCoro::Task<bool> CustomerNotifier::updateBalance(QString customerId, double newBalance)
{
    auto write = finishWrite(
        m_repository, m_repository->updateBalance(customerId, newBalance), WriteKind::quiet);
    co_return co_await write;
}

QCoro::Task<bool> CustomerNotifier::deleteCustomer(QString customerId)
{
    setBusy(true);
    clearError();
    auto write = finishWrite(m_repository, m_repository->deleteCustomer(customerId),
        WriteKind::busy, [this, customerId] { removeId(customerId); });
    co_return co_await write;
}

QCoro::Task<bool> CustomerNotifier::toggleFavorite(QString customerId)
{
    // The flip reads the stored row: a customer on no loaded page (opened from a search, a
    // receivables row or a link) is starred like any other.
    QCoro::Task<Result<>> flip
        = [](std::shared_ptr<CustomerRepository> repository, QString id) -> QCoro::Task<Result<>> {
        auto toggle = repository->toggleFavorite(id);
        const Result<bool> flipped = co_await toggle;
        if (flipped.isFailure())
            co_return Failure(flipped.failure());
        co_return Success();
    }(m_repository, customerId);
    auto write = finishWrite(m_repository, std::move(flip), WriteKind::quiet);
    co_return co_await write;
}

void CustomerNotifier::dispose()
{
    // The flag makes refreshAfterChange return at once should a table change still be delivered.
    m_isDisposed = true;
    m_watcher.dispose();
}

} // namespace kp

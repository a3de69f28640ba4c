#include "features/customers/customer_notifier.h"

#include "core/background_task.h"
#include "features/auth/guest_mode_service.h"
#include "ui/record_maps.h"
#include "core/log.h"
#include "core/translation_service.h"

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
    static const QStringList names { QStringLiteral("initial"), QStringLiteral("loading"),
        QStringLiteral("loaded"), QStringLiteral("error") };
    return QStringLiteral("CustomerState.") + names.value(int(state));
}

CustomerNotifier::CustomerNotifier(
    std::shared_ptr<CustomerRepository> repository, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_repository(std::move(repository))
    , m_backup(BackupUploader::instance())
    , m_watcher(clock)
{ }

CustomerNotifier::~CustomerNotifier() = default;

QVariantList CustomerNotifier::customerMaps() const
{
    return recordMaps(m_customers);
}

void CustomerNotifier::setBackupUploader(std::shared_ptr<BackupUploader> uploader)
{
    m_backup = std::move(uploader);
}

void CustomerNotifier::notify()
{
    if (!m_isDisposed)
        emit changed();
}

// ---- state ----

void CustomerNotifier::setError(const QString &message)
{
    m_error = message;
    m_state = State::error;
    notify();
}

void CustomerNotifier::clearError()
{
    m_error.reset();
    if (m_state == State::error)
        m_state = State::initial;
}

void CustomerNotifier::clearErrorAndNotify()
{
    clearError();
    notify();
}

void CustomerNotifier::setBusy(bool busy)
{
    m_isLoading = busy;
    if (busy && m_state == State::initial)
        m_state = State::loading;
    notify();
}

void CustomerNotifier::setSearchQuery(const QString &text)
{
    m_searchQuery = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    notify();
}

void CustomerNotifier::setCustomerTypeFilter(const std::optional<QString> &type)
{
    m_typeFilter = type;
    notify();
}

void CustomerNotifier::setSortOption(CustomerSortOption option)
{
    m_sortOption = option;
    notify();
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

QCoro::Task<> CustomerNotifier::reloadCustomers(QString businessId, bool refresh)
{
    watchBusiness(businessId);
    if (m_currentBusinessId != businessId) {
        m_currentBusinessId = businessId;
        refresh = true;
    }
    if (refresh) {
        ++m_generation;
        m_page = 0;
        m_hasMore = true;
        m_customers.clear();
    }
    if (!m_hasMore && !refresh)
        co_return;
    setBusy(true);
    clearError();

    const quint64 generation = m_generation;
    QPointer<CustomerNotifier> self(this);
    std::shared_ptr<CustomerRepository> repository = m_repository;
    auto request = repository->listCustomers(queryFor(businessId, pageSize, m_page * pageSize));
    const Result<QVector<Customer>> result = co_await request;
    if (!self || generation != m_generation)
        co_return; // a newer refresh or another business took over; it sets the flags
    if (result.isFailure()) {
        setError(result.failure().message());
        setBusy(false);
        co_return;
    }
    const QVector<Customer> rows = result.valueOrNull().value_or(QVector<Customer> {});
    if (refresh) {
        m_customers = rows;
    } else {
        for (const Customer &row : rows) {
            const bool known = std::any_of(m_customers.cbegin(), m_customers.cend(),
                [&](const Customer &c) { return c.id == row.id; });
            if (!known)
                m_customers.append(row);
        }
    }
    m_hasMore = rows.size() > pageSize - 1;
    ++m_page;
    m_state = State::loaded;
    setBusy(false);

    auto summary = refreshSummary(businessId, generation);
    co_await summary;
    if (self)
        notify();
}

QCoro::Task<> CustomerNotifier::loadMore(QString businessId)
{
    if (m_isLoading || !m_hasMore)
        co_return;
    auto load = reloadCustomers(businessId);
    co_await load;
}

QCoro::Task<> CustomerNotifier::refreshSummary(QString businessId, quint64 generation)
{
    QPointer<CustomerNotifier> self(this);
    std::shared_ptr<CustomerRepository> repository = m_repository;
    auto request = repository->loadSummary(businessId, m_typeFilter, m_searchQuery);
    const Result<CustomerSummary> summary = co_await request;
    if (!self || generation != m_generation || summary.isFailure())
        co_return;
    m_totalCount = summary.value().count;
    m_totalReceivable = summary.value().receivableTotal;
}

void CustomerNotifier::watchBusiness(const QString &businessId)
{
    if (m_watchedBusinessId == businessId)
        return;
    m_watchedBusinessId = businessId;
    m_watcher.watch(m_repository->database(),
        [this, businessId] { refreshAfterChange(businessId); },
        { QStringLiteral("customers"), QStringLiteral("sales"), QStringLiteral("payments") });
}

QCoro::Task<> CustomerNotifier::refreshAfterChange(QString watchedId)
{
    if (m_isLoading)
        co_return;
    if (m_currentBusinessId && *m_currentBusinessId != watchedId)
        co_return;
    const int limit = std::max(int(m_customers.size()), pageSize);
    const quint64 generation = m_generation;
    QPointer<CustomerNotifier> self(this);
    std::shared_ptr<CustomerRepository> repository = m_repository;
    auto request = repository->listCustomers(queryFor(watchedId, limit, 0));
    const Result<QVector<Customer>> result = co_await request;
    if (!self || generation != m_generation || m_isLoading)
        co_return;
    if (result.isFailure()) {
        logLine(QStringLiteral("⚠️ Müşteri otomatik tazeleme hatası: ")
            + result.failure().message());
        co_return;
    }
    m_customers = result.valueOrNull().value_or(QVector<Customer> {});
    m_page = int((m_customers.size() + pageSize - 1) / pageSize);
    m_hasMore = m_customers.size() >= limit;
    m_state = State::loaded;
    notify();
    auto summary = refreshSummary(watchedId, generation);
    co_await summary;
    if (self)
        notify();
}

// ---- writes ----

QCoro::Task<bool> CustomerNotifier::mayCreate(QString businessId, QString userId)
{
    if (userId != GuestModeService::guestUserId)
        co_return true;
    QPointer<CustomerNotifier> self(this);
    auto counting = m_countGuestCustomers(businessId);
    const int count = co_await counting;
    if (!self)
        co_return false;
    if (count >= m_guestCustomerLimit) {
        setError(translate(QStringLiteral("Devam etmek için ücretsiz hesap oluşturun")));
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
    auto create = createCustomerFromForm(businessId, userId, fields);
    const bool created = co_await create;
    if (!created)
        co_return std::nullopt;
    co_return m_lastCreatedCustomerId;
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
    m_lastCreatedCustomerId = id.value();
    setBusy(false);
    startInBackground(runBackup(m_backup, businessId, kBackupTexts), QStringLiteral("⚠️ Yedekleme başarısız: "));
    co_return true;
}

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
    else if (result.isSuccess())
        notify();
    co_return result.isSuccess();
}

QCoro::Task<bool> CustomerNotifier::updateCustomer(QString customerId, CustomerFields fields)
{
    setBusy(true);
    clearError();
    auto write = finishWrite(
        m_repository, m_repository->updateCustomer(customerId, fields), WriteKind::busy);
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
        WriteKind::busy, [this, customerId] {
            m_customers.removeIf([&](const Customer &c) { return c.id == customerId; });
        });
    co_return co_await write;
}

QCoro::Task<bool> CustomerNotifier::toggleFavorite(QString customerId)
{
    const auto row = std::find_if(m_customers.cbegin(), m_customers.cend(),
        [&](const Customer &c) { return c.id == customerId; });
    if (row == m_customers.cend())
        co_return false;
    auto write = finishWrite(
        m_repository, m_repository->setFavorite(customerId, !row->isFavorite), WriteKind::quiet);
    co_return co_await write;
}

void CustomerNotifier::dispose()
{
    m_isDisposed = true;
    m_watcher.dispose();
}

} // namespace kp

/*
 * Keeps the selected business in three places (memory, the secure store and the user's row in the
 * backend table) and the reminder and due-day settings in the secure store alone. A selection is
 * read from memory first, then from the backend, then from the secure store; saving and clearing
 * go through the secure store, memory and the backend in that order. Storage and backend trouble
 * does not stop these operations: it is logged or passed over, and the caller gets a usable
 * answer. The process-wide service sits behind a mutex and can be replaced through setInstance.
 */
#include "backend_client/settings_service.h"

#include "backend_client/backend_client.h"
#include "backend_client/session_user.h"
#include "core/log.h"
#include "core/secure_store.h"

#include <QJsonArray>
#include <QMutex>

namespace kp {

namespace {
const QString kTable = QStringLiteral("user_settings");

RestFilter userIs(const QString &userId)
{
    return RestFilter { QStringLiteral("user_id"), QStringLiteral("eq"), userId };
}
} // namespace

// A null store stands for the process-wide one, looked up at each use by store(). The backend
// comes as a function that is called for every request, so it must not be empty and a client
// installed later is picked up.
SettingsService::SettingsService(
    std::shared_ptr<SecureStore> store, std::function<BackendClient &()> backend, Clock &clock)
    : m_store(std::move(store))
    , m_backend(std::move(backend))
    , m_clock(clock)
{ }

namespace {
// Guards the shared pointer only, not the state inside the service it points to.
QMutex instanceMutex;
std::shared_ptr<SettingsService> &instanceRef()
{
    static std::shared_ptr<SettingsService> service;
    return service;
}
} // namespace

// Creates the service on first use, and again after setInstance was given null. The caller shares
// ownership, so a service obtained here stays alive when another one is installed meanwhile.
std::shared_ptr<SettingsService> SettingsService::shared()
{
    QMutexLocker lock(&instanceMutex);
    std::shared_ptr<SettingsService> &service = instanceRef();
    if (!service)
        service = std::make_shared<SettingsService>(
            nullptr, []() -> BackendClient & { return BackendClient::instance(); });
    return service;
}

SettingsService &SettingsService::instance()
{
    // The temporary owner ends with this statement. The reference stays valid only while the
    // service remains installed or someone else holds it, so code that awaits across a replacement
    // should hold shared() instead.
    return *shared();
}

void SettingsService::setInstance(std::shared_ptr<SettingsService> service)
{
    QMutexLocker lock(&instanceMutex);
    instanceRef() = std::move(service);
}

SecureStore &SettingsService::store() const
{
    return m_store ? *m_store : SecureStore::instance();
}

std::optional<QString> SettingsService::signedInUserId() const
{
    return sessionUserId(m_backend());
}

QString SettingsService::nowText() const
{
    // Converted to UTC, so the "updated_at" texts written from different time zones stay
    // comparable.
    return m_clock.now().toUTC().toString(Qt::ISODateWithMs);
}

// Has three outcomes that callers tell apart: a failure when the request failed, success with none
// when there is no selection, and success with the id.
QCoro::Task<Result<std::optional<QString>>> SettingsService::readRemoteSelection(QString userId)
{
    RestRequest request { .table = kTable,
        .columns = QStringLiteral("selected_business_id"),
        .filters = { userIs(userId) },
        .limit = 1 };
    QCoro::Task<Result<QJsonValue>> reading = m_backend().rest(request);
    const Result<QJsonValue> rows = co_await reading;
    if (rows.isFailure())
        co_return Failure(rows.failure());
    // Each step tolerates a missing part: a reply that is not an array, an empty array or a row
    // without the column ends as an undefined value, which the next check turns into none.
    const QJsonValue value
        = rows.value().toArray().first().toObject().value(u"selected_business_id");
    if (!value.isString() || value.toString().isEmpty())
        co_return Success(std::optional<QString>());
    co_return Success(std::optional<QString>(value.toString()));
}

// Looks for the user's row first and then inserts or updates. It returns nothing, so a failure of
// either request shows only in the log.
QCoro::Task<void> SettingsService::writeRemoteSelection(QString userId, QJsonValue businessId)
{
    RestRequest lookup {
        .table = kTable, .columns = QStringLiteral("id"), .filters = { userIs(userId) }, .limit = 1
    };
    QCoro::Task<Result<QJsonValue>> looking = m_backend().rest(lookup);
    const Result<QJsonValue> existing = co_await looking;
    // Without a reliable lookup it is unknown whether a row exists, so nothing is written.
    if (existing.isFailure()) {
        logLine(QStringLiteral("⚠️ [SETTINGS] İşletme seçimi sunucuya yazılamadı: ")
            + existing.failure().message());
        co_return;
    }
    const QJsonObject values { { QStringLiteral("selected_business_id"), businessId },
        { QStringLiteral("updated_at"), nowText() } };
    RestRequest write { .table = kTable };
    // A new row must carry the user id in its body. An existing one is found by the filter
    // instead, and only the two columns in the values are sent, which leaves its other columns
    // alone.
    if (existing.value().toArray().isEmpty()) {
        QJsonObject row = values;
        row.insert(QStringLiteral("user_id"), userId);
        write.method = RestRequest::Method::Insert;
        write.body = row;
    } else {
        write.method = RestRequest::Method::Update;
        write.filters = { userIs(userId) };
        write.body = values;
    }
    QCoro::Task<Result<QJsonValue>> writing = m_backend().rest(write);
    const Result<QJsonValue> written = co_await writing;
    if (written.isFailure())
        logLine(QStringLiteral("⚠️ [SETTINGS] İşletme seçimi sunucuya yazılamadı: ")
            + written.failure().message());
}

QCoro::Task<Result<std::optional<QString>>> SettingsService::getSelectedBusinessId()
{
    // Only a found id is cached. While there is no selection, each call goes through the backend
    // and the secure store again.
    if (m_cached)
        co_return Success(m_cached);
    if (const auto userId = signedInUserId()) {
        QCoro::Task<Result<std::optional<QString>>> reading = readRemoteSelection(*userId);
        const Result<std::optional<QString>> answer = co_await reading;
        // A failed request and an empty selection both become none here, and both fall through to
        // the local copy.
        const std::optional<QString> remote = answer.valueOrNull();
        if (remote) {
            // The local copy only spares the next start a remote read: the remote answer
            // stands even when it cannot be copied.
            QCoro::Task<Result<>> copying = store().write(selectedBusinessKey, *remote);
            co_await copying;
            m_cached = remote;
            co_return Success(remote);
        }
    }
    QCoro::Task<Result<std::optional<QString>>> readingLocal = store().read(selectedBusinessKey);
    const Result<std::optional<QString>> local = co_await readingLocal;
    // An unreadable store is answered like an empty one, as success with none, so this method does
    // not return a failure from either source.
    if (local.isFailure() || !local.value())
        co_return Success(std::optional<QString>());
    m_cached = local.value();
    co_return Success(m_cached);
}

QCoro::Task<Result<>> SettingsService::saveSelectedBusiness(QString businessId)
{
    // The selection stands even when the secure store cannot keep it: the next start then
    // reads it from the backend again.
    QCoro::Task<Result<>> writing = store().write(selectedBusinessKey, businessId);
    co_await writing;
    // Set before the remote write, so a getSelectedBusinessId that runs while that write is
    // pending already gets the new id.
    m_cached = businessId;
    if (const auto userId = signedInUserId()) {
        QCoro::Task<void> remote = writeRemoteSelection(*userId, businessId);
        co_await remote;
    }
    co_return Success();
}

// Removes the local copy and forgets the cached id before contacting the backend. The result is
// success even when the store or the backend reports a failure.
QCoro::Task<Result<>> SettingsService::clearSelectedBusiness()
{
    QCoro::Task<Result<>> removing = store().remove(selectedBusinessKey);
    co_await removing;
    m_cached.reset();
    if (const auto userId = signedInUserId()) {
        // The row is kept and only its selection is set to null; a user without a row simply
        // matches nothing.
        RestRequest clear { .method = RestRequest::Method::Update,
            .table = kTable,
            .filters = { userIs(*userId) },
            .body = QJsonObject { { QStringLiteral("selected_business_id"), QJsonValue::Null },
                { QStringLiteral("updated_at"), nowText() } } };
        QCoro::Task<Result<QJsonValue>> clearing = m_backend().rest(clear);
        const Result<QJsonValue> cleared = co_await clearing;
        if (cleared.isFailure())
            logLine(QStringLiteral("⚠️ [SETTINGS] İşletme seçimi sunucuda temizlenemedi: ")
                + cleared.failure().message());
    }
    co_return Success();
}

// Brings the backend's selection into memory and the secure store, once per service object. Unlike
// getSelectedBusinessId it does not consult the cache first, so a remote id replaces one that is
// already cached.
QCoro::Task<void> SettingsService::loadOnce()
{
    if (m_loaded)
        co_return;
    if (const auto userId = signedInUserId()) {
        QCoro::Task<Result<std::optional<QString>>> reading = readRemoteSelection(*userId);
        const Result<std::optional<QString>> remote = co_await reading;
        if (remote.isFailure()) {
            logLine(
                QStringLiteral("⚠️ Sync from remote failed: ") + remote.failure().message());
        } else if (const std::optional<QString> id = remote.value()) {
            logLine(QStringLiteral("🔄 Syncing remote → local: ") + *id);
            QCoro::Task<Result<>> copying = store().write(selectedBusinessKey, *id);
            co_await copying;
            m_cached = id;
        }
    }
    // Set on every path that gets here, also when nobody is signed in or the read failed, so later
    // calls do not try again.
    m_loaded = true;
}

// ---- settings kept in the secure store ------------------------------------------------------

QCoro::Task<bool> SettingsService::readSwitch(QString key)
{
    // A missing value, a failed read, "1" and empty text all give true; "0" alone gives false.
    QCoro::Task<Result<std::optional<QString>>> reading = store().read(key);
    const Result<std::optional<QString>> stored = co_await reading;
    // Only an explicit "0" turns a reminder off: a lost or garbled value must not silence the
    // reminders a shop relies on to collect its credit.
    co_return stored.valueOrNull() != std::optional<QString>(QStringLiteral("0"));
}

QCoro::Task<void> SettingsService::writeText(QString key, QString value, QString failureLine)
{
    QCoro::Task<Result<>> writing = store().write(key, value);
    const Result<> written = co_await writing;
    // The store turns every storage error into a failure; the setting then reads as before,
    // and the log keeps the only trace.
    if (written.isFailure()) {
        const AppException &failure = written.failure();
        // The underlying cause is preferred for the log because it is closer to the storage error;
        // the general message is used when no cause was attached.
        const QString error
            = failure.cause().isValid() ? failure.cause().toString() : failure.message();
        logError(failureLine + error);
    }
}

QCoro::Task<bool> SettingsService::dailyReminderEnabled()
{
    // Passes on the task of readSwitch without being a coroutine itself. The helper takes the key
    // by value, so its task owns a copy.
    return readSwitch(dailyReminderKey);
}

QCoro::Task<void> SettingsService::setDailyReminderEnabled(bool enabled)
{
    return writeText(dailyReminderKey, enabled ? QStringLiteral("1") : QStringLiteral("0"),
        QStringLiteral("Günlük hatırlatma ayarı kaydedilemedi: "));
}

QCoro::Task<bool> SettingsService::collectionReminderEnabled()
{
    return readSwitch(collectionReminderKey);
}

QCoro::Task<void> SettingsService::setCollectionReminderEnabled(bool enabled)
{
    return writeText(collectionReminderKey, enabled ? QStringLiteral("1") : QStringLiteral("0"),
        QStringLiteral("Tahsilat hatırlatma ayarı kaydedilemedi: "));
}

QCoro::Task<int> SettingsService::defaultDueDays()
{
    QCoro::Task<Result<std::optional<QString>>> reading = store().read(defaultDueDaysKey);
    const Result<std::optional<QString>> stored = co_await reading;
    const std::optional<QString> text = stored.valueOrNull();
    // A failed read and a setting that was never saved look the same here, and both give the
    // fallback.
    if (!text)
        co_return fallbackDueDays;
    bool ok = false;
    // The whole text must be a decimal number within the range of int: "30" gives 30, while "30
    // days" or empty text gives the fallback. Zero and negative numbers are returned as they are.
    const int days = text->toInt(&ok, 10);
    co_return ok ? days : fallbackDueDays;
}

QCoro::Task<void> SettingsService::setDefaultDueDays(int days)
{
    // Written as plain decimal text, the form defaultDueDays parses. A failed write is logged and
    // not reported to the caller.
    return writeText(
        defaultDueDaysKey, QString::number(days), QStringLiteral("Vade ayarı kaydedilemedi: "));
}

} // namespace kp

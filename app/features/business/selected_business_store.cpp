/*
 * Keeps the id of the selected business in memory, in the device's secure store and in the user's
 * row of the backend's settings table. Reading tries them in the order memory, backend, secure
 * store, and the first id found is cached; saving and clearing go through the secure store, then
 * memory, then the backend. Without a signed-in user the backend is left out. Failures reported by
 * the secure store or the backend are dropped or logged, so the callers still get a success.
 */
#include "features/business/selected_business_store.h"

#include "backend/backend_client.h"
#include "core/log.h"
#include "core/secure_store.h"
#include "features/business/session_user.h"

#include <QJsonArray>

namespace kp {

namespace {
const QString kTable = QStringLiteral("user_settings");

RestFilter userIs(const QString &userId)
{
    return RestFilter { QStringLiteral("user_id"), QStringLiteral("eq"), userId };
}
} // namespace

SelectedBusinessStore::SelectedBusinessStore(
    std::shared_ptr<SecureStore> store, std::function<BackendClient &()> backend, Clock &clock)
    : m_store(std::move(store))
    , m_backend(std::move(backend))
    , m_clock(clock)
{ }

std::optional<QString> SelectedBusinessStore::signedInUserId() const
{
    return sessionUserId(m_backend());
}

QString SelectedBusinessStore::nowText() const
{
    return m_clock.now().toUTC().toString(Qt::ISODateWithMs);
}

// A failed request, a missing row, a null and an empty text all give none, which sends the caller
// on to the local copy. The user id is taken by value because a coroutine keeps its own copy of
// such a parameter across waits, while a reference could dangle.
QCoro::Task<std::optional<QString>> SelectedBusinessStore::readRemoteSelection(QString userId)
{
    RestRequest request { .table = kTable,
        .columns = QStringLiteral("selected_business_id"),
        .filters = { userIs(userId) },
        .limit = 1 };
    QCoro::Task<Result<QJsonValue>> reading = m_backend().rest(request);
    const Result<QJsonValue> rows = co_await reading;
    if (rows.isFailure())
        co_return std::nullopt;
    // An empty answer needs no check of its own: first() on an empty array gives an undefined
    // value, which turns into an empty object and then fails the string test below.
    const QJsonValue value
        = rows.value().toArray().first().toObject().value(u"selected_business_id");
    if (!value.isString() || value.toString().isEmpty())
        co_return std::nullopt;
    co_return value.toString();
}

QCoro::Task<void> SelectedBusinessStore::writeRemoteSelection(QString userId, QJsonValue businessId)
{
    RestRequest lookup {
        .table = kTable, .columns = QStringLiteral("id"), .filters = { userIs(userId) }, .limit = 1
    };
    QCoro::Task<Result<QJsonValue>> looking = m_backend().rest(lookup);
    const Result<QJsonValue> existing = co_await looking;
    // Without the lookup's answer it is unknown whether the user has a row, and a blind insert
    // could add a second one, so nothing is written.
    if (existing.isFailure()) {
        logLine(QStringLiteral("⚠️ [SETTINGS] İşletme seçimi sunucuya yazılamadı: ")
            + existing.failure().message());
        co_return;
    }
    const QJsonObject values { { QStringLiteral("selected_business_id"), businessId },
        { QStringLiteral("updated_at"), nowText() } };
    RestRequest write { .table = kTable };
    if (existing.value().toArray().isEmpty()) {
        // A new row must name its user in the body; an update finds the row by the filter and
        // sends only the two changed columns.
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

QCoro::Task<Result<std::optional<QString>>> SelectedBusinessStore::getSelectedBusinessId()
{
    // Once an id is cached, neither the backend nor the secure store is asked again until a save
    // or a clear changes it.
    if (m_cached)
        co_return Success(m_cached);
    if (const auto userId = signedInUserId()) {
        QCoro::Task<std::optional<QString>> reading = readRemoteSelection(*userId);
        const std::optional<QString> remote = co_await reading;
        if (remote) {
            // The local copy only spares the next start a remote read: the remote answer
            // stands even when it cannot be copied.
            QCoro::Task<Result<>> copying = m_store->write(storeKey, *remote);
            co_await copying;
            m_cached = remote;
            co_return Success(remote);
        }
    }
    QCoro::Task<Result<std::optional<QString>>> readingLocal = m_store->read(storeKey);
    const Result<std::optional<QString>> local = co_await readingLocal;
    // An unreadable store and an absent id both mean no selection. That result is not cached, so
    // the next call asks the backend again.
    if (local.isFailure() || !local.value())
        co_return Success(std::optional<QString>());
    m_cached = local.value();
    co_return Success(m_cached);
}

QCoro::Task<Result<>> SelectedBusinessStore::saveSelectedBusiness(QString businessId)
{
    // The selection stands even when the secure store cannot keep it: the next start then
    // reads it from the backend again.
    QCoro::Task<Result<>> writing = m_store->write(storeKey, businessId);
    co_await writing;
    // Set before the backend write, so a read during that wait already gets the new id from
    // memory.
    m_cached = businessId;
    if (const auto userId = signedInUserId()) {
        QCoro::Task<void> remote = writeRemoteSelection(*userId, businessId);
        co_await remote;
    }
    co_return Success();
}

QCoro::Task<Result<>> SelectedBusinessStore::clearSelectedBusiness()
{
    QCoro::Task<Result<>> removing = m_store->remove(storeKey);
    co_await removing;
    m_cached.reset();
    if (const auto userId = signedInUserId()) {
        // An update is enough here: a user without a row has no remote selection to clear, and the
        // filter then matches nothing. The column is sent as an explicit null because leaving it
        // out would keep the old id.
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

} // namespace kp

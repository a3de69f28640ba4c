#include "features/business/selected_business_store.h"

#include "features/business/session_user.h"
#include "core/log.h"
#include "backend/backend_client.h"
#include "core/secure_store.h"
#include "core/translation_service.h"

#include <QJsonArray>

namespace kp {

namespace {
const QString kTable = QStringLiteral("user_settings");

RestFilter userIs(const QString &userId)
{
    return RestFilter{u"user_id"_qs, u"eq"_qs, userId};
}
} // namespace

SelectedBusinessStore::SelectedBusinessStore(std::shared_ptr<SecureStore> store,
                                             std::function<BackendClient &()> backend,
                                             Clock &clock)
    : m_store(std::move(store)), m_backend(std::move(backend)), m_clock(clock)
{
}

std::optional<QString> SelectedBusinessStore::signedInUserId() const
{
    return sessionUserId(m_backend());
}

QString SelectedBusinessStore::nowText() const
{
    return m_clock.now().toUTC().toString(Qt::ISODateWithMs);
}

QCoro::Task<std::optional<QString>> SelectedBusinessStore::readRemoteSelection(QString userId)
{
    RestRequest request{.table = kTable,
                        .columns = u"selected_business_id"_qs,
                        .filters = {userIs(userId)},
                        .limit = 1};
    QCoro::Task<Result<QJsonValue>> reading = m_backend().rest(request);
    const Result<QJsonValue> rows = co_await reading;
    if (rows.isFailure())
        co_return std::nullopt;
    const QJsonValue value = rows.value().toArray().first().toObject().value(u"selected_business_id");
    if (!value.isString() || value.toString().isEmpty())
        co_return std::nullopt;
    co_return value.toString();
}

QCoro::Task<void> SelectedBusinessStore::writeRemoteSelection(QString userId, QJsonValue businessId)
{
    RestRequest lookup{
            .table = kTable, .columns = u"id"_qs, .filters = {userIs(userId)}, .limit = 1};
    QCoro::Task<Result<QJsonValue>> looking = m_backend().rest(lookup);
    const Result<QJsonValue> existing = co_await looking;
    if (existing.isFailure()) {
        logLine(u"⚠️ [SETTINGS] İşletme seçimi sunucuya yazılamadı: "_qs + existing.failure().message());
        co_return;
    }
    const QJsonObject values{{u"selected_business_id"_qs, businessId}, {u"updated_at"_qs, nowText()}};
    RestRequest write{.table = kTable};
    if (existing.value().toArray().isEmpty()) {
        QJsonObject row = values;
        row.insert(u"user_id"_qs, userId);
        write.method = RestRequest::Method::Insert;
        write.body = row;
    } else {
        write.method = RestRequest::Method::Update;
        write.filters = {userIs(userId)};
        write.body = values;
    }
    QCoro::Task<Result<QJsonValue>> writing = m_backend().rest(write);
    const Result<QJsonValue> written = co_await writing;
    if (written.isFailure())
        logLine(u"⚠️ [SETTINGS] İşletme seçimi sunucuya yazılamadı: "_qs + written.failure().message());
}

QCoro::Task<Result<std::optional<QString>>> SelectedBusinessStore::getSelectedBusinessId()
{
    try {
        if (m_cached)
            co_return Success(m_cached);
        if (const auto userId = signedInUserId()) {
            QCoro::Task<std::optional<QString>> reading = readRemoteSelection(*userId);
            const std::optional<QString> remote = co_await reading;
            if (remote) {
                QCoro::Task<Result<>> copying = m_store->write(storeKey, *remote);
                co_await copying;
                m_cached = remote;
                co_return Success(remote);
            }
        }
        QCoro::Task<Result<std::optional<QString>>> readingLocal = m_store->read(storeKey);
        const Result<std::optional<QString>> local = co_await readingLocal;
        if (local.isFailure() || !local.value())
            co_return Success(std::optional<QString>());
        m_cached = local.value();
        co_return Success(m_cached);
    } catch (...) {
        co_return Failure(StorageFailure(translate(u"İşletme seçimi okunamadı"_qs),
                                         u"get_business_failed"_qs));
    }
}

QCoro::Task<Result<>> SelectedBusinessStore::saveSelectedBusiness(QString businessId)
{
    try {
        QCoro::Task<Result<>> writing = m_store->write(storeKey, businessId);
        co_await writing;
        m_cached = businessId;
        if (const auto userId = signedInUserId()) {
            QCoro::Task<void> remote = writeRemoteSelection(*userId, businessId);
            co_await remote;
        }
        co_return Success();
    } catch (...) {
        co_return Failure(StorageFailure(translate(u"İşletme seçimi kaydedilemedi"_qs),
                                         u"save_business_failed"_qs));
    }
}

QCoro::Task<Result<>> SelectedBusinessStore::clearSelectedBusiness()
{
    try {
        QCoro::Task<Result<>> removing = m_store->remove(storeKey);
        co_await removing;
        m_cached.reset();
        if (const auto userId = signedInUserId()) {
            RestRequest clear{.method = RestRequest::Method::Update,
                              .table = kTable,
                              .filters = {userIs(*userId)},
                              .body = QJsonObject{{u"selected_business_id"_qs, QJsonValue::Null},
                                                  {u"updated_at"_qs, nowText()}}};
            QCoro::Task<Result<QJsonValue>> clearing = m_backend().rest(clear);
            const Result<QJsonValue> cleared = co_await clearing;
            if (cleared.isFailure())
                logLine(u"⚠️ [SETTINGS] İşletme seçimi sunucuda temizlenemedi: "_qs
                        + cleared.failure().message());
        }
        co_return Success();
    } catch (...) {
        co_return Failure(StorageFailure(translate(u"İşletme seçimi temizlenemedi"_qs),
                                         u"clear_business_failed"_qs));
    }
}

} // namespace kp

/*
 * Keeps the process-wide backend client behind a weak pointer and answers calls with a fixed
 * failure when there is none. A client that is destroyed drops out by itself, and callers get the
 * fallback again.
 */
#include "backend/backend_client.h"

#include "core/translation_service.h"

#include <QPointer>

namespace kp {

namespace {
QPointer<BackendClient> &current()
{
    static QPointer<BackendClient> client;
    return client;
}
} // namespace

BackendClient &BackendClient::instance()
{
    static UnconfiguredBackendClient fallback;
    BackendClient *c = current().data();
    return c ? *c : fallback;
}

void BackendClient::setInstance(BackendClient *client)
{
    // Ownership stays with the caller; null brings the fallback back.
    current() = client;
}

namespace {
AppFailure notConfiguredFailure()
{
    return AppFailure(translate(QStringLiteral("Sunucu adresi tanımlı değil")),
        QStringLiteral("missing_supabase_url"));
}
} // namespace

QCoro::Task<Result<QJsonValue>> BackendClient::rest(RestRequest)
{
    co_return Failure(notConfiguredFailure());
}

QCoro::Task<Result<QJsonValue>> UnconfiguredBackendClient::rpc(QString, QJsonObject)
{
    co_return Failure(notConfiguredFailure());
}

} // namespace kp

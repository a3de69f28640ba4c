/*
 * Holds the process-wide backend client and gives the interface its default answers: an
 * asynchronous call that a client does not override fails as not configured, except
 * refreshSession, which answers false. Two helper pairs shape data for callers: one writes and
 * reads a refused row's position in a failure's cause, the other packs several REST conditions
 * into one.
 */
#include "backend_client/backend_client.h"

#include "core/translation_service.h"

#include <QJsonArray>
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
    // The weak pointer empties itself when the client is destroyed, so the fallback takes over
    // instead of a dangling reference.
    BackendClient *c = current().data();
    return c ? *c : fallback;
}

void BackendClient::setInstance(BackendClient *client)
{
    current() = client;
}

namespace {
const QString kRefusedRowKey = QStringLiteral("refused_row_index");
} // namespace

std::optional<int> refusedRowIndex(const AppException &failure)
{
    // A cause that is not a map converts to an empty one, so such a failure names no row.
    const QVariantMap cause = failure.cause().toMap();
    const auto it = cause.constFind(kRefusedRowKey);
    if (it == cause.constEnd())
        return std::nullopt;
    bool ok = false;
    const int index = it->toInt(&ok);
    // Text such as "abc" leaves ok false and gives none rather than row 0; -1 gives none too,
    // since positions count from 0.
    return ok && index >= 0 ? std::optional<int>(index) : std::nullopt;
}

AppException withRefusedRow(const AppException &failure, int index)
{
    return failure.withCause(QVariantMap { { kRefusedRowKey, index } });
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

QCoro::Task<Result<FunctionResponse>> BackendClient::invokeFunction(QString, QJsonValue, qint64)
{
    co_return Failure(notConfiguredFailure());
}

QCoro::Task<Result<BackendSession>> BackendClient::signInWithPassword(AuthIdentity, QString)
{
    co_return Failure(notConfiguredFailure());
}

QCoro::Task<Result<>> BackendClient::signOut(SignOutScope)
{
    co_return Failure(notConfiguredFailure());
}

QCoro::Task<Result<std::optional<BackendSession>>> BackendClient::signUp(
    AuthIdentity, QString, QJsonObject)
{
    co_return Failure(notConfiguredFailure());
}

QCoro::Task<Result<>> BackendClient::sendOtp(AuthIdentity, bool)
{
    co_return Failure(notConfiguredFailure());
}

QCoro::Task<Result<BackendSession>> BackendClient::verifyOtp(AuthIdentity, QString, QString)
{
    co_return Failure(notConfiguredFailure());
}

QCoro::Task<Result<>> BackendClient::resend(AuthIdentity, QString)
{
    co_return Failure(notConfiguredFailure());
}

QCoro::Task<Result<BackendSession>> BackendClient::updateUser(QJsonObject)
{
    co_return Failure(notConfiguredFailure());
}

QCoro::Task<Result<>> BackendClient::resetPasswordForEmail(QString, QString)
{
    co_return Failure(notConfiguredFailure());
}

QCoro::Task<bool> BackendClient::refreshSession()
{
    co_return false;
}

namespace {
// Packs the conditions as an array under one operator: a eq 1 and b eq 2 under "or" become two
// objects, each with its column, op and value. A group passed in again becomes an item with an
// empty column and an array as its value, which is how nesting works.
RestFilter group(const QString &op, const QList<RestFilter> &conditions)
{
    QJsonArray items;
    for (const RestFilter &c : conditions)
        items.append(QJsonObject { { QStringLiteral("column"), c.column },
            { QStringLiteral("op"), c.op }, { QStringLiteral("value"), c.value } });
    return RestFilter { QString(), op, items };
}
} // namespace

RestFilter restAnyOf(const QList<RestFilter> &conditions)
{
    return group(QStringLiteral("or"), conditions);
}

RestFilter restAllOf(const QList<RestFilter> &conditions)
{
    return group(QStringLiteral("and"), conditions);
}

QCoro::Task<Result<QJsonValue>> UnconfiguredBackendClient::rpc(QString, QJsonObject)
{
    co_return Failure(notConfiguredFailure());
}

} // namespace kp

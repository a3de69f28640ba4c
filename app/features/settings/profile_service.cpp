/*
 * Reads and writes one display name per signed-in user through the backend's REST calls. Both
 * directions first ask for the session's user id and stop without one. Reading puts the stored
 * value through normaliseProfileName, so an implausible name reads as none, while saving applies
 * its own checks and answers with a failure the user can be shown.
 */
#include "features/settings/profile_service.h"

#include "backend_client/backend_client.h"
#include "backend_client/session_user.h"
#include "core/log.h"
#include "core/translation_service.h"

#include <QJsonArray>
#include <QJsonObject>

namespace kp {

ProfileService::ProfileService(std::function<BackendClient &()> backend)
    : m_backend(std::move(backend))
{ }

std::optional<QString> ProfileService::normaliseProfileName(const QString &name)
{
    const QString trimmed = name.trimmed();
    // Trimming comes first, so a name of spaces is none and "  Ayşe " becomes "Ayşe".
    if (trimmed.isEmpty() || trimmed.contains(QLatin1Char('@')))
        return std::nullopt;
    return trimmed;
}

QCoro::Task<std::optional<QString>> ProfileService::readProfileName()
{
    const std::optional<QString> user = sessionUserId(m_backend());
    if (!user)
        co_return std::nullopt;
    RestRequest read { .table = QStringLiteral("profiles"),
        .columns = QStringLiteral("display_name"),
        .filters = { RestFilter { QStringLiteral("id"), QStringLiteral("eq"), *user } },
        .limit = 1 };
    QCoro::Task<Result<QJsonValue>> reading = m_backend().rest(read);
    const Result<QJsonValue> rows = co_await reading;
    // The order matters: the value is read only on success, and first() needs an array that is not
    // empty.
    if (rows.isFailure() || !rows.value().isArray() || rows.value().toArray().isEmpty())
        co_return std::nullopt;
    // A null or missing display_name becomes an empty string here, and so none.
    co_return normaliseProfileName(
        rows.value().toArray().first().toObject().value(QStringLiteral("display_name")).toString());
}

// The name is taken by value, so the coroutine keeps its own copy while it waits.
QCoro::Task<Result<>> ProfileService::saveProfileName(QString name)
{
    const std::optional<QString> user = sessionUserId(m_backend());
    if (!user)
        co_return Failure(AuthFailure(
            translate(QStringLiteral("Oturum bulunamadı")), QStringLiteral("no_session")));
    const QString trimmed = name.trimmed();
    // Measured after trimming, so spaces around a name of 60 characters do not get it refused.
    if (trimmed.size() > maxNameLength)
        co_return Failure(
            ValidationFailure(translate(QStringLiteral("Ad en fazla 60 karakter olabilir")),
                QStringLiteral("name_too_long")));
    if (trimmed.contains(QLatin1Char('@')))
        co_return Failure(
            ValidationFailure(translate(QStringLiteral("Buraya e-posta değil, adınızı yazın")),
                QStringLiteral("name_is_email")));
    // An empty name is written as null, which readProfileName returns as none.
    RestRequest upsert { .method = RestRequest::Method::Upsert,
        .table = QStringLiteral("profiles"),
        .columns = QStringLiteral("id"),
        .body = QJsonObject { { QStringLiteral("id"), *user },
            { QStringLiteral("display_name"),
                trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed) } } };
    QCoro::Task<Result<QJsonValue>> writing = m_backend().rest(upsert);
    const Result<QJsonValue> written = co_await writing;
    if (written.isFailure()) {
        // The backend's reason goes to the log; the caller gets a fixed, translated text.
        logError(QStringLiteral("❌ Profil adı kaydedilemedi: ") + written.failure().toString());
        co_return Failure(AppFailure(
            translate(QStringLiteral("Adınız kaydedilemedi. İnternetinizi kontrol edin.")),
            QStringLiteral("profile_name_save_failed")));
    }
    co_return Success();
}

} // namespace kp

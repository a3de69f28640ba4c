/*
 * Builds the failure objects a Result carries, with their text and hash. Messages are translated
 * at the moment of the call, while the code stays a fixed string that can be matched in any
 * language. A failed backend call is logged first and then sorted by its error text.
 */
#include "core/result.h"

#include "core/log.h"
#include "core/translation_service.h"

namespace kp {

QString AppException::toString() const
{
    return QStringLiteral("AppException: ") + m_message + QStringLiteral(" (code: ")
        + (m_code ? *m_code : QStringLiteral("null")) + QLatin1Char(')');
}

AppException AppException::withCause(const QVariant &cause) const
{
    // Copying as the base type keeps the kind, because it is a stored field and not only the C++
    // type.
    AppException copy = *this;
    copy.m_cause = cause;
    return copy;
}

void resultValueMissing(const AppException &failure)
{
    qFatal("Result::value() read from a failure: %s", qUtf8Printable(failure.toString()));
}

size_t qHash(const AppException &e, size_t seed)
{
    // A missing code and an empty one compare unequal, so has_value() is hashed too.
    return qHashMulti(seed, static_cast<int>(e.kind()), e.message(), e.code().value_or(QString()),
        e.code().has_value());
}

AppFailure AppFailure::updateFailed(const QString &entity)
{
    return AppFailure(translate(QStringLiteral("{0} güncellenirken bir hata oluştu"), { entity }),
        QStringLiteral("update_failed"));
}

AppFailure AppFailure::deleteFailed(const QString &entity)
{
    return AppFailure(translate(QStringLiteral("{0} silinirken bir hata oluştu"), { entity }),
        QStringLiteral("delete_failed"));
}

AppFailure AppFailure::insertFailed(const QString &entity)
{
    return AppFailure(translate(QStringLiteral("{0} eklenirken bir hata oluştu"), { entity }),
        QStringLiteral("insert_failed"));
}

AppFailure AppFailure::notFound(const QString &entity)
{
    return AppFailure(
        translate(QStringLiteral("{0} bulunamadı"), { entity }), QStringLiteral("not_found"));
}

AppException failureFromRemoteError(
    const QString &messageKey, const QString &errorText, const QString &offlineMessage)
{
    logError(QStringLiteral("❌ ") + messageKey + QStringLiteral(": ") + errorText);
    const QString lower = errorText.toLower();
    const bool offline = lower.contains(QLatin1String("socket"))
        || lower.contains(QLatin1String("network"))
        || lower.contains(QLatin1String("failed host lookup"));
    // "Network unreachable" contains "network" once lowercased and ends here, without code or
    // cause, so its text remains only in the log. "HTTP 500" matches none and becomes a
    // RemoteFailure.
    if (offline)
        return OfflineFailure(translate(offlineMessage));
    return RemoteFailure(translate(messageKey), std::nullopt, errorText);
}

} // namespace kp

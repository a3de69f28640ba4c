/*
 * Turns the cause of a failed job into text or into a failure. The two factories only build
 * mappers; translating and logging happen when a mapper is called.
 */
#include "features/ledger/database_job.h"

#include "core/log.h"
#include "core/translation_service.h"

namespace kp {

QString jobErrorText(const QVariant &cause)
{
    if (const auto failure = db::causeAsFailure(cause))
        return failure->message();
    return cause.toString();
}

JobErrorMapper failureWithCause(
    const QString &message, const std::optional<QString> &code, const QStringList &passThrough)
{
    return [message, code, passThrough](const QVariant &cause) -> AppException {
        if (const auto raised = db::causeAsFailure(cause)) {
            // With "not_found" in the list, a raised "not_found" is returned unchanged, while
            // another code, or none, is wrapped below with the cause attached.
            if (raised->code() && passThrough.contains(*raised->code()))
                return *raised;
        }
        return AppFailure(translate(message), code, cause);
    };
}

JobErrorMapper loggedFailure(const QString &logText, const QString &messageKey)
{
    return [logText, messageKey](const QVariant &cause) -> AppException {
        const QString text = jobErrorText(cause);
        logError(logText + text);
        return AppFailure(translate(messageKey, { text }));
    };
}

} // namespace kp

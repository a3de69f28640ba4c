#include "features/ledger/database_job.h"

#include "database/helpers/run_transaction.h"
#include "shared/log.h"
#include "shared/translation_service.h"

namespace kp {

QVariant jobErrorCause(const std::exception_ptr &error)
{
    return db::transactionFailure(error).cause();
}

QString jobErrorText(const std::exception_ptr &error)
{
    const QVariant cause = jobErrorCause(error);
    if (const auto failure = db::causeAsFailure(cause))
        return failure->message();
    return cause.toString();
}

JobErrorMapper failureWithCause(
    const QString &message, const std::optional<QString> &code, const QStringList &passThrough)
{
    return [message, code, passThrough](const std::exception_ptr &error) -> AppException {
        const QVariant cause = jobErrorCause(error);
        if (const auto raised = db::causeAsFailure(cause)) {
            if (raised->code() && passThrough.contains(*raised->code()))
                return *raised;
        }
        return AppFailure(translate(message), code, cause);
    };
}

JobErrorMapper loggedFailure(const QString &logText, const QString &messageKey)
{
    return [logText, messageKey](const std::exception_ptr &error) -> AppException {
        const QString text = jobErrorText(error);
        logError(logText + text);
        return AppFailure(translate(messageKey, { text }));
    };
}

} // namespace kp

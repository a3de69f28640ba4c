/*
 * Turns whatever a database job throws into the failure its caller receives, and finds the
 * database a handle works on. errorCause reduces a caught exception to a QVariant holding either a
 * failure object or plain text. CallFailure::answer then passes that failure on or nests it in the
 * caller's own, and failureText follows such nesting back down to one readable reason.
 */
#include "database/database_handle.h"

#include "core/log.h"
#include "core/translation_service.h"
#include "database/db_open_gate.h"

namespace kp::db {

AppFailure notInitializedFailure()
{
    return AppFailure(translate(QStringLiteral("Veritabanı henüz başlatılmadı")),
        QStringLiteral("not_initialized"));
}

AppFailure transactionFailure()
{
    return AppFailure(
        translate(QStringLiteral("Transaction failed")), QStringLiteral("transaction_failed"));
}

namespace {
// The executor reports a job without a connection with this message.
bool isNotInitialized(const DbError &e)
{
    // Must match the text thrown by DatabaseExecutor::connection() exactly; otherwise a closed
    // database is reported as plain text without its code.
    return e.message() == QLatin1String("not_initialized");
}
} // namespace

QVariant errorCause(const std::exception_ptr &error)
{
    try {
        // The first matching handler wins, so the specific types stay ahead of std::exception.
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return QVariant::fromValue(e);
    } catch (const DbError &e) {
        if (isNotInitialized(e))
            return QVariant::fromValue(AppException(notInitializedFailure()));
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

std::optional<AppException> causeAsFailure(const QVariant &cause)
{
    // The type must match exactly, which is why errorCause wraps the not-initialized AppFailure in
    // an AppException before storing it.
    if (cause.metaType() != QMetaType::fromType<AppException>())
        return std::nullopt;
    return *static_cast<const AppException *>(cause.constData());
}

QString failureText(const AppException &failure)
{
    // Recurses to the innermost failure: A caused by B caused by "disk full" gives "disk full",
    // and B's message if B has no cause.
    if (const auto inner = causeAsFailure(failure.cause()))
        return failureText(*inner);
    const QString cause = failure.cause().toString();
    return cause.isEmpty() ? failure.message() : cause;
}

QString errorText(const std::exception_ptr &error)
{
    const QVariant cause = errorCause(error);
    if (const auto failure = causeAsFailure(cause))
        return failureText(*failure);
    return cause.toString();
}

AppException CallFailure::answer(const std::exception_ptr &error) const
{
    const QVariant cause = errorCause(error);
    if (const auto raised = causeAsFailure(cause)) {
        // A raised failure without a code never passes through; it becomes a cause like any other
        // error.
        if (raised->code() && passThrough.contains(*raised->code()))
            return *raised;
    }
    return failure.withCause(cause);
}

AppFailure messageOnlyFailure(
    const AppException &failure, const QString &logText, const QString &messageKey)
{
    const QString reason = failureText(failure);
    logError(logText + reason);
    return AppFailure(translate(messageKey, { reason }));
}

DatabaseHandle::DatabaseHandle()
    : m_source([]() -> AppDatabase * {
        DbOpenGate &gate = DbOpenGate::instance();
        // database() throws while nothing is open, so the gate is asked first; null makes call()
        // answer the not-initialized failure.
        return gate.hasDatabase() ? &gate.database() : nullptr;
    })
{ }

DatabaseHandle::DatabaseHandle(AppDatabase *database)
    : m_source([database] { return database; })
{ }

AppDatabase *DatabaseHandle::database() const
{
    return m_source ? m_source() : nullptr;
}

} // namespace kp::db

/*
 * Hands out the database thread of the process-wide open gate and turns whatever a ledger job
 * threw into one AppException. The helpers that take an exception_ptr rethrow it to learn its
 * type, so it must not be null.
 */
#include "features/business/ledger_access.h"

#include "database/db_open_gate.h"

namespace kp {

LedgerProvider openedLedger()
{
    // The gate is asked on each call, so a provider made before the ledger opens starts to answer
    // once it does.
    return []() -> db::DatabaseExecutor * {
        db::DbOpenGate &gate = db::DbOpenGate::instance();
        return gate.hasDatabase() ? &gate.database().executor() : nullptr;
    };
}

QString failureDetail(const AppException &failure)
{
    // Follows nested causes down to the innermost failure.
    if (const auto inner = db::causeAsFailure(failure.cause()))
        return failureDetail(*inner);
    const QString cause = failure.cause().toString();
    return cause.isEmpty() ? failure.message() : cause;
}

QString caughtErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return failureDetail(e);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

AppException ledgerFailure(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        // Passes through with its own code instead of becoming db_error.
        return e;
    } catch (const db::DbError &e) {
        if (e.message() == u"not_initialized")
            return db::notInitializedFailure();
        return AppFailure(e.message(), QStringLiteral("db_error"), e.message());
    } catch (...) {
        const QString text = caughtErrorText(std::current_exception());
        return AppFailure(text, QStringLiteral("db_error"), text);
    }
}

} // namespace kp

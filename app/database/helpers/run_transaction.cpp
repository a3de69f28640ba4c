/*
 * Packs whatever a transaction threw into one outer failure: the error is rethrown to learn its
 * type, stored as the cause, and can be read back when it was itself a failure.
 */
#include "database/helpers/run_transaction.h"

#include "core/translation_service.h"

namespace kp::db {

AppFailure notInitializedFailure()
{
    return AppFailure(translate(QStringLiteral("Veritabanı henüz başlatılmadı")),
        QStringLiteral("not_initialized"));
}

namespace {
// The executor reports a job without a connection with this message.
bool isNotInitialized(const DbError &e)
{
    return e.message() == QLatin1String("not_initialized");
}

QVariant causeOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return QVariant::fromValue(e);
    } catch (const DbError &e) {
        // Becomes an AppException so that causeAsFailure finds it; other database errors stay
        // plain text, for which it gives nullopt.
        if (isNotInitialized(e))
            return QVariant::fromValue(AppException(notInitializedFailure()));
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
} // namespace

AppFailure transactionFailure(const std::exception_ptr &error)
{
    return AppFailure(translate(QStringLiteral("Transaction failed")),
        QStringLiteral("transaction_failed"), causeOf(error));
}

std::optional<AppException> causeAsFailure(const QVariant &cause)
{
    // The type must match exactly, because the cast below reads the variant's data unchecked; a
    // text or empty cause ends here.
    if (cause.metaType() != QMetaType::fromType<AppException>())
        return std::nullopt;
    return *static_cast<const AppException *>(cause.constData());
}

} // namespace kp::db

/*
 * Writes log lines under one category and passes errors on to a single process-wide sink, which
 * sinkMutex guards.
 */
#include "core/log.h"

#include <QLoggingCategory>
#include <QMutex>

Q_LOGGING_CATEGORY(kpLog, "kp")

namespace kp {
namespace {
QMutex sinkMutex;
ErrorSink &sinkRef()
{
    static ErrorSink sink;
    return sink;
}
} // namespace

void logLine(const QString &line)
{
    qCDebug(kpLog).noquote() << line;
}

void logError(const QString &message, const QVariant &error, const QString &stack)
{
    qCDebug(kpLog).noquote() << QStringLiteral("❌ [ERROR] ") + message;
    if (error.isValid())
        qCDebug(kpLog).noquote() << QStringLiteral("Error: ") + error.toString();
    ErrorSink sink;
    {
        // Copied under the lock but called after its release, so a sink that calls setErrorSink
        // does not deadlock on this non-recursive mutex.
        QMutexLocker lock(&sinkMutex);
        sink = sinkRef();
    }
    if (sink)
        sink(message, error, stack);
}

void setErrorSink(ErrorSink sink)
{
    QMutexLocker lock(&sinkMutex);
    sinkRef() = std::move(sink);
}

} // namespace kp

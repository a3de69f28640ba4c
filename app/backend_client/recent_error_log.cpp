/*
 * Records errors in a bounded in-memory list and passes them on for reporting. recordRecentError
 * builds an entry from its arguments and the clock, adds it to the single process-wide log, then
 * sends the same texts to the error reporter; the overload without a clock uses the system one.
 */
#include "backend_client/recent_error_log.h"

#include "backend_client/error_reporter.h"
#include "core/clock.h"

#include <QJsonValue>

namespace kp {

QJsonObject RecentErrorEntry::toJson() const
{
    // An entry without extras still carries the key, as JSON null. The severity text is fixed
    // here, not derived from the field.
    return {
        { QStringLiteral("error"), error },
        { QStringLiteral("stackTrace"), stackTrace },
        { QStringLiteral("context"), context },
        { QStringLiteral("extras"),
            extras ? QJsonValue(QJsonObject::fromVariantMap(*extras)) : QJsonValue() },
        { QStringLiteral("severity"), QStringLiteral("error") },
        { QStringLiteral("timestamp"), timestamp.toLocalTime().toString(Qt::ISODateWithMs) },
    };
}

RecentErrorLog &RecentErrorLog::instance()
{
    static RecentErrorLog log;
    return log;
}

void RecentErrorLog::add(RecentErrorEntry entry)
{
    m_entries.append(std::move(entry));
    // The 101st entry pushes out one from the front, so the order stays oldest first.
    if (m_entries.size() > kCapacity)
        m_entries.remove(0, m_entries.size() - kCapacity);
}

void recordRecentError(
    const QString &error, const QString &stackTrace, const QString &context, Clock &clock)
{
    // Neither step raises: the error reporter keeps its own trouble to itself.
    RecentErrorLog::instance().add({ error, stackTrace, context, std::nullopt, ErrorSeverity::error,
        clock.now().toLocalTime() });
    ErrorReporter::instance().report(context, error, stackTrace, { true, HataSeviyesi::hata });
}

void recordRecentError(const QString &error, const QString &stackTrace, const QString &context)
{
    recordRecentError(error, stackTrace, context, Clock::system());
}

} // namespace kp

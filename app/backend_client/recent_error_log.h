#pragma once

// The newest errors of the realtime sync and the settings download, kept in memory for the
// diagnostics screen. Each one is also reported to the error log.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace kp {

class Clock;

/// Severity of a recent error; `error` is the only one recorded.
enum class ErrorSeverity { error };

struct RecentErrorEntry
{
    QString error;
    QString stackTrace;
    QString context; // where it happened, e.g. "RealtimeSyncService.syncNow"
    std::optional<QVariantMap> extras;
    ErrorSeverity severity = ErrorSeverity::error;
    QDateTime timestamp; // local time

    /// Keys "error", "stackTrace", "context", "extras", "severity" ("error") and "timestamp"
    /// (ISO-8601 local time).
    QJsonObject toJson() const;
};

class RecentErrorLog
{
public:
    static constexpr int kCapacity = 100;

    static RecentErrorLog &instance();

    /// Appends; beyond 100 entries the oldest are removed.
    void add(RecentErrorEntry entry);
    /// The entries, oldest first.
    const QList<RecentErrorEntry> &entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

private:
    QList<RecentErrorEntry> m_entries;
};

/// Records an error of the realtime sync or the settings download: adds it to the recent log
/// (severity error, local time of the clock) and reports it to the error log with the context
/// as message. Never fails.
void recordRecentError(
    const QString &error, const QString &stackTrace, const QString &context, Clock &clock);
void recordRecentError(const QString &error, const QString &stackTrace, const QString &context);

} // namespace kp

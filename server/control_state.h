#pragma once

// What /__control changes and reads: injected faults for the next calls to a table, procedure
// or function, and the log of answered requests. Lives on the gateway's own thread.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <deque>
#include <optional>

namespace kpb {

struct Fault
{
    /// "table:<name>", "rpc:<name>", "function:<name>" or "auth:<route>" ("auth:token").
    QString target {};
    int remaining = 1;
    /// Calls to the target that pass untouched before the fault applies (a later page).
    int after = 0;
    /// 0: answer normally after the delay.
    int status = 0;
    QByteArray body {};
    int delayMs = 0;
    bool drop = false;
    /// The call is carried out twice, as a request sent again after its answer was lost
    /// would be: the second run's answer goes back.
    bool duplicate = false;
};

struct LoggedRequest
{
    qint64 seq = 0;
    QDateTime at {};
    QString method {};
    QString path {};
    QString query {};
    QString target {};
    QString role {};
    QString userId {};
    int status = 0;
    qint64 durationMs = 0;
    bool faulted = false;
};

class ControlState
{
public:
    /// Reads a fault from its JSON form; an error message for a malformed one.
    static std::optional<Fault> faultFromJson(const QJsonObject &o, QString *error);
    void addFault(const Fault &fault) { m_faults.append(fault); }
    void clearFaults() { m_faults.clear(); }
    /// The fault that applies to the next call to target, counted down; none when none.
    std::optional<Fault> takeFault(const QString &target);
    QJsonArray faultsJson() const;

    void log(LoggedRequest entry);
    QJsonArray logJson(qint64 afterSeq) const;
    void clearLog() { m_log.clear(); }

private:
    QList<Fault> m_faults;
    std::deque<LoggedRequest> m_log;
    qint64 m_nextSeq = 1;
    static constexpr size_t logLimit = 5000;
};

} // namespace kpb

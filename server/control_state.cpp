/*
 * Keeps two in-memory lists: faults waiting to be applied and a bounded log of requests. A fault
 * is checked by faultFromJson, stored by addFault and used up by takeFault, which counts it down
 * call by call; log numbers the entries and logJson returns those past a given number. Nothing
 * here takes a lock, so the calls on one object have to come from one thread.
 */
#include "control_state.h"

#include <QJsonDocument>

namespace kpb {

std::optional<Fault> ControlState::faultFromJson(const QJsonObject &o, QString *error)
{
    Fault f;
    f.target = o.value(QStringLiteral("target")).toString();
    static const QStringList kinds { QStringLiteral("table:"), QStringLiteral("rpc:"),
        QStringLiteral("function:"), QStringLiteral("auth:") };
    bool known = false;
    // The size test refuses a bare prefix: "table:" alone names no target.
    for (const QString &k : kinds)
        known = known || (f.target.startsWith(k) && f.target.size() > k.size());
    if (!known) {
        *error = QStringLiteral("\"target\" must be table:<name>, rpc:<name>, function:<name> or "
                                "auth:<route>");
        return std::nullopt;
    }
    // toInt and toBool return their default for a missing value and also for one of the wrong
    // type, so "times": "3" as a string counts as 1.
    f.remaining = o.value(QStringLiteral("times")).toInt(1);
    f.after = o.value(QStringLiteral("after")).toInt(0);
    f.status = o.value(QStringLiteral("status")).toInt(0);
    f.delayMs = o.value(QStringLiteral("delay_ms")).toInt(0);
    f.drop = o.value(QStringLiteral("drop")).toBool(false);
    f.duplicate = o.value(QStringLiteral("duplicate")).toBool(false);
    if (f.remaining < 1 || f.after < 0 || f.delayMs < 0 || f.delayMs > 120000
        || (f.status != 0 && (f.status < 100 || f.status > 599))) {
        *error = QStringLiteral("\"times\" must be at least 1, \"after\" not negative, "
                                "\"delay_ms\" 0 to 120000 and \"status\" an HTTP status");
        return std::nullopt;
    }
    if (o.contains(QStringLiteral("body"))) {
        const QJsonValue b = o.value(QStringLiteral("body"));
        f.body = b.isString()
            ? b.toString().toUtf8()
            : QJsonDocument::fromVariant(b.toVariant()).toJson(QJsonDocument::Compact);
    } else if (f.status != 0) {
        // Anything but a string becomes JSON null, so the error body keeps its four fields; a
        // missing code or message is an empty string instead.
        auto orNull = [&](const QString &key) {
            const QJsonValue v = o.value(key);
            return v.isString() ? v : QJsonValue();
        };
        f.body = QJsonDocument(
            QJsonObject { { QStringLiteral("code"), o.value(QStringLiteral("code")).toString() },
                { QStringLiteral("message"), o.value(QStringLiteral("message")).toString() },
                { QStringLiteral("details"), orNull(QStringLiteral("details")) },
                { QStringLiteral("hint"), orNull(QStringLiteral("hint")) } })
                     .toJson(QJsonDocument::Compact);
    }
    return f;
}

// Only the first fault stored for target is looked at. With after 1 and times 2, the first call
// passes, the second and third get the fault, and the fourth passes. A second fault for the same
// target waits, its own after count included, until the first is used up.
std::optional<Fault> ControlState::takeFault(const QString &target)
{
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        if (m_faults[i].target != target)
            continue;
        if (m_faults[i].after > 0) {
            --m_faults[i].after;
            return std::nullopt;
        }
        // Copied before the countdown, as removeAt may drop the element; the copy's remaining
        // still includes the present call.
        Fault f = m_faults[i];
        if (--m_faults[i].remaining <= 0)
            m_faults.removeAt(i);
        return f;
    }
    return std::nullopt;
}

QJsonArray ControlState::faultsJson() const
{
    QJsonArray out;
    for (const Fault &f : m_faults)
        out.append(QJsonObject { { QStringLiteral("target"), f.target },
            { QStringLiteral("times"), f.remaining }, { QStringLiteral("after"), f.after },
            { QStringLiteral("status"), f.status }, { QStringLiteral("delay_ms"), f.delayMs },
            { QStringLiteral("drop"), f.drop }, { QStringLiteral("duplicate"), f.duplicate } });
    return out;
}

void ControlState::log(LoggedRequest entry)
{
    // Numbers go on rising after clearLog, so an after value that a client still holds does not
    // hide newer entries.
    entry.seq = m_nextSeq++;
    m_log.push_back(std::move(entry));
    while (m_log.size() > logLimit)
        m_log.pop_front();
}

QJsonArray ControlState::logJson(qint64 afterSeq) const
{
    QJsonArray out;
    for (const LoggedRequest &e : m_log) {
        if (e.seq <= afterSeq)
            continue;
        out.append(QJsonObject { { QStringLiteral("seq"), e.seq },
            { QStringLiteral("at"), e.at.toString(Qt::ISODateWithMs) },
            { QStringLiteral("method"), e.method }, { QStringLiteral("path"), e.path },
            { QStringLiteral("query"), e.query }, { QStringLiteral("target"), e.target },
            { QStringLiteral("role"), e.role }, { QStringLiteral("user_id"), e.userId },
            { QStringLiteral("status"), e.status }, { QStringLiteral("duration_ms"), e.durationMs },
            { QStringLiteral("faulted"), e.faulted } });
    }
    return out;
}

} // namespace kpb

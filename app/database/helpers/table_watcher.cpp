/*
 * Turns bursts of table-change signals into single callback runs. Starting a watch looks the
 * signal up at run time and connects it to the slot; each matching change then moves one timer on
 * the injected clock, and its expiry runs the callback. The held connection marks a live watch:
 * the slot tests it first, and disposing clears it together with the timer, the tables and the
 * callback.
 */
#include "database/helpers/table_watcher.h"

#include "core/log.h"

#include <QMetaMethod>

#include <algorithm>

namespace kp::db {

namespace {
QMetaMethod changeSignalOf(const QObject *database)
{
    if (!database)
        return {};
    const QMetaObject *meta = database->metaObject();
    // Looked up by signature text, so any QObject declaring this signal will do; the index is -1
    // when there is none.
    const int index = meta->indexOfSignal("tablesChanged(QSet<QString>)");
    return index < 0 ? QMetaMethod() : meta->method(index);
}
} // namespace

TableWatcher::TableWatcher(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{ }

TableWatcher::~TableWatcher()
{
    dispose();
}

void TableWatcher::watch(
    const QObject *database, std::function<void()> onChange, const QStringList &tables)
{
    // Comes before the lookup, so a watch that fails has still ended the earlier one.
    dispose();
    const QMetaMethod signal = changeSignalOf(database);
    const QMetaMethod slot
        = metaObject()->method(metaObject()->indexOfSlot("onTablesChanged(QSet<QString>)"));
    if (signal.isValid())
        m_subscription = connect(database, signal, this, slot);
    if (!m_subscription) {
        logLine(QStringLiteral("⚠️ TableWatcher kurulamadı: ")
            + (database ? QStringLiteral("%1 tablo değişikliği bildirmiyor")
                              .arg(QString::fromLatin1(database->metaObject()->className()))
                        : QStringLiteral("veritabanı yok")));
        return;
    }
    m_tables = QSet<QString>(tables.cbegin(), tables.cend());
    m_onChange = std::move(onChange);
}

void TableWatcher::dispose()
{
    cancelTimer();
    if (m_subscription)
        disconnect(m_subscription);
    m_subscription = {};
    m_tables.clear();
    m_onChange = nullptr;
}

void TableWatcher::onTablesChanged(const QSet<QString> &tables)
{
    // A change queued before a re-watch or dispose may still arrive; it belongs to a
    // subscription that no longer exists.
    if (!m_subscription || !tables.intersects(m_tables))
        return;
    restartTimer();
}

void TableWatcher::restartTimer()
{
    const QDateTime now = m_clock.now();
    // Must be read before cancelTimer clears it: an empty timer is the only sign that this change
    // opens a new burst.
    if (!m_pendingTimer)
        m_burstStart = now;
    cancelTimer();
    const qint64 waited = m_burstStart.msecsTo(now);
    // At 700 ms into a burst the delay is min(1000 - 700, 400) = 300 ms; from 1000 ms on it is 0.
    const qint64 delay = std::clamp(maxWaitMs - waited, qint64(0), debounceMs);
    m_pendingTimer = m_clock.schedule(delay, [this] {
        // Cleared before the callback, so a change arriving during the reload opens a burst of its
        // own.
        m_pendingTimer.reset();
        if (m_onChange) {
            auto callback = m_onChange; // the callback may re-watch or dispose this watcher
            callback();
        }
    });
}

void TableWatcher::cancelTimer()
{
    if (m_pendingTimer)
        m_clock.cancel(*m_pendingTimer);
    m_pendingTimer.reset();
}

} // namespace kp::db

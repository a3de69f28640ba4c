#pragma once

// Lets a state holder or screen reload when tables it shows have changed. A burst of writes
// (each announced by the database right after it completed) gives one reload, 400 ms after the
// last announcement, so a sync run that writes hundreds of rows does not redraw a list
// hundreds of times; a burst that goes on (an upload marking a thousand imported rows one by
// one) still reloads every second, so a list never lags behind a commit it could show.
//
//   m_watcher.watch(&database, [this] { reload(); },
//                   {QStringLiteral("customers"), QStringLiteral("sales")});
//   ...
//   m_watcher.dispose(); // also done by the destructor

#include "core/clock.h"

#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace kp::db {

class TableWatcher : public QObject
{
    Q_OBJECT
public:
    /// Quiet time after the last change of a burst before the callback runs.
    static constexpr qint64 debounceMs = 400;
    /// The longest a change waits for its reload while the writes go on.
    static constexpr qint64 maxWaitMs = 1000;

    explicit TableWatcher(Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~TableWatcher() override;

    /// Watches the given tables of the database: any insert, update or delete announced for one
    /// of them (re)starts the quiet timer, and the callback runs once when it expires. Replaces
    /// whatever was watched before; a timer pending from that earlier watch never fires. The
    /// database is any object with the signal tablesChanged(QSet<QString>); without one the
    /// watcher logs "⚠️ TableWatcher kurulamadı: …" and stays idle.
    void watch(const QObject *database, std::function<void()> onChange, const QStringList &tables);

    /// Cancels the pending timer and the subscription. Safe at any time, also twice; after it
    /// the callback never runs, even for a change announced just before.
    void dispose();

    /// Whether a subscription is held.
    bool isWatching() const { return bool(m_subscription); }
    /// Whether a callback is waiting for the quiet time to pass.
    bool hasPendingReload() const { return m_pendingTimer.has_value(); }

private Q_SLOTS:
    void onTablesChanged(const QSet<QString> &tables);

private:
    void restartTimer();
    void cancelTimer();

    Clock &m_clock;
    QMetaObject::Connection m_subscription;
    std::optional<Clock::TimerId> m_pendingTimer;
    /// When the first change of the pending burst arrived.
    QDateTime m_burstStart;
    QSet<QString> m_tables;
    std::function<void()> m_onChange;
};

} // namespace kp::db

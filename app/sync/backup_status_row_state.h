#pragma once

// The state the backup status view binds to: whether the program runs without an account and
// the status of the screens' current business (or of the business it is given), loaded
// right away, again whenever the ledger's tables change (a write waits for upload, the queue
// marks rows sent) and every 20 seconds. Nothing shows before the first load; a load that ends
// after the business changed is dropped. Without an account the view shows the guest banner
// instead of the status row, whatever the counts: those records cannot be backed up yet.

#include "sync/backup_status_service.h"

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace kp {
class Clock;
}
namespace kp::db {
class AppDatabase;
}

namespace kp::sync {

class BackupStatusRowState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The business whose status shows; empty for none (the row stays empty).
    Q_PROPERTY(QString businessId READ businessId WRITE setBusinessId NOTIFY businessIdChanged)
    /// A status has been loaded for the business: the row shows.
    Q_PROPERTY(bool loaded READ loaded NOTIFY statusChanged)
    Q_PROPERTY(State state READ state NOTIFY statusChanged)
    /// The translated text of the state.
    Q_PROPERTY(QString text READ text NOTIFY statusChanged)
    /// "cloudOff", "cloudUpload", "cloudDone", "computer" or "cloudAlert".
    Q_PROPERTY(QString iconName READ iconName NOTIFY statusChanged)
    /// The tone's colour in the current look.
    Q_PROPERTY(QColor toneColor READ toneColor NOTIFY statusChanged)
    /// Rows are waiting: the progress ring shows.
    Q_PROPERTY(bool showsRing READ showsRing NOTIFY statusChanged)
    /// The last load found the program running without an account: the guest banner shows
    /// instead of the row. False until the first load has finished.
    Q_PROPERTY(bool isGuest READ isGuest NOTIFY statusChanged)

public:
    /// The faces of BackupState, in its order.
    enum class State { unverified, refused, offline, unreachable, sending, localOnly, backedUp };
    Q_ENUM(State)

    static constexpr qint64 kRefreshIntervalMs = 20'000;
    /// While a long upload runs, writes of the ledger (each batch marked synced is one) reload
    /// the row at most this often: the upload's own progress shows meanwhile, and a reload
    /// after every batch kept the database thread busy counting.
    static constexpr qint64 kBusyRefreshMs = 2'000;
    /// Answers whether the program runs without an account; never fails (a failing check
    /// counts as not guest).
    using GuestCheck = std::function<QCoro::Task<bool>()>;

    /// Over the process-wide status service and database, following the screens' current
    /// business.
    explicit BackupStatusRowState(QObject *parent = nullptr);
    /// A given service, clock and database (tests); none of the database means no change
    /// announcements.
    BackupStatusRowState(BackupStatusService *service, Clock &clock, db::AppDatabase *database,
        QObject *parent = nullptr);
    ~BackupStatusRowState() override;

    QString businessId() const { return m_businessId; }
    void setBusinessId(const QString &businessId);

    bool loaded() const { return m_status.has_value(); }
    State state() const;
    QString text() const;
    QString iconName() const;
    QColor toneColor() const;
    bool showsRing() const;
    bool isGuest() const { return m_isGuest; }
    /// Replaces the guest check; none means never guest (the default constructor reads the
    /// process-wide guest mode).
    void setGuestCheck(GuestCheck check) { m_guestCheck = std::move(check); }

    /// Loads the status again (a load already running is followed by one more).
    Q_INVOKABLE void refresh();

    const std::optional<BackupStatus> &status() const { return m_status; }

Q_SIGNALS:
    void businessIdChanged();
    void statusChanged();

private:
    QCoro::Task<void> load();
    void armTimer();
    /// A write of the ledger: a reload now, or while a long upload runs one within
    /// kBusyRefreshMs; the upload's end reloads too.
    void ledgerWritten();
    BackupStatusFace face() const;

    BackupStatusService *m_service;
    Clock &m_clock;
    QPointer<db::AppDatabase> m_database;
    QMetaObject::Connection m_tablesChanged;
    QString m_businessId;
    std::optional<BackupStatus> m_status;
    GuestCheck m_guestCheck;
    bool m_isGuest = false;
    std::optional<quint64> m_timer;
    bool m_loading = false;
    bool m_again = false;
    std::optional<quint64> m_busyTimer;
    bool m_uploadActive = false;
};

} // namespace kp::sync

#pragma once

// The settings holder of the root view: the settings screen's switches, the time of the last
// manual backup or restore, the sync cursor, and the screen's two manual actions, each with
// its progress. The root loads it once after the first frame; the settings screen loads it
// again each time it opens.
//
//   SettingsProvider { prefs, sync }   ...   co_await provider.uploadToCloud(businessId);
//
// A manual backup queues every changed record of the business and then waits while the queue
// sends them, so "yedeklendi" means the records reached the server; records the server cannot
// take now stay queued and the backup says how many wait and why (no connection, the server not
// answering, or the server's refusal in words). A restore downloads every record of the
// business from the start, moves the cursor forward only, and says how many records came and
// up to when.

#include "core/change_signals.h"
#include "core/result.h"
#include "core/state_holders.h"

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

class Preferences;

/// Why records of a business are not on the server after a backup's sends.
struct UploadHold
{
    /// Records the server refused for good, and why in the user's words (translated).
    int refusedCount = 0;
    QString refusedReason;
    /// The computer has a connection.
    bool online = true;
    /// Online, but the server gives no answer now (no way to it, or its own failure).
    bool serverUnreachable = false;
};

/// What a manual action needs of the sync engine. The app's comes from the running engine;
/// tests hand their own.
struct ManualSync
{
    /// Queues every waiting record of the business; the number queued, or the refusal.
    std::function<QCoro::Task<Result<int>>(QString businessId)> upload;
    /// Sends what is queued while that makes progress; the records still queued afterwards.
    std::function<QCoro::Task<Result<int>>()> drain;
    /// The records still queued now.
    std::function<QCoro::Task<Result<int>>()> queued;
    /// Downloads every record of the business; the newest server change time seen (none when
    /// nothing was downloaded) and the number of records, or the failure.
    std::function<QCoro::Task<Result<std::pair<std::optional<QDateTime>, int>>>(QString businessId)>
        download;
    /// Connects a listener to every change of the queue; answers the connection.
    std::function<QMetaObject::Connection(QObject *context, std::function<void()>)> followQueue;
    /// Why the business's records are not all on the server; none set: nothing is known.
    std::function<QCoro::Task<UploadHold>(QString businessId)> hold;
};

class SettingsProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    KP_STATE_HOLDER_SINGLETON(SettingsProvider)
    /// initial until the root loads it, then loading and loaded (or error).
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    /// Reminders and notifications on.
    Q_PROPERTY(
        bool notificationsEnabled READ notificationsEnabled NOTIFY notificationsEnabledChanged)
    /// Low-stock alerts on.
    Q_PROPERTY(
        bool lowStockAlertEnabled READ lowStockAlertEnabled NOTIFY lowStockAlertEnabledChanged)
    /// The saved theme mode text ("system" when nothing is saved).
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY themeModeChanged)
    /// The error text of the last failed load or manual action (kept until the next failure).
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    /// "Son yedekleme: 18.12.2026 09:12", or empty before the first manual backup or restore.
    Q_PROPERTY(QString lastSyncText READ lastSyncText NOTIFY lastSyncTimeChanged)
    /// A manual backup or restore runs.
    Q_PROPERTY(bool actionRunning READ actionRunning NOTIFY progressChanged)
    /// What the running action does now ("Gönderiliyor: 12 / 40").
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)
    /// The running action's share done, 0 to 1; below 0 while its size is not known.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    enum class State { initial, loading, loaded, error };
    Q_ENUM(State)

    explicit SettingsProvider(Preferences &preferences, QObject *parent = nullptr);
    /// A provider whose manual actions run on `sync` (the app's engine when none is given).
    SettingsProvider(Preferences &preferences, ManualSync sync, QObject *parent = nullptr);

    State state() const { return m_state; }
    bool notificationsEnabled() const { return m_notifications; }
    bool lowStockAlertEnabled() const { return m_lowStock; }
    QString themeMode() const { return m_themeMode; }
    QString errorMessage() const { return m_error; }
    std::optional<QDateTime> lastSyncTime() const { return m_lastSync; }
    QString lastSyncText() const;
    std::optional<QDateTime> syncCursor() const { return m_cursor; }
    bool actionRunning() const { return m_running; }
    QString progressText() const { return m_progressText; }
    double progress() const { return m_progress; }

    /// Reads the stored settings; state loading, then loaded, or error with its text.
    QCoro::Task<void> load();
    /// load() for the settings screen, which reads the values again each time it opens.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void setNotificationsEnabled(bool enabled);
    Q_INVOKABLE void setLowStockAlertEnabled(bool enabled);
    /// Holds and stores a later cursor for the business; an equal or earlier one changes
    /// nothing.
    void updateSyncCursor(std::optional<QDateTime> cursor, const QString &businessId);

    /// The manual backup of the business: true once every queued record reached the server.
    QCoro::Task<bool> uploadToCloud(QString businessId);
    /// The manual restore of the business: true when every table was downloaded.
    QCoro::Task<bool> downloadFromCloud(QString businessId);
    /// What the last finished restore brought, as the screen says it: how many records came
    /// and the newest change among them.
    QString restoredText() const;
    /// The settings screen's "Verileri Yedekle" and "Verileri İndir" for the current business:
    /// the outcome goes out as actionFinished; without a business, or while an action runs,
    /// nothing starts and actionFinished says why.
    Q_INVOKABLE void backUp();
    Q_INVOKABLE void restore();

Q_SIGNALS:
    void stateChanged();
    void notificationsEnabledChanged();
    void lowStockAlertEnabledChanged();
    void themeModeChanged();
    void errorMessageChanged();
    void lastSyncTimeChanged();
    void progressChanged();
    /// A manual action ended: the text to show and whether it succeeded.
    void actionFinished(bool succeeded, const QString &message);

private:
    ManualSync &sync();
    void setProgress(bool running, const QString &text, double share);
    void fail(const QString &message);
    void noteSynced();
    void runForCurrentBusiness(bool upload);
    /// The sentence a backup that left records off the server ends with; empty when none was.
    QCoro::Task<QString> heldBackText(QString businessId, int left);

    QCoro::Task<void> runAction(QString businessId, bool upload);

    Preferences &m_prefs;
    std::optional<ManualSync> m_sync;
    /// What the last restore brought: its records and the newest server change among them.
    int m_restoredCount = 0;
    std::optional<QDateTime> m_restoredUpTo;
    State m_state = State::initial;
    bool m_notifications = true;
    bool m_lowStock = true;
    QString m_themeMode = QStringLiteral("system");
    QString m_error;
    std::optional<QDateTime> m_lastSync;
    std::optional<QDateTime> m_cursor;
    bool m_running = false;
    QString m_progressText;
    double m_progress = -1;
    ChangeSignals m_signals { this };
};

/// The manual actions over the running sync engine (nothing to run until it started).
ManualSync appManualSync();

} // namespace kp

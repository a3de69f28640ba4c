#pragma once

// Signing out without losing what waits for upload, and leaving nothing of the account behind.
//
// signOutGuarded first queues the selected business's waiting rows and drains the action queue
// (at most 10 s); while live actions are left it refuses, unless the user forced it. Then it
// ends this device's backend session and empties the 26 local tables and the secure store,
// keeping only the ledger key ("yerel_db_anahtari_…"), so the next start opens the same,
// now empty, encrypted file.
//
// The wipe is crash-safe through the secure key "session_cleanup_pending": "prepared" just
// before the backend session is ended, "true" once it has ended, deleted as the very last step
// of the secure-store wipe. finishSessionCleanup, which every sign-in and sign-up runs first,
// finishes a wipe a stop cut short. A "prepared" marker found without a session means the
// session ended before "true" could be written: the wipe is finished as for "true".
//
// Every step answers on the UI thread; the database work runs on the database thread.

#include "core/clock.h"
#include "core/result.h"
#include "database/database_handle.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace kp {

class AuthController;
class BackendClient;
class SecureStore;
class SettingsService;
class SignOutSync;

class SignOutGuard
{
public:
    static inline const QString markerKey = QStringLiteral("session_cleanup_pending");
    static inline const QString markerPrepared = QStringLiteral("prepared");
    static inline const QString markerEnded = QStringLiteral("true");
    /// Keys with this prefix hold the ledger key and survive every wipe.
    static inline const QString ledgerKeyPrefix = QStringLiteral("yerel_db_anahtari_");

    /// The 26 local tables in the order the wipe empties them: children before parents.
    static const QStringList &clearedTables();

    struct Collaborators
    {
        std::function<BackendClient &()> backend;
        /// The process-wide secure store at the time of each call when null.
        std::shared_ptr<SecureStore> store {};
        db::DatabaseHandle ledger {};
        /// The sync engine; SignOutSync::instance() when unset. None: nothing to upload.
        std::function<std::shared_ptr<SignOutSync>()> sync {};
        /// SettingsService::instance() when unset.
        std::function<SettingsService &()> settings {};
        /// In-memory resets of other holders after a sign-out; each runs in isolation.
        std::function<void()> forgetHolders {};
    };
    /// The process-wide backend client, secure store, ledger, sync engine and settings.
    static Collaborators defaultCollaborators();

    SignOutGuard(AuthController &auth, Collaborators collaborators);

    /// Signs out: true when the user is signed out and the local data is wiped or its wipe is
    /// pending; false when refused or failed, with the reason in the controller's
    /// errorMessage (none when another sign-out was already running).
    QCoro::Task<bool> signOutGuarded(bool force = false);
    /// Finishes a wipe left pending; true when a new sign-in may start.
    QCoro::Task<bool> finishSessionCleanup();

    /// Ends this device's backend session. Unforced, it refuses with "unsynced_data" while
    /// rows wait for upload or actions are queued.
    QCoro::Task<Result<>> endBackendSession(bool force);
    /// Empties the 26 tables in one transaction ("clear_failed" "Veriler temizlenemedi").
    QCoro::Task<Result<>> clearLocalData();
    /// Deletes every secure key but the ledger key; the marker goes last
    /// ("delete_all_failed" "Veriler silinemedi").
    QCoro::Task<Result<>> wipeSecureStorage();
    /// Stops the sync engine's background work before the tables are emptied.
    QCoro::Task<void> stopSync();
    /// The live actions of the queue for the second question; 0 when they cannot be read.
    QCoro::Task<int> liveActionCount();
    /// Writes the marker; false when the store refused.
    QCoro::Task<bool> writeMarker(QString value);
    /// The in-memory resets after a sign-out or deletion; a failing one is logged and the next
    /// one runs.
    void forgetInMemoryState();

    SecureStore &store() const;
    SettingsService &settings() const;
    std::shared_ptr<SignOutSync> sync() const;

private:
    QCoro::Task<bool> signOutWithSyncGuard(bool force);
    /// The upload and drain; the live actions left.
    QCoro::Task<Result<int>> uploadAndDrain();

    AuthController &m_auth;
    Collaborators m_c;
};

} // namespace kp

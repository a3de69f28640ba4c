#pragma once

// The start of the sync engine, once per process, after the backend client is up and the
// database is open: the action queue processor, the backup status, the sync service with the
// backup the features ask for after their writes, the write nudger, and the realtime service,
// which keeps the current business live while a user is signed in (it points the nudger at the
// business it runs for, follows the app's state and the network, and ends at sign-out).

#include "features/business/business_sync_port.h"

#include <QString>

class QObject;

namespace kp {

class BackendClient;
class Connectivity;

namespace sync {
class RealtimeSyncService;
class SyncService;
} // namespace sync

/// The full sync the business context and the dashboard run (runFullSync): the service's
/// upload, then download of every row, its report reduced to success or its failure. A service
/// that is gone answers "Senkronizasyon henüz başlatılmadı".
FullSyncRunner fullSyncOf(sync::SyncService &service);

/// Starts live sync of the business when a user is signed in and a business is selected;
/// the account-less user and a user without a business start nothing. Answers whether it
/// started.
bool startLiveSync(sync::RealtimeSyncService &live, bool signedIn, const QString &businessId);

/// Runs the product photo uploads when the client signs in, when the network comes back and
/// now; the connections live as long as `context`.
void followForPhotoUploads(BackendClient &client, Connectivity &connectivity, QObject *context);

/// Makes and starts the engine; later calls do nothing.
void startSyncEngine();

} // namespace kp

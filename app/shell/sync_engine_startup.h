#pragma once

// The start of the sync engine, once per process, after the backend client is up and the
// database is open: the action queue processor, the backup status, the sync service with the
// backup the features ask for after their writes, and the write nudger, which watches the
// current business while a user is signed in.

namespace kp {

/// Makes and starts the engine; later calls do nothing.
void startSyncEngine();

} // namespace kp

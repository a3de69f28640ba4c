#pragma once

// What every commit of a connection passes first. The opening sets one on the program's own
// connection while the ledger's integrity check still runs beside the first reads: a write
// waits for the check's verdict, and a ledger found damaged takes no write at all.
//
//   setCommitGate(connection, watch);            // at opening, on the database thread
//   commitGateOf(connection)->admit();           // a commit hook installed later asks it too

#include <memory>

namespace kp::db {

class SqliteConnection;

class CommitGate
{
public:
    virtual ~CommitGate() = default;
    /// Called on the connection's thread at each commit; may wait. False turns the commit
    /// into a rollback, so nothing of the transaction reaches the file.
    virtual bool admit() = 0;
};

/// Makes the gate the connection's commit hook (a hook installed later must ask
/// commitGateOf() itself). The gate is kept until the connection has closed its file, so what
/// it holds outlives the connection's last write and its closing; none removes it.
void setCommitGate(SqliteConnection &connection, std::shared_ptr<CommitGate> gate);
/// The connection's gate; none when every commit may go through.
std::shared_ptr<CommitGate> commitGateOf(const SqliteConnection &connection);
/// The commit hook of a gate: 0 lets the commit through, 1 makes it a rollback.
int admitCommit(void *gate);

} // namespace kp::db

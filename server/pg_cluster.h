#pragma once

// A private PostgreSQL cluster inside a data folder: made with initdb on first use, served on a
// Unix socket inside the folder (no TCP), stopped again by whoever started it.

#include <QString>

namespace kpb {

class PgConnection;

class PgCluster
{
public:
    struct Options
    {
        /// Off only for throw-away clusters (tests): skips flushing to disk.
        bool durable = true;
    };

    PgCluster() = default;
    PgCluster(const PgCluster &) = delete;
    PgCluster &operator=(const PgCluster &) = delete;
    ~PgCluster();

    /// Creates the cluster under dataDir/pgdata when it is missing and starts it. One gateway
    /// owns a data folder at a time (a lock in the folder, released when its process ends);
    /// a server left running by an owner that died is taken over (tookOver()), and a watcher
    /// stops the server should this process die without stopping it. False with a message when
    /// another gateway owns the folder or the server cannot be made or started.
    bool start(const QString &dataDir, const Options &options, QString *error);
    /// Stops the server when this object started it.
    void stop();
    /// Whether start found the server left running by an owner that ended without stopping it.
    bool tookOver() const { return m_tookOver; }

    /// libpq connection string for a database of this cluster.
    QString conninfo(const QString &database = QStringLiteral("postgres")) const;
    bool isRunning() const;

    /// The folder with initdb and pg_ctl: $KP_PG_BINDIR, else the newest
    /// /usr/lib/postgresql/<version>/bin, else the folder of initdb on the PATH. Empty when none.
    static QString findBinDir();

    static constexpr const char *superuser = "kalvoren";

    /// Whether a database can hold a Turkish shop's books: UTF-8, with the ICU collations that
    /// text matching names (Turkish case for ilike, the app's search fold for the procedures).
    /// A clear message saying what is wrong otherwise. The default collation stays the
    /// database's own: a Turkish default would make upper('in') 'İN' and lower('I') 'ı' in
    /// every rule that compares codes and e-mail addresses.
    static bool checkDatabase(PgConnection &connection, QString *error);

private:
    bool runTool(const QString &tool, const QStringList &args, QString *output) const;
    /// Starts a small watcher process that stops the server should this process end without
    /// stopping it (killed, crashed): a gateway that dies takes its cluster with it.
    void watchForOwnerDeath();

    int m_lockFd = -1;
    QString m_binDir;
    QString m_clusterDir;
    bool m_startedHere = false;
    bool m_tookOver = false;
    /// The writing end of the watcher's pipe: a byte says the server was stopped on purpose;
    /// its closing without one (this process gone) makes the watcher stop the server.
    int m_watchFd = -1;
};

} // namespace kpb

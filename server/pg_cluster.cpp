/*
 * Runs a PostgreSQL server for the gateway out of a data folder. start() finds the server
 * programs, locks the folder, creates the cluster if there is none, then starts its server or
 * takes over one already running; conninfo() then gives the way to connect. The tools go through
 * runTool(), which under root switches to the postgres account. A forked watcher, tied to the
 * gateway by a pipe, stops the server if the gateway dies without reaching stop(). checkDatabase()
 * stands apart: it tests whether a connected database can hold and match Turkish text.
 */
#include "pg_cluster.h"

#include "pg.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QVersionNumber>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kpb {

namespace {

// PostgreSQL refuses to run as root. A root gateway runs the server tools as the system's
// "postgres" account and hands it the cluster folder.
struct ServerAccount
{
    // While this is false, uid and gid carry no meaning and no switch takes place.
    bool dropPrivileges = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

ServerAccount serverAccount(QString *error)
{
    ServerAccount account;
    // An ordinary user needs no switch. The error text stays untouched, and callers take its being
    // empty as success.
    if (geteuid() != 0)
        return account;
    const passwd *pw = getpwnam("postgres");
    if (!pw) {
        if (error)
            *error = QStringLiteral("running as root needs the system account \"postgres\" "
                                    "to own the database cluster; run as an ordinary user");
        // The account returned here looks like that of an ordinary user, so callers must test the
        // error text before running a tool, or it would run as root.
        account.uid = 0;
        return account;
    }
    account.dropPrivileges = true;
    account.uid = pw->pw_uid;
    account.gid = pw->pw_gid;
    return account;
}

} // namespace

PgCluster::~PgCluster()
{
    // Does nothing if stop() already ran or start() never came to own a server.
    stop();
}

QString PgCluster::findBinDir()
{
    const QString fromEnv = qEnvironmentVariable("KP_PG_BINDIR");
    // A set variable is final: if it holds no initdb the search ends empty, rather than falling
    // back to some other installation.
    if (!fromEnv.isEmpty())
        return QFileInfo::exists(fromEnv + QStringLiteral("/initdb")) ? fromEnv : QString();
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QVersionNumber best;
    QString bestDir;
    for (const QString &entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = root.filePath(entry) + QStringLiteral("/bin");
        // Folder names are compared as versions, not as text: 15 ranks above 9.6, though "9.6"
        // sorts after "15". Names that do not begin with a number give a null version and are
        // passed over.
        const QVersionNumber v = QVersionNumber::fromString(entry);
        if (!v.isNull() && QFileInfo::exists(bin + QStringLiteral("/initdb"))
            && QFileInfo::exists(bin + QStringLiteral("/pg_ctl")) && v > best) {
            best = v;
            bestDir = bin;
        }
    }
    if (!bestDir.isEmpty())
        return bestDir;
    // Last resort: the folder of whichever initdb the PATH finds.
    const QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    return initdb.isEmpty() ? QString() : QFileInfo(initdb).absolutePath();
}

bool PgCluster::runTool(const QString &tool, const QStringList &args, QString *output) const
{
    QString accountError;
    const ServerAccount account = serverAccount(&accountError);
    if (!accountError.isEmpty()) {
        if (output)
            *output = accountError;
        return false;
    }
    QProcess p;
    p.setProgram(m_binDir + QLatin1Char('/') + tool);
    p.setArguments(args);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // With no input to read, a tool cannot hang waiting for an answer.
    p.setStandardInputFile(QProcess::nullDevice());
    if (account.dropPrivileges) {
        const uid_t uid = account.uid;
        const gid_t gid = account.gid;
        // Runs in the child before exec. The user id goes last, since after giving up root the
        // process could no longer change its groups. If a step fails the child exits, so the tool
        // never runs with root's rights.
        p.setChildProcessModifier([uid, gid] {
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                _exit(126);
        });
    }
    p.start();
    // The limit of 120 seconds lies above the 60 that pg_ctl is given to start the server, so
    // pg_ctl can report its own timeout first. A program that could not be launched also ends
    // here.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        if (output)
            *output = tool + QStringLiteral(" did not finish");
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAll()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool PgCluster::isRunning() const
{
    if (m_clusterDir.isEmpty())
        return false;
    QString out;
    // pg_ctl status exits with 0 only for a running server, so a failure of the tool itself also
    // reads as not running.
    return runTool(QStringLiteral("pg_ctl"),
        { QStringLiteral("status"), QStringLiteral("-D"), m_clusterDir }, &out);
}

bool PgCluster::start(const QString &dataDir, const Options &options, QString *error)
{
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    m_binDir = findBinDir();
    if (m_binDir.isEmpty())
        return fail(QStringLiteral("PostgreSQL server programs not found (install postgresql-15 "
                                   "or set KP_PG_BINDIR)"));
    QDir dir(dataDir);
    if (!dir.mkpath(QStringLiteral(".")))
        return fail(QStringLiteral("cannot create the data folder %1").arg(dataDir));
    // The path must be absolute: it serves as the host in conninfo(), and libpq takes a host for a
    // socket folder when it begins with a slash.
    m_clusterDir = QFileInfo(dir.filePath(QStringLiteral("pgdata"))).absoluteFilePath();
    // The server's socket lives in the cluster folder; its path must fit a socket address.
    if ((m_clusterDir + QStringLiteral("/.s.PGSQL.5432")).toLocal8Bit().size() > 100)
        return fail(QStringLiteral("the data folder path is too long for a server socket: %1")
                        .arg(dataDir));

    QString accountError;
    const ServerAccount account = serverAccount(&accountError);
    if (!accountError.isEmpty())
        return fail(accountError);

    // Further gateways share the database through --database; two owners of one folder would
    // stop the server under each other.
    const QByteArray lockPath = QFile::encodeName(dir.filePath(QStringLiteral("gateway.lock")));
    // The lock lasts as long as this descriptor is open. O_CLOEXEC keeps it out of the tools and
    // the server they start, which could otherwise hold the lock after the gateway is gone.
    m_lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0)
        return fail(QStringLiteral("cannot create %1").arg(QString::fromLocal8Bit(lockPath)));
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_lockFd);
        // The member goes back to -1 so that it does not keep the number of a closed descriptor.
        m_lockFd = -1;
        return fail(QStringLiteral("another kalvoren-backend serves %1; start further gateways "
                                   "with --database \"%2\"")
                        .arg(dataDir, conninfo()));
    }

    if (account.dropPrivileges) {
        // The server account must be able to pass through every folder above its own.
        for (QDir up(QFileInfo(dataDir).absoluteFilePath()); !up.isRoot() && up.cdUp();) {
            // The walk starts at the parent and includes the root: for /srv/a/data it looks at
            // /srv/a, /srv and /.
            struct stat st
            {
            };
            if (::stat(QFile::encodeName(up.absolutePath()).constData(), &st) != 0)
                continue;
            // The execute bit is what lets an account pass through a folder. Only the account's
            // main group is considered, as runTool() drops the supplementary ones.
            const bool passable = (st.st_mode & S_IXOTH)
                || (st.st_uid == account.uid && (st.st_mode & S_IXUSR))
                || (st.st_gid == account.gid && (st.st_mode & S_IXGRP));
            if (!passable)
                return fail(
                    QStringLiteral("the postgres account cannot reach %1 (%2 is closed to it); "
                                   "choose a data folder such as /var/lib/kalvoren-plus")
                        .arg(dataDir, up.absolutePath()));
        }
    }

    // initdb writes PG_VERSION, so its presence marks an existing cluster, which is neither
    // initialised nor handed over again.
    if (!QFileInfo::exists(m_clusterDir + QStringLiteral("/PG_VERSION"))) {
        if (!QDir().mkpath(m_clusterDir))
            return fail(QStringLiteral("cannot create %1").arg(m_clusterDir));
        if (account.dropPrivileges) {
            // The server account must reach its folder: the data folder stays closed to
            // listing, the cluster folder belongs to the server account.
            chmod(QFile::encodeName(QFileInfo(dataDir).absoluteFilePath()).constData(), 0711);
            // This has to come before initdb, which runs as the server account and must own the
            // folder it fills.
            if (chown(QFile::encodeName(m_clusterDir).constData(), account.uid, account.gid) != 0)
                return fail(
                    QStringLiteral("cannot hand %1 to the postgres account").arg(m_clusterDir));
        }
        QString out;
        // With "trust" the server asks for no password; the socket's mode and the lack of a TCP
        // listener, both set below, decide who can connect. UTF8 is the encoding checkDatabase()
        // demands.
        if (!runTool(QStringLiteral("initdb"),
                { QStringLiteral("-D"), m_clusterDir, QStringLiteral("-U"),
                    QString::fromLatin1(superuser), QStringLiteral("-A"), QStringLiteral("trust"),
                    QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"),
                    QStringLiteral("--no-instructions") },
                &out))
            return fail(QStringLiteral("initdb failed: %1").arg(out));
    }

    // Set before the start is tried, so that stop() also cleans up after a start that failed or
    // timed out.
    m_startedHere = true; // from here on this gateway owns the server, also one left running
    // The lock is already held, so a server found here is not one that another gateway is serving
    // from this folder. It keeps the options it was started with.
    if (isRunning()) {
        m_tookOver = true;
        watchForOwnerDeath();
        return true;
    }
    // These are joined into the single -o argument, which pg_ctl passes through a shell; hence the
    // inner quotes. The empty listen_addresses turns TCP off and leaves only the socket.
    QStringList serverOptions {
        QStringLiteral("-c listen_addresses=''"),
        QStringLiteral("-c unix_socket_directories='%1'").arg(m_clusterDir),
        QStringLiteral("-c unix_socket_permissions=0700"),
        QStringLiteral("-c max_connections=200"),
    };
    // Without these guarantees a crash of the machine can lose or corrupt the cluster, so this
    // suits only data that can be made anew.
    if (!options.durable)
        serverOptions << QStringLiteral("-c fsync=off -c synchronous_commit=off "
                                        "-c full_page_writes=off");
    QString out;
    // -w waits until the server accepts connections, so once start() returns true, conninfo() can
    // be used.
    if (!runTool(QStringLiteral("pg_ctl"),
            { QStringLiteral("start"), QStringLiteral("-w"), QStringLiteral("-t"),
                QStringLiteral("60"), QStringLiteral("-D"), m_clusterDir, QStringLiteral("-l"),
                m_clusterDir + QStringLiteral("/server.log"), QStringLiteral("-o"),
                serverOptions.join(QLatin1Char(' ')) },
            &out))
        return fail(QStringLiteral("the database server did not start: %1 (see %2/server.log)")
                        .arg(out, m_clusterDir));
    watchForOwnerDeath();
    return true;
}

void PgCluster::watchForOwnerDeath()
{
    // One watcher is enough; its pipe stays open until stop().
    if (m_watchFd >= 0)
        return;
    QString accountError;
    const ServerAccount account = serverAccount(&accountError);
    int fds[2] = { -1, -1 };
    // The watcher is an extra: if it cannot be set up, start() still succeeds.
    if (!accountError.isEmpty() || ::pipe2(fds, O_CLOEXEC) != 0)
        return;
    // Everything the watcher needs is made before it is forked: after the fork of a process
    // with threads, only calls that are safe in a signal handler may run until exec.
    const QByteArray program = QFile::encodeName(m_binDir + QStringLiteral("/pg_ctl"));
    const QByteArray folder = QFile::encodeName(m_clusterDir);
    // The entries point into the two arrays above, which the child sees in its own copy of the
    // memory.
    const char *argv[]
        = { program.constData(), "stop", "-w", "-m", "fast", "-D", folder.constData(), nullptr };
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Its own session, so that a signal to the gateway's terminal group leaves it be; no
        // descriptor of the gateway but its end of the pipe, so that it holds no socket.
        ::setsid();
        ::dup2(fds[0], 3);
        ::close_range(4, ~0U, 0);
        // The standard streams move to the null device so that neither the watcher nor the pg_ctl
        // it becomes holds the gateway's terminal or pipes open.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        char c = 0;
        ssize_t n = 0;
        // Blocks until the gateway writes a byte or its end of the pipe closes. The close_range
        // above matters here: a write end left open in the watcher would keep the end of file from
        // ever coming.
        do
            n = ::read(3, &c, 1);
        while (n < 0 && errno == EINTR);
        // A byte means stop() has already dealt with the server; end of file (0) means the gateway
        // is gone, and the stop below follows.
        if (n == 1)
            ::_exit(0);
        if (account.dropPrivileges
            && (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0
                || ::setuid(account.uid) != 0))
            ::_exit(126);
        ::execv(argv[0], const_cast<char *const *>(argv));
        ::_exit(127);
    }
    ::close(fds[0]);
    if (pid < 0) {
        ::close(fds[1]);
        return;
    }
    // The kernel closes this end however the gateway dies, even by SIGKILL, and that wakes the
    // watcher.
    m_watchFd = fds[1];
}

void PgCluster::stop()
{
    if (!m_startedHere)
        return;
    // Cleared first, so a second call, such as the destructor's, does nothing.
    m_startedHere = false;
    QString out;
    // Fast mode disconnects the clients and rolls back their transactions instead of waiting for
    // them to leave.
    runTool(QStringLiteral("pg_ctl"),
        { QStringLiteral("stop"), QStringLiteral("-w"), QStringLiteral("-m"),
            QStringLiteral("fast"), QStringLiteral("-D"), m_clusterDir },
        &out);
    // The watcher is dismissed only after the stop attempt: should the gateway die during it, the
    // pipe closes without a byte and the watcher takes over.
    if (m_watchFd >= 0) {
        const char stopped = 1;
        [[maybe_unused]] const auto n = ::write(m_watchFd, &stopped, 1);
        ::close(m_watchFd);
        m_watchFd = -1;
    }
}

QString PgCluster::conninfo(const QString &database) const
{
    // No port is named, so libpq's default applies; with 5432 it looks for .s.PGSQL.5432 in this
    // folder.
    return QStringLiteral("host='%1' user='%2' dbname='%3'")
        .arg(m_clusterDir, QString::fromLatin1(superuser), database);
}

// Unlike in start(), error must not be null here, as each failure writes to it directly.
bool PgCluster::checkDatabase(PgConnection &connection, QString *error)
{
    PgError e;
    const auto r = connection.exec(
        "SELECT current_database(), pg_encoding_to_char(d.encoding),"
        "       EXISTS (SELECT 1 FROM pg_collation WHERE collname = 'tr-TR-x-icu'),"
        "       EXISTS (SELECT 1 FROM pg_collation WHERE collname = 'und-x-icu')"
        "  FROM pg_database d WHERE d.datname = current_database()",
        {}, &e);
    if (!r || r->rows() != 1) {
        *error = QStringLiteral("cannot read the database's encoding: %1").arg(e.message);
        return false;
    }
    const QString name = r->text(0, 0);
    if (r->text(0, 1) != QStringLiteral("UTF8")) {
        *error = QStringLiteral("database \"%1\" is encoded %2; Turkish text needs UTF8: create it "
                                "with ENCODING 'UTF8' (for example CREATE DATABASE ... ENCODING "
                                "'UTF8' LOCALE_PROVIDER icu ICU_LOCALE 'tr-TR' LOCALE 'C' "
                                "TEMPLATE template0)")
                     .arg(name, r->text(0, 1));
        return false;
    }
    // Booleans arrive as the text "t" or "f". Both collations must exist in this very database,
    // since pg_collation is kept per database.
    if (r->value(0, 2) != "t" || r->value(0, 3) != "t") {
        *error = QStringLiteral("database \"%1\" has no ICU collations (\"tr-TR-x-icu\", "
                                "\"und-x-icu\"), so I/ı and İ/i cannot be matched in Turkish: use "
                                "a PostgreSQL built with ICU")
                     .arg(name);
        return false;
    }
    return true;
}

} // namespace kpb

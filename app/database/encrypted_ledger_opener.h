#pragma once

// Turns the ledger file and its key into one configured, encrypted connection. Runs on the
// database thread (as the factory handed to DatabaseExecutor::open), so the UI thread never
// waits on a file move, an encryption or a schema step. It never makes a key and never opens
// a ledger under a key that is not a valid stored one. Every failure is thrown; the open gate
// classifies it.
//
// Connection setup, in this order: the raw key through sqlite3_key; cipher_page_size 4096;
// the check that SQLCipher answers; the schema probe (where a wrong key shows as "file is not
// a database", and the same steps are tried once more with SQLCipher's default page size
// before the key counts as wrong); then WAL journal, synchronous NORMAL, a 64,000 KiB page
// cache, temp tables in memory, 256 MiB memory-mapped, foreign keys on; then the schema step
// that brings the file to the current schema version.

#include "database/commit_gate.h"
#include "database/ledger_location.h"

#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kp::db {

class SqliteConnection;

/// The opening failed because the program may not write the ledger's folder (it cannot make
/// the -wal and -shm files) or the ledger file itself: a retry cannot help until the
/// permissions change. Its text names the path, the system's cause and SQLite's error.
class UnwritableLedgerError : public std::runtime_error
{
public:
    UnwritableLedgerError(QString folder, QString file, const QString &text)
        : std::runtime_error(text.toStdString())
        , m_folder(std::move(folder))
        , m_file(std::move(file))
    { }
    /// The folder that cannot be written, or empty.
    const QString &folder() const { return m_folder; }
    /// The file that cannot be written (its folder can), or empty.
    const QString &file() const { return m_file; }

private:
    QString m_folder;
    QString m_file;
};

/// The opening's integrity check of a ledger with data, run on a thread of its own over a
/// read-only connection while the program's own connection already reads. As the commit gate
/// of that connection it holds back every commit until the check has ended: a sound ledger
/// (or one whose check ran out of time without a verdict) lets them through; a damaged one
/// refuses them all, so nothing is ever written to it. Its end comes after the program's
/// connection has closed (the gate outlives it): only then is the reader closed, so that
/// closing never checkpoints the WAL of a refused ledger into its main file, and the side files
/// the check itself made are removed again.
class IntegrityWatch : public CommitGate
{
public:
    /// Reads the ledger through the reader; throws when it finds damage.
    using Check = std::function<void(SqliteConnection &reader)>;
    /// Called once, on the check's thread, with the error of a ledger found damaged.
    using FailureListener = std::function<void(const QString &error)>;
    enum class Verdict { pending, passed, failed };

    /// Starts the check at once. `hadWal`/`hadShm`: whether those side files were there before
    /// the opening.
    IntegrityWatch(std::unique_ptr<SqliteConnection> reader, QString file, bool hadWal, bool hadShm,
        Check check, FailureListener onFailure);
    ~IntegrityWatch() override;
    IntegrityWatch(const IntegrityWatch &) = delete;
    IntegrityWatch &operator=(const IntegrityWatch &) = delete;

    /// Waits for the verdict; true unless the ledger was found damaged.
    bool admit() override;
    Verdict verdict() const;
    /// The damage found; empty unless the verdict is failed.
    QString failureText() const;
    /// How many commits wait for the verdict now.
    int waitingCommits() const;

private:
    void run(Check check, FailureListener onFailure);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Verdict m_verdict = Verdict::pending;
    QString m_failure;
    int m_waiting = 0;
    std::unique_ptr<SqliteConnection> m_reader;
    QString m_file;
    bool m_hadWal;
    bool m_hadShm;
    std::thread m_thread;
};

/// How the opening checks a ledger with data before anything is written to it.
struct OpeningCheck
{
    /// False: the check ends before the program's connection is opened. True: it runs
    /// beside the opening and the first reads (IntegrityWatch), and the first commit waits
    /// for it; a ledger not yet in WAL mode is still checked first (its switch to WAL
    /// writes the file).
    bool beside = false;
    /// With `beside`: told, on the check's thread, of damage found after the opening.
    IntegrityWatch::FailureListener onFailure;
    /// The check; none runs quickCheckWithin with integrityCheckTimeMs.
    IntegrityWatch::Check check;
    /// Told, on the opening's thread, of what the user must know about a ledger that opens
    /// all the same: the text (Turkish, with "{0}" for the path, translated by the receiver)
    /// and the path of the files kept aside.
    std::function<void(const QString &text, const QString &path)> onNotice;
};

class EncryptedLedgerOpener
{
public:
    /// Brings the schema to the program's version on a configured connection (create,
    /// upgrade or self-heal, with the user_version write, in one transaction).
    using SchemaStep = std::function<void(SqliteConnection &)>;

    /// SQLCipher 3.4 defaults to 1024-byte pages; 4096 doubles bulk-write speed.
    static constexpr int cipherPageSize = 4096;
    /// SQLCipher 3.4's own page size, of ledgers made without a page-size setting.
    static constexpr int defaultCipherPageSize = 1024;

    /// Refusal text when no valid key was handed over.
    static const QString missingKeyText;
    /// The notice of a 0-byte ledger file kept aside ("{0}": its new name).
    static const QString emptyLedgerNotice;
    /// The notice of a ledger whose log is damaged in its live part ("{0}": the copy's name).
    static const QString damagedLogNotice;
    /// Refusal text for a plain ledger that the move left plain.
    static const QString stillPlainText;

    /// The tuning statements run after the probe, in order.
    static const QStringList tuningPragmas;

    /// Opens the ledger of the location under the key: resolves the file (with the legacy
    /// move), refuses a ledger whose file or folder cannot be written (UnwritableLedgerError,
    /// before any connection could open it read-only without a word), keeps an empty (0-byte)
    /// ledger file aside under a dated name and starts a new one (emptyLedgerNotice), keeps a
    /// copy of a ledger whose log has damage in its live part (damagedLogNotice) and opens it
    /// to the last commit SQLite can read, moves a plain ledger into an encrypted one, opens
    /// and configures the connection and runs the schema step. A ledger still plain after the move
    /// is refused with an error that is no key error, without opening it, so the file stays as it
    /// was and the open is tried again.
    static std::unique_ptr<SqliteConnection> open(const LedgerLocation &location,
        const QString &key, const SchemaStep &schemaStep, const OpeningCheck &options = {});

    /// The key (validated as 64 hex digits) and then the page size, on a fresh connection.
    static void applyKey(
        SqliteConnection &connection, const QString &key, int pageSize = cipherPageSize);
    /// Throws when "PRAGMA cipher_version" gives nothing: the library would write the ledger
    /// unencrypted.
    static void assertSqlCipherLoaded(SqliteConnection &connection);
    /// Reads the schema catalogue: the first statement that decrypts a page.
    static void probeSchema(SqliteConnection &connection);
    /// A connection to the file whose first page decrypted: applyKey, assertSqlCipherLoaded,
    /// probeSchema. When the probe reads as a wrong key, a second connection tries SQLCipher's
    /// default page size before the failure is thrown; the connection that opened is kept.
    static std::unique_ptr<SqliteConnection> openKeyed(
        const QString &file, const QString &key, bool readOnly = false);
    /// The tuning statements, in order, on a keyed connection.
    static void applyTuning(SqliteConnection &connection);

    /// How long the opening's integrity check of a large ledger may read before the ledger
    /// counts as sound.
    static constexpr int integrityCheckTimeMs = 1000;
    /// The largest ledger whose opening runs SQLite's whole "PRAGMA quick_check" (about a
    /// quarter of a second here); a larger one has its tables' rows walked until the deadline.
    static constexpr qint64 fullCheckBytes = 64 * 1024 * 1024;
    /// Checks a ledger with data before any connection may write to it: keyed and read through
    /// a read-only connection and checked (quickCheckWithin). A damaged ledger throws DbError
    /// "database disk image is malformed"; a wrong key or unreadable file throws as openKeyed.
    /// A read-only connection never checkpoints its WAL into the main file nor deletes the -wal
    /// and -shm files, so a refused ledger's files stay exactly as found (the side files the
    /// check itself had to make are removed again) and the data in its WAL can still be saved.
    static void checkBeforeWriting(
        const QString &file, const QString &key, const IntegrityWatch::Check &check = {});
    /// Keys a read-only connection to the ledger and starts its check beside (IntegrityWatch),
    /// to become the commit gate of the program's connection; a wrong key or unreadable file
    /// throws as openKeyed, leaving the side files as found.
    static std::shared_ptr<IntegrityWatch> startCheckBeside(const QString &file, const QString &key,
        const IntegrityWatch::Check &check, IntegrityWatch::FailureListener onFailure);
    /// Throws UnwritableLedgerError when the ledger's folder or its file cannot be written;
    /// returns otherwise (the caller then rethrows the error as it stands).
    static void throwWhenUnwritable(const QString &file, const QString &error);
    /// The opening's integrity check, bounded: "PRAGMA quick_check" of a ledger up to
    /// fullCheckBytes; of a larger one, a walk over every table's rows given up without a
    /// verdict after timeLimitMs. Throws DbError "database disk image is malformed…" when it
    /// finds damage; false when the time ran out first (no verdict), true when it finished.
    static bool quickCheckWithin(SqliteConnection &connection, int timeLimitMs,
        qint64 fullCheckBytes = EncryptedLedgerOpener::fullCheckBytes);
};

} // namespace kp::db

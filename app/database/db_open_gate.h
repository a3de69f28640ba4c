#pragma once

// The one place that decides whether the ledger may be opened, opens it, and turns every way
// that can go wrong into one of the five DefterHatasi kinds. It guards two rules: a new key is
// made only when no ledger with data needs the old one (or the only ledger is still plain),
// and a ledger is never opened, replaced or emptied because its key is missing or unreadable.
//
//   Result<> r = co_await DbOpenGate::instance().open();        // the start-up bootstrap
//   if (r.isFailure()) showErrorView(gate.lastFailureKind().value_or(DefterHatasi::acilamadi));
//   AppDatabase &db = requireDatabase();                        // repositories; throws until open
//
// Everything here runs on the UI thread; the file work of the opening runs on the database
// thread, where statements handed over meanwhile wait for it.

#include "core/clock.h"
#include "core/result.h"
#include "core/secure_store.h"
#include "database/app_database.h"
#include "database/database_executor.h"
#include "database/defter_hatasi.h"
#include "database/encrypted_ledger_opener.h"
#include "database/ledger_location.h"
#include "database/ledger_repair.h"
#include "database/local_key_vault.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace kp::db {

/// The gate's view of the stored key: the key, or missing (nothing stored, or a text that is
/// no valid key), or unreadable (reading the vault failed).
struct KeyReadOutcome
{
    std::optional<QString> key;
    bool missing = false;
    bool unreadable = false;

    static KeyReadOutcome missingKey() { return { std::nullopt, true, false }; }
    static KeyReadOutcome unreadableVault() { return { std::nullopt, false, true }; }
};

class DbOpenGate
{
public:
    using SchemaStep = EncryptedLedgerOpener::SchemaStep;

    /// What the gate works with; tests give a temporary folder, an in-memory store and a
    /// fake clock.
    struct Environment
    {
        LedgerLocation location;
        std::shared_ptr<LocalKeyVault> vault;
        std::shared_ptr<SecureStore> store;
        Clock *clock = nullptr;
        /// Brings a configured connection to the current schema; none runs no schema step.
        /// The process-wide gate runs AppDatabase's migration plan.
        SchemaStep schemaStep;
        /// True: the integrity check of a ledger with data runs beside the opening and the
        /// first reads, and every commit waits for it (IntegrityWatch); damage it finds after
        /// the opening closes the ledger and is told to the late-failure listener. False: the
        /// opening waits for the check. The process-wide gate checks beside.
        bool checkBeside = false;
        /// The check itself; none runs the opening's own (quickCheckWithin).
        IntegrityWatch::Check integrityCheck {};
        /// checkThoroughly() reads ledgers larger than this (the opening reads smaller
        /// ones whole).
        qint64 thoroughCheckAbove = EncryptedLedgerOpener::fullCheckBytes;
        /// Rebuilds a damaged, closed ledger from its tables; none: LedgerRepair's.
        std::function<LedgerRepair::Outcome(const QString &file, const QString &key)> rebuild {};
    };

    /// Waits between attempts of open(): after the first, second and third.
    static constexpr std::array<int, 3> retryWaitsMs { 700, 1500, 3000 };
    static constexpr int maxAttempts = 4;

    explicit DbOpenGate(Environment environment);
    ~DbOpenGate();
    DbOpenGate(const DbOpenGate &) = delete;
    DbOpenGate &operator=(const DbOpenGate &) = delete;

    /// The process-wide gate over the platform's folders, vault and secure store, made empty
    /// on first use.
    static DbOpenGate &instance();
    /// Replaces the process-wide gate (tests, tools); nullptr makes the next instance() anew.
    static void setInstance(std::shared_ptr<DbOpenGate> gate);

    /// Sets the step that brings every new connection to the current schema version.
    void setSchemaStep(SchemaStep step);

    /// Opens the ledger: up to four attempts, waiting 700, 1500 and 3000 ms, retried only
    /// while the failure is anahtarOkunamadi or acilamadi. Success, or a Failure whose
    /// AppFailure carries "Veritabanı başlatılamadı" and the kind's support code. Never
    /// throws. Callers await it to the end before calling it again.
    QCoro::Task<Result<>> open();
    /// One attempt: the decision, then the opening and its probe. Never throws.
    QCoro::Task<Result<>> attemptOpen();
    /// The kind of the last failed attempt; none before any failure and during an attempt.
    std::optional<DefterHatasi> lastFailureKind() const { return m_lastFailureKind; }
    /// The ledger folder or file the last failed attempt could not write (an "acilamadi"
    /// failure that no retry can mend until its permissions change; open() does not retry it);
    /// both empty otherwise.
    struct Unwritable
    {
        QString folder;
        QString file;
        bool isEmpty() const { return folder.isEmpty() && file.isEmpty(); }
    };
    const Unwritable &lastUnwritable() const { return m_lastUnwritable; }

    /// The opened database (set from the start of an attempt, cleared when it fails); throws
    /// AppFailure("Veritabanı henüz başlatılmadı", "not_initialized") when there is none.
    /// Statements handed to it while the attempt still opens the file wait for the opening.
    AppDatabase &database() const;
    /// Whether database() would answer.
    bool hasDatabase() const { return m_database != nullptr; }
    /// Drops the kept database and starts closing it without waiting.
    void closeDatabase();
    /// Ends the database thread for the end of the program (DatabaseExecutor::stop): the job
    /// in hand finishes, queued jobs fail, and the thread has ended on return. Waits.
    void stopDatabase();
    /// stopDatabase() of the process-wide gate when one was made; nothing otherwise.
    static void stopProcessDatabase();

    /// Told on the UI thread when the integrity check that ran beside an opening (or the
    /// thorough check after it) found the ledger damaged after open() had succeeded, and the
    /// damage could not be mended by a rebuild from the ledger's tables: the database is
    /// closed by then and lastFailureKind() says why, as after a failed open(). Damage only
    /// outside the tables (an index) is rebuilt instead: the ledger closes, is rebuilt, opens
    /// again and a notice says so.
    void setLateFailureListener(std::function<void()> listener);

    /// Starts, once per opened ledger, the thorough check of a ledger larger than the
    /// opening could read whole (EncryptedLedgerOpener::fullCheckBytes): every page of every
    /// table and index is read on a thread of its own, beside the program's work; damage is
    /// handled as the late failure above. A closing ledger cuts the check short. Meant to run
    /// once the home is shown. `onPassed` is told on the UI thread when every tree was read
    /// without damage.
    QCoro::Task<void> checkThoroughly(std::function<void()> onPassed = {});
    /// Whether damage found after an opening is being mended (closed, rebuilt, opened again)
    /// now. The gate must outlive the mending, as the process-wide one does.
    bool isMending() const { return m_mending; }

    /// What the user must be told of the ledger that opened (a 0-byte file kept aside, a log
    /// whose last records could not be read, an index rebuilt), translated, oldest first;
    /// taking them empties the list.
    QStringList takeNotices();
    /// Told on the UI thread whenever a notice is added.
    void setNoticeListener(std::function<void()> listener);

    /// The stored key as the gate sees it. Never throws.
    QCoro::Task<KeyReadOutcome> readKeyState();
    /// Makes a new key, stores it in the vault (failure is thrown, and no ledger is made under
    /// an unstored key) and as a second copy in the secure store (failure ignored).
    QCoro::Task<QString> createDatabaseKey();

    const LedgerLocation &location() const { return m_env.location; }
    LocalKeyVault &vault() const { return *m_env.vault; }

private:
    struct Decision
    {
        std::optional<DefterHatasi> refusal;
        QString key;
    };
    QCoro::Task<Decision> decideOpening();
    QCoro::Task<Decision> decide();
    Decision refuse(DefterHatasi kind);
    QCoro::Task<Result<>> openAndProbe(QString key, bool mayRebuild = true);
    /// Closes the kept database and waits until its connection has let go of the file.
    QCoro::Task<void> closeDatabaseAndWait();
    /// Rebuilds the closed ledger from its tables (off the UI thread); the notice on success.
    QCoro::Task<bool> rebuildClosedLedger(QString key);
    /// The late damage of an opened ledger: closed, rebuilt and opened again, or failed.
    QCoro::Task<void> mendLateDamage(QString error, QString key);
    Result<> openFailureResult(DefterHatasi kind, const QString &errorText);

    /// The database of an attempt with the executor under it (released database first).
    struct OpenedLedger;
    /// Tells checkFailed, on the UI thread, of damage a check found in the ledger it names
    /// (nothing once that ledger is gone).
    IntegrityWatch::FailureListener failureListenerOf(
        std::shared_ptr<std::weak_ptr<OpenedLedger>> ledgerOf);
    /// Keeps a notice and tells the listener (UI thread).
    void addNotice(const QString &text);
    /// The check beside the opening of `ledger` found damage (UI thread).
    void checkFailed(const std::shared_ptr<OpenedLedger> &ledger, const QString &error);

    Environment m_env;
    std::shared_ptr<OpenedLedger> m_database;
    std::optional<DefterHatasi> m_lastFailureKind;
    Unwritable m_lastUnwritable;
    std::function<void()> m_lateFailureListener;
    QStringList m_notices;
    std::function<void()> m_noticeListener;
    bool m_mending = false;
};

/// The opened database of the process-wide gate; throws AppFailure "not_initialized" while
/// the ledger is not open. For tools and tests: the app reaches the database through a
/// DatabaseHandle, which turns a closed ledger into its failure result.
AppDatabase &requireDatabase();

} // namespace kp::db

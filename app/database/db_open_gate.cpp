#include "database/db_open_gate.h"

#include "database/database_handle.h"
#include "database/migrations/schema_migrator.h"

#include "core/data_protector.h"
#include "core/exception_text.h"
#include "core/log.h"
#include "core/translation_service.h"
#include "database/database_key.h"
#include "database/ledger_files.h"
#include "database/ledger_repair.h"
#include "database/plain_ledger_encryption.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QMutex>
#include <QScopeGuard>

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

Q_LOGGING_CATEGORY(kpOpenGate, "kp.database")

namespace kp::db {

// Arguments with destructors never stand inside a co_await expression here: GCC 12 destroys
// such temporaries twice. Each task is made in a statement of its own and then awaited.

namespace {
QMutex instanceMutex;
std::shared_ptr<DbOpenGate> &instanceRef()
{
    static std::shared_ptr<DbOpenGate> gate;
    return gate;
}

/// The folder or file an opening failure says the program may not write; empty otherwise.
DbOpenGate::Unwritable unwritableIn(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const UnwritableLedgerError &e) {
        return { e.folder(), e.file() };
    } catch (...) {
        return {};
    }
}

/// Whether the failure is damage found in the file (not a key, a permission or a busy file).
bool isDamage(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DbError &e) {
        return e.code() == SQLITE_CORRUPT;
    } catch (...) {
        return false;
    }
}

} // namespace

struct DbOpenGate::OpenedLedger
{
    /// Queues the opening, then makes the database over it, so the database's own first job and
    /// every statement handed over meanwhile run after the opening.
    explicit OpenedLedger(DatabaseExecutor::Factory factory)
        : executor(new DatabaseExecutor)
        , opening(executor->open(std::move(factory)))
    {
        database.emplace(*executor);
    }
    ~OpenedLedger()
    {
        // A thorough check still reading is cut short first (it holds a reader of the file).
        thorough.reset();
        database.reset();
        // The executor is a QObject of the UI thread; it is deleted from its event loop after
        // its close has been queued, so dropping a ledger never waits on the database thread.
        executor->close();
        executor->deleteLater();
    }
    DatabaseExecutor *executor;
    QFuture<void> opening;
    std::optional<AppDatabase> database;
    /// Set once open() has answered success with this ledger.
    bool opened = false;
    /// The damage the check beside the opening found, once known here.
    std::optional<QString> checkFailure;
    /// The key it was opened under, for a rebuild or the thorough check's reader.
    QString key;
    /// The thorough check after the opening, while it runs; started once.
    std::shared_ptr<IntegrityWatch> thorough;
    bool thoroughStarted = false;
};

DbOpenGate::DbOpenGate(Environment environment)
    : m_env(std::move(environment))
{
    if (!m_env.clock)
        m_env.clock = &Clock::system();
}

DbOpenGate::~DbOpenGate() = default;

DbOpenGate &DbOpenGate::instance()
{
    QMutexLocker lock(&instanceMutex);
    std::shared_ptr<DbOpenGate> &gate = instanceRef();
    if (!gate) {
        LedgerLocation location = LedgerLocation::standard();
        std::shared_ptr<SecureStore> store = SecureStore::shared();
        auto vault = std::make_shared<LocalKeyVault>(
            location.supportFolder(), DataProtector::platform(), store, Clock::system());
        gate = std::make_shared<DbOpenGate>(Environment { std::move(location), std::move(vault),
            store, &Clock::system(), [](SqliteConnection &c) { migrateToCurrent(c); },
            /*checkBeside=*/true, {} });
    }
    return *gate;
}

void DbOpenGate::setInstance(std::shared_ptr<DbOpenGate> gate)
{
    QMutexLocker lock(&instanceMutex);
    instanceRef() = std::move(gate);
}

void DbOpenGate::setSchemaStep(SchemaStep step)
{
    m_env.schemaStep = std::move(step);
}

AppDatabase &DbOpenGate::database() const
{
    if (!m_database)
        throw notInitializedFailure();
    return *m_database->database;
}

void DbOpenGate::closeDatabase()
{
    // Closing is started, not awaited; a failure of the close changes nothing.
    m_database.reset();
}

void DbOpenGate::stopDatabase()
{
    if (m_database) {
        m_database->thorough.reset();
        m_database->executor->stop();
    }
}

void DbOpenGate::stopProcessDatabase()
{
    std::shared_ptr<DbOpenGate> gate;
    {
        QMutexLocker lock(&instanceMutex);
        gate = instanceRef();
    }
    if (gate)
        gate->stopDatabase();
}

QCoro::Task<Result<>> DbOpenGate::open()
{
    for (int attempt = 1;; ++attempt) {
        QCoro::Task<Result<>> attempting = attemptOpen();
        Result<> result = co_await attempting;
        if (result.isSuccess() || attempt == maxAttempts || !m_lastFailureKind
            || !isRetried(*m_lastFailureKind) || !m_lastUnwritable.isEmpty())
            co_return result;
        QCoro::Task<void> waiting = m_env.clock->sleep(retryWaitsMs.at(attempt - 1));
        co_await waiting;
    }
}

QCoro::Task<Result<>> DbOpenGate::attemptOpen()
{
    m_lastFailureKind.reset();
    m_lastUnwritable = {};
    QCoro::Task<Decision> deciding = decideOpening();
    const Decision decision = co_await deciding;
    if (decision.refusal)
        co_return openFailureResult(*decision.refusal, {});
    QCoro::Task<Result<>> opening = openAndProbe(decision.key);
    Result<> result = co_await opening;
    co_return result;
}

QCoro::Task<Result<>> DbOpenGate::openAndProbe(QString key, bool mayRebuild)
{
    std::exception_ptr failure;
    try {
        // A database kept from an earlier success is probed again rather than opened twice.
        if (!m_database) {
            auto ledgerOf = std::make_shared<std::weak_ptr<OpenedLedger>>();
            OpeningCheck check { m_env.checkBeside, failureListenerOf(ledgerOf),
                m_env.integrityCheck, [this, ledgerOf](const QString &text, const QString &path) {
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [this, ledgerOf, text, path] {
                            if (ledgerOf->lock())
                                addNotice(translate(text, { path }));
                        },
                        Qt::QueuedConnection);
                } };
            m_database = std::make_shared<OpenedLedger>(
                [location = m_env.location, key, step = m_env.schemaStep, check]() {
                    return EncryptedLedgerOpener::open(location, key, step, check);
                });
            m_database->key = key;
            *ledgerOf = m_database;
            QFuture<void> opening = m_database->opening;
            co_await opening;
        }
        QFuture<void> probe = m_database->executor->run([](SqliteConnection &c) {
            c.query(QStringLiteral("SELECT count(*) AS n FROM sqlite_master"));
        });
        co_await probe;
        // Damage the check found while the opening ended fails the opening itself.
        if (m_database->checkFailure)
            throw DbError(SQLITE_CORRUPT, SQLITE_CORRUPT, *m_database->checkFailure);
        m_database->opened = true;
        co_return Success();
    } catch (...) {
        failure = std::current_exception();
    }
    if (mayRebuild && isDamage(failure)) {
        // Damage outside the tables is mended by a rebuild from them; damage inside a table
        // fails the rebuild, which leaves the files as found, and the opening fails as it was.
        QCoro::Task<void> closing = closeDatabaseAndWait();
        co_await closing;
        QCoro::Task<bool> rebuilding = rebuildClosedLedger(key);
        if (co_await rebuilding) {
            QCoro::Task<Result<>> reopening = openAndProbe(key, false);
            Result<> reopened = co_await reopening;
            co_return reopened;
        }
    }
    closeDatabase();
    const QString error = exceptionText(failure);
    m_lastUnwritable = unwritableIn(failure);
    co_return openFailureResult(classifyOpenError(error), error);
}

IntegrityWatch::FailureListener DbOpenGate::failureListenerOf(
    std::shared_ptr<std::weak_ptr<OpenedLedger>> ledgerOf)
{
    // The check's thread tells the UI thread; the ledger it speaks of may be gone by then (a
    // failed opening, a closing), which the weak pointer shows.
    return [this, ledgerOf](const QString &error) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, ledgerOf, error] {
                if (std::shared_ptr<OpenedLedger> ledger = ledgerOf->lock())
                    checkFailed(ledger, error);
            },
            Qt::QueuedConnection);
    };
}

QCoro::Task<void> DbOpenGate::closeDatabaseAndWait()
{
    std::shared_ptr<OpenedLedger> ledger = std::exchange(m_database, {});
    if (!ledger)
        co_return;
    ledger->thorough.reset();
    ledger->database.reset();
    QFuture<void> closing = ledger->executor->close();
    co_await closing;
}

QCoro::Task<bool> DbOpenGate::rebuildClosedLedger(QString key)
{
    const QString file = m_env.location.resolveDatabaseFile();
    logLine(QStringLiteral("Defter hasarlı bulundu; tablolarından yeniden kuruluyor: ") + file);
    QFuture<LedgerRepair::Outcome> rebuilding
        = QtConcurrent::run([file, key, rebuild = m_env.rebuild] {
              return rebuild ? rebuild(file, key) : LedgerRepair::rebuildFromTables(file, key);
          });
    const LedgerRepair::Outcome outcome = co_await rebuilding;
    if (!outcome.rebuilt) {
        logLine(QStringLiteral("Defter yeniden kurulamadı: ") + outcome.error);
        co_return false;
    }
    addNotice(translate(LedgerRepair::rebuiltNotice, { outcome.keptAs }));
    co_return true;
}

QCoro::Task<void> DbOpenGate::mendLateDamage(QString error, QString key)
{
    m_mending = true;
    auto mended = qScopeGuard([this] { m_mending = false; });
    QCoro::Task<void> closing = closeDatabaseAndWait();
    co_await closing;
    QCoro::Task<bool> rebuilding = rebuildClosedLedger(key);
    if (co_await rebuilding) {
        QCoro::Task<Result<>> reopening = openAndProbe(key, false);
        const Result<> reopened = co_await reopening;
        if (reopened.isSuccess())
            co_return;
    } else {
        openFailureResult(classifyOpenError(error), error);
    }
    if (m_lateFailureListener)
        m_lateFailureListener();
}

QCoro::Task<void> DbOpenGate::checkThoroughly(std::function<void()> onPassed)
{
    std::shared_ptr<OpenedLedger> ledger = m_database;
    if (!ledger || !ledger->opened || ledger->thoroughStarted)
        co_return;
    ledger->thoroughStarted = true;
    const QString file = m_env.location.resolveDatabaseFile();
    // A ledger the opening read whole needs no second reading.
    if (QFileInfo(file).size() <= m_env.thoroughCheckAbove)
        co_return;
    auto ledgerOf = std::make_shared<std::weak_ptr<OpenedLedger>>(ledger);
    IntegrityWatch::FailureListener onFailure = failureListenerOf(ledgerOf);
    const QString key = ledger->key;
    ledger.reset();
    // The reader is opened off the UI thread; the check then runs on its own. The watch is
    // handed over in a slot rather than as the future's result, so that the ledger holds it
    // alone and its closing cuts the check short.
    struct Slot
    {
        std::shared_ptr<IntegrityWatch> watch;
        QString error;
    };
    auto slot = std::make_shared<Slot>();
    IntegrityWatch::Check check = [onPassed](SqliteConnection &reader) {
        LedgerRepair::walkEveryTree(reader);
        if (onPassed)
            QMetaObject::invokeMethod(QCoreApplication::instance(), onPassed, Qt::QueuedConnection);
    };
    QFuture<void> starting = QtConcurrent::run([file, key, check, onFailure, slot] {
        try {
            slot->watch = EncryptedLedgerOpener::startCheckBeside(file, key, check, onFailure);
        } catch (const std::exception &e) {
            slot->error = QString::fromUtf8(e.what());
        }
    });
    co_await starting;
    if (!slot->error.isEmpty())
        logLine(QStringLiteral("Defterin ayrıntılı denetimi başlatılamadı: ") + slot->error);
    std::shared_ptr<IntegrityWatch> watch = std::exchange(slot->watch, {});
    if (std::shared_ptr<OpenedLedger> still = ledgerOf->lock())
        still->thorough = std::move(watch);
    // A ledger closed meanwhile: the watch goes here, cut short.
}

QStringList DbOpenGate::takeNotices()
{
    return std::exchange(m_notices, {});
}

void DbOpenGate::setNoticeListener(std::function<void()> listener)
{
    m_noticeListener = std::move(listener);
}

void DbOpenGate::addNotice(const QString &text)
{
    logLine(QStringLiteral("Defter uyarısı: ") + text);
    m_notices << text;
    if (m_noticeListener)
        m_noticeListener();
}

void DbOpenGate::setLateFailureListener(std::function<void()> listener)
{
    m_lateFailureListener = std::move(listener);
}

void DbOpenGate::checkFailed(const std::shared_ptr<OpenedLedger> &ledger, const QString &error)
{
    if (ledger != m_database)
        return; // a ledger already dropped
    ledger->checkFailure = error;
    if (!ledger->opened)
        return; // the opening still under way fails with it
    // From now on the ledger is checked before it opens, as a damaged one should be.
    m_env.checkBeside = false;
    mendLateDamage(error, ledger->key);
}

Result<> DbOpenGate::openFailureResult(DefterHatasi kind, const QString &errorText)
{
    m_lastFailureKind = kind;
    const QVariant error = errorText.isEmpty() ? QVariant() : QVariant(errorText);
    logError(supportCode(kind) + QStringLiteral(": yerel defter açılamadı."), error);
    return Failure(AppFailure(
        translate(QStringLiteral("Veritabanı başlatılamadı")), supportCode(kind), error));
}

QCoro::Task<DbOpenGate::Decision> DbOpenGate::decideOpening()
{
    std::exception_ptr failure;
    try {
        QCoro::Task<Decision> deciding = decide();
        Decision decision = co_await deciding;
        co_return decision;
    } catch (...) {
        failure = std::current_exception();
    }
    logError(QStringLiteral("DB_OPEN_FAILED: açılış kapısı hata verdi."), exceptionText(failure));
    co_return Decision { DefterHatasi::acilamadi, {} };
}

QCoro::Task<DbOpenGate::Decision> DbOpenGate::decide()
{
    const QString file = m_env.location.resolveDatabaseFile();
    QCoro::Task<KeyReadOutcome> reading = readKeyState();
    const KeyReadOutcome state = co_await reading;
    const bool hasData = LedgerFiles::hasData(file);
    const bool plain = hasData && PlainLedgerEncryption::isPlainDatabase(file);

    if (state.unreadable)
        co_return refuse(DefterHatasi::anahtarOkunamadi);
    if (state.key)
        co_return Decision { std::nullopt, *state.key };
    if (hasData && !plain)
        co_return refuse(DefterHatasi::anahtarYok);
    // No ledger, an empty one, or a plain one that the opening encrypts under the new key.
    QCoro::Task<QString> making = createDatabaseKey();
    QString key = co_await making;
    co_return Decision { std::nullopt, std::move(key) };
}

DbOpenGate::Decision DbOpenGate::refuse(DefterHatasi kind)
{
    logError(supportCode(kind)
        + QStringLiteral(": yerel defter açılmayacak. Yeni anahtar ÜRETİLMEDİ, defter "
                         "dosyasına DOKUNULMADI."));
    return Decision { kind, {} };
}

QCoro::Task<KeyReadOutcome> DbOpenGate::readKeyState()
{
    QString errorType;
    try {
        QCoro::Task<std::optional<QString>> reading = m_env.vault->readKey();
        const std::optional<QString> text = co_await reading;
        if (text && DatabaseKey::isValidText(*text))
            co_return KeyReadOutcome { *text, false, false };
        co_return KeyReadOutcome::missingKey();
    } catch (const KeyVaultError &e) {
        errorType = e.typeName();
    } catch (...) {
        errorType = QStringLiteral("Exception");
    }
    qCDebug(kpOpenGate).noquote() << QStringLiteral("Kasa okunamadı (%1).").arg(errorType);
    co_return KeyReadOutcome::unreadableVault();
}

QCoro::Task<QString> DbOpenGate::createDatabaseKey()
{
    const QString key = DatabaseKey::generate();
    QCoro::Task<void> storing = m_env.vault->writeKey(key);
    co_await storing;
    // The second copy helps a later take-over; the vault's copies are what counts.
    QCoro::Task<Result<>> secondCopy = m_env.store->write(LocalKeyVault::secureStoreKey, key);
    co_await secondCopy;
    co_return key;
}

AppDatabase &requireDatabase()
{
    return DbOpenGate::instance().database();
}

} // namespace kp::db

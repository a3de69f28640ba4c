#include "database/encrypted_ledger_opener.h"

#include "database/database_key.h"
#include "database/ledger_files.h"
#include "database/plain_ledger_encryption.h"
#include "database/sqlite_connection.h"
#include "database/wal_inspection.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace kp::db {

namespace {
/// Why the folder or file cannot be written ("Read-only file system", "Permission denied");
/// none when it can, or when there is nothing there yet.
std::optional<QString> unwritableCause(const QString &path)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
#ifdef Q_OS_UNIX
    if (::access(QFile::encodeName(path).constData(), W_OK) == 0)
        return std::nullopt;
    return QString::fromLocal8Bit(std::strerror(errno));
#else
    if (QFileInfo(path).isWritable())
        return std::nullopt;
    return QStringLiteral("yazma izni yok");
#endif
}

struct Deadline
{
    QElapsedTimer timer;
    int limitMs;
};

int pastDeadline(void *deadline)
{
    const auto *d = static_cast<const Deadline *>(deadline);
    return d->timer.elapsed() >= d->limitMs ? 1 : 0;
}

using Notice = std::function<void(const QString &, const QString &)>;

void tell(const Notice &notice, const QString &text, const QString &path)
{
    if (notice)
        notice(text, path);
}

/// A ledger file that exists but holds nothing (a disk that ran full, a copy cut short) is
/// never written over: it and its side files are moved aside, and a new ledger is begun.
void setAsideEmptyLedger(const QString &file, const Notice &notice)
{
    const QFileInfo info(file);
    if (!info.exists() || info.size() != 0)
        return;
    const QString kept = LedgerFiles::keptName(file, QStringLiteral("bos"));
    LedgerFiles::rename(file, kept);
    for (const QString &side : { QStringLiteral("-wal"), QStringLiteral("-shm") })
        if (QFileInfo::exists(file + side))
            LedgerFiles::rename(file + side, kept + side);
    tell(notice, EncryptedLedgerOpener::emptyLedgerNotice, kept);
}

/// A log whose live part is damaged hides every commit after the damage; once the ledger is
/// written, SQLite would reuse the log and the hidden frames were gone. The ledger and its log
/// are copied as found first (a pair SQLite opens together), then the ledger opens as SQLite
/// reads it.
void keepDamagedLog(const QString &file, const Notice &notice)
{
    const QString wal = file + QStringLiteral("-wal");
    if (!WalInspection::firstDamagedFrame(wal))
        return;
    const QString kept = LedgerFiles::keptName(file, QStringLiteral("hasarli"));
    LedgerFiles::copy(file, kept);
    LedgerFiles::copy(wal, kept + QStringLiteral("-wal"));
    LedgerFiles::restrictToOwner(kept);
    LedgerFiles::restrictToOwner(kept + QStringLiteral("-wal"));
    tell(notice, EncryptedLedgerOpener::damagedLogNotice, kept);
}
} // namespace

const QString EncryptedLedgerOpener::missingKeyText = QStringLiteral(
    "Yerel DB anahtarı kasada yok. Defter açılmamalı; yeni anahtar üretmek mevcut defteri "
    "kalıcı olarak kilitler.");

const QString EncryptedLedgerOpener::emptyLedgerNotice = QStringLiteral(
    "Defter dosyası boş (0 bayt) bulundu. Üzerine yazılmadı, şu adla kenara alındı: {0}. "
    "Yeni, boş bir defter açıldı; bir yedeğiniz varsa geri yükleyin.");

const QString EncryptedLedgerOpener::damagedLogNotice = QStringLiteral(
    "Defterin son kayıtlarından bazıları okunamadı: kayıt günlüğünün bir parçası bozuk. Defter "
    "okunabilen son kayda kadar açıldı; dosyalar bulunduğu gibi şu adla saklandı: {0}");

const QString EncryptedLedgerOpener::stillPlainText
    = QStringLiteral("Düz defter şifrelenemedi; defter açılmadı ve dosyaya dokunulmadı.");

const QStringList EncryptedLedgerOpener::tuningPragmas = {
    QStringLiteral("PRAGMA journal_mode = WAL;"),
    QStringLiteral("PRAGMA synchronous = NORMAL;"),
    // 8 MB of decrypted pages: what a screen's statements read again within a moment (the
    // lists' indexes, a customer's rows); a larger cache only held pages of readings long done,
    // resident all day, while a page read again from the system's file cache costs its
    // decryption alone.
    QStringLiteral("PRAGMA cache_size = -8000;"),
    QStringLiteral("PRAGMA temp_store = MEMORY;"),
    // No memory map: every page of an encrypted ledger is read into the page cache and
    // decrypted there anyway, so a map only made each page read a second, resident copy of the
    // file (up to the map's size: hundreds of MB of a large ledger counted in the program's
    // memory) without sparing a read.
    QStringLiteral("PRAGMA mmap_size = 0;"),
    QStringLiteral("PRAGMA foreign_keys = ON;"),
};

void EncryptedLedgerOpener::applyKey(SqliteConnection &connection, const QString &key, int pageSize)
{
    if (!DatabaseKey::isValidText(key))
        throw std::runtime_error(missingKeyText.toStdString());
    connection.applyKey(DatabaseKey::rawBytes(key));
    connection.exec(QStringLiteral("PRAGMA cipher_page_size = %1;").arg(pageSize));
}

void EncryptedLedgerOpener::assertSqlCipherLoaded(SqliteConnection &connection)
{
    const auto rows = connection.query(QStringLiteral("PRAGMA cipher_version;"));
    if (rows.isEmpty() || rows.first().size() == 0 || rows.first().at(0).toString().isEmpty())
        throw std::runtime_error("SQLCipher yüklenmedi: PRAGMA cipher_version boş döndü. "
                                 "Veritabanı ŞİFRESİZ açılmış olurdu.");
}

void EncryptedLedgerOpener::probeSchema(SqliteConnection &connection)
{
    connection.query(QStringLiteral("SELECT count(*) FROM sqlite_master;"));
}

std::unique_ptr<SqliteConnection> EncryptedLedgerOpener::openKeyed(
    const QString &file, const QString &key, bool readOnly)
{
    auto keyed = [&](int pageSize) {
        auto connection = std::make_unique<SqliteConnection>(file, readOnly);
        applyKey(*connection, key, pageSize);
        assertSqlCipherLoaded(*connection);
        probeSchema(*connection);
        return connection;
    };
    try {
        return keyed(cipherPageSize);
    } catch (const DbError &e) {
        if (e.code() != SQLITE_NOTADB)
            throw;
    }
    // A ledger made with SQLCipher's own defaults (another tool, a support copy) reads as a
    // wrong key under the larger pages; a key that fails here too is the wrong key.
    return keyed(defaultCipherPageSize);
}

void EncryptedLedgerOpener::applyTuning(SqliteConnection &connection)
{
    for (const QString &pragma : tuningPragmas)
        connection.exec(pragma);
}

bool EncryptedLedgerOpener::quickCheckWithin(
    SqliteConnection &connection, int timeLimitMs, qint64 fullCheckBytes)
{
    const qint64 bytes = connection.scalar(QStringLiteral("PRAGMA page_count")).toLongLong()
        * connection.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
    if (bytes <= fullCheckBytes) {
        // SQLite's check runs as one step that no deadline can cut short; its cost is bounded
        // by the ledger's size instead.
        const QVector<Row> rows = connection.query(QStringLiteral("PRAGMA quick_check(1)"));
        const QString verdict = rows.isEmpty() ? QString() : rows.first().at(0).toString();
        if (verdict != QLatin1String("ok"))
            throw DbError(SQLITE_CORRUPT, SQLITE_CORRUPT,
                QStringLiteral("database disk image is malformed: %1").arg(verdict));
        return true;
    }
    // A larger ledger: every table's rows are walked, row by row, until the deadline; a page
    // that is missing or damaged fails the walk with SQLite's own "malformed" error.
    Deadline deadline { {}, timeLimitMs };
    deadline.timer.start();
    sqlite3_progress_handler(connection.handle(), 1000, pastDeadline, &deadline);
    try {
        const QVector<Row> tables = connection.query(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
        for (const Row &table : tables)
            connection.query(QStringLiteral("SELECT sum(1) FROM %1")
                                 .arg(quoteIdentifier(table.at(0).toString())));
    } catch (const DbError &e) {
        sqlite3_progress_handler(connection.handle(), 0, nullptr, nullptr);
        if (e.code() == SQLITE_INTERRUPT)
            return false; // not finished in time: no verdict, the opening goes on
        throw;
    }
    sqlite3_progress_handler(connection.handle(), 0, nullptr, nullptr);
    return true;
}

namespace {
/// The opening's own check: quickCheckWithin under the opening's time limit.
IntegrityWatch::Check checkOrDefault(const IntegrityWatch::Check &check)
{
    if (check)
        return check;
    return [](SqliteConnection &reader) {
        EncryptedLedgerOpener::quickCheckWithin(
            reader, EncryptedLedgerOpener::integrityCheckTimeMs);
    };
}

DbError damaged(const QString &text)
{
    return DbError(SQLITE_CORRUPT, SQLITE_CORRUPT, text);
}
} // namespace

void EncryptedLedgerOpener::checkBeforeWriting(
    const QString &file, const QString &key, const IntegrityWatch::Check &check)
{
    if (!LedgerFiles::hasData(file))
        return;
    const bool hadWal = QFileInfo::exists(file + QStringLiteral("-wal"));
    const bool hadShm = QFileInfo::exists(file + QStringLiteral("-shm"));
    try {
        std::unique_ptr<SqliteConnection> reader = openKeyed(file, key, true);
        checkOrDefault(check)(*reader);
    } catch (...) {
        LedgerFiles::removeSideFilesOfReader(file, hadWal, hadShm);
        throw;
    }
}

std::shared_ptr<IntegrityWatch> EncryptedLedgerOpener::startCheckBeside(const QString &file,
    const QString &key, const IntegrityWatch::Check &check,
    IntegrityWatch::FailureListener onFailure)
{
    const bool hadWal = QFileInfo::exists(file + QStringLiteral("-wal"));
    const bool hadShm = QFileInfo::exists(file + QStringLiteral("-shm"));
    std::unique_ptr<SqliteConnection> reader;
    try {
        reader = openKeyed(file, key, true);
    } catch (...) {
        LedgerFiles::removeSideFilesOfReader(file, hadWal, hadShm);
        throw;
    }
    return std::make_shared<IntegrityWatch>(
        std::move(reader), file, hadWal, hadShm, checkOrDefault(check), std::move(onFailure));
}

// ---- the check beside the opening ----

IntegrityWatch::IntegrityWatch(std::unique_ptr<SqliteConnection> reader, QString file, bool hadWal,
    bool hadShm, Check check, FailureListener onFailure)
    : m_reader(std::move(reader))
    , m_file(std::move(file))
    , m_hadWal(hadWal)
    , m_hadShm(hadShm)
{
    m_thread
        = std::thread([this, check = std::move(check), onFailure = std::move(onFailure)]() mutable {
              run(std::move(check), std::move(onFailure));
          });
}

IntegrityWatch::~IntegrityWatch()
{
    {
        // The program ends (or the ledger closes) before the check: it is cut short.
        std::lock_guard lock(m_mutex);
        if (m_reader && m_verdict == Verdict::pending)
            sqlite3_interrupt(m_reader->handle());
    }
    m_thread.join();
    const bool refused = m_verdict == Verdict::failed;
    m_reader.reset();
    if (refused)
        LedgerFiles::removeSideFilesOfReader(m_file, m_hadWal, m_hadShm);
}

void IntegrityWatch::run(Check check, FailureListener onFailure)
{
    std::optional<QString> failure;
    try {
        check(*m_reader);
    } catch (const DbError &e) {
        // Cut short (the ledger is closing) gives no verdict; any other error is damage.
        if (e.code() != SQLITE_INTERRUPT)
            failure = QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    {
        std::lock_guard lock(m_mutex);
        if (failure) {
            m_verdict = Verdict::failed;
            m_failure = *failure;
            // The reader stays open until the program's connection has closed.
        } else {
            m_verdict = Verdict::passed;
            m_reader.reset(); // a read-only connection's closing writes nothing
        }
    }
    m_changed.notify_all();
    if (failure && onFailure)
        onFailure(*failure);
}

bool IntegrityWatch::admit()
{
    std::unique_lock lock(m_mutex);
    ++m_waiting;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_verdict != Verdict::pending; });
    --m_waiting;
    return m_verdict == Verdict::passed;
}

IntegrityWatch::Verdict IntegrityWatch::verdict() const
{
    std::lock_guard lock(m_mutex);
    return m_verdict;
}

QString IntegrityWatch::failureText() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

int IntegrityWatch::waitingCommits() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

std::unique_ptr<SqliteConnection> EncryptedLedgerOpener::open(const LedgerLocation &location,
    const QString &key, const SchemaStep &schemaStep, const OpeningCheck &options)
{
    const QString file = location.resolveDatabaseFile();
    if (!DatabaseKey::isValidText(key))
        throw std::runtime_error(missingKeyText.toStdString());
    // SQLite opens a file it may not write read-only, without a word, and every write then
    // fails: such a ledger is refused at the opening, as a folder that cannot be written is.
    throwWhenUnwritable(file, QStringLiteral("defter yalnızca okunabilir"));
    try {
        setAsideEmptyLedger(file, options.onNotice);
        keepDamagedLog(file, options.onNotice);
        PlainLedgerEncryption::encryptPlainDatabase(file, key);
        // Opening a plain file under a key would read as a wrong key; it is refused as a
        // passing failure instead, so the move is tried again and the file is never touched.
        if (PlainLedgerEncryption::isPlainDatabase(file))
            throw std::runtime_error(stillPlainText.toStdString());
        std::shared_ptr<IntegrityWatch> watch;
        if (options.beside && LedgerFiles::hasData(file))
            watch = startCheckBeside(file, key, options.check, options.onFailure);
        else
            checkBeforeWriting(file, key, options.check);
        // Declared after the watch, so it closes first: the watch's reader still holds the
        // file then, and the closing cannot checkpoint a refused ledger's WAL.
        auto connection = openKeyed(file, key);
        if (watch) {
            // The switch into WAL mode writes the file's header: such a ledger waits for the
            // verdict first.
            const QString mode
                = connection->scalar(QStringLiteral("PRAGMA journal_mode")).toString();
            if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0 && !watch->admit())
                throw damaged(watch->failureText());
            setCommitGate(*connection, watch);
        }
        applyTuning(*connection);
        try {
            if (schemaStep)
                schemaStep(*connection);
        } catch (...) {
            // A schema step whose commit the check refused fails as the damage it found.
            if (watch && watch->verdict() == IntegrityWatch::Verdict::failed)
                throw damaged(watch->failureText());
            throw;
        }
        if (watch && watch->verdict() == IntegrityWatch::Verdict::failed)
            throw damaged(watch->failureText());
        return connection;
    } catch (const DbError &e) {
        // A damaged file or a wrong key is what it is, whatever the permissions.
        if (e.code() == SQLITE_CORRUPT || e.code() == SQLITE_NOTADB)
            throw;
        throwWhenUnwritable(file, QString::fromUtf8(e.what()));
        throw;
    } catch (const std::exception &e) {
        throwWhenUnwritable(file, QString::fromUtf8(e.what()));
        throw;
    }
}

void EncryptedLedgerOpener::throwWhenUnwritable(const QString &file, const QString &error)
{
    // SQLite says only "unable to open database file" when it cannot make its journal
    // files, and "attempt to write a readonly database" of a file it may not write; the
    // folder or the file the program may not write is the cause worth reporting.
    const QString folder = QFileInfo(file).absolutePath();
    if (const std::optional<QString> cause = unwritableCause(folder))
        throw UnwritableLedgerError(folder, {},
            QStringLiteral("Defter klasörüne yazılamıyor: %1 (%2); %3").arg(folder, *cause, error));
    if (const std::optional<QString> cause = unwritableCause(file))
        throw UnwritableLedgerError({}, file,
            QStringLiteral("Defter dosyasına yazılamıyor: %1 (%2); %3").arg(file, *cause, error));
}

} // namespace kp::db

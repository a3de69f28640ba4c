/*
 * Seals a key text with the DataProtector and moves it between two files and a secure store, using
 * coroutines. readKey and writeKey hand their file work to runExclusive, where m_tail links each
 * operation to the one before it; the functions that touch the copies rely on that turn and take
 * none themselves. A write must open again from its temporary file before the main copy is
 * replaced. A read falls back from the main copy to the backup, and turns to the secure store only
 * when neither file exists.
 */
#include "database/local_key_vault.h"

#include "database/database_key.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QRegularExpression>
#include <QStringDecoder>

#include <qcoro/qcorofuture.h>

namespace kp::db {

const QString LocalKeyVault::secureStoreKey = QStringLiteral("yerel_db_anahtari_v1");
const QByteArray LocalKeyVault::entropy = QByteArrayLiteral("KalvorenPlus-yerel-kasa-v1.0");

// Arguments with destructors never stand inside a co_await expression here: GCC 12 destroys
// such temporaries twice. Each task is made in a statement of its own and then awaited.

namespace {
// The counts include the first try. The wait after try n is n times the step, and the last try has
// no wait after it.
constexpr int secureStoreReads = 4;
constexpr int secureStoreWaitStepMs = 150;
constexpr int fileTries = 6;
constexpr int fileWaitStepMs = 80;

KeyVaultError invalidKeyFormat()
{
    return KeyVaultError(KeyVaultError::Kind::InvalidState,
        QStringLiteral("Yerel kasadaki anahtarın biçimi geçersiz"));
}
} // namespace

/// One operation's place in the vault's chain: finished when the operation has ended, however
/// it ended.
class LocalKeyVault::ChainLink
{
public:
    ChainLink()
    {
        m_promise.start();
        m_future = m_promise.future();
    }
    ~ChainLink() { finish(); }
    void finish()
    {
        // Both the guard in runExclusive and the destructor call this; the flag lets only the
        // first call finish the promise.
        if (!m_finished) {
            m_finished = true;
            m_promise.finish();
        }
    }
    QFuture<void> future() const { return m_future; }

private:
    QPromise<void> m_promise;
    QFuture<void> m_future;
    bool m_finished = false;
};

LocalKeyVault::LocalKeyVault(QString supportFolder, std::shared_ptr<DataProtector> protector,
    std::shared_ptr<SecureStore> store, Clock &clock, KeyVaultFiles &files)
    : m_supportFolder(std::move(supportFolder))
    , m_protector(std::move(protector))
    , m_store(std::move(store))
    , m_clock(clock)
    , m_files(files)
{ }

LocalKeyVault::~LocalKeyVault() = default;

QString LocalKeyVault::vaultFolder() const
{
    return QDir(m_supportFolder).filePath(QStringLiteral("yerel_kasa"));
}

QString LocalKeyVault::mainCopyPath() const
{
    return QDir(vaultFolder()).filePath(QStringLiteral("yerel_db_anahtari_v1.dpapi"));
}

QString LocalKeyVault::backupCopyPath() const
{
    return mainCopyPath() + QStringLiteral(".yedek");
}

QString LocalKeyVault::tempPath() const
{
    // The digits must keep matching the pattern in removeStaleTempFiles, or leftovers would stay:
    // a clock at 1234 ms gives a name ending in ".dpapi.1234000.tmp".
    return mainCopyPath() + QLatin1Char('.') + QString::number(m_clock.nowMs() * 1000)
        + QStringLiteral(".tmp");
}

QString LocalKeyVault::ensureFolder()
{
    // An empty folder would give a relative vault path, resolved against the working directory.
    if (m_supportFolder.isEmpty())
        throw KeyVaultError(
            KeyVaultError::Kind::FileSystem, QStringLiteral("Uygulama destek klasörü bulunamadı"));
    const QString folder = vaultFolder();
    if (!m_files.exists(folder))
        m_files.makeFolder(folder);
    return folder;
}

// Queues the operation behind the one asked for before it. The new link becomes the tail before
// the first co_await, so a call arriving during the wait lines up behind this one. An operation
// must not call this itself and await the result: it would wait for a link that finishes only
// after the operation ends.
QCoro::Task<void> LocalKeyVault::runExclusive(std::function<QCoro::Task<void>()> operation)
{
    const std::shared_ptr<ChainLink> previous = m_tail;
    const auto mine = std::make_shared<ChainLink>();
    m_tail = mine;
    if (previous) {
        QFuture<void> turn = previous->future();
        co_await turn;
    }
    // The link finishes when this frame ends, by return or by exception.
    struct Finish
    {
        ChainLink &link;
        ~Finish() { link.finish(); }
    } finish { *mine };
    // The operation is a by-value parameter, so this frame keeps the lambda and its captures alive
    // while the coroutine made from it runs.
    QCoro::Task<void> running = operation();
    co_await running;
}

QString LocalKeyVault::openCopy(const QByteArray &protectedBytes) const
{
    QByteArray plain;
    try {
        plain = m_protector->unprotect(protectedBytes, entropy);
    } catch (const ProtectionError &e) {
        throw KeyVaultError(KeyVaultError::Kind::Protection, QString::fromUtf8(e.what()));
    }
    // Stateless makes a sequence cut off at the end of the bytes count as an error instead of
    // being held for a next call.
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = strict.decode(plain);
    // Overwritten before the error check, so the throwing path clears this buffer too.
    plain.fill('\0');
    if (strict.hasError())
        throw KeyVaultError(
            KeyVaultError::Kind::Encoding, QStringLiteral("Yerel kasa kopyası UTF-8 değil"));
    return text;
}

QCoro::Task<std::optional<QString>> LocalKeyVault::readKey()
{
    std::optional<QString> text;
    QCoro::Task<void> reading = runExclusive([this, &text]() -> QCoro::Task<void> {
        QCoro::Task<std::optional<QString>> reading = readProtectedCopies();
        text = co_await reading;
    });
    co_await reading;
    if (text) {
        // The backup is not consulted for a copy that opened but holds no valid key: both
        // copies are written together, so it would hold the same text.
        if (!DatabaseKey::isValidText(*text))
            throw invalidKeyFormat();
        co_return text;
    }
    // Reached only when neither copy exists: copies that exist but do not open make
    // readProtectedCopies throw, so the secure store never stands in for them.
    QCoro::Task<std::optional<QString>> storeReading = readSecureStoreWithRetry();
    std::optional<QString> stored = co_await storeReading;
    if (stored && DatabaseKey::isValidText(*stored)) {
        // writeKey takes a turn of its own. The reading turn has already ended here; inside it,
        // this await would never return.
        QCoro::Task<void> takeOver = writeKey(*stored);
        co_await takeOver;
    }
    co_return stored;
}

// Only an absent or empty entry is read again; a failed read throws at once. Four empty reads wait
// 150 + 300 + 450 = 900 ms in all before answering none.
QCoro::Task<std::optional<QString>> LocalKeyVault::readSecureStoreWithRetry()
{
    for (int attempt = 1; attempt <= secureStoreReads; ++attempt) {
        QCoro::Task<Result<std::optional<QString>>> reading = m_store->read(secureStoreKey);
        const Result<std::optional<QString>> read = co_await reading;
        if (read.isFailure())
            throw KeyVaultError(KeyVaultError::Kind::FileSystem,
                QStringLiteral("Güvenli depo okunamadı: ") + read.failure().message());
        if (const std::optional<QString> &key = read.value(); key && !key->isEmpty())
            co_return key;
        if (attempt < secureStoreReads) {
            QCoro::Task<void> waiting = m_clock.sleep(attempt * secureStoreWaitStepMs);
            co_await waiting;
        }
    }
    co_return std::nullopt;
}

void LocalKeyVault::removeStaleTempFiles()
{
    // Vault operations run one at a time, so no write of this program is under way while this
    // runs: every temporary file in the folder is a leftover. A file that cannot be deleted
    // now is tried again at the next read.
    const QRegularExpression name(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(QFileInfo(mainCopyPath()).fileName())
        + QStringLiteral("\\.\\d+\\.tmp")));
    for (const QString &file : m_files.fileNames(vaultFolder())) {
        if (!name.match(file).hasMatch())
            continue;
        try {
            m_files.remove(QDir(vaultFolder()).filePath(file));
        } catch (const std::exception &) { }
    }
}

QCoro::Task<std::optional<QString>> LocalKeyVault::readProtectedCopies()
{
    ensureFolder();
    removeStaleTempFiles();
    const QString main = mainCopyPath();
    const QString backup = backupCopyPath();
    if (!m_files.exists(main) && !m_files.exists(backup))
        co_return std::nullopt;

    // Each failing copy overwrites this, so when both fail the error names the backup's failure.
    QString lastErrorType = QStringLiteral("Exception");
    for (const QString &path : { main, backup }) {
        if (!m_files.exists(path))
            continue;
        std::optional<QString> text;
        QByteArray bytes;
        try {
            QCoro::Task<QByteArray> reading = readBytesWithRetry(path);
            bytes = co_await reading;
            text = openCopy(bytes);
        } catch (const KeyVaultError &e) {
            lastErrorType = e.typeName();
        } catch (const std::exception &) {
            lastErrorType = QStringLiteral("Exception");
        }
        if (!text)
            continue;
        // The backup is reached when the main copy is missing or did not open. Its sealed bytes
        // are reused as read, with no new protect call.
        if (path == backup)
            restoreMainCopy(bytes);
        co_return text;
    }
    throw KeyVaultError(KeyVaultError::Kind::FileSystem,
        QStringLiteral("Yerel kasa okunamadı (") + lastErrorType + QLatin1Char(')'), main);
}

void LocalKeyVault::restoreMainCopy(const QByteArray &protectedBytes)
{
    // Best effort: the key was read from the backup; a main copy that cannot be rebuilt now is
    // rebuilt at a later read.
    const QString temp = tempPath();
    // Written beside the main copy first, so a write cut short leaves a temporary file and not a
    // partial main copy. The rename gets a single try here.
    try {
        m_files.writeFlushed(temp, protectedBytes);
        m_files.rename(temp, mainCopyPath());
    } catch (const std::exception &) {
        try {
            if (m_files.exists(temp))
                m_files.remove(temp);
        } catch (const std::exception &) { }
    }
}

QCoro::Task<void> LocalKeyVault::writeKey(QString key)
{
    if (!DatabaseKey::isValidText(key))
        throw KeyVaultError(KeyVaultError::Kind::InvalidState,
            QStringLiteral("Yerel kasaya yalnızca 64 onaltılık haneli anahtar "
                           "yazılır"));
    QCoro::Task<void> writing = runExclusive([this, key]() { return writeCopies(key); });
    co_await writing;
}

// Must run inside runExclusive. The order matters: the new file is checked before either copy is
// touched, and the old main copy is saved before the rename replaces it. When a step throws, the
// temporary file may stay behind until the next readKey deletes it.
QCoro::Task<void> LocalKeyVault::writeCopies(QString key)
{
    ensureFolder();
    const QString main = mainCopyPath();
    const QString backup = backupCopyPath();
    const QString temp = tempPath();

    QByteArray protectedBytes;
    try {
        protectedBytes = m_protector->protect(key.toUtf8(), entropy);
    } catch (const ProtectionError &e) {
        throw KeyVaultError(KeyVaultError::Kind::Protection, QString::fromUtf8(e.what()));
    }
    m_files.writeFlushed(temp, protectedBytes);
    // Opens what was really written and compares it with the key, so a bad write or seal stops
    // here with both copies unchanged.
    if (openCopy(m_files.readAll(temp)) != key)
        throw KeyVaultError(KeyVaultError::Kind::InvalidState,
            QStringLiteral("Yerel kasa yazımı doğrulanamadı"), temp);

    // An old main copy becomes the backup only while it still opens: a damaged one would
    // otherwise replace a good backup.
    if (m_files.exists(main)) {
        try {
            openCopy(m_files.readAll(main));
            m_files.copy(main, backup);
        } catch (const std::exception &) { }
    }
    QCoro::Task<void> renaming = renameWithRetry(temp, main);
    co_await renaming;
    // True after a first write, or when the old main copy did not open and there was no backup.
    // Otherwise the backup keeps what it held, such as the previous main copy.
    if (!m_files.exists(backup))
        m_files.copy(main, backup);
}

// Retries only FileSystem errors; other errors leave at once. Six failing tries wait 80 + 160 +
// 240 + 320 + 400 = 1200 ms, then the sixth error is rethrown.
QCoro::Task<QByteArray> LocalKeyVault::readBytesWithRetry(QString path)
{
    for (int attempt = 1;; ++attempt) {
        try {
            co_return m_files.readAll(path);
        } catch (const KeyVaultError &e) {
            if (e.kind() != KeyVaultError::Kind::FileSystem || attempt == fileTries)
                throw;
        }
        // The wait stands after the handler because C++ allows no co_await inside a catch block.
        QCoro::Task<void> waiting = m_clock.sleep(attempt * fileWaitStepMs);
        co_await waiting;
    }
}

// Follows the same retry rule as readBytesWithRetry. If it gives up, the source file is not
// removed here.
QCoro::Task<void> LocalKeyVault::renameWithRetry(QString from, QString to)
{
    for (int attempt = 1;; ++attempt) {
        try {
            m_files.rename(from, to);
            co_return;
        } catch (const KeyVaultError &e) {
            if (e.kind() != KeyVaultError::Kind::FileSystem || attempt == fileTries)
                throw;
        }
        QCoro::Task<void> waiting = m_clock.sleep(attempt * fileWaitStepMs);
        co_await waiting;
    }
}

} // namespace kp::db

#pragma once

// Keeps the ledger's key: two protected copies (main and backup) in the folder "yerel_kasa" of
// the application-support folder, each the DataProtector form of the key's UTF-8 bytes under
// the vault's entropy, plus the take-over of a key found only in the secure store (entry
// "yerel_db_anahtari_v1"). The vault never makes a key and never deletes a copy, its folder or
// the secure-store entry; it logs nothing and shows nothing: callers decide what a failure
// means. Its file work runs one operation at a time, in the order asked for, so two writes
// never interleave and a failed one never blocks the next.

#include "core/clock.h"
#include "core/data_protector.h"
#include "core/secure_store.h"
#include "database/key_vault_error.h"
#include "database/key_vault_files.h"

#include <qcoro/qcorotask.h>

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace kp::db {

class LocalKeyVault
{
public:
    /// The secure-store entry that also holds the key.
    static const QString secureStoreKey; // "yerel_db_anahtari_v1"
    /// The entropy every protect and unprotect call uses (fixed in every release: a copy
    /// protected under another does not open). It binds the copies to this use; the secret
    /// that seals them is the platform's per-user key, never this text.
    static const QByteArray entropy;

    LocalKeyVault(QString supportFolder, std::shared_ptr<DataProtector> protector,
        std::shared_ptr<SecureStore> store, Clock &clock,
        KeyVaultFiles &files = KeyVaultFiles::real());
    ~LocalKeyVault();

    /// The stored key text, or none when nothing is stored anywhere. Reads the main copy, then
    /// the backup (restoring the main copy from a good backup); with no copy at all, reads the
    /// secure store up to four times (waits 150, 300, 450 ms) and writes a valid key found
    /// there into both copies. A text from the secure store that is no valid key is returned
    /// as it is, unwritten. Throws KeyVaultError when a copy exists but none opens ("Yerel
    /// kasa okunamadı (<type>)"), when a copy holds no valid key ("Yerel kasadaki anahtarın
    /// biçimi geçersiz"), when the secure store fails, or when the take-over write fails.
    /// Before the copies are read, temporary files that an earlier run left behind (killed
    /// between writing one and renaming it) are deleted, so no sealed copy lingers.
    QCoro::Task<std::optional<QString>> readKey();

    /// Stores the key durably in both copies: protects it, writes a temporary file, checks it
    /// reads back, keeps an old main copy that still opens as the backup, renames the
    /// temporary file over the main copy (6 tries, waits 80..400 ms) and makes the backup when
    /// there is none. Refuses any text that is not 64 hex digits. Throws KeyVaultError.
    QCoro::Task<void> writeKey(QString key);

    QString vaultFolder() const;
    QString mainCopyPath() const;
    QString backupCopyPath() const;

private:
    QCoro::Task<void> runExclusive(std::function<QCoro::Task<void>()> operation);
    QCoro::Task<std::optional<QString>> readProtectedCopies();
    QCoro::Task<std::optional<QString>> readSecureStoreWithRetry();
    QCoro::Task<void> writeCopies(QString key);
    void restoreMainCopy(const QByteArray &protectedBytes);
    QCoro::Task<QByteArray> readBytesWithRetry(QString path);
    QCoro::Task<void> renameWithRetry(QString from, QString to);
    QString openCopy(const QByteArray &protectedBytes) const;
    QString ensureFolder();
    QString tempPath() const;
    void removeStaleTempFiles();

    class ChainLink;

    QString m_supportFolder;
    std::shared_ptr<DataProtector> m_protector;
    std::shared_ptr<SecureStore> m_store;
    Clock &m_clock;
    KeyVaultFiles &m_files;
    std::shared_ptr<ChainLink> m_tail;
};

} // namespace kp::db

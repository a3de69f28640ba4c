#pragma once

// The secure key-value store: short secret texts (the ledger key's second copy, session data,
// settings) kept in the platform's protected storage. Calls never throw: every storage error
// becomes a Failure with a StorageFailure ("read_failed", "write_failed", "delete_failed")
// whose cause is the error's text; nothing is logged, and no value appears in a failure.
// Nothing is cached: every read goes to the storage.
//
//   Result<std::optional<QString>> r
//       = co_await SecureStore::instance().read("yerel_db_anahtari_v1");
//   if (const std::optional<QString> value = r.valueOrNull())
//       use(*value); // none: a failure, or nothing stored

#include "core/result.h"
#include "core/secure_store_backend.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace kp {

class SecureStore
{
public:
    explicit SecureStore(std::shared_ptr<SecureStoreBackend> backend);

    /// The stored value, or none when the key holds none.
    QCoro::Task<Result<std::optional<QString>>> read(const QString &key);
    /// Stores the value under the key.
    QCoro::Task<Result<>> write(const QString &key, const QString &value);
    /// Forgets the key (a key that holds nothing is a success).
    QCoro::Task<Result<>> remove(const QString &key);
    /// Every key that holds a value (for the sign-out clean-up, which keeps the ledger key).
    QCoro::Task<Result<QStringList>> keys();

    SecureStoreBackend &backend() const { return *m_backend; }

    /// The process-wide store: sealed files in "guvenli_depo" of the per-user data folder,
    /// under the platform's DataProtector. Made on first use.
    static SecureStore &instance();
    /// The process-wide store, shared with holders that must keep it alive.
    static std::shared_ptr<SecureStore> shared();
    /// Replaces the process-wide store (tests, tools); nullptr restores the default.
    static void setInstance(std::shared_ptr<SecureStore> store);

private:
    std::shared_ptr<SecureStoreBackend> m_backend;
};

} // namespace kp

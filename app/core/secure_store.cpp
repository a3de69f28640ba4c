/*
 * Wraps a throwing storage backend so that callers get Results instead of exceptions. Each
 * operation makes its backend call inside a try block, and whatever is thrown becomes a
 * StorageFailure with a translated message and a fixed code. The coroutines await nothing, so the
 * backend work runs on the calling thread. One process-wide store is built on first use over a
 * file backend.
 */
#include "core/secure_store.h"

#include "core/data_protector.h"
#include "core/exception_text.h"
#include "core/secure_store_file_backend.h"
#include "core/translation_service.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace kp {

namespace {
QMutex instanceMutex;
std::shared_ptr<SecureStore> &instanceRef()
{
    static std::shared_ptr<SecureStore> store;
    return store;
}

/// The failure of one storage call, the caught error's text as cause ("unknown error" for an
/// error that is not a std::exception). Call it inside the catch block. Backends never put a
/// stored value into an error text, so none reaches a failure.
StorageFailure storageFailure(const char *messageKey, const char *code)
{
    const QString cause = exceptionText();
    // An empty text becomes an invalid QVariant, so a failure without details has no cause.
    return StorageFailure(translate(QString::fromUtf8(messageKey)), QString::fromLatin1(code),
        cause.isEmpty() ? QVariant() : QVariant(cause));
}
} // namespace

SecureStore::SecureStore(std::shared_ptr<SecureStoreBackend> backend)
    : m_backend(std::move(backend))
{ }

QCoro::Task<Result<std::optional<QString>>> SecureStore::read(const QString &key)
{
    try {
        // An empty optional is still a Success; valueOrNull() cannot tell it from a failure,
        // isFailure() can.
        co_return Success(m_backend->read(key));
    } catch (...) {
        co_return Failure(storageFailure("Veri okunamadı", "read_failed"));
    }
}

QCoro::Task<Result<>> SecureStore::write(const QString &key, const QString &value)
{
    try {
        m_backend->write(key, value);
        co_return Success();
    } catch (...) {
        co_return Failure(storageFailure("Veri kaydedilemedi", "write_failed"));
    }
}

QCoro::Task<Result<>> SecureStore::remove(const QString &key)
{
    try {
        m_backend->remove(key);
        co_return Success();
    } catch (...) {
        co_return Failure(storageFailure("Veri silinemedi", "delete_failed"));
    }
}

QCoro::Task<Result<QStringList>> SecureStore::keys()
{
    try {
        co_return Success(m_backend->keys());
    } catch (...) {
        co_return Failure(storageFailure("Veri okunamadı", "read_failed"));
    }
}

SecureStore &SecureStore::instance()
{
    // The reference shares no ownership; code that needs the store to outlast a setInstance call
    // holds the pointer from shared().
    return *shared();
}

std::shared_ptr<SecureStore> SecureStore::shared()
{
    // Held through creation, so two simultaneous first callers get the same store.
    QMutexLocker lock(&instanceMutex);
    std::shared_ptr<SecureStore> &store = instanceRef();
    if (!store) {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        store = std::make_shared<SecureStore>(std::make_shared<SecureStoreFileBackend>(
            QDir(data).filePath(QStringLiteral("guvenli_depo")), DataProtector::platform()));
    }
    return store;
}

void SecureStore::setInstance(std::shared_ptr<SecureStore> store)
{
    QMutexLocker lock(&instanceMutex);
    // Null makes the next shared() call build the default store again.
    instanceRef() = std::move(store);
}

} // namespace kp

/*
 * Adapts the secure store to the key and value interface the backend client uses for its session.
 * The three item methods send the session key to the dedicated session methods and pass other keys
 * straight to the store. No failure reaches the caller: reads turn it into "nothing stored",
 * writes and removals only log it.
 */
#include "features/auth/secure_session_storage.h"

#include "core/log.h"
#include "core/secure_store.h"

namespace kp {

namespace {
/// The failure's code and cause only: a session text must never reach a log line.
QString describe(const AppException &failure)
{
    return failure.code().value_or(QString()) + u' ' + failure.cause().toString();
}
} // namespace

SecureSessionStorage::SecureSessionStorage(std::shared_ptr<SecureStore> store)
    : m_store(std::move(store))
{ }

QCoro::Task<bool> SecureSessionStorage::hasAccessToken()
{
    QCoro::Task<Result<std::optional<QString>>> reading = m_store->read(storeKey);
    const Result<std::optional<QString>> value = co_await reading;
    if (value.isFailure()) {
        logLine(
            QStringLiteral("Secure storage hasAccessToken hatası: ") + describe(value.failure()));
        co_return false;
    }
    // A successful read can still find no entry, so the optional is tested before its text. An
    // empty text counts as no session here, while accessToken returns it unchanged.
    co_return value.value() && !value.value()->isEmpty();
}

QCoro::Task<std::optional<QString>> SecureSessionStorage::accessToken()
{
    QCoro::Task<Result<std::optional<QString>>> reading = m_store->read(storeKey);
    const Result<std::optional<QString>> value = co_await reading;
    if (value.isFailure()) {
        logLine(QStringLiteral("Secure storage accessToken hatası: ") + describe(value.failure()));
        co_return std::nullopt;
    }
    co_return value.valueOrNull();
}

QCoro::Task<void> SecureSessionStorage::persistSession(QString session)
{
    QCoro::Task<Result<>> writing = m_store->write(storeKey, session);
    const Result<> written = co_await writing;
    // The caller is not told that the write failed; the log line is the only trace, and it leaves
    // out the session text.
    if (written.isFailure())
        logLine(
            QStringLiteral("Secure storage persistSession hatası: ") + describe(written.failure()));
}

QCoro::Task<void> SecureSessionStorage::removePersistedSession()
{
    QCoro::Task<Result<>> removing = m_store->remove(storeKey);
    const Result<> removed = co_await removing;
    if (removed.isFailure())
        logLine(QStringLiteral("Secure storage removePersistedSession hatası: ")
            + describe(removed.failure()));
}

QCoro::Task<std::optional<QString>> SecureSessionStorage::readItem(QString key)
{
    // The session key takes the same path as a direct accessToken call, so both give the same
    // result and log the same message.
    if (key == storeKey) {
        std::optional<QString> session = co_await accessToken();
        co_return session;
    }
    QCoro::Task<Result<std::optional<QString>>> reading = m_store->read(key);
    const Result<std::optional<QString>> value = co_await reading;
    // None means either a missing entry or a failed read; only the log tells them apart.
    if (value.isFailure()) {
        logLine(QStringLiteral("Secure storage readItem hatası: ") + describe(value.failure()));
        co_return std::nullopt;
    }
    co_return value.valueOrNull();
}

QCoro::Task<void> SecureSessionStorage::writeItem(QString key, QString value)
{
    // Without this branch the session would be written under the same key, but a failure would be
    // logged as an ordinary item.
    if (key == storeKey) {
        co_await persistSession(std::move(value));
        co_return;
    }
    QCoro::Task<Result<>> writing = m_store->write(key, value);
    const Result<> written = co_await writing;
    // The message names neither the key nor the value.
    if (written.isFailure())
        logLine(QStringLiteral("Secure storage writeItem hatası: ") + describe(written.failure()));
}

QCoro::Task<void> SecureSessionStorage::removeItem(QString key)
{
    if (key == storeKey) {
        co_await removePersistedSession();
        co_return;
    }
    QCoro::Task<Result<>> removing = m_store->remove(key);
    const Result<> removed = co_await removing;
    if (removed.isFailure())
        logLine(QStringLiteral("Secure storage removeItem hatası: ") + describe(removed.failure()));
}

} // namespace kp

#pragma once

// Where the backend client keeps its serialised session: the secure store, under
// "SUPABASE_PERSIST_SESSION_KEY". A store that cannot be read answers "no session", so a
// damaged store leads to a signed-out start instead of a crash; the session text itself is
// never logged.

#include "backend_client/session_store.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kp {

class SecureStore;

class SecureSessionStorage : public SessionStore
{
public:
    static inline const QString storeKey = QStringLiteral("SUPABASE_PERSIST_SESSION_KEY");

    explicit SecureSessionStorage(std::shared_ptr<SecureStore> store);

    /// A non-empty session text is stored.
    QCoro::Task<bool> hasAccessToken();
    /// The stored session text, or none.
    QCoro::Task<std::optional<QString>> accessToken();
    /// Stores the session text.
    QCoro::Task<void> persistSession(QString session);
    /// Forgets the stored session.
    QCoro::Task<void> removePersistedSession();

    // The backend client's store: the session key goes through the calls above; other keys
    // (the recovery's code verifier) are kept the same way, sealed and never logged.
    QCoro::Task<std::optional<QString>> readItem(QString key) override;
    QCoro::Task<void> writeItem(QString key, QString value) override;
    QCoro::Task<void> removeItem(QString key) override;

private:
    std::shared_ptr<SecureStore> m_store;
};

} // namespace kp

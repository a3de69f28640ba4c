#pragma once

// The user's selected business: kept under "selected_business_id" in the secure store and, for
// a signed-in user, in the backend table `user_settings`, so the choice follows the user to
// another computer. After a start the backend's value wins over the local one. Backend errors
// never fail a call: the local copy is what the app needs to work offline.

#include "core/clock.h"
#include "core/result.h"

#include <QJsonValue>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kp {

class BackendClient;
class SecureStore;

class SelectedBusinessStore
{
public:
    static inline const QString storeKey = QStringLiteral("selected_business_id");

    SelectedBusinessStore(std::shared_ptr<SecureStore> store,
        std::function<BackendClient &()> backend, Clock &clock = Clock::system());

    /// The selected id (none when no business is selected): the cached value, else the
    /// backend's (copied to the secure store), else the secure store's. A store that cannot be
    /// read counts as no selection, so this answers no failure.
    QCoro::Task<Result<std::optional<QString>>> getSelectedBusinessId();
    /// Stores the id locally and, when signed in, in `user_settings` (inserting the user's row
    /// when there is none). A local or remote write that fails does not fail the call (the
    /// remote one is logged).
    QCoro::Task<Result<>> saveSelectedBusiness(QString businessId);
    /// Forgets the selection locally and sets it to null in `user_settings`. A failed removal
    /// does not fail the call (the remote one is logged).
    QCoro::Task<Result<>> clearSelectedBusiness();

    /// The cached id, none before the first read or write.
    std::optional<QString> cachedId() const { return m_cached; }
    /// Drops the cache (sign-out, account deletion).
    void forgetCache() { m_cached.reset(); }

private:
    std::optional<QString> signedInUserId() const;
    QString nowText() const;
    QCoro::Task<std::optional<QString>> readRemoteSelection(QString userId);
    QCoro::Task<void> writeRemoteSelection(QString userId, QJsonValue businessId);

    std::shared_ptr<SecureStore> m_store;
    std::function<BackendClient &()> m_backend;
    Clock &m_clock;
    std::optional<QString> m_cached;
};

} // namespace kp

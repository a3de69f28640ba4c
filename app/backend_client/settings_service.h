#pragma once

// The user's own settings that live in the secure store, and the selected business.
//
// The selected business is kept under "selected_business_id" in the secure store and, for a
// signed-in user, in the backend table `user_settings`, so the choice follows the user to
// another computer. After a start the backend's value wins over the local one. Backend errors
// never fail a call: the local copy is what the app needs to work offline.
//
// The reminder switches and the default due days are texts in the secure store. Their reads
// never fail to the caller: a store that cannot answer gives the setting's default, so the
// credit form and the reminders always have a value to work with. A write that the store
// refuses leaves one log line and nothing else.
//
//   QCoro::Task<int> reading = SettingsService::instance().defaultDueDays();
//   const int days = co_await reading; // 30 when nothing (readable) is stored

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

class SettingsService
{
public:
    static inline const QString selectedBusinessKey = QStringLiteral("selected_business_id");
    static inline const QString dailyReminderKey = QStringLiteral("gunluk_kayit_hatirlatma");
    static inline const QString collectionReminderKey = QStringLiteral("collection_reminder");
    static inline const QString defaultDueDaysKey = QStringLiteral("default_due_days");
    /// The due days of a new credit sale when nothing readable is stored.
    static constexpr int fallbackDueDays = 30;

    /// A null store means the process-wide secure store at the time of each call.
    SettingsService(std::shared_ptr<SecureStore> store, std::function<BackendClient &()> backend,
        Clock &clock = Clock::system());

    /// The process-wide service over the process-wide secure store and backend client.
    static SettingsService &instance();
    static std::shared_ptr<SettingsService> shared();
    /// Replaces the process-wide service (tests); nullptr restores the default.
    static void setInstance(std::shared_ptr<SettingsService> service);

    // ---- the selected business ----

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
    /// The start-up's one copy of the backend's selection: the first call in a process, for a
    /// signed-in user, copies the remote selection (when there is one) to the secure store and
    /// the cache; a failed read is logged. Later calls return at once, whatever the outcome.
    QCoro::Task<void> loadOnce();

    /// The cached id, none before the first read or write.
    std::optional<QString> cachedId() const { return m_cached; }
    /// Drops the cache and the start-up copy's mark (sign-out, account deletion), so the next
    /// user's selection is read afresh.
    void forgetCache()
    {
        m_cached.reset();
        m_loaded = false;
    }

    // ---- settings kept in the secure store ----

    /// The daily-record reminder: on unless exactly "0" is stored; on when unreadable.
    QCoro::Task<bool> dailyReminderEnabled();
    /// Stores "1" or "0"; a refused write is logged.
    QCoro::Task<void> setDailyReminderEnabled(bool enabled);
    /// The collection reminder: the same rule as the daily reminder.
    QCoro::Task<bool> collectionReminderEnabled();
    QCoro::Task<void> setCollectionReminderEnabled(bool enabled);
    /// The due days preset on a new credit sale (0: no due date); 30 when nothing is stored,
    /// the stored text is no decimal integer, or the store cannot be read.
    QCoro::Task<int> defaultDueDays();
    /// Stores the days as decimal text; a refused write is logged.
    QCoro::Task<void> setDefaultDueDays(int days);

private:
    SecureStore &store() const;
    std::optional<QString> signedInUserId() const;
    QString nowText() const;
    QCoro::Task<Result<std::optional<QString>>> readRemoteSelection(QString userId);
    QCoro::Task<void> writeRemoteSelection(QString userId, QJsonValue businessId);
    QCoro::Task<bool> readSwitch(QString key);
    QCoro::Task<void> writeText(QString key, QString value, QString failureLine);

    std::shared_ptr<SecureStore> m_store;
    std::function<BackendClient &()> m_backend;
    Clock &m_clock;
    std::optional<QString> m_cached;
    bool m_loaded = false;
};

} // namespace kp

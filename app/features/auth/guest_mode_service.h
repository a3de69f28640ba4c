#pragma once

// Working without an account. Everything written then belongs to the fixed user id
// "guest-local-user" and stays on this computer. When the user signs in, the guest's rows move
// into the account in one transaction: either every row moves and the user becomes the owner
// of the moved businesses, or nothing moves and guest mode stays on, so nothing is ever left
// half in the account and half outside it.
//
// The service keeps no state of its own: the flags live in the secure store and the rows in the
// ledger. The marker "guest_migration_owner" is written before the move and removed only after
// it, so a move cut short (power loss, crash) is completed at the user's next sign-in.

#include "core/clock.h"
#include "core/result.h"
#include "database/database_handle.h"
#include "database/rows/business.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kp {

class AnalyticsService;
class SecureStore;

class GuestModeService
{
public:
    /// The user id of every row written without an account.
    static inline const QString guestUserId = QStringLiteral("guest-local-user");
    /// The name the guest business starts with; the owner is asked for the real one later.
    static inline const QString guestBusinessName = QStringLiteral("Kalvoren");
    static inline const QString activeKey = QStringLiteral("guest_mode_active");
    static inline const QString migrationOwnerKey = QStringLiteral("guest_migration_owner");
    static inline const QString backupPromptKey = QStringLiteral("guest_backup_prompt_shown");
    static inline const QString secondBackupPromptKey
        = QStringLiteral("guest_backup_prompt2_shown");
    /// Guest credits after which the first and the second backup prompt are offered.
    static constexpr int firstPromptCredits = 3;
    static constexpr int secondPromptCredits = 5;

    GuestModeService(std::shared_ptr<SecureStore> store, db::DatabaseHandle ledger,
        Clock &clock = Clock::system(), IdSource &ids = IdSource::system());

    /// The process-wide service over the secure store and the opened ledger.
    static GuestModeService &instance();
    /// Replaces the process-wide service (tests); nullptr makes the next instance() anew.
    static void setInstance(std::shared_ptr<GuestModeService> service);

    /// Where the analytics events go; AnalyticsService::instance() unless replaced.
    void setAnalytics(AnalyticsService *analytics) { m_analytics = analytics; }

    /// The tables whose guest rows move into an account, in the order they move and count:
    /// every synced business table that carries a user_id.
    static const QStringList &movedTables();

    /// True only when "guest_mode_active" holds exactly "1"; false on any failure.
    QCoro::Task<bool> isGuestModeActive();
    /// Writes "1" or "0"; a failed write is ignored.
    QCoro::Task<void> setGuestModeActive(bool on);
    /// Turns guest mode on and answers the guest business, creating it when there is none.
    /// Failure "Deneme modu başlatılamadı: {0}" (guest mode stays on).
    QCoro::Task<Result<db::Business>> startGuestMode();
    /// True when the move marker names exactly this user; false for an empty id and on failure.
    QCoro::Task<bool> hasPendingMigrationFor(QString userId);
    /// The entry run after every sign-in: moves the guest rows when guest mode is on or a move
    /// for this user was cut short; logs the outcome and sends "hesapsiz_hesaba_donustu". Never
    /// fails. Answers once the rows are moved: the upload of the moved businesses is started
    /// then and runs on in the background (its progress is the upload run's).
    QCoro::Task<void> migrateIfNeeded(QString userId);
    /// Moves every guest row to the user in one transaction; the value is the number of rows
    /// moved. Any failing statement rolls the whole move back, leaves guest mode and the marker
    /// as they were and answers Failure "Deneme verisi taşınamadı: {0}". An empty id or the guest
    /// id fails with "Geçersiz kullanıcı kimliği" before anything is written.
    QCoro::Task<Result<int>> migrateGuestData(QString userId);
    /// Guest rows over the moved tables, soft-deleted ones included; a failing table adds 0.
    QCoro::Task<int> countGuestRecords();
    /// Guest credits that are not deleted.
    QCoro::Task<int> countGuestCredits();
    /// Guest customers of the business that are not deleted.
    QCoro::Task<int> countGuestCustomers(QString businessId);
    /// Once per installation, at 3 guest credits while guest mode is on; the flag is written as
    /// soon as the answer is yes. False on any failure.
    QCoro::Task<bool> shouldShowBackupPrompt();
    /// The same at 5 guest credits, with its own flag.
    QCoro::Task<bool> shouldShowSecondBackupPrompt();

private:
    /// Backs up each business one after another; started in the background after a move.
    static QCoro::Task<void> backUpMovedBusinesses(QStringList businessIds);
    QCoro::Task<bool> shouldShowPrompt(QString flagKey, int threshold);
    QCoro::Task<std::optional<QString>> readText(QString key);
    QCoro::Task<int> countScalar(QString sql, QVariantList args);

    std::shared_ptr<SecureStore> m_store;
    db::DatabaseHandle m_ledger;
    Clock &m_clock;
    IdSource &m_ids;
    AnalyticsService *m_analytics = nullptr;
};

} // namespace kp

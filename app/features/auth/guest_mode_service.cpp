/*
 * Lets a user work without an account under a fixed guest id, and later hands that data to a real
 * account. Small flags in the secure store record whether guest mode is on, which account a move
 * was begun for and which prompts were shown, while the rows themselves live in the ledger
 * database. startGuestMode sets the flag and finds or creates the guest business. After a sign-in,
 * migrateIfNeeded reads the flags, lets migrateGuestData re-own the rows in one transaction, and
 * starts their backup in the background. The counting methods supply totals of guest rows, and the
 * backup prompts use the credit count.
 */
#include "features/auth/guest_mode_service.h"

#include "backend_client/backend_client.h"
#include "core/analytics_service.h"
#include "core/background_task.h"
#include "core/backup_uploader.h"
#include "core/log.h"
#include "core/secure_store.h"
#include "core/translation_service.h"
#include "database/app_database.h"
#include "database/record_statements.h"
#include "database/rows/business_member.h"

#include <QMutex>

namespace kp {

// Arguments with destructors never stand inside a co_await expression here: GCC 12 destroys
// such temporaries twice. Every awaited task is named first.

namespace {

// The static inside the function is built at first use. Both callers hold instanceMutex while they
// touch the pointer.
std::shared_ptr<GuestModeService> &instanceRef()
{
    static std::shared_ptr<GuestModeService> service;
    return service;
}
QMutex instanceMutex;

// Marks a flag as set. Any other stored value, and a missing one, counts as not set.
const QString kOn = QStringLiteral("1");

/// The owner row of every live business of the user that has no membership of the user yet.
void addMissingOwnerRows(db::SqliteConnection &c, const QString &userId, IdSource &ids)
{
    // This runs after the move, so it finds the moved businesses as well as those the account
    // already owned on this computer.
    const QVector<db::Business> businesses = db::selectRecords<db::Business>(
        c, QStringLiteral("\"user_id\" = ? AND \"deleted_at\" IS NULL"), { userId });
    for (const db::Business &business : businesses) {
        // Any membership row of the pair is enough, whatever its role, so a repeated move adds no
        // second one.
        const bool hasMembership = !c.query(QStringLiteral("SELECT id FROM business_members "
                                                           "WHERE business_id = ? AND user_id = ? "
                                                           "LIMIT 1"),
                                         { business.id, userId })
                                        .isEmpty();
        if (hasMembership)
            continue;
        db::insertRecord(c,
            db::BusinessMembersCompanion { .id = ids.newId(),
                .businessId = business.id,
                .userId = userId,
                .role = QStringLiteral("owner") });
    }
}

} // namespace

GuestModeService::GuestModeService(
    std::shared_ptr<SecureStore> store, db::DatabaseHandle ledger, Clock &clock, IdSource &ids)
    : m_store(std::move(store))
    , m_ledger(std::move(ledger))
    , m_clock(clock)
    , m_ids(ids)
{ }

GuestModeService &GuestModeService::instance()
{
    QMutexLocker lock(&instanceMutex);
    if (!instanceRef())
        instanceRef()
            = std::make_shared<GuestModeService>(SecureStore::shared(), db::DatabaseHandle());
    return *instanceRef();
}

// Passing null makes the next instance() call build the default service again.
void GuestModeService::setInstance(std::shared_ptr<GuestModeService> service)
{
    QMutexLocker lock(&instanceMutex);
    instanceRef() = std::move(service);
}

// Both migrateGuestData and countGuestRecords walk this list. A table added here needs the columns
// user_id, needs_sync and updated_at, because the move writes all three. business_members is left
// out: addMissingOwnerRows creates those rows for the account instead.
const QStringList &GuestModeService::movedTables()
{
    // route_visits carries the guest's visits of the field-sales days; leaving them behind
    // would orphan them under an id no account owns.
    static const QStringList tables = {
        QStringLiteral("businesses"),
        QStringLiteral("categories"),
        QStringLiteral("products"),
        QStringLiteral("customers"),
        QStringLiteral("sales"),
        QStringLiteral("sale_items"),
        QStringLiteral("credits"),
        QStringLiteral("payments"),
        QStringLiteral("orders"),
        QStringLiteral("order_items"),
        QStringLiteral("reminders"),
        QStringLiteral("van_days"),
        QStringLiteral("van_movements"),
        QStringLiteral("route_visits"),
        QStringLiteral("stock_movements"),
        QStringLiteral("notes"),
        QStringLiteral("suppliers"),
        QStringLiteral("supplier_payments"),
        QStringLiteral("invoices"),
        QStringLiteral("daily_incomes"),
        QStringLiteral("expenses"),
        QStringLiteral("ocr_corrections"),
    };
    return tables;
}

QCoro::Task<std::optional<QString>> GuestModeService::readText(QString key)
{
    QCoro::Task<Result<std::optional<QString>>> reading = m_store->read(key);
    const Result<std::optional<QString>> result = co_await reading;
    // A failed read looks the same as a missing key. Callers then take guest mode as off, no move
    // as pending and a prompt as not yet shown.
    if (result.isFailure())
        co_return std::nullopt;
    co_return result.valueOrNull();
}

QCoro::Task<bool> GuestModeService::isGuestModeActive()
{
    QCoro::Task<std::optional<QString>> reading = readText(activeKey);
    const std::optional<QString> value = co_await reading;
    // An empty optional never equals a string, so a missing key gives false.
    co_return value == kOn;
}

QCoro::Task<void> GuestModeService::setGuestModeActive(bool on)
{
    QCoro::Task<Result<>> writing = m_store->write(activeKey, on ? kOn : QStringLiteral("0"));
    co_await writing;
}

QCoro::Task<Result<db::Business>> GuestModeService::startGuestMode()
{
    QCoro::Task<void> switching = setGuestModeActive(true);
    co_await switching;

    // The id and the time are taken before the job and captured as copies. The id goes unused when
    // a guest business already exists.
    const QString newId = m_ids.newId();
    const QDateTime now = m_clock.now();
    auto job = m_ledger.job([newId, now](db::SqliteConnection &c) {
        const QVector<db::Business> existing = db::selectRecords<db::Business>(c,
            QStringLiteral("\"user_id\" = ? AND \"deleted_at\" IS NULL LIMIT 1"), { guestUserId });
        // Starting guest mode again returns the live guest business instead of creating a second
        // one; a deleted one does not count.
        if (!existing.isEmpty())
            return existing.first();
        // The row is created with needsSync off, so it does not wait for upload as long as it
        // belongs to the guest; migrateGuestData turns the flag on.
        db::AppDatabase::insertBusiness(c,
            db::BusinessesCompanion { .id = newId,
                .userId = guestUserId,
                .name = guestBusinessName,
                .businessMode = QStringLiteral("retail"),
                .isActive = true,
                .needsSync = false,
                .createdAt = now,
                .updatedAt = now });
        // Reading the row back gives the caller what the database holds, including columns not set
        // above.
        const auto created = db::findRecordById<db::Business>(c, newId);
        if (!created)
            throw db::DbError(0, 0, QStringLiteral("guest business not found after insert"));
        return *created;
    });
    Result<db::Business> result = co_await job;
    if (result.isSuccess())
        co_return result;

    // The same detail goes to the log and into the message for the user.
    const QString detail = db::failureText(result.failure());
    logError(QStringLiteral("❌ Deneme modu başlatılamadı: ") + detail, detail);
    co_return Failure(
        AppFailure(translate(QStringLiteral("Deneme modu başlatılamadı: {0}"), { detail })));
}

QCoro::Task<bool> GuestModeService::hasPendingMigrationFor(QString userId)
{
    // An empty id belongs to no account and must not match an empty stored value.
    if (userId.isEmpty())
        co_return false;
    QCoro::Task<std::optional<QString>> reading = readText(migrationOwnerKey);
    const std::optional<QString> owner = co_await reading;
    // The marker counts for one account only: with "A" stored, a sign-in of "B" finds nothing
    // pending here.
    co_return owner == userId;
}

QCoro::Task<Result<int>> GuestModeService::migrateGuestData(QString userId)
{
    // A move to the guest id itself would leave the owner unchanged and still flag every guest row
    // for upload, so it is refused before anything is written.
    if (userId.isEmpty() || userId == guestUserId)
        co_return Failure(
            ValidationFailure(translate(QStringLiteral("Geçersiz kullanıcı kimliği"))));

    // The marker is written before the rows move. If the app stops after the move but before the
    // clean-up, the next migrateIfNeeded for this account finds the marker, moves zero rows and
    // finishes the clean-up.
    QCoro::Task<Result<>> marking = m_store->write(migrationOwnerKey, userId);
    co_await marking;

    // The updated_at column is written in whole seconds: 12999 ms becomes 12.
    const qint64 nowSeconds = m_clock.nowMs() / 1000;
    // The transaction draws ids from the source itself, since the number of missing owner rows is
    // known only after the move.
    IdSource &ids = m_ids;
    auto moving = m_ledger.transaction([userId, nowSeconds, &ids](db::SqliteConnection &c) {
        int moved = 0;
        for (const QString &table : movedTables()) {
            // There is no deleted_at condition, so deleted guest rows change owner and are flagged
            // for upload too.
            moved += c.execute(QStringLiteral("UPDATE ") + db::quoteIdentifier(table)
                    + QStringLiteral(" SET user_id = ?, needs_sync = 1, "
                                     "updated_at = ? WHERE user_id = ?"),
                { userId, nowSeconds, guestUserId });
        }
        // The owner rows are added in the same transaction but not counted: one business, three
        // customers and two credits give 6.
        addMissingOwnerRows(c, userId, ids);
        return moved;
    });
    const Result<int> result = co_await moving;
    if (result.isFailure()) {
        // Nothing moved: guest mode and the marker stay, so the next sign-in tries again.
        const QString detail = db::failureText(result.failure());
        logError(QStringLiteral("❌ Deneme verisi taşınamadı: ") + detail, detail);
        co_return Failure(
            AppFailure(translate(QStringLiteral("Deneme verisi taşınamadı: {0}"), { detail })));
    }

    // Both flags are cleared only after the transaction succeeded. The marker goes last, so a stop
    // between the two steps still leaves a sign that the clean-up is unfinished.
    QCoro::Task<void> switchingOff = setGuestModeActive(false);
    co_await switchingOff;
    QCoro::Task<Result<>> unmarking = m_store->remove(migrationOwnerKey);
    co_await unmarking;
    co_return result;
}

QCoro::Task<void> GuestModeService::migrateIfNeeded(QString userId)
{
    QCoro::Task<bool> readingActive = isGuestModeActive();
    const bool active = co_await readingActive;
    QCoro::Task<bool> readingMarker = hasPendingMigrationFor(userId);
    const bool pending = co_await readingMarker;
    // Either sign is enough: guest mode still on, or a marker left by an earlier move for this
    // account.
    if (!active && !pending)
        co_return;

    // The guest's businesses, read before the move re-owns them, are backed up after it.
    auto readingBusinesses = m_ledger.job([](db::SqliteConnection &c) {
        QStringList ids;
        for (const db::Row &row :
            c.query(QStringLiteral("SELECT id FROM businesses WHERE user_id = ?"), { guestUserId }))
            ids << row.at(0).toString();
        return ids;
    });
    // A failed read does not stop the move; it only means that no backup is started below.
    const Result<QStringList> guestBusinesses = co_await readingBusinesses;

    QCoro::Task<Result<int>> moving = migrateGuestData(userId);
    const Result<int> result = co_await moving;
    // The failure ends here as a log line. The caller gets no result and cannot tell it from a
    // move that was not needed.
    if (result.isFailure()) {
        logError(
            QStringLiteral("⚠️ Deneme verisi taşınamadı: ") + result.failure().message());
        co_return;
    }
    // A repeated run that finds no guest rows left gives 0 and so reports no conversion.
    if (result.value() > 0) {
        // An analytics service set on this object takes precedence over the shared one.
        AnalyticsService &analytics = m_analytics ? *m_analytics : AnalyticsService::instance();
        analytics.logEvent(QStringLiteral("hesapsiz_hesaba_donustu"),
            { { QStringLiteral("tasinan_kayit_sayisi"), result.value() } });
        // The moved rows wait for upload; they reach the account's backend now rather than at
        // the next write. The sign-in does not wait for them: queueing a big shop's rows takes
        // a while, and the home shows the upload's progress meanwhile. A failed backup only
        // logs: the rows keep needs_sync for the next run.
        if (guestBusinesses.isSuccess() && !guestBusinesses.value().isEmpty())
            startInBackground(backUpMovedBusinesses(guestBusinesses.value()),
                QStringLiteral("⚠️ Taşınan kayıtlar yedeklenemedi: "),
                BackgroundFailure::line);
    }
}

// The list is taken by value because this task goes on after migrateIfNeeded has returned; a
// reference to its local result would no longer be valid. The businesses are backed up one after
// another.
QCoro::Task<void> GuestModeService::backUpMovedBusinesses(QStringList businessIds)
{
    for (const QString &businessId : businessIds) {
        QCoro::Task<> backingUp = runBackup(BackupUploader::instance(), businessId,
            { QStringLiteral("☁️ Taşınan kayıtlar yedekleniyor: "),
                QStringLiteral("✅ Taşınan kayıtlar yedeklendi: ") });
        co_await backingUp;
    }
}

// Runs one counting statement for the methods below. A failed query counts as 0, so callers cannot
// tell it from an empty table.
QCoro::Task<int> GuestModeService::countScalar(QString sql, QVariantList args)
{
    auto job = m_ledger.job(
        [sql, args](db::SqliteConnection &c) { return c.scalar(sql, args).toInt(); });
    const Result<int> result = co_await job;
    co_return result.isSuccess() ? result.value() : 0;
}

QCoro::Task<int> GuestModeService::countGuestRecords()
{
    auto job = m_ledger.job([](db::SqliteConnection &c) {
        int total = 0;
        for (const QString &table : movedTables()) {
            // The try stands inside the loop so that one failing table does not discard the sum so
            // far: 4 products, an unreadable table and 2 notes give 6.
            try {
                total
                    += c.scalar(QStringLiteral("SELECT COUNT(*) AS c FROM ")
                                + db::quoteIdentifier(table) + QStringLiteral(" WHERE user_id = ?"),
                            { guestUserId })
                           .toInt();
            } catch (const db::DbError &e) {
                // A table that cannot be read adds nothing; the others still count.
                logLine(QStringLiteral("⚠️ Deneme kayıtları sayılamadı (") + table
                    + QStringLiteral("): ") + QString::fromUtf8(e.what()));
            }
        }
        return total;
    });
    const Result<int> result = co_await job;
    co_return result.isSuccess() ? result.value() : 0;
}

// Unlike countGuestRecords, deleted rows are left out here, so deleting a credit lowers the number
// the prompts compare.
QCoro::Task<int> GuestModeService::countGuestCredits()
{
    QCoro::Task<int> counting = countScalar(
        QStringLiteral(
            "SELECT COUNT(*) AS c FROM credits WHERE user_id = ? AND deleted_at IS NULL"),
        { guestUserId });
    co_return co_await counting;
}

QCoro::Task<int> GuestModeService::countGuestCustomers(QString businessId)
{
    QCoro::Task<int> counting
        = countScalar(QStringLiteral("SELECT COUNT(*) AS c FROM customers WHERE user_id = ? "
                                     "AND deleted_at IS NULL AND business_id = ?"),
            { guestUserId, businessId });
    co_return co_await counting;
}

// Decides and records in one step: a true answer also stores the flag, and later calls with that
// key then answer false. Call it only where the prompt will really be shown, as asking uses it up.
QCoro::Task<bool> GuestModeService::shouldShowPrompt(QString flagKey, int threshold)
{
    // The prompts lead to opening an account; without a backend none can be opened.
    if (!BackendClient::instance().isConfigured())
        co_return false;
    QCoro::Task<bool> readingActive = isGuestModeActive();
    const bool active = co_await readingActive;
    if (!active)
        co_return false;
    QCoro::Task<std::optional<QString>> readingFlag = readText(flagKey);
    const std::optional<QString> shown = co_await readingFlag;
    if (shown == kOn)
        co_return false;
    QCoro::Task<int> counting = countGuestCredits();
    const int credits = co_await counting;
    // Below the threshold nothing is stored, so the question stays open: with a threshold of 5,
    // four credits give false and a later call with five gives true.
    if (credits < threshold)
        co_return false;
    QCoro::Task<Result<>> marking = m_store->write(flagKey, kOn);
    co_await marking;
    co_return true;
}

// The two prompts have separate flags and thresholds, so having shown one does not hold back the
// other.
QCoro::Task<bool> GuestModeService::shouldShowBackupPrompt()
{
    QCoro::Task<bool> deciding = shouldShowPrompt(backupPromptKey, firstPromptCredits);
    co_return co_await deciding;
}

QCoro::Task<bool> GuestModeService::shouldShowSecondBackupPrompt()
{
    QCoro::Task<bool> deciding = shouldShowPrompt(secondBackupPromptKey, secondPromptCredits);
    co_return co_await deciding;
}

} // namespace kp

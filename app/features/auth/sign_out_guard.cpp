/*
 * Signs the user out of this device: uploads what is waiting, ends the backend session, then
 * deletes the local tables and the secure store's entries. A marker in the secure store tells how
 * far this got. It is written as prepared before the session ends, rewritten afterwards, and
 * removed as the last step of the wipe, so finishSessionCleanup can take up an interrupted
 * sign-out. Without force, records that are not uploaded stop the sign-out while the session still
 * exists. The controller carries the flags and error texts, and may be destroyed during a wait.
 */
#include "features/auth/sign_out_guard.h"

#include "backend_client/backend_client.h"
#include "backend_client/settings_service.h"
#include "core/exception_text.h"
#include "core/log.h"
#include "core/secure_store.h"
#include "core/sign_out_sync.h"
#include "core/translation_service.h"
#include "database/sqlite_connection.h"
#include "features/auth/auth_controller.h"
#include "features/auth/auth_error_mapping.h"
#include "features/auth/auth_repository.h"
#include "ui/app_lock.h"

#include <QPointer>

namespace kp {

namespace {

/// Clears signingOut and isLoading when the sign-out ends, however it ends.
class SigningOutScope
{
public:
    // While the flag is set, signOutGuarded turns a second call away.
    explicit SigningOutScope(AuthController &auth)
        : m_auth(&auth)
    {
        auth.setSigningOut(true);
    }
    ~SigningOutScope()
    {
        // The sign-out suspends many times, and the controller may be gone when its coroutine
        // ends.
        if (!m_auth)
            return;
        m_auth->setSigningOut(false);
        // signOutWithSyncGuard turns loading on, and its early returns rely on this to turn it
        // off.
        if (m_auth->isLoading())
            m_auth->setLoading(false);
    }
    // A copy would clear the flags while the sign-out still runs.
    SigningOutScope(const SigningOutScope &) = delete;
    SigningOutScope &operator=(const SigningOutScope &) = delete;

private:
    QPointer<AuthController> m_auth;
};

} // namespace

// clearLocalData deletes in this order, so rows that belong to others go first: order_items before
// orders, sale_items before sales, business_members before businesses. A table missing from the
// list is not emptied by the wipe.
const QStringList &SignOutGuard::clearedTables()
{
    static const QStringList tables {
        QStringLiteral("van_movements"),
        QStringLiteral("reminders"),
        QStringLiteral("order_items"),
        QStringLiteral("orders"),
        QStringLiteral("route_visits"),
        QStringLiteral("van_days"),
        QStringLiteral("expenses"),
        QStringLiteral("daily_incomes"),
        QStringLiteral("supplier_payments"),
        QStringLiteral("sync_deletions"),
        QStringLiteral("sync_conflicts"),
        QStringLiteral("action_queue"),
        QStringLiteral("payments"),
        QStringLiteral("credits"),
        QStringLiteral("sale_items"),
        QStringLiteral("sales"),
        QStringLiteral("stock_movements"),
        QStringLiteral("invoices"),
        QStringLiteral("suppliers"),
        QStringLiteral("products"),
        QStringLiteral("categories"),
        QStringLiteral("customers"),
        QStringLiteral("ocr_corrections"),
        QStringLiteral("notes"),
        QStringLiteral("business_members"),
        QStringLiteral("businesses"),
    };
    return tables;
}

SignOutGuard::Collaborators SignOutGuard::defaultCollaborators()
{
    // Unset store, settings and sync fall back to the app's instances, and an unset forgetHolders
    // is skipped. backend has no fallback: finishSessionCleanup calls it without a test.
    Collaborators c;
    c.backend = []() -> BackendClient & { return BackendClient::instance(); };
    return c;
}

SignOutGuard::SignOutGuard(AuthController &auth, Collaborators collaborators)
    : m_auth(auth)
    , m_c(std::move(collaborators))
{ }

SecureStore &SignOutGuard::store() const
{
    return m_c.store ? *m_c.store : SecureStore::instance();
}

SettingsService &SignOutGuard::settings() const
{
    return m_c.settings ? m_c.settings() : SettingsService::instance();
}

// May give null, which the callers take as nothing to upload, count or stop.
std::shared_ptr<SignOutSync> SignOutGuard::sync() const
{
    return m_c.sync ? m_c.sync() : SignOutSync::instance();
}

// ---- the sign-out --------------------------------------------------------------------------

QCoro::Task<bool> SignOutGuard::signOutGuarded(bool force)
{
    // No wait lies between this test and the scope below, so a second call on the same thread
    // cannot slip in between. It gets false without an error text.
    if (m_auth.signingOut())
        co_return false;
    SigningOutScope scope(m_auth);
    QCoro::Task<bool> running = signOutWithSyncGuard(force);
    const bool done = co_await running;
    co_return done;
}

// Succeeds with the number of actions left in the queue after draining, and fails at the first
// step that fails. With 5 unsynced rows the business is uploaded and then the queue drained; with
// 0 rows the upload is skipped but the queue is still drained.
QCoro::Task<Result<int>> SignOutGuard::uploadAndDrain()
{
    const std::shared_ptr<SignOutSync> engine = sync();
    if (!engine)
        co_return Success(0);
    QCoro::Task<Result<std::optional<QString>>> readingBusiness
        = store().read(SettingsService::selectedBusinessKey);
    const Result<std::optional<QString>> business = co_await readingBusiness;
    if (business.isFailure())
        co_return Failure(business.failure());
    const QString businessId = business.value().value_or(QString());
    // Without a selected business the rows are not counted here; endBackendSession counts them
    // later unless the sign-out is forced.
    if (!businessId.isEmpty()) {
        QCoro::Task<Result<int>> counting = engine->unsyncedRowCount();
        const Result<int> waiting = co_await counting;
        if (waiting.isFailure())
            co_return Failure(waiting.failure());
        if (waiting.value() > 0) {
            QCoro::Task<Result<>> uploading = engine->uploadBusiness(businessId);
            const Result<> uploaded = co_await uploading;
            if (uploaded.isFailure())
                co_return Failure(uploaded.failure());
        }
    }
    QCoro::Task<Result<int>> draining = engine->drainQueue();
    const Result<int> left = co_await draining;
    co_return left;
}

QCoro::Task<bool> SignOutGuard::signOutWithSyncGuard(bool force)
{
    // m_auth is a plain reference, so this pointer is tested after a wait before the controller or
    // the guard is touched again.
    QPointer<AuthController> auth(&m_auth);
    m_auth.clearError();
    m_auth.setLoading(true);

    QCoro::Task<Result<int>> uploading = uploadAndDrain();
    const Result<int> drained = co_await uploading;
    if (!auth)
        co_return false;
    // Unless forced, a failed upload ends the sign-out before anything is marked or deleted. With
    // force it is only logged.
    if (drained.isFailure()) {
        logLine(QStringLiteral("Çıkış öncesi sync hatası: ") + db::failureText(drained.failure()));
        if (!force) {
            m_auth.setError(
                translate(QStringLiteral("Veriler buluta yüklenemedi, çıkış iptal "
                                         "edildi. İnternet bağlantınızı kontrol edin.")));
            co_return false;
        }
    } else if (const int left = drained.value(); left > 0) {
        if (!force) {
            logLine(QStringLiteral("⚠️ Çıkış durduruldu: ") + QString::number(left)
                + QStringLiteral(" kayıt yüklenemedi"));
            m_auth.setError(translate(QStringLiteral("{0} kayıt henüz buluta yüklenemedi. "
                                                     "İnternet bağlantınızı kontrol edip tekrar "
                                                     "deneyin."),
                { left }));
            co_return false;
        }
        logLine(QStringLiteral("⚠️ Kullanıcı onayıyla ") + QString::number(left)
            + QStringLiteral(" kayıt kaybedilecek"));
    }

    // Written while the session still exists. If the program stops before the second write,
    // finishSessionCleanup finds this marker and asks the backend whether the session is gone.
    QCoro::Task<bool> preparing = writeMarker(markerPrepared);
    const bool prepared = co_await preparing;
    if (!auth)
        co_return false;
    // Holds for a forced sign-out too: without a marker, a wipe cut short could not be recognised
    // later.
    if (!prepared) {
        m_auth.setError(
            translate(QStringLiteral("Çıkış hazırlığı kaydedilemedi. Yeniden deneyin.")));
        co_return false;
    }

    QCoro::Task<Result<>> ending = endBackendSession(force);
    const Result<> ended = co_await ending;
    if (!auth)
        co_return false;
    if (ended.isFailure()) {
        // The session is still here: the user stays signed in and nothing is pending.
        QCoro::Task<Result<>> unmarking = store().remove(markerKey);
        co_await unmarking;
        if (!auth)
            co_return false;
        m_auth.setError(ended.failure().message());
        co_return false;
    }

    QCoro::Task<bool> marking = writeMarker(markerEnded);
    const bool marked = co_await marking;
    if (!auth)
        co_return false;
    bool wiped = false;
    // If the second write failed, the wipe is left to a later finishSessionCleanup, which accepts
    // the prepared marker as well once there is no session.
    if (marked) {
        QCoro::Task<bool> finishing = finishSessionCleanup();
        wiped = co_await finishing;
        if (!auth)
            co_return false;
    }
    // The session has ended by now, so an unfinished wipe does not turn the result into false; the
    // user is signed out and the cleanup stays pending.
    if (!wiped)
        logLine(QStringLiteral("Çıkış temizliği bekliyor; yeni giriş engellenecek."));
    // Comes before finishSignedOut, so that code reacting to the signed-out state does not meet
    // the old account's cached values.
    forgetInMemoryState();
    m_auth.finishSignedOut();
    co_return true;
}

// Without force, counts rows and actions once more after the drain, since records may have been
// added meanwhile. A drain that left 0 actions can still be followed by 2 unsynced rows, and the
// session is then kept with an unsyncedData failure for 2 and 0.
QCoro::Task<Result<>> SignOutGuard::endBackendSession(bool force)
{
    QPointer<AuthController> auth(&m_auth);
    const std::shared_ptr<SignOutSync> engine = sync();
    if (!force && engine) {
        QCoro::Task<Result<int>> countingRows = engine->unsyncedRowCount();
        const Result<int> rows = co_await countingRows;
        QCoro::Task<Result<int>> countingActions = engine->queuedActionCount();
        const Result<int> actions = co_await countingActions;
        if (!auth) // the app is closing: nothing is ended
            co_return Failure(authFailureOf(
                AuthCall::signOut, AppFailure(QStringLiteral("closed"), QStringLiteral("closed"))));
        // An unreadable count is not taken as zero: it keeps the session just as unsent records
        // do. If both counts failed, the one for the rows is reported.
        if (rows.isFailure() || actions.isFailure())
            co_return Failure(authFailureOf(
                AuthCall::signOut, rows.isFailure() ? rows.failure() : actions.failure()));
        if (rows.value() > 0 || actions.value() > 0)
            co_return Failure(auth_failures::unsyncedData(rows.value(), actions.value()));
    }
    // Counted above: the repository only ends this device's session.
    QCoro::Task<Result<>> signingOut = m_auth.repository().signOut(true);
    const Result<> out = co_await signingOut;
    if (out.isFailure())
        logLine(QStringLiteral("⚠️ Oturum kapatılamadı: ") + db::failureText(out.failure()));
    co_return out;
}

// Takes its value by copy because the coroutine's frame has to own it during the wait.
QCoro::Task<bool> SignOutGuard::writeMarker(QString value)
{
    QCoro::Task<Result<>> writing = store().write(markerKey, value);
    const Result<> written = co_await writing;
    co_return written.isSuccess();
}

// ---- the wipe ------------------------------------------------------------------------------

QCoro::Task<bool> SignOutGuard::finishSessionCleanup()
{
    // Gives true when no wipe is pending or the whole wipe went through. After a failure it can be
    // called again and starts from the first step; tables that are already empty and keys already
    // removed do not hinder it.
    QPointer<AuthController> auth(&m_auth);
    QCoro::Task<Result<std::optional<QString>>> reading = store().read(markerKey);
    const Result<std::optional<QString>> marker = co_await reading;
    if (!auth)
        co_return false;
    if (marker.isFailure()) {
        m_auth.setError(
            translate(QStringLiteral("Cihazdaki oturum bilgisi okunamadı. Yeniden deneyin.")));
        co_return false;
    }
    // No marker means that no sign-out was left unfinished.
    if (!marker.value())
        co_return true;
    if (m_c.backend().currentSession()) {
        // The earlier sign-out did not end the session: the user signs out of it again.
        m_auth.setError(translate(
            QStringLiteral("Önceki çıkış tamamlanamadı. Mevcut oturumdan yeniden çıkış yapın.")));
        co_return false;
    }
    // "true", or "prepared" with the session already gone (the stop came between the
    // backend's sign-out and the marker's second write): nobody is signed in any more, so the
    // data of the old account goes now.
    QCoro::Task<void> stopping = stopSync();
    // Sync has to be still before the tables are emptied, or it could work on rows while they are
    // being deleted.
    co_await stopping;
    if (!auth)
        co_return false;
    // The tables go before the secure store because wipeSecureStorage ends by removing the marker.
    // If clearing fails, the marker is still there and the wipe remains pending.
    QCoro::Task<Result<>> clearing = clearLocalData();
    const Result<> cleared = co_await clearing;
    if (!auth)
        co_return false;
    if (cleared.isFailure()) {
        logError(QStringLiteral("Önceki oturumun yerel verileri temizlenemedi: ")
                + db::failureText(cleared.failure()),
            db::failureText(cleared.failure()));
        m_auth.setError(translate(
            QStringLiteral("Önceki oturumun yerel verileri temizlenemedi. Yeniden deneyin.")));
        co_return false;
    }
    QCoro::Task<Result<>> wiping = wipeSecureStorage();
    const Result<> wiped = co_await wiping;
    if (!auth)
        co_return false;
    if (wiped.isFailure()) {
        m_auth.setError(translate(QStringLiteral("Önceki oturum kapatılıyor. Yeniden deneyin.")));
        co_return false;
    }
    co_return true;
}

QCoro::Task<Result<>> SignOutGuard::clearLocalData()
{
    // All deletes share one transaction, so a failure at one table does not leave the ledger half
    // emptied.
    auto clearing = m_c.ledger.transaction(
        [](db::SqliteConnection &c) {
            // A table name cannot be bound as an SQL parameter, so it is quoted into the
            // statement.
            for (const QString &table : clearedTables())
                c.execute(QStringLiteral("DELETE FROM ") + db::quoteIdentifier(table));
        },
        { AppFailure(
            translate(QStringLiteral("Veriler temizlenemedi")), QStringLiteral("clear_failed")) });
    const Result<> cleared = co_await clearing;
    co_return cleared;
}

QCoro::Task<Result<>> SignOutGuard::wipeSecureStorage()
{
    SecureStore &secure = store();
    const auto failed = [](const AppException &why) {
        return Failure(StorageFailure(translate(QStringLiteral("Veriler silinemedi")),
            QStringLiteral("delete_all_failed"), db::failureText(why)));
    };
    QCoro::Task<Result<QStringList>> listing = secure.keys();
    const Result<QStringList> keys = co_await listing;
    if (keys.isFailure())
        co_return failed(keys.failure());
    for (const QString &key : keys.value()) {
        // Keys with the ledger prefix outlive the sign-out. The marker is passed over here, as its
        // place in the listing must not decide when it goes.
        if (key.startsWith(ledgerKeyPrefix) || key == markerKey)
            continue;
        QCoro::Task<Result<>> removing = secure.remove(key);
        const Result<> removed = co_await removing;
        // Stops at the first key that cannot be removed. Those already removed stay removed, and
        // the next run lists only what is left.
        if (removed.isFailure())
            co_return failed(removed.failure());
    }
    // The marker goes last: a wipe cut short before this point is finished at the next start.
    QCoro::Task<Result<>> unmarking = secure.remove(markerKey);
    const Result<> unmarked = co_await unmarking;
    // Reported as a failure although the rest is gone, because a marker that stays behind still
    // means a pending wipe.
    if (unmarked.isFailure())
        co_return failed(unmarked.failure());
    co_return Success();
}

QCoro::Task<void> SignOutGuard::stopSync()
{
    // The shared pointer keeps the engine alive until it has stopped.
    if (const std::shared_ptr<SignOutSync> engine = sync()) {
        QCoro::Task<void> stopping = engine->stopForWipe();
        co_await stopping;
    }
}

QCoro::Task<int> SignOutGuard::liveActionCount()
{
    const std::shared_ptr<SignOutSync> engine = sync();
    if (!engine)
        co_return 0;
    QCoro::Task<Result<int>> counting = engine->liveActionCount();
    const Result<int> live = co_await counting;
    // The count only serves the second question's text, so a failure is logged and given as 0
    // instead of blocking the question.
    if (live.isFailure()) {
        logLine(QStringLiteral("Bekleyen yükleme sayısı okunamadı: ")
            + db::failureText(live.failure()));
        co_return 0;
    }
    co_return live.value();
}

void SignOutGuard::forgetInMemoryState()
{
    // Each step has its own try, so one that throws neither keeps the others from running nor
    // stops signOutWithSyncGuard before finishSignedOut, at a point where the session has already
    // ended.
    try {
        settings().forgetCache();
    } catch (...) {
        logLine(QStringLiteral("Çıkış temizliği başarısız (işletme seçimi): ") + exceptionText());
    }
    try {
        // This run forgets the lock; the next start reads the stored switch again.
        AppLock::instance().reset();
    } catch (...) {
        logLine(QStringLiteral("Çıkış temizliği başarısız (uygulama kilidi): ") + exceptionText());
    }
    if (m_c.forgetHolders) {
        try {
            m_c.forgetHolders();
        } catch (...) {
            logLine(QStringLiteral("Çıkış temizliği başarısız (bellek): ") + exceptionText());
        }
    }
}

} // namespace kp

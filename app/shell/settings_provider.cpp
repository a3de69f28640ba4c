/*
 * Keeps the settings values and runs the cloud backup and restore of the current business.
 * backUp() and restore() go through runForCurrentBusiness, which lets one run at a time, and
 * runAction, which turns the outcome into one actionFinished signal. A backup passes through the
 * functions of ManualSync in order: upload, queued, followQueue, drain, hold; a restore is one
 * download whose time and cursor are then stored. These functions are handed to the constructor or
 * built from the app's sync services on first use. The provider may be destroyed during a wait, so
 * members are touched afterwards only once a QPointer has been checked.
 */
#include "shell/settings_provider.h"

#include "core/background_task.h"
#include "core/local_preferences.h"
#include "core/log.h"
#include "core/number_format.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/business/business_service.h"
#include "sync/action_queue_processor.h"
#include "sync/backup_status_service.h"
#include "sync/sync_service.h"

#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>

namespace kp {

namespace {

// Rethrows to reach the exception's type; anything not derived from std::exception has no text to
// read and gives "?".
QString exceptionText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("?");
    }
}

/// Why a backup or a restore cannot run without a signed-in account, as a sentence.
QString accountNeededText(bool upload)
{
    return upload ? translate(QStringLiteral("Buluta yedeklemek için bir hesapla giriş yapın; "
                                             "kayıtlarınız bu bilgisayarda duruyor."))
                  : translate(QStringLiteral("Buluttan indirmek için bir hesapla giriş yapın."));
}

// The code matters more than the text: uploadToCloud and downloadFromCloud recognise kNoSession
// from their first step and show accountNeededText instead. From drain the text itself reaches the
// user, and from queued it only means that no progress is counted.
FailureTag notStarted()
{
    return Failure(AppFailure(translate(QStringLiteral("Senkronizasyon henüz başlatılmadı")),
        QString::fromLatin1(sync::kNoSession)));
}

/// The engine's step, run once no other sync runs: a sync already under way (the one after a
/// sign-in, a save's upload) is waited for, so the backup or restore the user asked for runs
/// once it ends instead of being refused.
QCoro::Task<Result<sync::SyncReport>> onceIdle(
    std::function<QCoro::Task<Result<sync::SyncReport>>(sync::SyncService &)> step)
{
    // A weak pointer, as the engine may be destroyed during any of the waits below; each use after
    // a wait checks it again.
    const QPointer<sync::SyncService> engine = sync::SyncService::instance();
    for (;;) {
        // The wait ends at the signal or after five seconds, and isRunning is read again either
        // way, so a signal that never comes cannot hold the loop for good.
        while (engine && engine->isRunning())
            co_await qCoro(
                engine.data(), &sync::SyncService::runningChanged, std::chrono::seconds(5));
        if (!engine)
            co_return notStarted();
        QCoro::Task<Result<sync::SyncReport>> running = step(*engine);
        Result<sync::SyncReport> report = co_await running;
        // Another sync can still get in between the idle check and the step's own start. That one
        // refusal goes back to waiting, while any other result is returned. The step can therefore
        // run several times and must not use up what it captured.
        if (report.isFailure()
            && report.failure().hasCode(QString::fromLatin1(sync::kSyncInProgress)))
            continue;
        co_return report;
    }
}

} // namespace

ManualSync appManualSync()
{
    // Each function looks its service up when it is called, not here. A ManualSync made before the
    // services exist therefore works once they do; until then it answers with notStarted, an empty
    // hold or an empty connection.
    ManualSync s;
    s.upload = [](QString businessId) -> QCoro::Task<Result<int>> {
        QCoro::Task<Result<sync::SyncReport>> uploading
            = onceIdle([businessId](sync::SyncService &engine) {
                  return engine.uploadAllExclusive(businessId);
              });
        const Result<sync::SyncReport> report = co_await uploading;
        if (report.isFailure())
            co_return Failure(report.failure());
        co_return Success(report.value().uploadedCount);
    };
    s.drain = []() -> QCoro::Task<Result<int>> {
        sync::ActionQueueProcessor *queue = sync::ActionQueueProcessor::instance();
        if (!queue)
            co_return notStarted();
        // Asked for by the user: what waits out a back-off goes now too.
        QCoro::Task<Result<int>> making = queue->makeWaitingDueNow();
        // The result is not looked at: when the waiting actions could not be moved forward, the
        // drain still sends what is due.
        co_await making;
        QCoro::Task<Result<int>> draining = queue->drainBeforeSignOut(30'000);
        co_return co_await draining;
    };
    s.queued = []() -> QCoro::Task<Result<int>> {
        sync::ActionQueueProcessor *queue = sync::ActionQueueProcessor::instance();
        if (!queue)
            co_return notStarted();
        QCoro::Task<Result<int>> counting = queue->countLive();
        co_return co_await counting;
    };
    s.download
        = [](QString businessId) -> QCoro::Task<Result<std::pair<std::optional<QDateTime>, int>>> {
        QCoro::Task<Result<sync::SyncReport>> downloading
            = onceIdle([businessId](sync::SyncService &engine) {
                  return engine.downloadAllExclusive(businessId);
              });
        const Result<sync::SyncReport> report = co_await downloading;
        if (report.isFailure())
            co_return Failure(report.failure());
        // The mark goes first and the count second; downloadFromCloud reads them by that position.
        co_return Success(
            std::make_pair(report.value().highWaterMark, report.value().downloadedCount));
    };
    s.hold = [](QString businessId) -> QCoro::Task<UploadHold> {
        sync::BackupStatusService *status = sync::BackupStatusService::instance();
        if (!status)
            co_return UploadHold {};
        QCoro::Task<sync::BackupStatus> reading = status->getStatus(std::move(businessId));
        const sync::BackupStatus now = co_await reading;
        // Filled by position, so the order must match the fields of UploadHold.
        co_return UploadHold { now.refusedCount, now.refusedReason, now.isOnline,
            now.serverUnreachable };
    };
    s.followQueue = [](QObject *context, std::function<void()> listener) {
        sync::ActionQueueProcessor *queue = sync::ActionQueueProcessor::instance();
        if (!queue)
            return QMetaObject::Connection();
        // The context object bounds the connection: when it is destroyed, Qt drops the connection
        // and the listener with it.
        return QObject::connect(
            queue, &sync::ActionQueueProcessor::queueChanged, context, std::move(listener));
    };
    return s;
}

SettingsProvider::SettingsProvider(Preferences &preferences, QObject *parent)
    : QObject(parent)
    , m_prefs(preferences)
{
    m_signals.track();
}

// The functions given here are used in place of the app's, as sync() builds its own only when none
// are set.
SettingsProvider::SettingsProvider(Preferences &preferences, ManualSync sync, QObject *parent)
    : QObject(parent)
    , m_prefs(preferences)
    , m_sync(std::move(sync))
{
    m_signals.track();
}

ManualSync &SettingsProvider::sync()
{
    if (!m_sync)
        m_sync = appManualSync();
    return *m_sync;
}

QString SettingsProvider::lastSyncText() const
{
    if (!m_lastSync)
        return {};
    return translate(QStringLiteral("Son yedekleme: {0}"),
        { m_lastSync->toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")) });
}

QCoro::Task<void> SettingsProvider::load()
{
    // Published before reading and again at the end, so listeners see loading and then loaded or
    // error. A read that throws leaves the values read before it in place: if the low-stock read
    // fails, theme and notifications are already the stored ones.
    m_state = State::loading;
    m_signals.publish();
    try {
        const LocalPreferences stored(m_prefs);
        m_themeMode = stored.readThemeMode();
        m_notifications = stored.readNotificationsEnabled();
        m_lowStock = stored.readLowStockAlertEnabled();
        m_lastSync = stored.readLastSyncTime();
        m_cursor = stored.readSyncCursor();
        m_state = State::loaded;
    } catch (...) {
        m_error = exceptionText(std::current_exception());
        m_state = State::error;
    }
    m_signals.publish();
    co_return;
}

void SettingsProvider::reload()
{
    startInBackground(load(), QStringLiteral("⚠️ Ayarlar yüklenemedi: "));
}

void SettingsProvider::setNotificationsEnabled(bool enabled)
{
    m_notifications = enabled;
    LocalPreferences(m_prefs).writeNotificationsEnabled(enabled);
    m_signals.publish();
}

void SettingsProvider::setLowStockAlertEnabled(bool enabled)
{
    m_lowStock = enabled;
    LocalPreferences(m_prefs).writeLowStockAlertEnabled(enabled);
    m_signals.publish();
}

void SettingsProvider::updateSyncCursor(std::optional<QDateTime> cursor, const QString &businessId)
{
    // The cursor only moves forward. With 10:00 held, 09:30 and 10:00 are ignored and 10:05 is
    // kept and written; a missing new value changes nothing.
    if (!cursor || (m_cursor && *cursor <= *m_cursor))
        return;
    m_cursor = cursor;
    LocalPreferences(m_prefs).writeSyncCursor(*cursor, businessId);
}

// The share runs from 0 to 1 while records are being sent and is -1 when there is nothing to
// measure, as while preparing, downloading or after the end.
void SettingsProvider::setProgress(bool running, const QString &text, double share)
{
    m_running = running;
    m_progressText = text;
    m_progress = share;
    m_signals.publish();
}

// Leaves the running flag alone, so callers in this class follow it with setProgress(false). The
// message stays in m_error, where runAction picks it up.
void SettingsProvider::fail(const QString &message)
{
    m_error = message;
    m_signals.publish();
}

void SettingsProvider::noteSynced()
{
    // Set before the write, so the new time shows in this session even when it could not be
    // stored.
    m_lastSync = QDateTime::currentDateTime();
    // The records are safe whether or not the time of it can be kept: a failed write of the
    // time is logged and never turns the backup into a failure.
    try {
        LocalPreferences(m_prefs).writeLastSyncTime(*m_lastSync);
    } catch (...) {
        logError(QStringLiteral("⚠️ [SETTINGS] Son yedekleme zamanı yazılamadı: ")
            + exceptionText(std::current_exception()));
    }
}

QCoro::Task<bool> SettingsProvider::uploadToCloud(QString businessId)
{
    // The coroutine's frame can outlive the provider. The pointer turns null then, and each resume
    // below returns before touching a member.
    QPointer<SettingsProvider> self(this);
    logLine(QStringLiteral("🔄 [SETTINGS] uploadToCloud başlatıldı - businessId: ") + businessId);
    setProgress(true, translate(QStringLiteral("Kayıtlar hazırlanıyor…")), -1);
    try {
        QCoro::Task<Result<int>> queueing = sync().upload(businessId);
        const Result<int> queued = co_await queueing;
        if (!self)
            co_return false;
        logLine(QStringLiteral("🔄 [SETTINGS] Upload sonucu: ")
            + (queued.isSuccess() ? QStringLiteral("true") : QStringLiteral("false")));
        if (queued.isFailure()) {
            // The missing account comes first, then the failure's own message, and the general
            // sentence only when that message is empty.
            const QString message = queued.failure().hasCode(QString::fromLatin1(sync::kNoSession))
                ? accountNeededText(true)
                : queued.failure().message().isEmpty()
                ? translate(QStringLiteral("Yükleme başarısız"))
                : queued.failure().message();
            logError(QStringLiteral("❌ [SETTINGS] Upload hatası: ") + message
                + QStringLiteral(" · ") + queued.failure().code().value_or(QString()));
            fail(message);
            setProgress(false, {}, -1);
            co_return false;
        }

        // The queue sends them now; each change of it moves the progress.
        QCoro::Task<Result<int>> countingStart = sync().queued();
        const Result<int> atStart = co_await countingStart;
        if (!self)
            co_return false;
        // A failed count gives 0, which switches showSent off: the backup goes on and keeps the
        // preparing text.
        const int total = atStart.isSuccess() ? atStart.value() : 0;
        const auto showSent = [self, total](int left) {
            if (!self || total <= 0)
                return;
            // With a total of 40 and 10 left this shows 30 / 40 and a share of 0.75. Records
            // queued meanwhile can push the rest above the total: 45 left would give -5, which is
            // clamped to 0.
            const int sent = std::clamp(total - left, 0, total);
            self->setProgress(true,
                translate(QStringLiteral("Gönderiliyor: {0} / {1}"), { sent, total }),
                double(sent) / total);
        };
        showSent(total);
        // Lets one count run at a time; a queue change that arrives during a count starts no
        // second one. The flag is shared because the counting task may outlive this coroutine.
        auto counting = std::make_shared<bool>(false);
        QMetaObject::Connection following;
        // Connected before the drain starts, so its first changes already move the progress.
        if (sync().followQueue)
            following = sync().followQueue(this, [self, showSent, counting] {
                if (*counting)
                    return;
                *counting = true;
                // The values are passed as parameters, not captured: parameters are kept in the
                // coroutine's frame, while captures would go away with this temporary lambda at
                // the first wait.
                startInBackground(
                    [](QPointer<SettingsProvider> owner, std::function<void(int)> show,
                        std::shared_ptr<bool> busy) -> QCoro::Task<void> {
                        if (!owner) {
                            *busy = false;
                            co_return;
                        }
                        QCoro::Task<Result<int>> now = owner->sync().queued();
                        const Result<int> left = co_await now;
                        *busy = false;
                        // The flag is already lowered here, so a failed count does not block the
                        // next one; it merely leaves the progress as it was.
                        if (owner && left.isSuccess())
                            show(left.value());
                    }(self, showSent, counting),
                    QStringLiteral("⚠️ [SETTINGS] İlerleme okunamadı: "),
                    BackgroundFailure::line);
            });
        QCoro::Task<Result<int>> draining = sync().drain();
        const Result<int> left = co_await draining;
        if (!self)
            co_return false;
        // Following must end before the closing setProgress(false), since a later queue change
        // would start a new count whose showSent sets the running flag again.
        disconnect(following);
        // Stays empty only when nothing is left to explain; an empty message is what marks the
        // backup as done below.
        QString message;
        if (left.isFailure()) {
            message = left.failure().message().isEmpty()
                ? translate(QStringLiteral("Yedekleme başarısız"))
                : left.failure().message();
        } else {
            // Records the server refused for good are not queued any more, yet not on the
            // server either: the backup is not done while any is left.
            QCoro::Task<QString> explaining = heldBackText(businessId, left.value());
            message = co_await explaining;
            if (!self)
                co_return false;
        }
        if (!message.isEmpty()) {
            logError(QStringLiteral("❌ [SETTINGS] Upload hatası: ") + message);
            fail(message);
            setProgress(false, {}, -1);
            co_return false;
        }
        // Reached only after the queue was drained and heldBackText found neither waiting nor
        // refused records, so the time shown is that of a complete backup.
        noteSynced();
        logLine(QStringLiteral("✅ [SETTINGS] Upload başarılı: ") + QString::number(queued.value()));
        setProgress(false, {}, -1);
        co_return true;
    } catch (...) {
        // An exception can also arrive after the provider is gone, so the check comes before any
        // member is used.
        if (!self)
            co_return false;
        const QString error = exceptionText(std::current_exception());
        logError(QStringLiteral("❌ [SETTINGS] Upload exception: ") + error);
        fail(translate(QStringLiteral("Beklenmeyen hata: {0}"), { error }));
        setProgress(false, {}, -1);
        co_return false;
    }
}

QCoro::Task<bool> SettingsProvider::downloadFromCloud(QString businessId)
{
    QPointer<SettingsProvider> self(this);
    // The download reports no steps in between, so the share stays at -1 until it ends.
    setProgress(true, translate(QStringLiteral("Veriler indiriliyor…")), -1);
    try {
        QCoro::Task<Result<std::pair<std::optional<QDateTime>, int>>> downloading
            = sync().download(businessId);
        const Result<std::pair<std::optional<QDateTime>, int>> report = co_await downloading;
        if (!self)
            co_return false;
        if (report.isFailure()) {
            fail(report.failure().hasCode(QString::fromLatin1(sync::kNoSession))
                    ? accountNeededText(false)
                    : report.failure().message().isEmpty()
                    ? translate(QStringLiteral("İndirme başarısız"))
                    : report.failure().message());
            setProgress(false, {}, -1);
            co_return false;
        }
        // Stored before returning true, because runAction then builds its message from them
        // through restoredText().
        m_restoredCount = report.value().second;
        m_restoredUpTo = report.value().first;
        noteSynced();
        // Moved only after a successful download, and not at all when the report carries no mark.
        updateSyncCursor(report.value().first, businessId);
        setProgress(false, {}, -1);
        co_return true;
    } catch (...) {
        if (!self)
            co_return false;
        const QString error = exceptionText(std::current_exception());
        logError(QStringLiteral("❌ [SETTINGS] SettingsProvider.downloadFromCloud: ") + error);
        fail(translate(QStringLiteral("Beklenmeyen hata: {0}"), { error }));
        setProgress(false, {}, -1);
        co_return false;
    }
}

// Gives the reason why a backup is not complete, or an empty text when it is. After its wait it
// reads only its own locals, so it needs no check of the provider; the caller makes that check.
QCoro::Task<QString> SettingsProvider::heldBackText(QString businessId, int left)
{
    UploadHold hold;
    if (sync().hold) {
        QCoro::Task<UploadHold> reading = sync().hold(businessId);
        hold = co_await reading;
    }
    // Asked before the number left, because refused records are not part of it: with 2 refused and
    // 0 left the backup still counts as failed.
    if (hold.refusedCount > 0)
        co_return translate(QStringLiteral("{0} kayıt sunucu tarafından reddedildi: {1}. Bu "
                                           "kayıtlar bu bilgisayarda duruyor; kendiliğinden "
                                           "yeniden gönderilmez."),
            { groupThousands(QString::number(hold.refusedCount)), hold.refusedReason });
    if (left <= 0)
        co_return QString();
    const QString count = groupThousands(QString::number(left));
    // Being offline is named before an unreachable server, since it is the cause the user can do
    // something about. With 3 left and a connection to a server that answers, the last sentence
    // applies.
    if (!hold.online)
        co_return translate(QStringLiteral("{0} kayıt henüz sunucuya ulaşmadı. İnternet "
                                           "bağlantınızı kontrol edin; kayıtlar sırada bekliyor "
                                           "ve bağlantı gelince gönderilir."),
            { count });
    if (hold.serverUnreachable)
        co_return translate(QStringLiteral("{0} kayıt henüz sunucuya ulaşmadı: sunucu şu an "
                                           "yanıt vermiyor. Kayıtlar sırada bekliyor ve sunucu "
                                           "yanıt verince gönderilir."),
            { count });
    co_return translate(QStringLiteral("{0} kayıt henüz sunucuya ulaşmadı: sunucu şimdilik "
                                       "kabul etmedi. Kayıtlar sırada bekliyor ve biraz sonra "
                                       "yeniden gönderilir."),
        { count });
}

QString SettingsProvider::restoredText() const
{
    // A successful download of zero records ends here, so the user is told that the data on this
    // computer was left as it is.
    if (m_restoredCount <= 0)
        return translate(QStringLiteral("Bulutta bu işletmenin kaydı yok; bu bilgisayardaki "
                                        "veriler olduğu gibi duruyor."));
    const QString count = groupThousands(QString::number(m_restoredCount));
    if (!m_restoredUpTo)
        return translate(QStringLiteral("Buluttan {0} kayıt geri yüklendi."), { count });
    return translate(QStringLiteral("Buluttan {0} kayıt geri yüklendi; en yenisi {1} tarihli."),
        { count, m_restoredUpTo->toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")) });
}

void SettingsProvider::backUp()
{
    runForCurrentBusiness(true);
}

void SettingsProvider::restore()
{
    runForCurrentBusiness(false);
}

void SettingsProvider::runForCurrentBusiness(bool upload)
{
    // A second request during a run is dropped without a signal. The flag is up in time because a
    // QCoro task starts at once and both cloud methods set it before their first wait.
    if (m_running)
        return;
    const QString businessId = StateHolders::instance().get<BusinessService>().currentBusinessId();
    if (businessId.isEmpty()) {
        // Nothing has started at this point, so the signal is sent directly and no progress needs
        // to be reset.
        emit actionFinished(false, translate(QStringLiteral("Lütfen önce bir işletme seçin")));
        return;
    }
    startInBackground(runAction(businessId, upload), QStringLiteral("❌ [SETTINGS] Yedekleme: "));
}

QCoro::Task<void> SettingsProvider::runAction(QString businessId, bool upload)
{
    QPointer<SettingsProvider> self(this);
    QCoro::Task<bool> running = upload ? uploadToCloud(businessId) : downloadFromCloud(businessId);
    const bool done = co_await running;
    // With the provider gone there is nobody to send the signal, so the outcome is dropped.
    if (!self)
        co_return;
    if (done)
        emit actionFinished(true,
            // Marks the app's fonts draw; a colour emoji would show as an empty box.
            QStringLiteral("✓ ")
                + (upload ? translate(QStringLiteral("Veriler başarıyla yedeklendi"))
                          : restoredText()));
    else
        emit actionFinished(false,
            QStringLiteral("✕ ")
                + (m_error.isEmpty()
                        ? (upload ? translate(QStringLiteral("Yedekleme başarısız"))
                                  : translate(QStringLiteral("Geri yükleme başarısız")))
                        : m_error));
}

} // namespace kp

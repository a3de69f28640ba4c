/*
 * Keeps the device's push token in step with the sign-in state and turns arriving messages into
 * local notifications or listener calls. start() hooks the messaging callbacks, picks up the
 * message that launched the program, then follows the auth state. Tokens go through
 * registerToken() or the refresh callback into saveToken(), which writes them by rpc. A sign-out
 * parks its running release in m_pendingRelease, and the next registration waits for it. Without a
 * messaging layer, start() and the token's registration and release return at once.
 */
#include "features/home/push_service.h"

#include "backend_client/platform_record.h"
#include "core/background_task.h"
#include "core/exception_text.h"
#include "core/log.h"
#include "core/stable_hash.h"
#include "features/home/notification_service.h"

#include <QJsonObject>
#include <QPointer>
#include <QTimer>

namespace kp {

PushService::PushService(PushMessaging *messaging, BackendClient &backend,
    NotificationService &notifications, QString platform, QObject *parent)
    : QObject(parent)
    , m_messaging(messaging)
    , m_backend(backend)
    , m_notifications(notifications)
    , m_platform(std::move(platform))
{ }

PushService &PushService::instance()
{
    // The desktop build has no push messaging.
    static PushService service(nullptr, BackendClient::instance(), NotificationService::instance(),
        PlatformRecorder::platformName());
    return service;
}

QCoro::Task<void> PushService::start()
{
    if (m_started || !canRun())
        co_return;
    // Set before the first co_await, so a second call made while this one is suspended returns and
    // the callbacks are not hooked twice.
    m_started = true;
    QPointer<PushService> self(this);
    try {
        co_await m_notifications.createTeamChannel();
        // The callbacks hold a QPointer because the messaging layer is not owned here and may
        // outlive the service.
        m_messaging->listen(
            [self](PushMessage message) {
                if (self)
                    startInBackground(self->onForegroundMessage(std::move(message)),
                        QStringLiteral("📲 Push mesajı gösterilemedi: "), BackgroundFailure::line);
            },
            [self](PushMessage message) {
                if (self && self->m_tap)
                    self->m_tap(message.data);
            },
            [self](QString token) {
                if (self)
                    startInBackground(self->saveToken(token),
                        QStringLiteral("📲 Push anahtarı sunucuya yazılamadı: "),
                        BackgroundFailure::line);
            });
        if (const std::optional<PushMessage> launched = co_await m_messaging->initialMessage()) {
            const QVariantMap data = launched->data;
            // m_tap is read when the timer fires, so a listener set within these two seconds still
            // gets the launching message.
            QTimer::singleShot(2000, this, [this, data] {
                if (m_tap)
                    m_tap(data);
            });
        }
        // A session that already exists is handled by the check below, a later one by this event.
        connect(&m_backend, &BackendClient::authStateChanged, this,
            [this](AuthEvent event, std::optional<BackendSession> session) {
                startInBackground(onAuthChanged(event, session),
                    QStringLiteral("📲 Push anahtarı alınamadı: "), BackgroundFailure::line);
            });
        if (m_backend.isSignedIn())
            co_await registerToken();
    } catch (...) {
        logLine(QStringLiteral("📲 Push servisi başlatılamadı: ") + exceptionText());
    }
}

QCoro::Task<void> PushService::onAuthChanged(AuthEvent event, std::optional<BackendSession> session)
{
    // At sign-out the task is stored, not awaited. A QCoro task runs at once up to its first
    // suspension, so the release is already under way by then.
    if ((event == AuthEvent::initialSession || event == AuthEvent::signedIn) && session)
        co_await registerToken();
    else if (event == AuthEvent::signedOut)
        m_pendingRelease.emplace(releaseToken());
}

QCoro::Task<void> PushService::registerToken()
{
    if (!canRun())
        co_return;
    try {
        // A registration that starts while the old token is released waits for it, so the
        // new token is never deleted right after it was written.
        if (m_pendingRelease) {
            // Moved out and reset before waiting, so a second registration starting meanwhile does
            // not await the same task.
            QCoro::Task<void> release = std::move(*m_pendingRelease);
            m_pendingRelease.reset();
            co_await std::move(release);
        }
        const std::optional<QString> token = co_await m_messaging->token();
        if (token && !token->isEmpty())
            co_await saveToken(*token);
    } catch (...) {
        logLine(QStringLiteral("📲 Push anahtarı alınamadı: ") + exceptionText());
    }
}

QCoro::Task<void> PushService::saveToken(QString token)
{
    // A token refreshed while signed out is dropped here; the next sign-in fetches the current one
    // through registerToken().
    if (!m_backend.isSignedIn())
        co_return;
    QString procedure = QStringLiteral("push_token_kaydet");
    QJsonObject params;
    params.insert(QStringLiteral("p_token"), token);
    params.insert(QStringLiteral("p_platform"), m_platform);
    const Result<QJsonValue> saved
        = co_await m_backend.rpc(std::move(procedure), std::move(params));
    if (saved.isFailure())
        logLine(
            QStringLiteral("📲 Push anahtarı sunucuya yazılamadı: ") + saved.failure().toString());
}

QCoro::Task<void> PushService::releaseToken()
{
    if (!canRun())
        co_return;
    try {
        co_await m_messaging->deleteToken();
    } catch (...) {
        logLine(QStringLiteral("📲 Push anahtarı bırakılamadı: ") + exceptionText());
    }
}

QCoro::Task<void> PushService::refreshTokenRegistration()
{
    if (!m_started || !canRun() || !m_backend.isSignedIn())
        co_return;
    co_await registerToken();
}

QCoro::Task<void> PushService::onForegroundMessage(PushMessage message)
{
    // Only a real string counts, since toString() would also turn a number into text. Otherwise
    // kind is nullopt, which equals no literal.
    const QVariant tip = message.data.value(QStringLiteral("tip"));
    const std::optional<QString> kind = tip.typeId() == QMetaType::QString
        ? std::optional<QString>(tip.toString())
        : std::nullopt;
    if (kind == QStringLiteral("ekip_katilim") && m_join)
        m_join();
    // The join listener has already run here, so a data-only join request still reaches it without
    // showing a notification.
    if (!message.hasNotification)
        co_return;
    // The same message id gives the same notification id each time; without one, the identity
    // number keeps messages apart.
    const int id = stableStringHash(
        message.messageId.value_or(QString::number(message.notificationIdentity)));
    const QString title = message.title && !message.title->isEmpty()
        ? *message.title
        : QStringLiteral("Kalvoren Plus");
    co_await m_notifications.showNow(id, title, message.body.value_or(QString()), kind);
}

} // namespace kp

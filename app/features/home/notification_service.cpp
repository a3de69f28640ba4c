/*
 * Passes requests to schedule, show, cancel and ask about local notifications to the platform
 * layer, and reports the outcomes as analytics events. With no platform the operations return
 * early. Otherwise all but cancelling await initialize() first, which does its work once and is
 * tried again by the next call after a failure. Exceptions from the platform are caught and
 * logged, so callers see only false, an empty optional or nothing. The payload string given at
 * scheduling or showing comes back on a tap or launch, and notificationKindKey() turns it into the
 * kind sent with the events.
 */
#include "features/home/notification_service.h"

#include "core/analytics_service.h"
#include "core/clock.h"
#include "core/exception_text.h"
#include "core/log.h"
#include "core/translation_service.h"

#include <QTimeZone>

namespace kp {

NotificationChannel reminderChannel()
{
    return { QStringLiteral("route_reminders"), translate(QStringLiteral("Rota hatırlatıcıları")),
        translate(QStringLiteral("Sipariş hazırlama ve teslim hatırlatmaları")), QString() };
}

NotificationChannel teamChannel()
{
    return { QStringLiteral("ekip_hareketleri_v2"), translate(QStringLiteral("Ekip hareketleri")),
        translate(QStringLiteral("Personelin sahada girdiği tahsilat, sipariş ve ziyaretler")),
        translate(QStringLiteral("Ekip hareketi")) };
}

QString notificationKindKey(const std::optional<QString> &payload)
{
    // A missing payload and an empty one count as the same unknown kind.
    if (!payload || payload->isEmpty())
        return QStringLiteral("bilinmiyor");
    const QString &p = *payload;
    // Matched by prefix, so whatever follows the colon does not change the kind: "durtu:abc" gives
    // "ogretici".
    if (p.startsWith(QStringLiteral("durtu:")))
        return QStringLiteral("ogretici");
    if (p == QStringLiteral("gunluk_kayit"))
        return QStringLiteral("gunluk_kayit");
    if (p == QStringLiteral("kayit_ol"))
        return QStringLiteral("kayit_hatirlatma");
    if (p == QStringLiteral("receivables"))
        return QStringLiteral("tahsilat");
    if (p == QStringLiteral("ekip_katilim") || p.startsWith(QStringLiteral("ekip_")))
        return QStringLiteral("ekip");
    if (p.startsWith(QStringLiteral("geri_kazanim")))
        return QStringLiteral("geri_kazanim");
    // Any other non-empty payload counts as an order reminder. A new payload kind without its own
    // branch above is therefore reported here; "ekip" without the underscore also ends up here.
    return QStringLiteral("siparis_hatirlatma");
}

// The platform and clock are borrowed, not owned, and must outlive the service. A null clock falls
// back to the system clock.
NotificationService::NotificationService(
    LocalNotificationPlatform *platform, Clock *clock, EventSink events)
    : m_platform(platform)
    , m_clock(clock ? clock : &Clock::system())
    , m_events(std::move(events))
{
    // After this m_events is never empty, so the methods call it without a check; calling an empty
    // std::function would throw.
    if (!m_events)
        m_events = [](const QString &name, const QVariantMap &parameters) {
            AnalyticsService::instance().logEvent(name, parameters);
        };
}

NotificationService &NotificationService::instance()
{
    // The desktop build has no local-notification layer.
    static NotificationService service;
    return service;
}

void NotificationService::logKindEvent(const QString &name, const std::optional<QString> &payload)
{
    m_events(name, { { QStringLiteral("tur"), notificationKindKey(payload) } });
}

QCoro::Task<void> NotificationService::initialize()
{
    // After a failed attempt m_initialized stays false, so the next operation tries again.
    if (m_initialized || isDesktop())
        co_return;
    try {
        const std::optional<QString> zone = m_platform->localTimeZone();
        if (!zone || zone->isEmpty())
            throw std::runtime_error("yerel saat dilimi bilinmiyor");
        // The zone is checked before anything is stored, because scheduleAt() builds a QTimeZone
        // from m_zone without checking it again.
        if (!QTimeZone(zone->toUtf8()).isValid())
            throw std::runtime_error(("bilinmeyen saat dilimi: " + zone->toStdString()).c_str());
        // The callback holds a plain pointer to this service, so the service must live as long as
        // the platform may deliver taps.
        m_platform->initialize(
            [this](std::optional<QString> payload) { onNotificationResponse(payload); });
        // Set only once the platform has initialized without throwing, so m_initialized being true
        // implies a valid m_zone.
        m_zone = *zone;
        m_initialized = true;
        logLine(QStringLiteral("🔔 Bildirim servisi hazır (") + m_zone + QLatin1Char(')'));
    } catch (...) {
        logError(QStringLiteral("❌ Bildirim servisi başlatılamadı: ") + exceptionText());
    }
}

QCoro::Task<bool> NotificationService::scheduleAt(
    int id, QString title, QString body, QDateTime when, std::optional<QString> payload)
{
    if (isDesktop())
        co_return false;
    co_await initialize();
    if (!m_initialized)
        co_return false;
    // A time equal to now is refused as well, not just an earlier one.
    if (!(when > m_clock->now())) {
        logLine(QStringLiteral("⚠️ Geçmiş zamana hatırlatıcı kurulmadı: ")
            + when.toString(Qt::ISODate));
        co_return false;
    }
    try {
        // The conversion keeps the instant and changes only the wall-clock reading: 09:00 UTC is
        // handed over as 12:00 for Europe/Istanbul.
        const QDateTime local = when.toTimeZone(QTimeZone(m_zone.toUtf8()));
        m_platform->schedule(id, title, body, local, payload, reminderChannel());
    } catch (...) {
        logError(QStringLiteral("❌ Hatırlatıcı kurulamadı: ") + exceptionText());
        co_return false;
    }
    logLine(QStringLiteral("⏰ Hatırlatıcı kuruldu: ") + title + QStringLiteral(" → ")
        + when.toString(Qt::ISODate));
    // Reached only when the platform's schedule call did not throw, so refused and failed
    // reminders are not counted as planned.
    logKindEvent(QStringLiteral("yerel_bildirim_planlandi"), payload);
    co_return true;
}

QCoro::Task<void> NotificationService::cancelReminder(int id)
{
    if (isDesktop())
        co_return;
    // Unlike the other operations this does not wait for initialize(), so the cancel reaches the
    // platform even if the service never became ready.
    try {
        m_platform->cancel(id);
    } catch (...) {
        logError(QStringLiteral("❌ Hatırlatıcı iptal edilemedi: ") + exceptionText());
    }
}

QCoro::Task<void> NotificationService::showNow(
    int id, QString title, QString body, std::optional<QString> payload)
{
    if (isDesktop())
        co_return;
    co_await initialize();
    if (!m_initialized)
        co_return;
    try {
        m_platform->show(id, title, body, payload, teamChannel());
        logKindEvent(QStringLiteral("yerel_bildirim_gosterildi"), payload);
    } catch (...) {
        logError(QStringLiteral("❌ Bildirim gösterilemedi: ") + exceptionText());
    }
}

QCoro::Task<void> NotificationService::createTeamChannel()
{
    if (isDesktop())
        co_return;
    co_await initialize();
    if (!m_initialized)
        co_return;
    try {
        // Uses the same teamChannel() description as showNow(), which keeps the channel id
        // identical in both places.
        m_platform->createChannel(teamChannel());
    } catch (...) {
        logError(QStringLiteral("❌ Ekip bildirim kanalı oluşturulamadı: ") + exceptionText());
    }
}

QCoro::Task<bool> NotificationService::requestNotificationPermission(QString source)
{
    if (isDesktop())
        co_return false;
    co_await initialize();
    // Sent even if initialization failed, so that a question event is paired with the result event
    // below.
    m_events(QStringLiteral("bildirim_izni_soruldu"), { { QStringLiteral("kaynak"), source } });
    bool granted = false;
    try {
        // Throwing joins the platform's own failure path: the error is logged and the result is
        // reported as "reddedildi".
        if (!m_initialized)
            throw std::runtime_error("bildirim servisi hazır değil");
        granted = m_platform->requestPermission();
    } catch (...) {
        logError(QStringLiteral("❌ Bildirim izni istenemedi: ") + exceptionText());
        granted = false;
    }
    m_events(QStringLiteral("bildirim_izni_sonucu"),
        { { QStringLiteral("kaynak"), source },
            { QStringLiteral("sonuc"),
                granted ? QStringLiteral("izin_verildi") : QStringLiteral("reddedildi") } });
    co_return granted;
}

QCoro::Task<bool> NotificationService::permissionGranted()
{
    if (isDesktop())
        co_return false;
    co_await initialize();
    try {
        if (!m_initialized)
            throw std::runtime_error("bildirim servisi hazır değil");
        co_return m_platform->permissionEnabled();
    } catch (...) {
        // A state that could not be read is answered as false, so false does not prove that the
        // user refused.
        logLine(QStringLiteral("⚠️ Bildirim izni durumu okunamadı: ") + exceptionText());
    }
    co_return false;
}

QCoro::Task<std::optional<QString>> NotificationService::launchNotificationPayload()
{
    if (isDesktop())
        co_return std::nullopt;
    co_await initialize();
    try {
        if (!m_initialized)
            throw std::runtime_error("bildirim servisi hazır değil");
        const auto [launched, payload] = m_platform->launchDetails();
        if (!launched)
            co_return std::nullopt;
        // A launch without a payload sends no event and returns an empty optional, which the
        // caller cannot tell from an ordinary start.
        if (payload)
            logKindEvent(QStringLiteral("yerel_bildirim_acildi"), payload);
        std::optional<QString> result = payload;
        co_return result;
    } catch (...) {
        logLine(QStringLiteral("⚠️ Açılış bildirimi okunamadı: ") + exceptionText());
    }
    co_return std::nullopt;
}

void NotificationService::onNotificationResponse(const std::optional<QString> &payload)
{
    // A tap without a payload is neither counted nor passed on. With one, the event is sent first
    // and does not depend on a listener being set.
    if (!payload)
        return;
    logKindEvent(QStringLiteral("yerel_bildirim_acildi"), payload);
    if (m_tapListener)
        m_tapListener(*payload);
}

} // namespace kp

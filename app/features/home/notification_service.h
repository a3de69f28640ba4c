#pragma once

// The one door to local notifications: the scheduled reminders (daily records, overdue
// collections, orders), team activity and push messages, the permission questions, and the
// payload of a tapped notification. It defines the two channels, the payload kinds and the
// analytics events of scheduling, showing and opening.
//
// Notifications exist on phones and tablets only. On the desktop every operation returns at
// once without touching the platform: scheduling answers false, showing and cancelling do
// nothing, both permission questions answer false and there is no launch payload. The same
// code runs on phones over the platform's local-notification layer (LocalNotificationPlatform);
// tests drive that path with a recording platform of their own.
//
//   const bool planned = co_await NotificationService::instance().scheduleAt(id, t, b, when, p);

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

class Clock;

/// How one notification is presented (the platform keeps its defaults for anything else).
struct NotificationChannel
{
    QString id;
    QString name;
    QString description;
    QString ticker;
};
/// "route_reminders": every scheduled reminder (translated name and description).
NotificationChannel reminderChannel();
/// "ekip_hareketleri_v2": everything shown at once, with the ticker "Ekip hareketi".
NotificationChannel teamChannel();

/// The phone's local-notification layer.
class LocalNotificationPlatform
{
public:
    virtual ~LocalNotificationPlatform() = default;
    /// The device's IANA zone name; none when the platform cannot tell.
    virtual std::optional<QString> localTimeZone() = 0;
    /// Prepares the platform; taps are handed to onTap with their payload (which may be none).
    virtual void initialize(std::function<void(std::optional<QString>)> onTap) = 0;
    virtual void schedule(int id, const QString &title, const QString &body, const QDateTime &when,
        const std::optional<QString> &payload, const NotificationChannel &channel)
        = 0;
    virtual void show(int id, const QString &title, const QString &body,
        const std::optional<QString> &payload, const NotificationChannel &channel)
        = 0;
    virtual void cancel(int id) = 0;
    virtual void createChannel(const NotificationChannel &channel) = 0;
    virtual bool requestPermission() = 0;
    virtual bool permissionEnabled() = 0;
    /// Whether a notification launched the program, and its payload.
    virtual std::pair<bool, std::optional<QString>> launchDetails() = 0;
};

/// The analytics kind of a payload: "bilinmiyor", "ogretici", "gunluk_kayit",
/// "kayit_hatirlatma", "tahsilat", "ekip", "geri_kazanim" or "siparis_hatirlatma".
QString notificationKindKey(const std::optional<QString> &payload);

class NotificationService
{
public:
    using EventSink = std::function<void(const QString &name, const QVariantMap &parameters)>;

    /// A service over a platform; a null platform is the desktop, where nothing is shown.
    /// Events go to the analytics facade unless a sink is given.
    explicit NotificationService(LocalNotificationPlatform *platform = nullptr,
        Clock *clock = nullptr, EventSink events = {});

    /// The program's service: the desktop's (no platform) in this build.
    static NotificationService &instance();

    bool isDesktop() const { return m_platform == nullptr; }
    bool initialized() const { return m_initialized; }

    QCoro::Task<void> initialize();
    /// Schedules one notification at a local time strictly after now; true when scheduled.
    /// A newer schedule of the same id replaces the older one.
    QCoro::Task<bool> scheduleAt(
        int id, QString title, QString body, QDateTime when, std::optional<QString> payload);
    QCoro::Task<void> cancelReminder(int id);
    QCoro::Task<void> showNow(
        int id, QString title, QString body, std::optional<QString> payload = std::nullopt);
    QCoro::Task<void> createTeamChannel();
    /// Asks for the permission; `source` names the place that asks (analytics).
    QCoro::Task<bool> requestNotificationPermission(QString source);
    QCoro::Task<bool> permissionGranted();
    QCoro::Task<std::optional<QString>> launchNotificationPayload();

    /// Called with the payload of a tapped notification (set by the app root on phones).
    void setTapListener(std::function<void(QString)> listener)
    {
        m_tapListener = std::move(listener);
    }
    /// The platform's tap callback.
    void onNotificationResponse(const std::optional<QString> &payload);

private:
    void logKindEvent(const QString &name, const std::optional<QString> &payload);

    LocalNotificationPlatform *m_platform;
    Clock *m_clock;
    EventSink m_events;
    bool m_initialized = false;
    QString m_zone;
    std::function<void(QString)> m_tapListener;
};

} // namespace kp

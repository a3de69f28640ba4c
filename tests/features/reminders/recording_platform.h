/*
 * Lets tests run the notification service without a phone by implementing its platform interface
 * in memory. Requests end up in public containers, while the public fields zone, grant and launch
 * supply the answers and may be changed between calls. Taps are simulated by calling the stored
 * tap function once initialize() has set it.
 */
#pragma once

// A phone's local-notification layer that records what the program asks of it.

#include "features/home/notification_service.h"

#include <QMap>
#include <QStringList>

namespace kp::test {

class RecordingPlatform : public LocalNotificationPlatform
{
public:
    std::optional<QString> localTimeZone() override { return zone; }
    void initialize(std::function<void(std::optional<QString>)> onTap) override
    {
        ++initializations;
        tap = std::move(onTap);
    }
    void schedule(int id, const QString &title, const QString &body, const QDateTime &when,
        const std::optional<QString> &payload, const NotificationChannel &channel) override
    {
        // A second reminder with the same id replaces the first, so the map holds what would still
        // be pending. A missing payload is stored as a null string.
        scheduled.insert(id, { title, body, when, payload.value_or(QString()), channel.id });
        log << QStringLiteral("schedule %1").arg(id);
    }
    void show(int id, const QString &title, const QString &body,
        const std::optional<QString> &payload, const NotificationChannel &channel) override
    {
        // Kept as one line of channel, id, title and body. Shown notifications do not enter log,
        // and the payload is not recorded.
        shown << QStringLiteral("%1 %2 %3: %4").arg(channel.id).arg(id).arg(title, body);
        Q_UNUSED(payload);
    }
    void cancel(int id) override
    {
        scheduled.remove(id);
        // Logged even when no reminder has this id, so tests can count cancellations that had
        // nothing to remove.
        log << QStringLiteral("cancel %1").arg(id);
    }
    void createChannel(const NotificationChannel &channel) override { channels << channel.id; }
    bool requestPermission() override { return grant; }
    bool permissionEnabled() override { return grant; }
    std::pair<bool, std::optional<QString>> launchDetails() override { return launch; }

    struct Scheduled
    {
        QString title;
        QString body;
        QDateTime when;
        QString payload;
        QString channel;
    };
    std::optional<QString> zone = QStringLiteral("Europe/Istanbul");
    bool grant = true;
    std::pair<bool, std::optional<QString>> launch { false, std::nullopt };
    int initializations = 0;
    std::function<void(std::optional<QString>)> tap;
    QMap<int, Scheduled> scheduled;
    QStringList shown;
    QStringList channels;
    QStringList log;
};

} // namespace kp::test

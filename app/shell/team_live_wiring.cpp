#include "shell/team_live_wiring.h"

#include "backend/backend_client.h"
#include "backend/session_user.h"
#include "core/background_task.h"
#include "core/clock.h"
#include "core/state_holders.h"
#include "database/database_handle.h"
#include "features/business/team_activity_feed.h"
#include "features/business/team_service.h"
#include "features/home/notification_service.h"
#include "sync/realtime_sync_service.h"

#include <QCoreApplication>

namespace kp {

namespace {

/// The feed's notifications go through the notification service, which shows nothing on the
/// desktop; the feed's decisions stay the same everywhere.
class ServiceTeamNotifications : public TeamNotificationPort
{
public:
    void show(
        const TeamActivityChannel &, int id, const QString &title, const QString &body) override
    {
        startInBackground(NotificationService::instance().showNow(id, title, body),
            QStringLiteral("🔔 [EKİP] Bildirim üretilemedi: "), BackgroundFailure::line);
    }
};

} // namespace

void wireTeamToLiveSync(
    sync::RealtimeSyncService &live, TeamService &team, TeamActivityNotifier &feed)
{
    TeamActivityNotifier *notifier = &feed;
    QObject::connect(&live, &sync::RealtimeSyncService::changeEvents, &team,
        [&team, &live, notifier](const sync::RealtimeChangeEvent &event) {
            if (event.table == QLatin1String("business_members")) {
                team.onMembershipChanged(live.businessId());
                return;
            }
            startInBackground(notifier->onRowChange(event.table,
                                  event.type == sync::SyncEventType::remove, event.record),
                QStringLiteral("🔔 [EKİP] Akış hatası: "), BackgroundFailure::line);
        });
    QObject::connect(&live, &sync::RealtimeSyncService::statusChanged, notifier,
        [&live, notifier](sync::RealtimeSyncService::Status status) {
            if (status == sync::RealtimeSyncService::Status::connected)
                startInBackground(notifier->start(live.businessId()),
                    QStringLiteral("🔔 [EKİP] Akış hatası: "), BackgroundFailure::line);
            else if (status == sync::RealtimeSyncService::Status::disconnected)
                notifier->stop();
        });
}

void wireAppTeamToLiveSync(sync::RealtimeSyncService &live)
{
    TeamService &team = StateHolders::instance().get<TeamService>();
    static ServiceTeamNotifications notifications;
    auto *feed = new TeamActivityNotifier(
        team.repository(), db::DatabaseHandle(), Clock::system(), notifications,
        [] { return sessionUserId(BackendClient::instance()).value_or(QString()); },
        QCoreApplication::instance());
    wireTeamToLiveSync(live, team, *feed);
}

} // namespace kp

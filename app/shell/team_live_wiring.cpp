#include "shell/team_live_wiring.h"

#include "backend/backend_client.h"
#include "backend/session_user.h"
#include "core/background_task.h"
#include "core/clock.h"
#include "core/state_holders.h"
#include "database/database_handle.h"
#include "features/business/team_activity_feed.h"
#include "features/business/team_service.h"
#include "sync/realtime_sync_service.h"

#include <QCoreApplication>

namespace kp {

namespace {

/// The desktop shows no notifications; the feed's decisions stay the same.
class DesktopTeamNotifications : public TeamNotificationPort
{
public:
    void show(const TeamActivityChannel &, int, const QString &, const QString &) override { }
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
    static DesktopTeamNotifications notifications;
    auto *feed = new TeamActivityNotifier(
        team.repository(), db::DatabaseHandle(), Clock::system(), notifications,
        [] { return sessionUserId(BackendClient::instance()).value_or(QString()); },
        QCoreApplication::instance());
    wireTeamToLiveSync(live, team, *feed);
}

} // namespace kp

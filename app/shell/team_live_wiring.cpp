/*
 * Live sync's status and row changes become calls on the team service and the team feed. A
 * membership row goes to TeamService, a row of another table to the notifier; the status starts
 * and stops the feed and opens or closes the join requests' channel. The business id is read from
 * the live service when a signal arrives, not when the wiring is made.
 */
#include "shell/team_live_wiring.h"

#include "backend_client/backend_client.h"
#include "backend_client/session_user.h"
#include "core/background_task.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/state_holders.h"
#include "database/database_handle.h"
#include "features/business/team_activity_feed.h"
#include "features/business/team_service.h"
#include "features/home/notification_service.h"
#include "sync/realtime_channel_host.h"
#include "sync/realtime_rules.h"
#include "sync/realtime_sync_service.h"

#include <QCoreApplication>
#include <QPointer>

#include <optional>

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

/// The join requests' channel of one business at a time.
class JoinRequestChannel : public QObject
{
public:
    // The live service is the parent and deletes this object, so `channels` must outlive it: the
    // destructor still removes the open channel there. By then only the QObject base of the live
    // service is left, so nothing on that path may use m_live.
    JoinRequestChannel(
        sync::RealtimeSyncService &live, sync::RealtimeChannelHost &channels, TeamService &team)
        : QObject(&live)
        , m_live(live)
        , m_channels(channels)
        , m_team(&team)
    {
        connect(&live, &sync::RealtimeSyncService::statusChanged, this,
            [this](sync::RealtimeSyncService::Status status) { follow(status); });
    }
    ~JoinRequestChannel() override { closeChannel(); }

private:
    // A status other than connected, disconnected and error leaves the channel as it is.
    // "connected" twice for business b1 opens one channel; a disconnect empties m_businessId, so
    // the next "connected" for b1 opens a new one.
    void follow(sync::RealtimeSyncService::Status status)
    {
        using Status = sync::RealtimeSyncService::Status;
        if (status == Status::disconnected || status == Status::error) {
            closeChannel();
            return;
        }
        const QString businessId = m_live.businessId();
        if (status != Status::connected || businessId.isEmpty() || m_businessId == businessId)
            return;
        // Closing comes before the new id is stored because closeChannel() clears m_businessId; in
        // the other order the next "connected" would not recognise the business and would open its
        // channel again.
        closeChannel();
        m_businessId = businessId;
        static const QString table = QStringLiteral("team_join_requests");
        const ChangeFilter filter { QStringLiteral("*"), QStringLiteral("public"), table,
            QStringLiteral("business_id=eq.") + businessId };
        // The callbacks hold the guarded pointer and their own copy of the id, not `this`, so a
        // call that arrives after a move to another business still names the one its channel was
        // opened for.
        QPointer<TeamService> team = m_team;
        m_channel = m_channels.open(
            sync::channelName(businessId, table), filter,
            [team, businessId](const RealtimeChange &) {
                if (team)
                    team->onJoinRequestChanged(businessId);
            },
            [team, businessId](ChannelStatus status, const QString &error) {
                // A request made between the team's last load and the subscription sent no
                // change to this channel: the team is read once more when it is up.
                if (status == ChannelStatus::subscribed && team)
                    team->onJoinRequestChanged(businessId);
                if (status == ChannelStatus::channelError || status == ChannelStatus::timedOut)
                    logError(
                        QStringLiteral("⚠️ [EKİP] Katılım talepleri kanalı açılamadı: ")
                        + businessId + QStringLiteral(" ") + error);
            });
    }
    void closeChannel()
    {
        // Nothing may be open here, as on a first connect; the empty optional then skips the
        // removal.
        if (m_channel)
            m_channels.remove(*m_channel);
        m_channel.reset();
        m_businessId.clear();
    }

    sync::RealtimeSyncService &m_live;
    sync::RealtimeChannelHost &m_channels;
    QPointer<TeamService> m_team;
    QString m_businessId;
    std::optional<sync::RealtimeChannelHost::ChannelId> m_channel;
};

} // namespace

void followJoinRequests(
    sync::RealtimeSyncService &live, sync::RealtimeChannelHost &channels, TeamService &team)
{
    // Owned by `live` through the QObject parent. Each call adds a follower with a channel of its
    // own, so call this once per live service.
    new JoinRequestChannel(live, channels, team);
}

void wireTeamToLiveSync(
    sync::RealtimeSyncService &live, TeamService &team, TeamActivityNotifier &feed)
{
    TeamActivityNotifier *notifier = &feed;
    // This connection ends with `team` or `live`, not with the feed, so the feed must live until
    // one of them is gone.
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
    // Only "disconnected" stops the feed; "error" leaves it running, while the join requests'
    // channel closes on both.
    QObject::connect(&live, &sync::RealtimeSyncService::statusChanged, notifier,
        [&live, notifier](sync::RealtimeSyncService::Status status) {
            if (status == sync::RealtimeSyncService::Status::connected)
                startInBackground(notifier->start(live.businessId()),
                    QStringLiteral("🔔 [EKİP] Akış hatası: "), BackgroundFailure::line);
            else if (status == sync::RealtimeSyncService::Status::disconnected)
                notifier->stop();
        });
}

void wireAppTeamToLiveSync(sync::RealtimeSyncService &live, sync::RealtimeChannelHost &channels)
{
    TeamService &team = StateHolders::instance().get<TeamService>();
    followJoinRequests(live, channels, team);
    static ServiceTeamNotifications notifications;
    // The user id is asked for through a function, so a later sign-in can be seen without making
    // the feed anew; it is empty text when nobody is signed in.
    auto *feed = new TeamActivityNotifier(
        team.repository(), db::DatabaseHandle(), Clock::system(), notifications,
        [] { return sessionUserId(BackendClient::instance()).value_or(QString()); },
        QCoreApplication::instance());
    wireTeamToLiveSync(live, team, *feed);
}

} // namespace kp

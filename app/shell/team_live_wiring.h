#pragma once

// The team's part in live sync: a change of a membership row reloads the team standing (a
// rights change reaches a staff member's screens while the app runs; an owner sees a new
// member at once), and the staff's new rows feed the team activity notifications. Join
// requests are no synced table: they have a channel of their own beside live sync's, open while
// live sync is connected, and each of their changes reloads an owner's team, so a request
// reaches the home's prompt as it arrives.

namespace kp {

class TeamActivityNotifier;
class TeamService;
namespace sync {
class RealtimeChannelHost;
class RealtimeSyncService;
} // namespace sync

/// Connects the live changes of the service to the team and to the feed (the feed starts
/// when the live connection is up and stops when it goes down).
void wireTeamToLiveSync(
    sync::RealtimeSyncService &live, TeamService &team, TeamActivityNotifier &feed);
/// Opens the join requests' channel of the business live sync runs for whenever it connects,
/// and closes it when live sync goes down or moves to another business.
void followJoinRequests(
    sync::RealtimeSyncService &live, sync::RealtimeChannelHost &channels, TeamService &team);
/// The app's wiring: its team service, its join requests' channel and a feed whose
/// notifications the desktop does not show.
void wireAppTeamToLiveSync(sync::RealtimeSyncService &live, sync::RealtimeChannelHost &channels);

} // namespace kp

#pragma once

// The team's part in live sync: a change of a membership row reloads the team standing (a
// rights change reaches a staff member's screens while the app runs; an owner sees a new
// member at once), and the staff's new rows feed the team activity notifications.

namespace kp {

class TeamActivityNotifier;
class TeamService;
namespace sync {
class RealtimeSyncService;
}

/// Connects the live changes of the service to the team and to the feed (the feed starts
/// when the live connection is up and stops when it goes down).
void wireTeamToLiveSync(
    sync::RealtimeSyncService &live, TeamService &team, TeamActivityNotifier &feed);
/// The app's wiring: its team service and a feed whose notifications the desktop does not show.
void wireAppTeamToLiveSync(sync::RealtimeSyncService &live);

} // namespace kp

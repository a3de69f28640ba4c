#pragma once

// The invitation code kept on this computer (a team link opened before the member could use
// it) is taken up once the app's navigation is ready: the join screen opens with the code. A
// code not there yet is read once more 2 s later, as a link handled at start-up may still be
// storing it. Each kept code opens the screen once per run, so leaving the screen is not
// undone by the next rebuild.

#include <functional>

namespace kp {

class Clock;
class Preferences;
class Router;

/// Opens "/join-team" with the kept code when there is one (see above).
void restorePendingTeamJoin(Router &router, Preferences &prefs, Clock &clock);
/// The app's: the process-wide router, preferences and clock.
void restorePendingTeamJoin();

} // namespace kp

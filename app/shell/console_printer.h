#pragma once

// The app's console printer. At start it is replaced by a silent one: the app's log lines
// (logLine, logError, "ROTA …") are written nowhere, so a shop's computer keeps no trace of
// customer names or amounts in a console. A developer may keep them with KALVOREN_LOG=1.

namespace kp {

/// Silences the app's log category for the rest of the process, unless the environment
/// variable KALVOREN_LOG is "1". Messages of other categories are left to Qt.
void installSilentConsolePrinter();

/// Whether the app's log lines are written anywhere.
bool consolePrinterSilent();

} // namespace kp

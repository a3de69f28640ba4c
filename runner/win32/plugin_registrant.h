#pragma once

// Every native plug-in of the program, registered with the engine in one fixed order right
// after the engine and its view exist and before the app's first frame.

#include "engine_host.h"

#include <string>
#include <vector>

namespace kp::win {

/// The plug-ins' names in the order they register.
const std::vector<std::string> &windowsPluginNames();

/// Asks the registry for each plug-in's registrar and registers the plug-in on it, in order.
/// The crash-report plug-in only gets its registrar: its channels are served by the app.
void registerWindowsPlugins(PluginRegistry &registry);

} // namespace kp::win

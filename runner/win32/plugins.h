#pragma once

// The native plug-ins' registration functions. On a real Windows build each comes from its
// plug-in library beside the program (the Firebase app core is linked in); this machine has no
// Windows build of those libraries, so here each one marks its registrar as registered, which
// the stand-in engine records.

#include "engine_host.h"

namespace kp::win::plugins {

/// Marks the plug-in as registered on the registrar (stand-in engines record it).
void markRegistered(PluginRegistrar *registrar);

} // namespace kp::win::plugins

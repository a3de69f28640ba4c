#include "plugin_registrant.h"

#include "host_constants.h"
#include "plugins.h"

#include <cstring>

namespace kp::win {

namespace {
/// The crash-report client is served from the app: its registrar exists, nothing registers.
bool registrarOnly(const char *name)
{
    return std::strcmp(name, "crash_reporting") == 0;
}
} // namespace

const std::vector<std::string> &windowsPluginNames()
{
    static const std::vector<std::string> names(
        host::kNativeServiceOrder.begin(), host::kNativeServiceOrder.end());
    return names;
}

void registerWindowsPlugins(PluginRegistry &registry)
{
    for (const char *name : host::kNativeServiceOrder) {
        PluginRegistrar *registrar = registry.registrarForPlugin(name);
        if (!registrarOnly(name))
            plugins::markRegistered(registrar);
    }
}

} // namespace kp::win

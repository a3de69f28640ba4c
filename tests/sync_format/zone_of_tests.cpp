// The server-form tests run at UTC+3 (Istanbul, no daylight saving), so a local time and its
// UTC form differ by three hours and a mix-up between them shows.

#include <cstdlib>
#include <ctime>

namespace {

[[maybe_unused]] const bool zoneSet = [] {
    setenv("TZ", "Europe/Istanbul", 1);
    tzset();
    return true;
}();

} // namespace

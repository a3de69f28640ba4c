// The statement tests run in a zone with daylight saving (Berlin), so a day counted in hours
// instead of calendar days shows on the day the clocks change.

#include <cstdlib>
#include <ctime>

namespace {

[[maybe_unused]] const bool zoneSet = [] {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return true;
}();

} // namespace

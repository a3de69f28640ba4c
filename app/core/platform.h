#pragma once

// Which kind of device the app runs on. The phone-only services (analytics back ends,
// diagnostics, push) start only where isDesktopPlatform is false.

#include <QtGlobal>

namespace kp {

/// True on Windows, Linux and macOS; false on phones and tablets.
constexpr bool isDesktopPlatform()
{
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS) || defined(__ANDROID__)
    return false;
#else
    return true;
#endif
}

/// The opposite of isDesktopPlatform; false in the desktop builds.
constexpr bool isMobilePlatform()
{
    return !isDesktopPlatform();
}

} // namespace kp

#pragma once

// Decisions of the host window that do not depend on the windowing system, so the Windows
// host and this one share them and tests can check them anywhere.

#include "host_constants.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace kp::host {

inline constexpr const char16_t *kWindowTitle = kWindowTitleText;
inline constexpr QPoint kWindowOrigin { kWindowOriginX, kWindowOriginY };
inline constexpr QSize kWindowSize { kWindowWidth, kWindowHeight };
/// The smallest window the screens are laid out for (logical pixels); below it forms and
/// lists would be cut off.
inline constexpr QSize kMinimumWindowSize { 800, 600 };

struct WindowRect
{
    QPoint origin;
    QSize size;
    bool operator==(const WindowRect &) const = default;
};

/// Origin and size in device pixels for a monitor of the given DPI (96 = 100 %), each scaled
/// by dpi / 96 and truncated to a whole number.
WindowRect scaledWindowRect(QPoint origin, QSize size, unsigned dpi);

/// The title-bar decision from the user's "AppsUseLightTheme" value: 0 → dark (true),
/// any other value → light (false), no value → leave the system default (none).
std::optional<bool> darkTitleBar(std::optional<unsigned> appsUseLightTheme);

/// UTF-8 text of a UTF-16 text; the empty text for none, for an empty text and for invalid
/// UTF-16 (a lone surrogate).
std::string utf8FromUtf16(const char16_t *text);

/// Command-line arguments as the app receives them: everything after the program name.
QStringList entryArguments(const QStringList &commandLine);

} // namespace kp::host

#pragma once

// The host's decisions in plain C++ (no toolkit types), shared by the Linux host and the
// Windows host program: the window's title, place and size, the single-instance name, the
// scaling rule for a monitor's DPI, the title-bar rule and the native services' order.

#include <array>
#include <optional>

namespace kp::host {

inline constexpr char16_t kWindowTitleText[] = u"Kalvoren+";
inline constexpr int kWindowOriginX = 10;
inline constexpr int kWindowOriginY = 10;
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 720;
/// Name of the per-user single-instance guard.
inline constexpr char kSingleInstanceName[] = "KalvorenPlus_TekKopya_v1";

/// A logical length in device pixels on a monitor of the given DPI (96 = 100 %): scaled by
/// dpi / 96 and truncated to a whole number.
constexpr int scaledForDpi(int value, unsigned dpi)
{
    return static_cast<int>(value * (static_cast<double>(dpi) / 96.0));
}

/// The title-bar decision from the user's "AppsUseLightTheme" value: 0 → dark (true), any
/// other value → light (false), no value → leave the system default (none).
constexpr std::optional<bool> darkTitleBarFor(std::optional<unsigned> appsUseLightTheme)
{
    if (!appsUseLightTheme)
        return std::nullopt;
    return *appsUseLightTheme == 0;
}

/// The native services (plug-ins) in the order they register with the engine.
inline constexpr std::array<const char *, 17> kNativeServiceOrder { "app_links", "battery",
    "connectivity", "file_selector", "firebase_core", "secure_storage", "timezone", "geolocation",
    "local_auth", "permissions", "printing", "audio_recording", "crash_reporting", "share",
    "speech_to_text", "sqlcipher", "url_launcher" };

} // namespace kp::host

#pragma once

// The host's top-level window: registers its class once, is created at the size the monitor's
// DPI asks, follows the user's light or dark app theme in its title bar, keeps one child window
// (the app view) filling its client area and hands its messages to the object.

#include <windows.h>

#include <optional>
#include <string>

namespace kp::win {

/// The window class of the host's top-level window.
inline constexpr wchar_t kWindowClassName[] = L"KALVOREN_PLUS_RUNNER_WINDOW";

struct Point
{
    unsigned x;
    unsigned y;
};
struct Size
{
    unsigned width;
    unsigned height;
};

/// The logical coordinate at a DPI, truncated to a whole number (96 DPI is 1:1).
int scaleForDpi(unsigned value, unsigned dpi);

class Win32Window
{
public:
    Win32Window();
    virtual ~Win32Window();

    /// Creates the window without showing it; true when it exists and onCreate agreed.
    bool create(const std::wstring &title, const Point &origin, const Size &size);
    /// Shows the window in its normal state; whether it was visible before.
    bool show();
    /// Runs onDestroy, destroys the window, and unregisters the class after the last object.
    void destroy();
    /// Makes the child a child of the window, filling its client area, with the focus.
    void setChildContent(HWND content);
    void setQuitOnClose(bool quitOnClose) { m_quitOnClose = quitOnClose; }
    RECT getClientArea() const;
    HWND handle() const { return m_window; }

    /// The class's window procedure.
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

protected:
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool onCreate() { return true; }
    virtual void onDestroy() { }

private:
    HWND m_window = nullptr;
    HWND m_child = nullptr;
    bool m_quitOnClose = false;
};

/// Sets the dark or light title bar from the user's "AppsUseLightTheme"; a missing value
/// changes nothing.
void applyTitleBarTheme(HWND window);

/// The user's "AppsUseLightTheme" value; none when it is missing or not a number.
std::optional<unsigned> readAppsUseLightTheme();

} // namespace kp::win

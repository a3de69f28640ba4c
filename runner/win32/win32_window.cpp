/*
 * Ties a native window to its Win32Window object through the window's user data. create() passes
 * the object to CreateWindowW, windowProc stores it when WM_NCCREATE arrives, and later messages
 * reach handleMessage through it, which a derived class can extend. A count of live objects and a
 * registration flag, shared by the objects, decide when the window class is registered and
 * dropped. Teardown can start from destroy() or from WM_DESTROY, and both ways meet in destroy().
 * The shared state has no lock and expects one thread.
 */
#include "win32_window.h"

#include "engine_host.h"
#include "host_constants.h"

#include <dwmapi.h>

namespace kp::win {

namespace {

constexpr DWORD kImmersiveDarkMode = 20; // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr wchar_t kThemeKey[]
    = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kThemeValue[] = L"AppsUseLightTheme";

int liveWindowCount = 0;
bool windowClassRegistered = false;

void registerWindowClass()
{
    if (windowClassRegistered)
        return;
    WNDCLASSW windowClass {};
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kWindowClassName;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hIcon = ::LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(101));
    // Without a brush the system does not erase the background; the child view is expected to
    // cover the client area.
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpfnWndProc = Win32Window::windowProc;
    ::RegisterClassW(&windowClass);
    windowClassRegistered = true;
}

void unregisterWindowClass()
{
    ::UnregisterClassW(kWindowClassName, nullptr);
    windowClassRegistered = false;
}

/// Turns on the scaling of the title bar and frame with the DPI where the system has it.
void enableFullDpiSupportIfAvailable(HWND window)
{
    HMODULE user32 = ::LoadLibraryA("User32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScaling = BOOL(WINAPI *)(HWND);
    auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
        reinterpret_cast<void *>(::GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    ::FreeLibrary(user32);
}

} // namespace

// At 144 DPI the factor is 1.5, so 1280 becomes 1920; at 120 DPI 101 gives 126.25 and is cut to
// 126.
int scaleForDpi(unsigned value, unsigned dpi)
{
    const double scale = static_cast<double>(dpi) / 96.0;
    return static_cast<int>(value * scale);
}

std::optional<unsigned> readAppsUseLightTheme()
{
    DWORD light = 0;
    DWORD size = sizeof(light);
    const LSTATUS status = ::RegGetValueW(
        HKEY_CURRENT_USER, kThemeKey, kThemeValue, RRF_RT_REG_DWORD, nullptr, &light, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return light;
}

void applyTitleBarTheme(HWND window)
{
    const std::optional<bool> dark = host::darkTitleBarFor(readAppsUseLightTheme());
    if (!dark)
        return;
    // The attribute is a four-byte BOOL, so the address of a C++ bool would not do.
    const BOOL value = *dark ? TRUE : FALSE;
    ::DwmSetWindowAttribute(window, kImmersiveDarkMode, &value, sizeof(value));
}

Win32Window::Win32Window()
{
    ++liveWindowCount;
}

Win32Window::~Win32Window()
{
    // The count drops first, so that destroy() sees zero for the last object and unregisters the
    // class.
    --liveWindowCount;
    // Only this class's own parts remain: a derived object is already gone.
    destroy();
}

bool Win32Window::create(const std::wstring &title, const Point &origin, const Size &size)
{
    // A repeated create() replaces the earlier window. This object is already counted, so the
    // class stays registered.
    destroy();
    registerWindowClass();

    const POINT target { static_cast<LONG>(origin.x), static_cast<LONG>(origin.y) };
    // The lookup takes the unscaled origin; a point off the screens still yields the nearest
    // monitor, and so a DPI.
    HMONITOR monitor = ::MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const unsigned dpi = engineDpiForMonitor(monitor);

    HWND window = ::CreateWindowW(kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
        scaleForDpi(origin.x, dpi), scaleForDpi(origin.y, dpi), scaleForDpi(size.width, dpi),
        scaleForDpi(size.height, dpi), nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    applyTitleBarTheme(window);
    // When onCreate() refuses, the window still exists and stays until destroy() runs.
    return onCreate();
}

bool Win32Window::show()
{
    return ::ShowWindow(m_window, SW_SHOWNORMAL);
}

// DestroyWindow sends WM_DESTROY before it returns, and that handler calls destroy() again. An
// override of onDestroy() must therefore accept being run twice, or with no window at all.
void Win32Window::destroy()
{
    onDestroy();
    if (m_window) {
        ::DestroyWindow(m_window);
        m_window = nullptr;
    }
    if (liveWindowCount == 0)
        unregisterWindowClass();
}

void Win32Window::setChildContent(HWND content)
{
    m_child = content;
    ::SetParent(content, m_window);
    const RECT frame = getClientArea();
    ::MoveWindow(
        content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    ::SetFocus(m_child);
}

RECT Win32Window::getClientArea() const
{
    RECT frame {};
    ::GetClientRect(m_window, &frame);
    return frame;
}

LRESULT CALLBACK Win32Window::windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // This has an effect only while WM_NCCREATE is being handled, before the frame is first
        // drawn.
        enableFullDpiSupportIfAvailable(window);
        self->m_window = window;
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
    // Messages sent before WM_NCCREATE, such as WM_GETMINMAXINFO, find no object here and get the
    // default handling.
    if (auto *self = reinterpret_cast<Win32Window *>(::GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->handleMessage(window, message, wparam, lparam);
    return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // Cleared first, so that the nested destroy() does not destroy the same window again.
        m_window = nullptr;
        destroy();
        if (m_quitOnClose)
            ::PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        const auto *suggested = reinterpret_cast<RECT *>(lparam);
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
            suggested->right - suggested->left, suggested->bottom - suggested->top,
            SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE: {
        const RECT frame = getClientArea();
        if (m_child)
            ::MoveWindow(m_child, frame.left, frame.top, frame.right - frame.left,
                frame.bottom - frame.top, TRUE);
        return 0;
    }
    case WM_ACTIVATE:
        if (m_child)
            ::SetFocus(m_child);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTitleBarTheme(window);
        return 0;
    default:
        break;
    }
    // WM_NCDESTROY still arrives after WM_DESTROY has cleared m_window, so the parameter stands in
    // for it.
    return ::DefWindowProcW(m_window ? m_window : window, message, wparam, lparam);
}

} // namespace kp::win

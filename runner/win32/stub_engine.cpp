// The engine side of the Windows host on this machine. Debian has no Windows build of the
// toolkit's engine, so the host program is tested against this stand-in: the view is a plain
// child window, the first frame is a message the view posts to itself, and the plug-in
// registry records every registrar asked for and every registration. When the environment
// variable KP_RUNNER_REPORT names a file, the first frame writes what the host did there (the
// entry arguments, the window's rectangle and DPI, the plug-ins in order); with
// KP_RUNNER_CLOSE_AFTER_FIRST_FRAME=1 the window then closes itself, so a test can run the
// program to its end.

#include "engine_host.h"
#include "plugins.h"
#include "utils.h"

#include <shellscalingapi.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kp::win {

namespace {

constexpr wchar_t kViewClassName[] = L"KALVOREN_PLUS_STUB_VIEW";
// Messages from WM_APP up are left to applications, so this one can't be mistaken for a system
// message.
constexpr UINT kFirstFrameMessage = WM_APP + 1;

class RecordingRegistrar : public PluginRegistrar
{
public:
    explicit RecordingRegistrar(std::string name)
        : m_name(std::move(name))
    { }
    const std::string &pluginName() const override { return m_name; }
    // Stays false until markRegistered sees this registrar; the report then prints "registered" in
    // place of "registrar".
    bool registered = false;

private:
    std::string m_name;
};

class RecordingRegistry : public PluginRegistry
{
public:
    PluginRegistrar *registrarForPlugin(const std::string &name) override
    {
        // Each request adds an entry, even for a name asked for before, so the vector keeps the
        // exact order of the calls. The entries are held by pointer so that a registrar already
        // handed out keeps its address when the vector grows.
        order.push_back(std::make_unique<RecordingRegistrar>(name));
        return order.back().get();
    }
    std::vector<std::unique_ptr<RecordingRegistrar>> order;
};

std::wstring environment(const wchar_t *name)
{
    wchar_t buffer[MAX_PATH * 2] {};
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, MAX_PATH * 2);
    // Zero means unset or empty. A value that doesn't fit gives the size it would need instead,
    // 520 or more here, and the buffer can't be used; both cases come back as an empty string.
    if (length == 0 || length >= MAX_PATH * 2)
        return {};
    return std::wstring(buffer, length);
}

class StubViewController : public ViewController
{
public:
    StubViewController(int width, int height, const Project &project)
        : m_project(project)
    {
        const DWORD attributes = ::GetFileAttributesW(project.dataFolder.c_str());
        // The engine counts as started when the data folder exists and is a directory. The first
        // test is needed because INVALID_FILE_ATTRIBUTES has all bits set and would pass the
        // directory check.
        m_engine = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        if (!m_engine)
            return;
        // A window class is registered once per process, while controllers may be made more than
        // once.
        static bool registered = false;
        if (!registered) {
            WNDCLASSW viewClass {};
            viewClass.lpfnWndProc = &StubViewController::viewProc;
            viewClass.hInstance = ::GetModuleHandleW(nullptr);
            viewClass.lpszClassName = kViewClassName;
            viewClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
            viewClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
            ::RegisterClassW(&viewClass);
            registered = true;
        }
        // The constructor isn't given the host's window, so the view starts under the message-only
        // parent. The code below that looks up the view's root counts on the host having moved the
        // view into its own window by the first frame.
        m_view = ::CreateWindowW(kViewClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
            width, height, HWND_MESSAGE, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        if (m_view)
            ::SetWindowLongPtrW(m_view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~StubViewController() override
    {
        // The back pointer is cleared first, so messages sent while the view is being destroyed go
        // to the default procedure and not to an object in its destructor.
        if (m_view) {
            ::SetWindowLongPtrW(m_view, GWLP_USERDATA, 0);
            ::DestroyWindow(m_view);
        }
    }

    bool hasEngine() const override { return m_engine; }
    HWND viewWindow() const override { return m_view; }
    PluginRegistry &registry() override { return m_registry; }
    void setNextFrameCallback(std::function<void()> callback) override
    {
        m_nextFrame = std::move(callback);
    }
    // Posted and not sent, so the frame comes only when the message loop runs, after the caller
    // has finished setting up the window.
    void forceRedraw() override { ::PostMessageW(m_view, kFirstFrameMessage, 0, 0); }
    std::optional<LRESULT> handleTopLevelWindowProc(HWND, UINT, WPARAM, LPARAM) override
    {
        return std::nullopt;
    }
    void reloadSystemFonts() override { }

private:
    static LRESULT CALLBACK viewProc(HWND view, UINT message, WPARAM wparam, LPARAM lparam)
    {
        // Null for messages that arrive during CreateWindowW, before the constructor has stored
        // the pointer; those take the default path.
        auto *self
            = reinterpret_cast<StubViewController *>(::GetWindowLongPtrW(view, GWLP_USERDATA));
        if (self && message == kFirstFrameMessage) {
            self->frameDrawn();
            return 0;
        }
        return ::DefWindowProcW(view, message, wparam, lparam);
    }

    void frameDrawn()
    {
        // Without a waiting callback a redraw does nothing, so a second forceRedraw neither
        // rewrites the report nor closes the window.
        if (!m_nextFrame)
            return;
        // Taken out of the member before the call, so it runs once and may itself set a callback
        // for the next frame without that being cleared afterwards.
        std::function<void()> callback = std::move(m_nextFrame);
        m_nextFrame = nullptr;
        callback();
        // Written after the callback, which shows the window, so that the report's "visible" line
        // tells the result of that call.
        writeReport();
        // Posted, so the window closes from the message loop after this method has returned and no
        // longer uses the controller.
        if (environment(L"KP_RUNNER_CLOSE_AFTER_FIRST_FRAME") == L"1")
            ::PostMessageW(::GetAncestor(m_view, GA_ROOT), WM_CLOSE, 0, 0);
    }

    void writeReport() const
    {
        const std::wstring path = environment(L"KP_RUNNER_REPORT");
        if (path.empty())
            return;
        // Binary mode keeps each line end a single "\n", which the tests split on; "w" drops what
        // an earlier run left in the file.
        FILE *file = _wfopen(path.c_str(), L"wb");
        if (!file)
            return;
        for (const std::string &argument : m_project.entryArguments)
            std::fprintf(file, "arg:%s\n", argument.c_str());
        HWND top = ::GetAncestor(m_view, GA_ROOT);
        RECT frame {};
        ::GetWindowRect(top, &frame);
        // Left, top, width and height, not the four edges: a frame from 10,10 to 1290,730 is
        // written as "window:10,10,1280,720".
        std::fprintf(file, "window:%ld,%ld,%ld,%ld\n", frame.left, frame.top,
            frame.right - frame.left, frame.bottom - frame.top);
        std::fprintf(file, "visible:%d\n", ::IsWindowVisible(top) ? 1 : 0);
        std::fprintf(file, "dpi:%u\n",
            engineDpiForMonitor(::MonitorFromWindow(top, MONITOR_DEFAULTTONEAREST)));
        wchar_t title[64] {};
        ::GetWindowTextW(top, title, 64);
        std::fprintf(file, "title:%s\n", utf8FromUtf16(title).c_str());
        for (const auto &registrar : m_registry.order)
            std::fprintf(file, "plugin:%s:%s\n", registrar->pluginName().c_str(),
                registrar->registered ? "registered" : "registrar");
        std::fclose(file);
    }

    Project m_project;
    bool m_engine = false;
    HWND m_view = nullptr;
    RecordingRegistry m_registry;
    std::function<void()> m_nextFrame;
};

} // namespace

std::unique_ptr<ViewController> createViewController(int width, int height, const Project &project)
{
    return std::make_unique<StubViewController>(width, height, project);
}

unsigned engineDpiForMonitor(HMONITOR monitor)
{
    UINT dpiX = 0;
    UINT dpiY = 0;
    // Tries the monitor's effective DPI, then the screen's device context, then falls back to 96,
    // so the result is never zero.
    if (monitor && SUCCEEDED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) && dpiX)
        return dpiX;
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen)
        ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned>(dpi) : 96u;
}

namespace plugins {
void markRegistered(PluginRegistrar *registrar)
{
    // The cast gives null for a null registrar or one of another type, and the call then does
    // nothing.
    if (auto *recording = dynamic_cast<RecordingRegistrar *>(registrar))
        recording->registered = true;
}
} // namespace plugins

} // namespace kp::win

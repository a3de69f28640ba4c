#pragma once

// What the Windows host needs of the toolkit's desktop engine: a view controller made for the
// app project (the engine and its view), the plug-in registry the engine is, a first-frame
// callback, and the engine's hook on top-level window messages. The host program is written
// against this interface only; the engine side here is a stand-in (stub_engine.cpp) that makes
// a plain child window, posts its first frame as a message and records the plug-ins.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kp::win {

/// The app project: the folder beside the program that holds the app library and the
/// engine's assets, and the arguments the app receives.
struct Project
{
    std::wstring dataFolder;
    std::vector<std::string> entryArguments;
};

/// What a plug-in receives when it registers.
class PluginRegistrar
{
public:
    virtual ~PluginRegistrar() = default;
    virtual const std::string &pluginName() const = 0;
};

/// The engine as the plug-ins see it: one registrar per plug-in name.
class PluginRegistry
{
public:
    virtual ~PluginRegistry() = default;
    virtual PluginRegistrar *registrarForPlugin(const std::string &name) = 0;
};

class ViewController
{
public:
    virtual ~ViewController() = default;
    /// Whether the engine started; a controller without one cannot host the app.
    virtual bool hasEngine() const = 0;
    /// The view's native window; null when there is no view.
    virtual HWND viewWindow() const = 0;
    virtual PluginRegistry &registry() = 0;
    /// Called once, on the UI thread, after the next frame is drawn.
    virtual void setNextFrameCallback(std::function<void()> callback) = 0;
    virtual void forceRedraw() = 0;
    /// The engine's hook on the top-level window's messages (plug-ins see them here); a result
    /// when the message was handled.
    virtual std::optional<LRESULT> handleTopLevelWindowProc(
        HWND window, UINT message, WPARAM wparam, LPARAM lparam)
        = 0;
    virtual void reloadSystemFonts() = 0;
};

/// Makes the engine's view controller for the project with a view of that size.
std::unique_ptr<ViewController> createViewController(int width, int height, const Project &project);

/// The DPI of a monitor as the engine reads it (96 when it cannot be read).
unsigned engineDpiForMonitor(HMONITOR monitor);

} // namespace kp::win

#pragma once

// The top-level window with the app view inside: on creation it makes the engine's view
// controller for the app project, registers the native plug-ins, embeds the view and shows the
// window once the app's first frame is drawn.

#include "engine_host.h"
#include "win32_window.h"

#include <memory>

namespace kp::win {

class HostWindow : public Win32Window
{
public:
    explicit HostWindow(const Project &project);
    ~HostWindow() override;

protected:
    LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool onCreate() override;
    void onDestroy() override;

private:
    Project m_project;
    std::unique_ptr<ViewController> m_controller;
};

} // namespace kp::win

/*
 * Ties the life of the engine's view controller to that of the top-level window: creation makes
 * it, destruction drops it. In between, the engine sees each message first, and the base class
 * gets only those it leaves unhandled. The frame callback captures this object, so the controller
 * must not outlive it.
 */
#include "host_window.h"

#include "plugin_registrant.h"

namespace kp::win {

HostWindow::HostWindow(const Project &project)
    : m_project(project)
{ }

HostWindow::~HostWindow()
{
    m_controller.reset();
}

bool HostWindow::onCreate()
{
    if (!Win32Window::onCreate())
        return false;
    const RECT frame = getClientArea();
    m_controller
        = createViewController(frame.right - frame.left, frame.bottom - frame.top, m_project);
    if (!m_controller || !m_controller->hasEngine() || !m_controller->viewWindow())
        return false;
    registerWindowsPlugins(m_controller->registry());
    setChildContent(m_controller->viewWindow());
    // Shown only once the app has drawn, so the user never sees an empty frame.
    m_controller->setNextFrameCallback([this] { show(); });
    // Asked for after the callback is set, because a frame drawn earlier would leave the window
    // hidden.
    m_controller->forceRedraw();
    return true;
}

void HostWindow::onDestroy()
{
    m_controller.reset();
}

LRESULT HostWindow::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (m_controller) {
        if (const std::optional<LRESULT> handled
            = m_controller->handleTopLevelWindowProc(window, message, wparam, lparam))
            return *handled;
    }
    if (message == WM_FONTCHANGE && m_controller)
        m_controller->reloadSystemFonts();
    return Win32Window::handleMessage(window, message, wparam, lparam);
}

} // namespace kp::win

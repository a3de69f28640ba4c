// kalvoren_plus.exe: the program the user starts on Windows. It keeps one running instance (a
// second start brings the first window to the front and exits 0), attaches a console when there
// is one, starts COM for the engine and the plug-ins, hands the app project (the "data" folder
// beside the program) the command-line arguments, and runs the window until it closes.

#include "engine_host.h"
#include "host_constants.h"
#include "host_window.h"
#include "link_scheme_registry.h"
#include "utils.h"

#include <windows.h>

#include <objbase.h>

#include <string>

namespace {

constexpr wchar_t kMutexName[] = L"Local\\KalvorenPlus_TekKopya_v1";

std::wstring programPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length
            = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring folderOf(const std::wstring &file)
{
    const size_t slash = file.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : file.substr(0, slash);
}

/// Brings the first instance's window forward; a first instance still starting has none yet.
void raiseFirstInstance()
{
    HWND window
        = ::FindWindowW(nullptr, reinterpret_cast<const wchar_t *>(kp::host::kWindowTitleText));
    if (!window)
        return;
    if (::IsIconic(window))
        ::ShowWindow(window, SW_RESTORE);
    ::SetForegroundWindow(window);
}

} // namespace

int runnerMain()
{
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, kMutexName);
    if (mutex && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        raiseFirstInstance();
        ::CloseHandle(mutex);
        return 0;
    }

    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent())
        kp::win::createConsole();

    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    const std::wstring program = programPath();
    // Links of the program's scheme open it (or reach the running one) from now on.
    kp::win::registerLinkSchemeForUser(program);

    kp::win::Project project;
    project.dataFolder = folderOf(program) + L"\\data";
    project.entryArguments = kp::win::commandLineArguments();

    int exitCode = 1;
    {
        kp::win::HostWindow window(project);
        const kp::win::Point origin { kp::host::kWindowOriginX, kp::host::kWindowOriginY };
        const kp::win::Size size { kp::host::kWindowWidth, kp::host::kWindowHeight };
        if (window.create(
                reinterpret_cast<const wchar_t *>(kp::host::kWindowTitleText), origin, size)) {
            window.setQuitOnClose(true);
            MSG message;
            while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
            ::CoUninitialize();
            if (mutex) {
                ::ReleaseMutex(mutex);
                ::CloseHandle(mutex);
            }
            exitCode = 0;
        }
    }
    return exitCode;
}

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    return runnerMain();
}

// The Windows host under Wine: the text conversion and the decisions in this process, and the
// real program started as its own process (a copy in a folder of the test's own, with or
// without the "data" folder) through the stand-in engine's report of its first frame.

#include "host_constants.h"
#include "link_scheme_registry.h"
#include "plugin_registrant.h"
#include "utils.h"
#include "win32_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using kp::win::utf8FromUtf16;

std::wstring environment(const wchar_t *name)
{
    wchar_t buffer[4096] {};
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, 4096);
    return length && length < 4096 ? std::wstring(buffer, length) : std::wstring();
}

/// A folder of the test's own holding a copy of the program, with or without "data".
struct ProgramCopy
{
    // The process id in the folder's name keeps test runs at the same time apart. KP_RUNNER_EXE
    // must hold the path of the built program. A report left in the folder is deleted, so lines
    // found later come from this copy's run.
    explicit ProgramCopy(const std::wstring &name, bool withData = true)
    {
        wchar_t temp[MAX_PATH] {};
        ::GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"kp-runner-" + name + L"-"
            + std::to_wstring(::GetCurrentProcessId());
        ::CreateDirectoryW(folder.c_str(), nullptr);
        program = folder + L"\\kalvoren_plus.exe";
        ::CopyFileW(environment(L"KP_RUNNER_EXE").c_str(), program.c_str(), FALSE);
        if (withData)
            ::CreateDirectoryW((folder + L"\\data").c_str(), nullptr);
        report = folder + L"\\report.txt";
        ::DeleteFileW(report.c_str());
    }
    std::wstring folder;
    std::wstring program;
    std::wstring report;
};

struct Started
{
    PROCESS_INFORMATION process {};
    // The handles in process are valid only when this is true, so tests assert it before they call
    // finish.
    bool ok = false;
};

/// Starts the program with the command line's tail; the report names the copy's file, and the
/// window closes after its first frame unless it should stay.
Started start(const ProgramCopy &copy, const std::wstring &tail, bool closeAfterFirstFrame = true)
{
    ::SetEnvironmentVariableW(L"KP_RUNNER_REPORT", copy.report.c_str());
    ::SetEnvironmentVariableW(
        L"KP_RUNNER_CLOSE_AFTER_FIRST_FRAME", closeAfterFirstFrame ? L"1" : L"0");
    // Only the program's path is quoted here; the tail goes in as written, so a test quotes its
    // own arguments, as in a "b c".
    std::wstring line = L"\"" + copy.program + L"\"" + (tail.empty() ? L"" : L" " + tail);
    // CreateProcessW may write into the command line it is given, so it gets a modifiable copy
    // with its own terminator.
    std::vector<wchar_t> writable(line.begin(), line.end());
    writable.push_back(0);
    STARTUPINFOW info {};
    info.cb = sizeof(info);
    Started started;
    // The null environment makes the child inherit this process's variables as they are now, which
    // is how the two set above reach it. A later start can change them without affecting a program
    // already running.
    started.ok = ::CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr,
        copy.folder.c_str(), &info, &started.process);
    return started;
}

// Waits for the program and gives its exit code. On a timeout it ends the process, so that it
// can't hold the single-instance mutex into the next test, and returns 0xFFFF, which no test
// expects. It closes both handles, so it may be called once per start.
DWORD finish(Started &started, DWORD timeoutMs = 60000)
{
    DWORD code = 0xFFFF;
    if (::WaitForSingleObject(started.process.hProcess, timeoutMs) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(started.process.hProcess, &code);
    else
        ::TerminateProcess(started.process.hProcess, 99);
    ::CloseHandle(started.process.hProcess);
    ::CloseHandle(started.process.hThread);
    return code;
}

// Gives the rest of each line that begins with the prefix, in file order: "arg:b c" with prefix
// "arg:" gives "b c". A missing report gives an empty list, which tests use as the sign that no
// first frame was drawn.
std::vector<std::string> reportLines(const ProgramCopy &copy, const std::string &prefix)
{
    std::vector<std::string> lines;
    FILE *file = _wfopen(copy.report.c_str(), L"rb");
    if (!file)
        return lines;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
        text.append(buffer, n);
    std::fclose(file);
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // For a last line without a line end, npos is passed as the count and substr takes all
        // that is left.
        const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line.substr(prefix.size()));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// Checks every 50 ms until the condition holds or the time is up. The last check after the loop
// catches a condition that came true during the final sleep.
bool waitFor(const std::function<bool()> &done, DWORD timeoutMs = 30000)
{
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    while (::GetTickCount64() < end) {
        if (done())
            return true;
        ::Sleep(50);
    }
    return done();
}

// Sets the user's DPI in the registry. It must be called before the program starts, since the new
// value is meant for processes started afterwards.
void setLogPixels(DWORD dpi)
{
    for (const wchar_t *key : { L"Control Panel\\Desktop" }) {
        HKEY handle = nullptr;
        if (::RegCreateKeyExW(
                HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr)
            == ERROR_SUCCESS) {
            ::RegSetValueExW(handle, L"LogPixels", 0, REG_DWORD,
                reinterpret_cast<const BYTE *>(&dpi), sizeof(dpi));
            ::RegCloseKey(handle);
        }
    }
}

TEST(Utf8FromUtf16, ConvertsValidTextAndGivesEmptyForAnythingElse)
{
    EXPECT_EQ(utf8FromUtf16(nullptr), "");
    EXPECT_EQ(utf8FromUtf16(L""), "");
    EXPECT_EQ(utf8FromUtf16(L"Kalvoren"), "Kalvoren");
    // The letters outside ASCII take two bytes each: U+015F becomes C5 9F and U+00FC becomes C3
    // BC.
    EXPECT_EQ(utf8FromUtf16(L"\u015fi\u015f \u00fc"), "\xC5\x9Fi\xC5\x9F \xC3\xBC");
    // A surrogate pair is one character, U+1F600, and must come out as one sequence of four bytes.
    const wchar_t pair[] = { 0xD83D, 0xDE00, 0 };
    EXPECT_EQ(utf8FromUtf16(pair), "\xF0\x9F\x98\x80");
    // One unpaired surrogate empties the whole result; the valid letters around it are not kept.
    const wchar_t lone[] = { L'a', 0xD800, L'b', 0 };
    EXPECT_EQ(utf8FromUtf16(lone), "");
}

TEST(HostDecisions, ScalingAndTheOpenCommand)
{
    EXPECT_EQ(kp::win::scaleForDpi(1280, 144), 1920);
    // 10 * 120 / 96 is 12.5, so this case pins down that the fraction is dropped and not rounded
    // up.
    EXPECT_EQ(kp::win::scaleForDpi(10, 120), 12);
    EXPECT_EQ(kp::win::scaleForDpi(720, 120), 900);
    EXPECT_EQ(kp::win::linkSchemeOpenCommand(L"C:\\Program Files\\K\\kalvoren_plus.exe"),
        L"\"C:\\Program Files\\K\\kalvoren_plus.exe\" \"%1\"");
}

TEST(HostProgram, ArgumentsWindowAndPlugInsAsTheEngineSeesThem)
{
    ProgramCopy copy(L"args");
    Started run = start(copy, L"a \"b c\"");
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(finish(run), 0u) << "closing the window ends the program with 0";
    EXPECT_EQ(reportLines(copy, "arg:"), (std::vector<std::string> { "a", "b c" }));
    EXPECT_EQ(reportLines(copy, "title:"), (std::vector<std::string> { "Kalvoren+" }));
    EXPECT_EQ(reportLines(copy, "visible:"), (std::vector<std::string> { "1" }))
        << "shown once the first frame was drawn";
    std::vector<std::string> expected;
    // Built from the same table the registrant walks, so the comparison covers the order as well
    // as the one plug-in that only gets its registrar.
    for (const char *name : kp::host::kNativeServiceOrder)
        expected.push_back(std::string(name)
            + (std::string(name) == "crash_reporting" ? ":registrar" : ":registered"));
    EXPECT_EQ(reportLines(copy, "plugin:"), expected);
}

TEST(HostProgram, AnInvalidArgumentArrivesEmptyAndTheOthersUnaffected)
{
    ProgramCopy copy(L"surrogate");
    // The lone surrogate is an argument of its own. It converts to an empty string that is still
    // added to the list, so "y" stays in third place.
    const wchar_t tail[] = { L'x', L' ', 0xD800, L' ', L'y', 0 };
    Started run = start(copy, tail);
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(finish(run), 0u);
    EXPECT_EQ(reportLines(copy, "arg:"), (std::vector<std::string> { "x", "", "y" }));
}

// Without the folder the controller has no engine, so onCreate fails, the window isn't created and
// the exit code keeps its initial 1. No frame is drawn, so no report is written either.
TEST(HostProgram, AMissingDataFolderExitsWithOne)
{
    ProgramCopy copy(L"nodata", false);
    Started run = start(copy, L"");
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(finish(run), 1u);
    EXPECT_TRUE(reportLines(copy, "window:").empty());
}

TEST(HostProgram, TheWindowFollowsTheMonitorsDpi)
{
    struct Case
    {
        DWORD dpi;
        const char *window;
    };
    // Origin and size both scale with the DPI: at 144 the factor is 1.5, which turns 10,10 into
    // 15,15 and 1280 by 720 into 1920 by 1080.
    for (const Case &c : { Case { 96, "10,10,1280,720" }, Case { 144, "15,15,1920,1080" } }) {
        SCOPED_TRACE(c.dpi);
        setLogPixels(c.dpi);
        ProgramCopy copy(L"dpi" + std::to_wstring(c.dpi));
        Started run = start(copy, L"");
        ASSERT_TRUE(run.ok);
        EXPECT_EQ(finish(run), 0u);
        EXPECT_EQ(reportLines(copy, "dpi:"), (std::vector<std::string> { std::to_string(c.dpi) }));
        EXPECT_EQ(reportLines(copy, "window:"), (std::vector<std::string> { c.window }));
    }
    // The setting belongs to the user and outlasts this process, so it is put back for the tests
    // that follow.
    setLogPixels(96);
}

TEST(HostProgram, ASecondStartRaisesTheFirstWindowAndExitsZero)
{
    ProgramCopy copy(L"twice");
    Started first = start(copy, L"", false);
    ASSERT_TRUE(first.ok);
    HWND window = nullptr;
    // The window exists before its first frame but is shown only after it. Waiting for it to be
    // visible keeps that late show from undoing the minimize below.
    ASSERT_TRUE(waitFor([&] {
        window = ::FindWindowW(kp::win::kWindowClassName, L"Kalvoren+");
        return window && ::IsWindowVisible(window);
    }));
    ::ShowWindow(window, SW_MINIMIZE);
    // The first window has to be seen minimized, or the later check that it was restored would
    // prove nothing.
    ASSERT_TRUE(waitFor([&] { return ::IsIconic(window) != 0; }));

    // A folder of its own gives the second start its own report. The mutex goes by name and not by
    // path, so this copy still counts as a second instance.
    ProgramCopy secondCopy(L"twice-second");
    Started second = start(secondCopy, L"kalvorenplus://customers", false);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(finish(second, 20000), 0u);
    EXPECT_TRUE(reportLines(secondCopy, "window:").empty()) << "the second made no window";
    EXPECT_TRUE(waitFor([&] { return ::IsIconic(window) == 0; })) << "the first was restored";

    ::PostMessageW(window, WM_CLOSE, 0, 0);
    // Waiting for the exit matters here: until the first process is gone its mutex exists, and the
    // next start would end as a second instance.
    EXPECT_EQ(finish(first), 0u);

    // With the first one gone, a new start runs as the first again.
    ProgramCopy again(L"twice-again");
    Started third = start(again, L"");
    ASSERT_TRUE(third.ok);
    EXPECT_EQ(finish(third), 0u);
    EXPECT_EQ(reportLines(again, "title:"), (std::vector<std::string> { "Kalvoren+" }));
}

TEST(HostProgram, TheLinkSchemeIsRegisteredForTheUser)
{
    ProgramCopy copy(L"scheme");
    Started run = start(copy, L"");
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(finish(run), 0u);
    wchar_t command[1024] {};
    DWORD size = sizeof(command);
    ASSERT_EQ(
        ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Classes\\kalvorenplus\\shell\\open\\command",
            nullptr, RRF_RT_REG_SZ, nullptr, command, &size),
        ERROR_SUCCESS);
    // Each start writes its own path, so the command names this test's copy, the last one started.
    EXPECT_EQ(std::wstring(command), kp::win::linkSchemeOpenCommand(copy.program));
    // RegGetValueW replaced size with the number of bytes it returned, so the full capacity is set
    // again before the next call.
    size = sizeof(command);
    EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Classes\\kalvorenplus", L"URL Protocol",
                  RRF_RT_REG_SZ, nullptr, command, &size),
        ERROR_SUCCESS);
}

} // namespace

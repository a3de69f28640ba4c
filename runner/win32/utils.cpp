/*
 * Gives the host a console and its arguments as UTF-8. The arguments come from the process's own
 * wide command line, and each passes through the strict conversion below, so one with invalid text
 * becomes an empty string and keeps its place.
 */
#include "utils.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <io.h>
#include <iostream>

namespace kp::win {

void createConsole()
{
    if (!::AllocConsole())
        return;
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
}

std::vector<std::string> commandLineArguments()
{
    int count = 0;
    wchar_t **arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!arguments)
        return {};
    std::vector<std::string> result;
    // Starts at 1 because the first entry is the program itself.
    for (int i = 1; i < count; ++i)
        result.push_back(utf8FromUtf16(arguments[i]));
    ::LocalFree(arguments);
    return result;
}

std::string utf8FromUtf16(const wchar_t *text)
{
    if (!text)
        return {};
    const int withTerminator = ::WideCharToMultiByte(
        CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    // The measured size includes the terminator: "abc" gives 4, so 3 remain. Invalid text gives 0
    // and so -1, which the next check turns into an empty result, as it does for empty text.
    const int length = withTerminator - 1;
    if (length <= 0)
        return {};
    std::string result(static_cast<size_t>(length), '\0');
    const int converted = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text,
        static_cast<int>(std::wcslen(text)), result.data(), length, nullptr, nullptr);
    if (converted == 0)
        return {};
    return result;
}

} // namespace kp::win

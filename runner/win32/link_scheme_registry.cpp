/*
 * Writes the link scheme as string values under the current user's classes, one open, write and
 * close of a key per value.
 */
#include "link_scheme_registry.h"

#include <windows.h>

namespace kp::win {

namespace {

constexpr wchar_t kSchemeKey[] = L"Software\\Classes\\kalvorenplus";
constexpr wchar_t kCommandKey[] = L"Software\\Classes\\kalvorenplus\\shell\\open\\command";

bool setString(const wchar_t *key, const wchar_t *name, const std::wstring &value)
{
    HKEY handle = nullptr;
    if (::RegCreateKeyExW(
            HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr)
        != ERROR_SUCCESS)
        return false;
    // The registry counts a string's size in bytes with its terminator: "ab" is (2 + 1) * 2 = 6,
    // and the empty string is still 2.
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    const LSTATUS status = ::RegSetValueExW(
        handle, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()), bytes);
    ::RegCloseKey(handle);
    return status == ERROR_SUCCESS;
}

} // namespace

std::wstring linkSchemeOpenCommand(const std::wstring &programPath)
{
    return L"\"" + programPath + L"\" \"%1\"";
}

bool registerLinkSchemeForUser(const std::wstring &programPath)
{
    bool ok = setString(kSchemeKey, nullptr, L"URL:Kalvoren Plus");
    // The call stands before "&& ok", so a failed write doesn't stop the later ones but still
    // makes the result false.
    ok = setString(kSchemeKey, L"URL Protocol", L"") && ok;
    ok = setString(kCommandKey, nullptr, linkSchemeOpenCommand(programPath)) && ok;
    return ok;
}

} // namespace kp::win

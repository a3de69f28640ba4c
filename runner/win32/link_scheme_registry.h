#pragma once

// The program's link scheme ("kalvorenplus://…") registered for the current user, as a Windows
// program does: HKEY_CURRENT_USER\Software\Classes\kalvorenplus with "URL Protocol" and the
// open command that starts the program with the link as its one argument. A second start with
// a link hands it to the running window.

#include <string>

namespace kp::win {

/// The open command for a program path: the path and "%1", each quoted.
std::wstring linkSchemeOpenCommand(const std::wstring &programPath);

/// Writes the scheme's keys for the current user; false when a key could not be written.
bool registerLinkSchemeForUser(const std::wstring &programPath);

} // namespace kp::win

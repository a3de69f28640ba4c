#pragma once

// Console, command line and text conversion of the Windows host.

#include <string>
#include <vector>

namespace kp::win {

/// Opens a new console and sends the standard output and error streams to it.
void createConsole();

/// The command line's arguments, split with the shell's rules, without the program name, as
/// UTF-8; the empty list when the line cannot be split.
std::vector<std::string> commandLineArguments();

/// The UTF-8 form of a null-terminated UTF-16 text; the empty text for none, an empty text or
/// an invalid one (a lone surrogate).
std::string utf8FromUtf16(const wchar_t *text);

} // namespace kp::win

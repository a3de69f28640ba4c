#pragma once

// Hands an address ("tel:", "mailto:", a web link) to the desktop, which opens it in the
// application the user chose for it (dialler, mail program, browser, WhatsApp). Screens reach
// it through instance(); tests install a fake that records the addresses.

#include <QString>

namespace kp {

class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;

    /// Asks the desktop to open the address outside the program; true when the desktop took
    /// it (a handler exists and started).
    virtual bool open(const QString &address) = 0;

    /// The process-wide launcher: the desktop's URL handler unless a test installed another.
    static UrlLauncher &instance();
    /// Installs a launcher (tests); null goes back to the desktop's handler. Not owned.
    static void setInstance(UrlLauncher *launcher);
};

} // namespace kp

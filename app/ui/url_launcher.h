#pragma once

// Opening an address in another program (a WhatsApp chat, the phone's dialler, the mail
// program) through the desktop's URL handler. Screens reach it through this interface, so tests
// record the addresses instead of starting programs.

#include <QUrl>

#include <memory>

namespace kp {

class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;
    /// Asks the desktop to open the address; true when a program took it.
    virtual bool open(const QUrl &url) = 0;

    /// The process-wide launcher (the desktop's URL handler).
    static std::shared_ptr<UrlLauncher> instance();
    /// Replaces the process-wide launcher (tests); none makes the next instance() anew.
    static void setInstance(std::shared_ptr<UrlLauncher> launcher);
};

/// The desktop's URL handler (QDesktopServices).
class DesktopUrlLauncher : public UrlLauncher
{
public:
    bool open(const QUrl &url) override;
};

} // namespace kp

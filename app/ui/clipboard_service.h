#pragma once

// Puts text on the desktop's clipboard (a phone number, an address, a link to paste into a
// message). Screens reach it through instance(); tests install a fake that keeps the text.

#include <QString>

namespace kp {

class ClipboardService
{
public:
    virtual ~ClipboardService() = default;

    /// Replaces the clipboard's text.
    virtual void setText(const QString &text) = 0;
    /// The clipboard's text now; empty when it holds none.
    virtual QString text() const = 0;

    /// The process-wide clipboard: the desktop's unless a test installed another.
    static ClipboardService &instance();
    /// Installs a clipboard (tests); null goes back to the desktop's. Not owned.
    static void setInstance(ClipboardService *clipboard);
};

} // namespace kp

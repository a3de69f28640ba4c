/*
 * Helpers that turn plain input values into values for the host window and the app, keeping no
 * state between calls, so they can be used in any order.
 */
#include "host_decisions.h"

namespace kp::host {

WindowRect scaledWindowRect(QPoint origin, QSize size, unsigned dpi)
{
    auto scaled = [dpi](int v) { return scaledForDpi(v, dpi); };
    // Origin and size are truncated separately: at 120 DPI an origin of 10 and a width of 10 both
    // become 12, so the far edge lands at 24, not 25.
    return { QPoint(scaled(origin.x()), scaled(origin.y())),
        QSize(scaled(size.width()), scaled(size.height())) };
}

std::optional<bool> darkTitleBar(std::optional<unsigned> appsUseLightTheme)
{
    return darkTitleBarFor(appsUseLightTheme);
}

std::string utf8FromUtf16(const char16_t *text)
{
    if (!text)
        return {};
    std::string out;
    for (const char16_t *p = text; *p; ++p) {
        char32_t cp = *p;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // At the end of the text p[1] is the terminating zero, which fails this test, so
            // nothing is read past it.
            if (p[1] < 0xDC00 || p[1] > 0xDFFF)
                return {};
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0 9F 98 80.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return {};
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

QStringList entryArguments(const QStringList &commandLine)
{
    return commandLine.mid(1);
}

} // namespace kp::host

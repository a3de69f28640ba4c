/*
 * Keeps one replaceable process-wide launcher, created on first request, whose default hands
 * addresses to the desktop.
 */
#include "ui/url_launcher.h"

#include <QDesktopServices>

namespace kp {

namespace {
std::shared_ptr<UrlLauncher> &shared()
{
    static std::shared_ptr<UrlLauncher> launcher;
    return launcher;
}
} // namespace

// Callers share ownership, so a launcher replaced meanwhile lives until they release it.
std::shared_ptr<UrlLauncher> UrlLauncher::instance()
{
    if (!shared())
        shared() = std::make_shared<DesktopUrlLauncher>();
    return shared();
}

void UrlLauncher::setInstance(std::shared_ptr<UrlLauncher> launcher)
{
    shared() = std::move(launcher);
}

bool DesktopUrlLauncher::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace kp

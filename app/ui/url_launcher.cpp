#include "ui/url_launcher.h"

#include <QDesktopServices>
#include <QUrl>

namespace kp {

namespace {

/// The desktop's own handler. A malformed address is refused before the desktop sees it.
class DesktopUrlLauncher : public UrlLauncher
{
public:
    bool open(const QString &address) override
    {
        const QUrl url(address, QUrl::StrictMode);
        return url.isValid() && QDesktopServices::openUrl(url);
    }
};

UrlLauncher *g_installed = nullptr;

} // namespace

UrlLauncher &UrlLauncher::instance()
{
    static DesktopUrlLauncher desktop;
    return g_installed ? *g_installed : desktop;
}

void UrlLauncher::setInstance(UrlLauncher *launcher)
{
    g_installed = launcher;
}

} // namespace kp

/*
 * Takes the video id out of a pasted link, builds the still picture's address from an id, and
 * opens links, reporting a failure to the user.
 */
#include "ui/video_links.h"

#include "core/translation_service.h"
#include "ui/snack_bars.h"
#include "ui/url_launcher.h"

#include <QPointer>
#include <QUrlQuery>

namespace kp {

std::optional<QString> youtubeVideoId(const QString &link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (link.trimmed().isEmpty() || !url.isValid())
        return std::nullopt;
    // Empty parts are skipped, so "/shorts/abc/" gives "shorts" and "abc".
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (url.host().contains(QLatin1String(kVideoShortLinkHost), Qt::CaseInsensitive)) {
        if (segments.isEmpty())
            return std::nullopt;
        return segments.first();
    }
    // A "v" parameter wins over a shorts path: "/shorts/abc?v=xyz" gives "xyz".
    const QString v = QUrlQuery(url).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
    if (!v.isEmpty())
        return v;
    const qsizetype shorts = segments.indexOf(QStringLiteral("shorts"));
    // A link ending in "/shorts" has no following segment and yields no id.
    if (shorts >= 0 && shorts + 1 < segments.size())
        return segments.at(shorts + 1);
    return std::nullopt;
}

QUrl videoThumbnailUrl(const std::optional<QString> &videoId)
{
    if (!videoId || videoId->isEmpty())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("i.ytimg.com"));
    // The id is encoded as one path segment: a "/" or "?" taken from a hand-made link cannot
    // lead the image request to another path.
    url.setPath(QStringLiteral("/vi/") + QString::fromLatin1(QUrl::toPercentEncoding(*videoId))
            + QStringLiteral("/hqdefault.jpg"),
        QUrl::TolerantMode);
    return url;
}

bool openVideoLink(const QObject *screen, const QString &link)
{
    // Becomes null if the screen is destroyed while the link is being opened, and then no snack
    // bar is shown.
    const QPointer<const QObject> guard(screen);
    // The launcher refuses a malformed address itself.
    const bool opened = !link.trimmed().isEmpty() && UrlLauncher::instance().open(link.trimmed());
    if (!opened && guard)
        showErrorSnackBar(translate(QStringLiteral("Video açılamadı")));
    return opened;
}

} // namespace kp

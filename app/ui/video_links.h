#pragma once

// Help videos live on the public video service. These functions read a video's id out of the
// link forms people paste (watch pages, shorts, short links), give the address of its standard
// still, and open a link in the user's browser.

#include <QString>
#include <QUrl>

#include <optional>

class QObject;

namespace kp {

/// The video service's short-link host ("youtu.be/<id>").
inline constexpr auto kVideoShortLinkHost = "youtu.be";

/// The id of the video a link points to: for a short link (a host containing
/// kVideoShortLinkHost) its first path segment; otherwise the query parameter "v" when it is
/// not empty, else the segment after the first "shorts" segment. None when the link does not
/// parse or none of these is there.
std::optional<QString> youtubeVideoId(const QString &link);

/// The address of the video's standard still (480 × 360); an empty address without an id.
QUrl videoThumbnailUrl(const std::optional<QString> &videoId);

/// Opens the link in the desktop's browser (through UrlLauncher). When the desktop does not take
/// it and the screen that asked still exists, shows the error snack bar "Video açılamadı".
/// Answers whether the link was opened.
bool openVideoLink(const QObject *screen, const QString &link);

} // namespace kp

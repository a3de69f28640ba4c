#pragma once

// Follows a pasted short maps link to the coordinates it stands for: each redirect is taken
// by hand (at most six), its target read for coordinates, and the last page's body searched
// when no link named them. What a stranger's link can make this do is bounded: only http and
// https are followed (never file:, ftp: or a custom scheme), a body of more than about 1 MiB
// is cut off and gives nothing, and the whole resolution ends after 10 seconds, whatever the
// server does.
//
//   MapLinkResolver resolver;
//   std::optional<GeoPoint> at = co_await
//   resolver.resolve(QStringLiteral("https://maps.app.goo.gl/x"));

#include "features/field/geo_point.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace kp {

class MapLinkResolver
{
public:
    struct Limits
    {
        /// The largest page body read; a longer one gives none.
        qint64 maxBodyBytes = 1024 * 1024;
        /// The whole resolution (every redirect and the body) ends after this long.
        int timeoutMs = 10'000;
        int maxRedirects = 6;
    };

    MapLinkResolver();
    explicit MapLinkResolver(Limits limits);

    /// The coordinates of the text: read from it directly when it carries them, else from the
    /// link it contains, followed over the network; none when nothing gives a plausible place
    /// (a network failure, a time-out or an oversized page included). Never fails.
    QCoro::Task<std::optional<GeoPoint>> resolve(QString text) const;

    /// The User-Agent sent with every request.
    static QByteArray userAgent();

private:
    Limits m_limits;
};

} // namespace kp

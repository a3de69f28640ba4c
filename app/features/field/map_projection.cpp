/*
 * Converts between latitude/longitude and pixels of a square world whose side doubles with each
 * zoom level, and uses that pair to place a camera and to list the tiles under a view. fitCamera
 * measures its points at zoom 0, derives the zoom from their span and turns the box's middle back
 * into a geographic centre. visibleTiles starts from such a camera and works in world pixels of
 * its fractional zoom.
 */
#include "features/field/map_projection.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace kp {

QPointF mercatorPixel(const GeoPoint &point, double zoom)
{
    const double world = kTileSize * std::pow(2.0, zoom);
    // At a pole the sine reaches ±1, and the logarithm below would run to infinity.
    const double lat = std::clamp(point.lat, -kMercatorMaxLatitude, kMercatorMaxLatitude);
    const double sinLat = std::sin(qDegreesToRadians(lat));
    // At zoom 0 longitude 0 gives 128 and 180 gives 256; longitudes beyond ±180 are not wrapped
    // and fall outside the world.
    const double x = (point.lng + 180.0) / 360.0 * world;
    const double y = (0.5 - std::log((1 + sinLat) / (1 - sinLat)) / (4 * M_PI)) * world;
    return { x, y };
}

GeoPoint mercatorPoint(const QPointF &pixel, double zoom)
{
    const double world = kTileSize * std::pow(2.0, zoom);
    const double lng = pixel.x() / world * 360.0 - 180.0;
    const double n = M_PI - 2 * M_PI * pixel.y() / world;
    const double lat = qRadiansToDegrees(std::atan(std::sinh(n)));
    return { lat, lng };
}

MapCamera fitCamera(const QList<GeoPoint> &points, const QSizeF &view, const QMarginsF &margins,
    double maxZoom, double minZoom)
{
    if (points.isEmpty())
        return {};
    // Bounds in world pixels at zoom 0; the zoom scales them by 2^z.
    double left = 1e18, right = -1e18, top = 1e18, bottom = -1e18;
    for (const GeoPoint &p : points) {
        const QPointF w = mercatorPixel(p, 0);
        left = std::min(left, w.x());
        right = std::max(right, w.x());
        top = std::min(top, w.y());
        bottom = std::max(bottom, w.y());
    }
    const double roomX = std::max(1.0, view.width() - margins.left() - margins.right());
    const double roomY = std::max(1.0, view.height() - margins.top() - margins.bottom());
    const double spanX = right - left;
    const double spanY = bottom - top;
    double zoom = maxZoom;
    // A zero span, as with a single point, sets no limit and must not be divided by. A room of 512
    // and a span of 2 give log2(256) = zoom 8.
    if (spanX > 0)
        zoom = std::min(zoom, std::log2(roomX / spanX));
    if (spanY > 0)
        zoom = std::min(zoom, std::log2(roomY / spanY));
    zoom = std::clamp(zoom, minZoom, maxZoom);
    const double scale = std::pow(2.0, zoom);
    // The box's middle goes to the middle of the room the margins leave.
    const QPointF boxMiddle((left + right) / 2 * scale, (top + bottom) / 2 * scale);
    // Half the margins' difference is how far the room's middle lies from the view's. Top 48 and
    // bottom 180 give -66, so the centre moves 66 pixels south and the box appears 66 higher.
    const QPointF shift(
        (margins.left() - margins.right()) / 2, (margins.top() - margins.bottom()) / 2);
    return { mercatorPoint(boxMiddle - shift, zoom), zoom };
}

QList<MapTile> visibleTiles(const MapCamera &camera, const QSizeF &view)
{
    const int z = std::clamp(int(std::floor(camera.zoom)), 0, 19);
    const double scale = std::pow(2.0, camera.zoom - z);
    const double size = kTileSize * scale;
    const int count = 1 << z;
    const QPointF centre = mercatorPixel(camera.center, camera.zoom);
    const QPointF origin = centre - QPointF(view.width() / 2, view.height() / 2);
    const int firstX = int(std::floor(origin.x() / size));
    const int lastX = int(std::floor((origin.x() + view.width()) / size));
    const int firstY = std::max(0, int(std::floor(origin.y() / size)));
    const int lastY = std::min(count - 1, int(std::floor((origin.y() + view.height()) / size)));
    QList<MapTile> tiles;
    for (int ty = firstY; ty <= lastY; ++ty) {
        // tx stays unwrapped because the screen position needs it; the second condition stops
        // after one turn of the world, so a wide view lists no tile twice.
        for (int tx = firstX; tx <= lastX && tx - firstX < count; ++tx) {
            // The remainder keeps the sign in C++: with 4 columns, -1 gives -1, then 3 after
            // adding 4.
            const int wrapped = ((tx % count) + count) % count;
            tiles.append(
                { z, wrapped, ty, QPointF(tx * size - origin.x(), ty * size - origin.y()), size });
        }
    }
    return tiles;
}

} // namespace kp

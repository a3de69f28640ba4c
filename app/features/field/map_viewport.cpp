/*
 * Holds a map's centre, zoom and view size and derives tiles and screen positions from them.
 * Dragging, zooming and showing points each work out a new camera and hand it to setCamera, which
 * brings it into range and emits cameraChanged if it differs. Tiles and positions are computed
 * afresh on each call, so nothing derived has to be kept in step.
 */
#include "features/field/map_viewport.h"

#include <algorithm>
#include <cmath>

namespace kp {

MapCamera routeMapCamera(
    const QList<GeoPoint> &points, const QSizeF &view, const QMarginsF &margins)
{
    if (points.isEmpty())
        return { { 39.0, 35.0 }, 6 };
    // A single point has no span, so fitCamera would go to its upper limit of 15.
    if (points.size() == 1)
        return { points.first(), 13 };
    return fitCamera(points, view, margins, 15, 0);
}

MapViewport::MapViewport(QObject *parent)
    : QObject(parent)
{ }

void MapViewport::setViewWidth(double v)
{
    // A size of zero or less is ignored and the last usable one stays.
    if (v <= 0 || v == m_view.width())
        return;
    m_view.setWidth(v);
    emit cameraChanged();
}

void MapViewport::setViewHeight(double v)
{
    if (v <= 0 || v == m_view.height())
        return;
    m_view.setHeight(v);
    emit cameraChanged();
}

void MapViewport::setCamera(const MapCamera &camera)
{
    MapCamera c = camera;
    c.zoom = std::clamp(c.zoom, 0.0, kMaxZoom);
    c.center.lat = std::clamp(c.center.lat, -kMercatorMaxLatitude, kMercatorMaxLatitude);
    // Brings a centre dragged past the date line back to -180..180: 190 becomes -170.
    c.center.lng = std::remainder(c.center.lng, 360.0);
    if (c == m_camera)
        return;
    m_camera = c;
    emit cameraChanged();
}

QVariantList MapViewport::tiles() const
{
    QVariantList out;
    for (const MapTile &t : visibleTiles(m_camera, m_view))
        out.append(QVariantMap { { QStringLiteral("z"), t.z }, { QStringLiteral("x"), t.x },
            { QStringLiteral("y"), t.y }, { QStringLiteral("left"), t.topLeft.x() },
            { QStringLiteral("top"), t.topLeft.y() }, { QStringLiteral("size"), t.size } });
    return out;
}

double MapViewport::screenX(double lat, double lng) const
{
    const double world = kTileSize * std::pow(2.0, m_camera.zoom);
    // With the centre at longitude 179 and a place at -179, dx at zoom 0 is about -254.6; adding
    // the world's 256 puts the place 1.4 pixels to the right.
    double dx = mercatorPixel({ lat, lng }, m_camera.zoom).x()
        - mercatorPixel(m_camera.center, m_camera.zoom).x();
    // The nearer copy of a world that wraps around.
    if (dx > world / 2)
        dx -= world;
    else if (dx < -world / 2)
        dx += world;
    return m_view.width() / 2 + dx;
}

double MapViewport::screenY(double lat, double lng) const
{
    return m_view.height() / 2 + mercatorPixel({ lat, lng }, m_camera.zoom).y()
        - mercatorPixel(m_camera.center, m_camera.zoom).y();
}

void MapViewport::panBy(double dx, double dy)
{
    // The centre moves against the drag, so the map follows the pointer.
    const QPointF centre = mercatorPixel(m_camera.center, m_camera.zoom) - QPointF(dx, dy);
    setCamera({ mercatorPoint(centre, m_camera.zoom), m_camera.zoom });
}

void MapViewport::zoomAt(double steps, double x, double y)
{
    // The zoom is limited before the centre is computed from it; limiting it afterwards would let
    // the place under the pointer slip.
    const double zoom = std::clamp(m_camera.zoom + steps, kMinZoom, kMaxZoom);
    const QPointF offset(x - m_view.width() / 2, y - m_view.height() / 2);
    const GeoPoint under
        = mercatorPoint(mercatorPixel(m_camera.center, m_camera.zoom) + offset, m_camera.zoom);
    // The place is found at the old zoom and the same pixel offset is taken off at the new one,
    // which puts it back under (x, y).
    const QPointF centre = mercatorPixel(under, zoom) - offset;
    setCamera({ mercatorPoint(centre, zoom), zoom });
}

void MapViewport::show(
    const QVariantList &points, double left, double top, double right, double bottom)
{
    QList<GeoPoint> list;
    for (const QVariant &p : points) {
        const QVariantList pair = p.toList();
        if (pair.size() == 2)
            list.append({ pair[0].toDouble(), pair[1].toDouble() });
    }
    setCamera(routeMapCamera(list, m_view, QMarginsF(left, top, right, bottom)));
}

} // namespace kp

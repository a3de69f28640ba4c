#pragma once

// Web Mercator (EPSG:3857) as the map tiles use it: a world of 256 × 2^zoom pixels, x growing
// east from longitude -180, y growing south from latitude 85.0511, the projection's edge.
// Zoom may be fractional; tiles are fetched at its whole part and scaled.
//
//   QPointF p = mercatorPixel({ 38.37, 33.97 }, 13);    // world pixel at zoom 13
//   MapCamera c = fitCamera(points, size, { 48, 48, 48, 180 }, 15);

#include "features/field/geo_point.h"

#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QSizeF>

namespace kp {

inline constexpr double kTileSize = 256.0;
inline constexpr double kMercatorMaxLatitude = 85.05112878;

/// The world pixel of a point at the zoom (latitude clamped to the projection's edge).
QPointF mercatorPixel(const GeoPoint &point, double zoom);
/// The point at a world pixel of the zoom.
GeoPoint mercatorPoint(const QPointF &pixel, double zoom);

struct MapCamera
{
    GeoPoint center;
    double zoom = 0;
    bool operator==(const MapCamera &) const = default;
};

/// The camera that shows every point inside the view less the margins, at a zoom between
/// minZoom and maxZoom (fractional); the centre is the middle of the points' box, moved so the
/// box sits in the middle of the area the margins leave.
MapCamera fitCamera(const QList<GeoPoint> &points, const QSizeF &view, const QMarginsF &margins,
    double maxZoom, double minZoom = 0);

/// One tile the view draws: its address and where its top-left corner lies in the view.
struct MapTile
{
    int z = 0;
    int x = 0;
    int y = 0;
    QPointF topLeft;
    double size = kTileSize;
    bool operator==(const MapTile &) const = default;
};

/// The tiles that cover a view of the size around the camera; x wraps around the world, rows
/// beyond the poles are left out.
QList<MapTile> visibleTiles(const MapCamera &camera, const QSizeF &view);

} // namespace kp

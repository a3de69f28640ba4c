#pragma once

// The camera of the tile map view: centre, zoom and the view's size, the tiles that cover it,
// and where a place lands on the screen. QML lays out the tiles and the markers from it; the
// projection and the camera rules stay here, where tests reach them without a window.
//
//   MapViewport { id: camera; viewWidth: width; viewHeight: height }
//   camera.show(points, 48, 48, 48, 180)      // the route's camera
//   camera.screenX(lat, lng), camera.screenY(lat, lng), camera.tiles

#include "features/field/map_projection.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kp {

class MapViewport : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double centerLat READ centerLat NOTIFY cameraChanged)
    Q_PROPERTY(double centerLng READ centerLng NOTIFY cameraChanged)
    Q_PROPERTY(double zoom READ zoom NOTIFY cameraChanged)
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY cameraChanged)
    Q_PROPERTY(double viewHeight READ viewHeight WRITE setViewHeight NOTIFY cameraChanged)
    /// One map per tile covering the view: z, x, y, left, top, size.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY cameraChanged)

public:
    static constexpr double kMinZoom = 1;
    static constexpr double kMaxZoom = 19;

    explicit MapViewport(QObject *parent = nullptr);

    double centerLat() const { return m_camera.center.lat; }
    double centerLng() const { return m_camera.center.lng; }
    double zoom() const { return m_camera.zoom; }
    double viewWidth() const { return m_view.width(); }
    double viewHeight() const { return m_view.height(); }
    void setViewWidth(double v);
    void setViewHeight(double v);
    QVariantList tiles() const;
    MapCamera camera() const { return m_camera; }
    void setCamera(const MapCamera &camera);

    /// Where the place lies in the view, in view pixels.
    Q_INVOKABLE double screenX(double lat, double lng) const;
    Q_INVOKABLE double screenY(double lat, double lng) const;
    /// Moves the map by a drag of (dx, dy) view pixels.
    Q_INVOKABLE void panBy(double dx, double dy);
    /// Zooms by steps (a wheel notch is ±1) keeping the place under (x, y) where it is.
    Q_INVOKABLE void zoomAt(double steps, double x, double y);
    /// The camera rules of the field maps: no point, the middle of Turkey at zoom 6; one point,
    /// centred at zoom 13; two or more, all of them inside the view less the margins, at most
    /// zoom 15. `points` holds [lat, lng] pairs.
    Q_INVOKABLE void show(
        const QVariantList &points, double left, double top, double right, double bottom);

Q_SIGNALS:
    void cameraChanged();

private:
    QSizeF m_view { 1, 1 };
    MapCamera m_camera { { 39.0, 35.0 }, 6 };
};

/// The camera rules of MapViewport::show for a view of the size.
MapCamera routeMapCamera(
    const QList<GeoPoint> &points, const QSizeF &view, const QMarginsF &margins);

} // namespace kp

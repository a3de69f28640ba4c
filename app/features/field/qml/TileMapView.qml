import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Kalvoren

// A street map of raster tiles in Web Mercator: tiles as images from MapTileStore (its disk
// cache first), lines and markers laid over them at the places MapViewport projects. Drag to
// move, the wheel to zoom, a tap on the map itself answers `tapped`. The attribution stays in
// the top corner.
//   TileMapView { id: map; anchors.fill: parent; routeLine: state.routeLine; onTapped: state.clearSelection() }
Item {
    id: view
    objectName: "tileMapView"
    clip: true
    /// [lat, lng] pairs: a dashed blue route and a solid red trail.
    property var routeLine: []
    property var trailLine: []
    /// The marker layer, above the lines.
    default property alias markers: markerLayer.data
    readonly property MapViewport camera: viewport
    /// Every camera input, read by bindings that place things on the map.
    readonly property var cameraKey: [viewport.zoom, viewport.centerLat, viewport.centerLng, viewport.viewWidth, viewport.viewHeight]
    signal tapped()

    function xOf(lat, lng) { return view.cameraKey, viewport.screenX(lat, lng) }
    function yOf(lat, lng) { return view.cameraKey, viewport.screenY(lat, lng) }
    function projected(points) {
        const key = view.cameraKey
        const out = []
        for (let i = 0; i < points.length; ++i)
            out.push(Qt.point(viewport.screenX(points[i][0], points[i][1]), viewport.screenY(points[i][0], points[i][1])))
        return key.length > 0 ? out : []
    }

    MapViewport { id: viewport; viewWidth: view.width; viewHeight: view.height }

    Rectangle { anchors.fill: parent; color: Theme.fieldFill }

    Repeater {
        objectName: "mapTiles"
        model: viewport.tiles
        Image {
            required property var modelData
            x: modelData.left
            y: modelData.top
            width: modelData.size
            height: modelData.size
            asynchronous: true
            smooth: true
            cache: true
            source: (MapTileStore.revision, MapTileStore.tileUrl(modelData.z, modelData.x, modelData.y))
        }
    }

    Shape {
        anchors.fill: parent
        visible: view.routeLine.length >= 2
        ShapePath {
            strokeColor: Theme.primary
            strokeWidth: 4
            fillColor: "transparent"
            strokeStyle: ShapePath.DashLine
            dashPattern: [3.5, 2.5]
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathPolyline { path: view.projected(view.routeLine) }
        }
        opacity: 0.8
    }
    Shape {
        anchors.fill: parent
        visible: view.trailLine.length >= 2
        ShapePath {
            strokeColor: Theme.danger
            strokeWidth: 5
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathPolyline { path: view.projected(view.trailLine) }
        }
    }

    // Drag moves the map, a click on the map itself (not on a marker) answers `tapped`.
    MouseArea {
        id: surface
        anchors.fill: parent
        property point last: Qt.point(0, 0)
        property bool moved: false
        onPressed: mouse => { last = Qt.point(mouse.x, mouse.y); moved = false }
        onPositionChanged: mouse => {
            const dx = mouse.x - last.x
            const dy = mouse.y - last.y
            if (!moved && Math.abs(dx) + Math.abs(dy) < 4)
                return
            moved = true
            viewport.panBy(dx, dy)
            last = Qt.point(mouse.x, mouse.y)
        }
        onClicked: if (!moved) view.tapped()
        onWheel: wheel => viewport.zoomAt(wheel.angleDelta.y / 120, wheel.x, wheel.y)
    }

    Item { id: markerLayer; anchors.fill: parent }

    Column {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        spacing: 6
        RoundButton { objectName: "zoomIn"; text: "+"; onClicked: viewport.zoomAt(1, view.width / 2, view.height / 2) }
        RoundButton { objectName: "zoomOut"; text: "−"; onClicked: viewport.zoomAt(-1, view.width / 2, view.height / 2) }
    }
    Label {
        objectName: "mapTilesFailed"
        // No tile could be had: said, so a blank map is not taken for an empty one.
        visible: MapTileStore.failing
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        padding: 10
        wrapMode: Text.Wrap
        text: qsTr("Harita görüntüsü yüklenemedi: internet bağlantısı yok ya da harita sunucusu yanıt vermiyor. Duraklar ve konumlar yine de yerlerinde gösteriliyor.")
        color: Theme.text
        background: Rectangle { color: Theme.surface; border.color: Theme.warning; radius: 8 }
    }
    Label {
        objectName: "mapAttribution"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 6
        padding: 4
        text: MapTileStore.attribution
        font.pixelSize: 11
        color: Theme.text
        background: Rectangle { color: Theme.surface; opacity: 0.85; radius: 4 }
    }
}

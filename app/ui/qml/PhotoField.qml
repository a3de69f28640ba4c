import QtQuick
import QtQuick.Controls
import Kalvoren

// The square picture field of a form (a product's photo, a business's logo). It shows, first
// that applies: the file chosen while the form is open, the stored picture (a spinner while it
// loads, the empty content when it cannot be loaded), or the empty content: the placeholder
// glyph and "Fotoğraf Ekle". With a picture on show and `removable` set, a red badge at the
// top right drops it. A tap elsewhere, or Enter and Space once Tab reached it, asks for a
// picture; the field keeps no state, the form owns the file and the address.
//
//   PhotoField { size: 120; cornerRadius: 16; imageFile: form.photoFile; imageUrl: form.photoUrl
//                removable: true; onTapped: sheet.open(); onRemoved: form.choosePhoto("") }
Rectangle {
    id: field

    /// A local file chosen while the form is open (a path or a file URL); wins over imageUrl.
    property string imageFile: ""
    /// The address of a stored picture.
    property string imageUrl: ""
    /// The edge length of the square.
    property real size: 120
    property real cornerRadius: 16
    /// The glyph of the empty field.
    property string placeholderIcon: "▣"
    /// Whether the remove badge is offered while a picture is shown.
    property bool removable: false
    /// What is shown: "file", "url" or "empty".
    readonly property string showing: imageFile !== "" ? "file"
        : (imageUrl !== "" && stored.status !== Image.Error ? "url" : "empty")

    signal tapped()
    signal removed()

    width: size
    height: size
    radius: cornerRadius
    color: Theme.fieldFill
    border.width: 1
    border.color: Theme.fieldBorder
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Fotoğraf Ekle")
    Keys.onPressed: event => {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)
                && !event.isAutoRepeat) {
            event.accepted = true
            field.tapped()
        }
    }

    function asUrl(path) {
        return path.startsWith("file:") || path.indexOf("://") > 0 ? path : "file://" + path
    }

    Item {
        anchors.fill: parent
        anchors.margins: 1
        clip: true
        Image {
            id: chosen
            objectName: "photoFieldFile"
            anchors.fill: parent
            visible: field.showing === "file"
            source: field.imageFile !== "" ? field.asUrl(field.imageFile) : ""
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            smooth: true
            sourceSize.width: field.size * 2
        }
        Image {
            id: stored
            objectName: "photoFieldStored"
            anchors.fill: parent
            visible: field.showing === "url" && status === Image.Ready
            source: field.imageFile === "" ? field.imageUrl : ""
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            smooth: true
            sourceSize.width: field.size * 2
        }
        BusyIndicator {
            anchors.centerIn: parent
            width: Math.min(28, field.size / 3)
            height: width
            running: field.showing === "url" && stored.status === Image.Loading
            visible: running
        }
        Column {
            objectName: "photoFieldEmpty"
            anchors.centerIn: parent
            visible: field.showing === "empty"
            spacing: 4
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: field.placeholderIcon
                font.pixelSize: field.size * 0.3
                color: Theme.hintText
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Fotoğraf Ekle")
                font.pixelSize: 10
                color: Theme.mutedText
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: field.tapped()
    }
    FocusRing { shown: field.activeFocus }

    // The remove badge, over the tap area so a press on it only removes.
    Rectangle {
        objectName: "photoFieldRemove"
        visible: field.removable && field.showing !== "empty"
        width: 24
        height: 24
        radius: 12
        color: Theme.danger
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 4
        anchors.rightMargin: 4
        Label {
            anchors.centerIn: parent
            text: "✕"
            font.pixelSize: 14
            color: Theme.onPrimary
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: field.removed()
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// While busy: a dimmed layer that takes every tap, and a card with the logo, a progress mark
// and the text.
Rectangle {
    id: root
    property bool busy: false
    property string text: ""

    anchors.fill: parent
    visible: busy
    z: 90
    color: "#66000000"

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }
    Rectangle {
        anchors.centerIn: parent
        width: 260
        height: column.implicitHeight + 48
        radius: AccountStyle.radius
        color: AccountStyle.surface

        ColumnLayout {
            id: column
            anchors.centerIn: parent
            spacing: 14
            ProductMark {
                Layout.alignment: Qt.AlignHCenter
                size: 44
            }
            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                running: root.busy
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: root.text
                color: AccountStyle.text
                font.pixelSize: 15
            }
        }
    }
}

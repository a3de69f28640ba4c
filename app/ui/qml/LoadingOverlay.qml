import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// Covers its page while work runs: a dark veil that takes every press, and a card with the
// logo, a spinner and an optional message (a Turkish key, translated).
//   LoadingOverlay { anchors.fill: parent; isLoading: saving; message: "Kaydediliyor..."
//                    Page { ... } }
Item {
    id: root

    property bool isLoading: false
    /// Key of the message under the spinner; empty for none.
    property string message
    /// The page beneath, always drawn.
    default property alias content: holder.data

    Item {
        id: holder
        anchors.fill: parent
    }

    Rectangle {
        objectName: "loadingVeil"
        anchors.fill: parent
        visible: root.isLoading
        color: Theme.scrim
        z: 100

        // Takes all input while shown, so taps reach nothing beneath.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onWheel: wheel => wheel.accepted = true
        }

        Rectangle {
            anchors.centerIn: parent
            width: card.implicitWidth + 48
            height: card.implicitHeight + 48
            radius: 16
            color: Theme.surface

            ColumnLayout {
                id: card
                anchors.centerIn: parent
                spacing: 16

                AppLogo {
                    objectName: "loadingLogo"
                    Layout.alignment: Qt.AlignHCenter
                    size: 60
                }
                BusyIndicator {
                    objectName: "loadingSpinner"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    running: root.isLoading
                    Material.accent: Theme.accentStrong
                }
                Label {
                    objectName: "loadingMessage"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 280
                    visible: root.message !== ""
                    text: Tr.text(root.message, Tr.language)
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    color: Theme.mutedText
                }
            }
        }
    }
}

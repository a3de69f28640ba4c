import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// Catalogue products that are not yet products of the business: a tap creates one and picks it.
ColumnLayout {
    id: root
    property ProductPickerController controller
    spacing: 0

    Rectangle { Layout.fillWidth: true; height: 1; color: "#ECEEF1" }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.preferredHeight: 36
        Label {
            text: qsTr("Hazır katalogdan ekle")
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: "#5F6670"
        }
        BusyIndicator {
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            running: root.controller && root.controller.adding
            visible: running
        }
        Item { Layout.fillWidth: true }
    }

    ListView {
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: root.controller ? root.controller.suggestions : []
        delegate: ItemDelegate {
            required property var modelData
            required property int index
            width: ListView.view.width
            enabled: root.controller && !root.controller.adding
            contentItem: RowLayout {
                spacing: 12
                Label {
                    text: "+"
                    font.pixelSize: 20
                    font.bold: true
                    color: "#1E63D6"
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        Layout.fillWidth: true
                        text: modelData.name
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: "#1A1A1A"
                    }
                    Label {
                        visible: modelData.unit.length > 0
                        text: modelData.unit
                        font.pixelSize: 12
                        color: "#7A828E"
                    }
                }
            }
            onClicked: root.controller.addFromSuggestion(index)
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// Catalogue products that are not yet products of the business: a tap creates one and picks it.
ColumnLayout {
    id: root
    property ProductPickerController controller
    spacing: 0

    Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.preferredHeight: 36
        Label {
            text: qsTr("Hazır katalogdan ekle")
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Theme.mutedText
        }
        BusyIndicator {
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            running: root.controller && root.controller.adding
            visible: running
        }
        Item { Layout.fillWidth: true }
    }

    AppListView {
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: root.controller ? root.controller.suggestions : null
        delegate: ItemDelegate {
            id: suggestion
            required property string name
            required property string unit
            required property int index
            width: ListView.view.width
            // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
            enabled: root.controller && !root.controller.adding // qmllint disable unqualified
            contentItem: RowLayout {
                spacing: 12
                Label {
                    text: "+"
                    font.pixelSize: 20
                    font.bold: true
                    color: Theme.accentText
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        Layout.fillWidth: true
                        text: suggestion.name
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: Theme.text
                    }
                    Label {
                        visible: suggestion.unit.length > 0
                        text: suggestion.unit
                        font.pixelSize: 12
                        color: Theme.mutedText
                    }
                }
            }
            // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
            onClicked: root.controller.addFromSuggestion(suggestion.index) // qmllint disable unqualified
        }
    }
}

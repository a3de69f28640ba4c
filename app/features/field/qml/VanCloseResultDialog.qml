import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The result of the evening count: "Sayım tuttu", or "Sayım farkı var" with one line per
// product whose count differed (excess in amber, shortage in red).
AnswerDialog {
    id: dialog
    objectName: "vanCloseResult"
    property string heading
    property string text
    property var differences: []
    title: dialog.heading

    contentItem: ColumnLayout {
        spacing: 8
        Label {
            Layout.fillWidth: true
            objectName: "vanCloseResultText"
            visible: dialog.text.length > 0
            text: dialog.text
            wrapMode: Text.Wrap
            color: Theme.text
        }
        Repeater {
            model: dialog.differences
            delegate: Label {
                required property var modelData
                Layout.fillWidth: true
                text: modelData.text
                wrapMode: Text.Wrap
                color: modelData.excess ? Theme.warningText : Theme.danger
            }
        }
        AppButton {
            objectName: "vanCloseResultOk"
            Layout.alignment: Qt.AlignRight
            label: qsTr("Tamam")
            onClicked: dialog.finish(true)
        }
    }
}

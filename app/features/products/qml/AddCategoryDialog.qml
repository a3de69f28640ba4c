import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// Asks for the name of a new category. finished(name) carries the trimmed name, or null when
// the user cancelled. A name shorter than 2 letters keeps the dialog open with its reason.
AppDialog {
    id: root
    signal finished(var name)

    title: qsTr("Yeni Kategori")
    modal: true
    anchors.centerIn: parent
    width: 360
    closePolicy: Popup.CloseOnEscape

    property string errorText: ""

    onOpened: {
        nameField.text = ""
        errorText = ""
        nameField.forceActiveFocus()
    }

    function submit() {
        const problem = ProductFormat.categoryNameError(nameField.text)
        if (problem.length > 0) {
            errorText = problem
            return
        }
        const name = nameField.text.trim()
        close()
        finished(name)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 6
        AppTextField {
            id: nameField
            Layout.fillWidth: true
            placeholderText: qsTr("Örn: Vida / Civata")
            color: Theme.text
            inputMethodHints: Qt.ImhNoPredictiveText
            onAccepted: root.submit()
            onTextEdited: root.errorText = ""
        }
        Label {
            visible: root.errorText.length > 0
            text: root.errorText
            color: Theme.dangerText
            font.pixelSize: 12
        }
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        AppButton {
            label: qsTr("Vazgeç")
            textOnly: true
            onClicked: {
                root.close()
                root.finished(null)
            }
        }
        AppButton {
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            label: qsTr("Ekle")
            onClicked: root.submit()
        }
    }
}

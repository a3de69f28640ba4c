import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// Asks the owner for the shop's real name while the business is still called "Kalvoren"; it
// cannot be dismissed without a name.
AppDialog {
    id: root
    /// The business context; the app's own unless given.
    property var businessService: null
    readonly property var business: businessService ? businessService : BusinessService
    property BusinessNameCompletion completion: BusinessNameCompletion {
        businessService: root.business
    }
    property string error: ""

    /// Opens the prompt when the current business still needs its name.
    function openIfNeeded() {
        if (root.completion.isNeeded())
            root.open()
    }
    function submit() {
        root.error = BusinessCatalog.validatePromptedName(nameField.text)
        if (root.error.length === 0)
            root.completion.save(nameField.text)
    }

    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 420, 420)

    Connections {
        target: root.completion
        function onSaved() { root.close() }
        function onErrorOccurred(message) { root.error = message }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        Label {
            text: "⌂"
            font.pixelSize: 32
            color: Theme.accentText
        }
        Label {
            text: qsTr("Dükkânınızın adı ne?")
            font.pixelSize: 20
            font.bold: true
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: qsTr("Müşterilerinize giden ekstrede ve fişte bu ad görünür.")
            color: Theme.mutedText
        }
        LabeledField {
            id: nameField
            placeholder: qsTr("Örn: Güneş Market")
            error: root.error
            onAccepted: root.submit()
        }
        AppButton {
            Layout.fillWidth: true
            label: qsTr("Kaydet")
            onClicked: root.submit()
        }
    }
}

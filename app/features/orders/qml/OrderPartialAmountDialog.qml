import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "Ne kadar aldınız?": answers the accepted amount, or null. An amount the page does not accept
// (empty, 0, above the delivered total) keeps the dialog open.
AppDialog {
    id: dialog
    objectName: "partialAmountDialog"
    property string prompt
    /// The business's currency mark before the amount.
    property string suffix: "₺"
    /// Answers the accepted amount of a text, or -1.
    property var acceptAmount: function (text) { return -1 }
    property bool done: false
    signal answered(var value)

    modal: true
    anchors.centerIn: parent
    width: Math.min(420, parent ? parent.width - 32 : 420)
    title: qsTr("Ne kadar aldınız?")
    Material.accent: Theme.accentStrong
    function finish(value) {
        if (done)
            return
        done = true
        answered(value)
        close()
    }
    function tryAccept() {
        // A plain function held in a var property: called through a local.
        const acceptOf = dialog.acceptAmount
        const amount = acceptOf(amountField.text)
        if (amount > 0)
            finish(amount)
    }
    onOpened: amountField.forceActiveFocus()
    onClosed: if (!done) { done = true; answered(null) }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        Label { Layout.fillWidth: true; text: dialog.prompt; wrapMode: Text.Wrap; color: Theme.text }
        LabeledTextField {
            id: amountField
            objectName: "partialAmountField"
            Layout.fillWidth: true
            label: qsTr("Alınan tutar")
            prefixIcon: dialog.suffix
            keyboardKind: "decimal"
            formatter: "money"
            onSubmitted: dialog.tryAccept()
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            AppButton { label: qsTr("Vazgeç"); textOnly: true; onClicked: dialog.finish(null) }
            AppButton { objectName: "partialOk"; label: qsTr("Tamam"); onClicked: dialog.tryAccept() }
        }
    }
}

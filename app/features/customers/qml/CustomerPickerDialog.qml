import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// Chooses one customer of the current business, searched by name or phone over every customer
// in the books. Answers the customer (a map) or null.
AppDialog {
    id: dialog
    Material.accent: Theme.accentStrong
    objectName: "customerPickerDialog"
    modal: true
    anchors.centerIn: parent
    width: parent ? Math.min(parent.width - 32, 560) : 480
    height: parent ? parent.height * 0.75 : 540
    padding: 0
    property bool done: false
    signal answered(var value)
    function finish(value) {
        if (done) return
        done = true
        answered(value)
        close()
    }
    onClosed: if (!done) { done = true; answered(null) }
    // The owner types a name at once: the search has the keyboard as the picker opens.
    onOpened: search.forceActiveFocus()
    CustomerPickerState { id: picker }
    Component.onCompleted: picker.start()

    background: Rectangle { radius: 16; color: Theme.surface; clip: true }
    header: Rectangle {
        height: 56
        radius: 16
        color: Theme.primary
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            Label { text: "☰"; color: "white"; font.pixelSize: 20 }
            Label { text: qsTr("Müşteri Seç"); color: "white"; font.pixelSize: 18; font.weight: Font.Bold; Layout.fillWidth: true }
            ToolButton {
                text: "✕"
                Material.foreground: "white"
                ToolTip.text: qsTr("Kapat")
                onClicked: dialog.finish(null)
            }
        }
    }
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8
        SearchField {
            id: search
            objectName: "customerPickerSearch"
            Layout.fillWidth: true
            hint: qsTr("İsim veya telefon ile ara...")
            onEdited: text => picker.query = text
        }
        Label { text: picker.countLine; visible: text !== ""; font.pixelSize: 12; color: Theme.mutedText }
        BusyIndicator { visible: picker.loading; running: visible; Layout.alignment: Qt.AlignHCenter }
        Label {
            visible: !picker.loading && picker.shown.count === 0
            text: picker.emptyText
            color: Theme.mutedText
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 32
        }
        AppListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            visible: !picker.loading
            model: picker.shown
            delegate: ItemDelegate {
                id: customerRow
                required property int index
                required property string name
                required property string phone
                required property int balanceSign
                required property string debtText
                width: ListView.view.width
                // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                onClicked: dialog.finish(picker.choose(index)) // qmllint disable unqualified
                contentItem: RowLayout {
                    spacing: 12
                    Rectangle {
                        width: 40; height: 40; radius: 20
                        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12)
                        Label { anchors.centerIn: parent; text: Formatting.initialOf(customerRow.name); color: Theme.accentText; font.weight: Font.Bold }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        // Filling labels let the column take the row's free width, so the texts
                        // start right after the avatar.
                        Label { Layout.fillWidth: true; elide: Text.ElideRight; text: customerRow.name; font.weight: Font.Bold; color: Theme.text }
                        Label { Layout.fillWidth: true; text: customerRow.phone; visible: customerRow.phone !== ""; font.pixelSize: 12; color: Theme.mutedText }
                        Label { Layout.fillWidth: true; text: customerRow.debtText; font.pixelSize: 12; font.weight: Font.Bold; color: customerRow.balanceSign > 0 ? Theme.dangerText : Theme.successText }
                    }
                    Label { text: "›"; color: Theme.mutedText; font.pixelSize: 20 }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// The long-press sheet of a customer row: the customer, the debt line and four actions.
AppDrawer {
    id: sheet
    Material.accent: Theme.accentStrong
    objectName: "customerQuickActions"
    property CustomerListScreenState listState
    property int row: -1
    /// The empty customer shown while no row is chosen: a value-type property starts
    /// default-constructed (a JS object literal cannot be assigned to it).
    property customerRow noCustomer
    readonly property customerRow customer: sheet.listState ? sheet.listState.rows.at(sheet.row) : sheet.noCustomer
    edge: Qt.BottomEdge
    modal: true
    width: parent ? parent.width : 400
    height: column.implicitHeight + 32
    background: Rectangle { color: Theme.surface; radius: 20 }

    function run(action) {
        const r = row
        close()
        action(r)
    }

    Column {
        id: column
        width: parent.width
        topPadding: 12
        spacing: 4
        Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 40; height: 4; radius: 2; color: Theme.divider }
        RowLayout {
            x: 24
            width: parent.width - 48
            height: 64
            spacing: 12
            Rectangle {
                width: 44; height: 44; radius: 22
                color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.15)
                Label { anchors.centerIn: parent; text: Formatting.initialOf(sheet.customer.name); color: Theme.accentText; font.weight: Font.Bold }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Label { Layout.fillWidth: true; elide: Text.ElideRight; text: sheet.customer.name; font.weight: Font.Bold; font.pixelSize: 16; color: Theme.text }
                Label {
                    Layout.fillWidth: true
                    text: sheet.listState && sheet.row >= 0 ? sheet.listState.debtLine(sheet.row) : ""
                    visible: text !== ""
                    color: Theme.mutedText
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: Theme.divider }
        SheetEntry { objectName: "actionPayment"; iconText: "₺"; title: qsTr("Ödeme Al"); subtitle: qsTr("Müşteriden tahsilat yap"); onClicked: sheet.run(r => sheet.listState.takePayment(r)) }
        SheetEntry { iconText: "✎"; title: qsTr("Veresiye Yaz"); subtitle: qsTr("Bu müşteriye yeni borç kaydı"); onClicked: sheet.run(r => sheet.listState.openQuickCredit(r)) }
        SheetEntry { iconText: "☰"; title: qsTr("Veresiye Geçmişi"); subtitle: qsTr("Müşterinin tüm işlemlerini listele"); onClicked: sheet.run(r => sheet.listState.openHistory(r)) }
        SheetEntry { iconText: "◯"; title: qsTr("Kişisel Bilgiler"); subtitle: qsTr("İletişim, adres ve detayları gör"); onClicked: sheet.run(r => sheet.listState.openDetail(r)) }
    }
}

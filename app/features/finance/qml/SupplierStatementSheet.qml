pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "{0} — hesap dökümü": a supplier's entries, newest first, with the signed balance. A debt is
// red with "+", a payment green with "-". "Kaydı sil" deletes an entry at once; the sheet
// closes when it is gone and stays with the error shown when it is not.
BottomSheet {
    id: sheet
    objectName: "supplierStatementSheet"
    required property SupplierScreenState suppliers
    maxShare: 0.9

    RowLayout {
        x: 20
        width: sheet.width - 40
        Label {
            objectName: "statementTitle"
            Layout.fillWidth: true
            text: sheet.suppliers.statementTitle
            elide: Text.ElideRight
            font.pixelSize: 18
            font.weight: Font.Bold
            color: Theme.text
        }
        Label {
            objectName: "statementBalance"
            text: sheet.suppliers.statementBalance
            font.pixelSize: 18
            font.weight: Font.Bold
            color: sheet.suppliers.statementOwed ? Theme.dangerText : Theme.successText
        }
    }
    Rectangle { x: 20; width: sheet.width - 40; height: 1; color: Theme.divider }
    Label {
        objectName: "statementEmpty"
        x: 20
        width: sheet.width - 40
        visible: entries.count === 0 && !sheet.suppliers.statement.loading
        horizontalAlignment: Text.AlignHCenter
        topPadding: 24
        bottomPadding: 24
        wrapMode: Text.Wrap
        text: qsTr("Bu toptancıyla henüz hareket yok.\n\"Mal aldım\" ile borç yazabilirsiniz.")
        color: Theme.mutedText
    }
    AppListView {
        id: entries
        objectName: "statementList"
        x: 20
        width: sheet.width - 40
        height: Math.min(contentHeight, (sheet.parent ? sheet.parent.height : 600) * 0.6)
        clip: true
        model: sheet.suppliers.statement
        ScrollBar.vertical: ScrollBar {}
        onAtYEndChanged: if (atYEnd && count > 0) sheet.suppliers.statement.loadMore()
        delegate: ItemDelegate {
            id: entry
            required property string rowId
            required property bool isDebt
            required property string amountText
            required property string detailText
            required property int index
            objectName: "statementRow" + index
            width: entries.width
            contentItem: RowLayout {
                spacing: 12
                Label { text: entry.isDebt ? "▲" : "▼"; color: entry.isDebt ? Theme.dangerText : Theme.successText }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        text: entry.amountText
                        font.weight: Font.Bold
                        color: entry.isDebt ? Theme.dangerText : Theme.successText
                    }
                    Label {
                        Layout.fillWidth: true
                        text: entry.detailText
                        elide: Text.ElideRight
                        color: Theme.mutedText
                        font.pixelSize: 12
                    }
                }
                ToolButton {
                    objectName: "deleteEntry" + entry.index
                    text: "✕"
                    Accessible.name: qsTr("Kaydı sil")
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Kaydı sil")
                    onClicked: sheet.suppliers.deleteStatementEntry(entry.rowId)
                }
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.divider }
        }
    }
}

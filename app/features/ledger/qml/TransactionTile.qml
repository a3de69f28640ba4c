import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One ledger row compact: the kind, the date and the signed amount.
ItemDelegate {
    id: tile
    objectName: "transactionTile"
    /// The sale's fields, as SaleListModel's roles name them.
    property string saleType
    property string status
    property real totalAmount
    property string notes
    property date saleDate
    property string currency: "TRY"
    signal tapped()
    readonly property string kind: LedgerRowViews.kind(saleType, status)
    readonly property color tone: kind === "credit" ? Theme.debtor : (kind === "cancelled" ? Theme.settled : Theme.creditor)
    onClicked: tapped()
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: tapped()
    Keys.onEnterPressed: tapped()
    FocusRing { shown: tile.visualFocus; gap: -3 }
    contentItem: RowLayout {
        spacing: 12
        Rectangle {
            width: 36; height: 36; radius: 8
            color: Qt.rgba(tile.tone.r, tile.tone.g, tile.tone.b, 0.15)
            Label { anchors.centerIn: parent; text: tile.kind === "credit" ? "↗" : (tile.kind === "cancelled" ? "⊘" : "↙"); color: tile.tone }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label { Layout.fillWidth: true; text: LedgerRowViews.kindLabel(tile.saleType, Tr.language); font.weight: Font.DemiBold; font.strikeout: tile.kind === "cancelled"; color: Theme.text }
            Label { Layout.fillWidth: true; text: LedgerRowViews.dateText(tile.saleDate, false); font.pixelSize: 12; color: Theme.mutedText }
        }
        Label { text: LedgerRowViews.signedAmount(tile.saleType, tile.totalAmount, tile.currency, Tr.language); font.weight: Font.Bold; font.strikeout: tile.kind === "cancelled"; color: tile.tone }
    }
}

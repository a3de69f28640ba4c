import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One ledger row in full: the customer, status badge, time, kind chip and signed amount.
// `sale` is a map with saleType, status, totalAmount, notes and saleDate.
Rectangle {
    id: card
    objectName: "transactionCard"
    /// The sale's fields, as SaleListModel's roles name them.
    property string saleType
    property string status
    property real totalAmount
    property string notes
    property date saleDate
    property string customerName
    property string currency: "TRY"
    signal tapped()

    readonly property string kind: LedgerRowViews.kind(saleType, status)
    readonly property color tone: kind === "credit" ? Theme.debtor : (kind === "cancelled" ? Theme.settled : Theme.creditor)
    readonly property ledgerStatusBadge badge: LedgerRowViews.statusBadge(status, Tr.language)
    readonly property var badgeColors: ({ warning: Theme.warningText, success: Theme.positive, danger: Theme.dangerText, neutral: Theme.mutedText })

    implicitHeight: column.implicitHeight + 24
    radius: 14
    color: Theme.surface
    border.color: Qt.rgba(tone.r, tone.g, tone.b, 0.4)
    opacity: kind === "cancelled" ? 0.6 : 1

    ColumnLayout {
        id: column
        x: 12; y: 12
        width: parent.width - 24
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Rectangle {
                width: 40; height: 40; radius: 10
                color: Qt.rgba(card.tone.r, card.tone.g, card.tone.b, 0.15)
                Label { anchors.centerIn: parent; text: card.kind === "credit" ? "↗" : (card.kind === "cancelled" ? "⊘" : "↙"); color: card.tone; font.pixelSize: 20 }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                RowLayout {
                    Label {
                        text: card.customerName !== "" ? card.customerName : qsTr("Bilinmeyen Müşteri")
                        font.weight: Font.Bold
                        font.strikeout: card.kind === "cancelled"
                        maximumLineCount: 2; elide: Text.ElideRight; wrapMode: Text.Wrap
                        Layout.fillWidth: true
                        color: Theme.text
                    }
                    Rectangle {
                        radius: 6
                        implicitWidth: badgeText.implicitWidth + 12
                        implicitHeight: 22
                        color: Theme.chipBackground
                        border.color: card.badgeColors[card.badge.tone]
                        Label { id: badgeText; anchors.centerIn: parent; text: card.badge.text; font.pixelSize: 11; color: card.badgeColors[card.badge.tone] }
                    }
                }
                Label { text: LedgerRowViews.dateText(card.saleDate, true); font.pixelSize: 12; color: Theme.mutedText }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }
        RowLayout {
            Layout.fillWidth: true
            Rectangle {
                radius: 8
                implicitWidth: chip.implicitWidth + 16
                implicitHeight: 26
                color: Qt.rgba(card.tone.r, card.tone.g, card.tone.b, 0.12)
                Label { id: chip; anchors.centerIn: parent; text: LedgerRowViews.chipLabel(card.saleType, Tr.language); color: card.tone; font.pixelSize: 12 }
            }
            Label { text: "✎"; color: Theme.mutedText; visible: card.notes !== "" }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "signedAmount"
                text: LedgerRowViews.signedAmount(card.saleType, card.totalAmount, card.currency, Tr.language)
                font.pixelSize: 17; font.weight: Font.Bold
                font.strikeout: card.kind === "cancelled"
                color: card.tone
            }
        }
    }
    MouseArea { anchors.fill: parent; onClicked: card.tapped() }
    // A button to the keyboard as to the mouse: Tab reaches it, Enter or Space tap it.
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Keys.onReturnPressed: card.tapped()
    Keys.onEnterPressed: card.tapped()
    Keys.onSpacePressed: card.tapped()
    FocusRing { shown: card.activeFocus }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// All-time money of a set of ledger rows: cash + card taken, each on its own row, and (with
// showRevenue) the sales revenue with its note. Any holder of the figures feeds it; the customer
// detail shows one customer's (CustomerCollectionsCard).
Rectangle {
    id: card
    objectName: "allTimeTotalsCard"
    property string title
    property string totalText
    property string cashText
    property string cardText
    property string revenueText
    property bool showRevenue: false
    implicitHeight: column.implicitHeight + 24
    radius: Theme.cornerRadius
    color: Theme.surface
    border.color: Theme.divider

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 6
        Label { text: card.title; color: Theme.mutedText }
        Label { objectName: "allTimeTotal"; text: card.totalText; font.pixelSize: 24; font.weight: Font.Bold; color: Theme.text }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
        RowLayout {
            Layout.fillWidth: true
            Label { text: "₺  Nakit"; Layout.fillWidth: true; color: Theme.text }
            Label { objectName: "allTimeCash"; text: card.cashText; color: Theme.text }
        }
        RowLayout {
            Layout.fillWidth: true
            Label { text: "▭  Kredi kartı"; Layout.fillWidth: true; color: Theme.text }
            Label { objectName: "allTimeCard"; text: card.cardText; color: Theme.text }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider; visible: card.showRevenue }
        Label { visible: card.showRevenue; text: card.revenueText; color: Theme.text }
        Label {
            Layout.fillWidth: true
            visible: card.showRevenue
            wrapMode: Text.Wrap
            text: "Veresiye satışlar ciroya dahildir. Sonradan alınan ödemeler ciroyu tekrar artırmaz."
            color: Theme.mutedText
            font.pixelSize: 12
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One of the newest ledger rows: a glyph by type, the customer's name, the date and type, and
// the amount ("+" and green for money in, plain accent blue for a credit).
AbstractButton {
    id: row
    property string saleType
    property string customerName
    property date saleDate
    property real amount
    property string currency: "TRY"
    signal tapped()

    readonly property color tone: CardToneColors.color(DashboardCards.amountTone(saleType))

    Layout.fillWidth: true
    padding: 12
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    onClicked: tapped()
    Keys.onReturnPressed: tapped()
    Keys.onEnterPressed: tapped()
    Accessible.name: customerName + " " + DashboardCards.amountText(saleType, amount, currency, Tr.language)

    background: Rectangle {
        radius: 12
        color: row.hovered ? Theme.pressedSurface : Theme.surface
        border.color: Theme.divider
        FocusRing { shown: row.activeFocus; gap: 0 }
    }
    contentItem: RowLayout {
        spacing: 12
        Rectangle {
            implicitWidth: 40
            implicitHeight: 40
            radius: 20
            color: Qt.rgba(row.tone.r, row.tone.g, row.tone.b, 0.14)
            Label {
                anchors.centerIn: parent
                text: DashboardCards.typeGlyph(row.saleType)
                color: row.tone
                font.pixelSize: 17
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: DashboardCards.customerLabel(row.customerName, Tr.language)
                color: Theme.text
                font.bold: true
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                text: DashboardCards.saleLine(row.saleDate, row.saleType, Tr.language)
                color: Theme.mutedText
                font.pixelSize: 12
                elide: Text.ElideRight
            }
        }
        Label {
            objectName: "recentAmount"
            text: DashboardCards.amountText(row.saleType, row.amount, row.currency, Tr.language)
            color: row.tone
            font.bold: true
        }
    }
}

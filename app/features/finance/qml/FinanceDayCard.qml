pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One day of the "Ek Gelir" tab: the day, its income total (and expense total), opened by a
// click into its rows. POS is blue, cash green, other orange, an expense red.
Rectangle {
    id: card
    required property string dayKey
    required property string dayText
    required property string totalText
    required property string expenseText
    required property var incomes
    property bool expanded: false
    /// How many of the day's rows are made while it is open; "more" adds a page.
    property int shownRows: card.pageRows
    readonly property int pageRows: 50
    onExpandedChanged: if (!expanded) shownRows = pageRows
    signal deleteIncome(string rowId)
    signal deleteExpense(string rowId)
    implicitHeight: column.implicitHeight + 16
    radius: Theme.cornerRadius
    color: Theme.surface
    border.color: Theme.divider

    function colorOf(kind) {
        return kind === "pos" ? Theme.primary : kind === "cash" ? Theme.success
             : kind === "expense" ? Theme.danger : Theme.warning
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        spacing: 4
        ItemDelegate {
            objectName: "dayHeading"
            Layout.fillWidth: true
            onClicked: card.expanded = !card.expanded
            Accessible.name: card.dayText
            contentItem: RowLayout {
                Label { text: "▤"; font.pixelSize: 20 }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label { Layout.fillWidth: true; text: card.dayText; font.weight: Font.Bold; color: Theme.text; elide: Text.ElideRight }
                    Label { objectName: "dayTotal"; text: card.totalText; color: Theme.successText }
                    Label { objectName: "dayExpense"; visible: text !== ""; text: card.expenseText; color: Theme.dangerText }
                }
                Label { text: card.expanded ? "▲" : "▼"; color: Theme.mutedText }
            }
        }
        // A day's rows are made a page at a time: a busy day's hundreds of entries are listed
        // as far as asked, never all at the first click.
        Repeater {
            objectName: "dayRows"
            model: card.expanded ? card.incomes.slice(0, card.shownRows) : []
            delegate: FinanceRow {
                required property var modelData
                Layout.fillWidth: true
                glyph: modelData.kind === "expense" ? "−" : modelData.kind === "pos" ? "▭" : "₺"
                title: modelData.typeName
                caption: modelData.description
                amount: modelData.amountText
                amountColor: card.colorOf(modelData.kind)
                onDeleteRequested: modelData.kind === "expense" ? card.deleteExpense(modelData.rowId)
                                                                 : card.deleteIncome(modelData.rowId)
            }
        }
        AppButton {
            objectName: "dayMoreRows"
            Layout.fillWidth: true
            visible: card.expanded && card.incomes.length > card.shownRows
            textOnly: true
            label: Tr.fill(qsTr("{0} kayıt daha göster"), [Math.min(card.pageRows, card.incomes.length - card.shownRows)])
            onClicked: card.shownRows += card.pageRows
        }
    }
}

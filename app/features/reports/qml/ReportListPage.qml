pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// The rows behind one key figure of the reports: the figure's title with its period, the rows,
// the note when only the newest are listed, and the footer with the count and total. It covers
// the reports screen; the back button or Escape closes it.
Rectangle {
    id: page
    objectName: "reportListPage"
    required property ReportBreakdown breakdown

    signal closeRequested()
    signal entryChosen(int row)

    color: Theme.pageBackground
    focus: visible
    Keys.onEscapePressed: page.closeRequested()
    // Clicks stay on this page.
    MouseArea { anchors.fill: parent }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        AppBar {
            Layout.fillWidth: true
            backObjectName: "reportListBack"
            subtitleObjectName: "reportListPeriod"
            title: page.breakdown.title
            subtitle: page.breakdown.periodText
            onBackRequested: page.closeRequested()
        }
        AppListView {
            id: list
            objectName: "reportListRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: page.breakdown.hasEntries
            clip: true
            topMargin: 8
            bottomMargin: 8
            model: page.breakdown.entries
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            delegate: BreakdownRow {
                required property int index
                width: ListView.view.width
                onChosen: page.entryChosen(index)
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Theme.divider
                }
            }
        }
        BreakdownTruncationNote {
            objectName: "reportListNote"
            Layout.fillWidth: true
            text: page.breakdown.truncationText
        }
        BreakdownFooter {
            objectName: "reportListFooter"
            Layout.fillWidth: true
            visible: page.breakdown.hasEntries
            label: page.breakdown.footerLabel
            countText: page.breakdown.footerCountText
            totalText: page.breakdown.totalText
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !page.breakdown.hasEntries
            BreakdownEmptyState {
                objectName: "reportListEmpty"
                anchors.centerIn: parent
                text: page.breakdown.emptyText
            }
        }
    }
}

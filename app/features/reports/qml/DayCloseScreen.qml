pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/reports/bugunu-kapat" ("Bugünü Kapat"): what happened today (sales, collections, expenses,
// new credit) and what is left for tomorrow. Each row opens the screen that handles it; coming
// back reads the figures again. A failed read says so, with "Tekrar Dene", instead of zeros.
// Owners and admins only (the route's gate). F5 reloads.
Page {
    id: screen
    objectName: "dayCloseScreen"
    Material.accent: Theme.accentStrong
    background: Rectangle { color: Theme.pageBackground }
    focus: true

    Keys.onPressed: event => {
        if (event.key === Qt.Key_F5) {
            day.load()
            event.accepted = true
        }
    }

    DayCloseState { id: day }
    ScreenRouting {
        holder: day
        onReturned: (route, result) => day.pageClosed()
    }
    Component.onCompleted: Qt.callLater(day.load) // qmllint disable type

    component SectionLabel: Label {
        font.pixelSize: 12
        font.weight: Font.DemiBold
        font.letterSpacing: 1.2
        color: Theme.mutedText
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppBar {
            Layout.fillWidth: true
            title: qsTr("Bugünü Kapat")
            onBackRequested: Router.back()
            ToolButton {
                objectName: "refreshButton"
                text: "⟳"
                font.pixelSize: 20
                Accessible.name: qsTr("Yenile")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Yenile")
                onClicked: day.load()
            }
        }

        BusyIndicator {
            objectName: "dayCloseLoading"
            Layout.alignment: Qt.AlignCenter
            Layout.fillHeight: true
            visible: day.status === DayCloseState.Loading
            running: visible
        }

        EmptyStateView {
            objectName: "dayCloseFailed"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: day.status === DayCloseState.Failed
            preset: EmptyStates.error(day.failureText)
            hasAction: true
            onActionTriggered: day.load()
        }

        Flickable {
            id: scroller
            objectName: "dayCloseContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: day.status === DayCloseState.Ready
            clip: true
            contentWidth: width
            contentHeight: column.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: column
                x: Math.max(16, (scroller.width - width) / 2)
                y: 16
                width: Math.min(scroller.width - 32, Theme.listMaxWidth)
                spacing: 0

                DayCloseNote {
                    objectName: "dayCloseStale"
                    Layout.fillWidth: true
                    Layout.bottomMargin: 16
                    visible: day.stale
                    text: day.failureText
                    textColor: Theme.danger
                }
                SectionLabel { text: qsTr("BUGÜNÜN ÖZETİ") }
                Item { implicitHeight: 12 }
                DayCloseNote {
                    objectName: "dayCloseEmpty"
                    Layout.fillWidth: true
                    visible: day.summaryEmpty
                    text: qsTr("Bugün henüz işlem yok.")
                }
                Repeater {
                    model: day.summaryRows
                    delegate: DayCloseRowCard {
                        required property int index
                        Layout.fillWidth: true
                        Layout.bottomMargin: 8
                        onClicked: day.openSummaryRow(index)
                    }
                }
                Item { implicitHeight: 16 }
                SectionLabel { text: qsTr("YARINA KALANLAR") }
                Item { implicitHeight: 12 }
                DayCloseNote {
                    objectName: "dayCloseNoTasks"
                    Layout.fillWidth: true
                    visible: day.tasks.count === 0
                    text: qsTr("Yarına devreden bir iş görünmüyor.")
                }
                Repeater {
                    model: day.tasks
                    delegate: DayCloseRowCard {
                        required property int index
                        Layout.fillWidth: true
                        Layout.bottomMargin: 8
                        onClicked: day.openTask(index)
                    }
                }
                Item { implicitHeight: 20 }
                AppButton {
                    objectName: "backToPanel"
                    Layout.fillWidth: true
                    label: qsTr("Panele Dön")
                    onClicked: Router.back()
                }
            }
        }
    }
}

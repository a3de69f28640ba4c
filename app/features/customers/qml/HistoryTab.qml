pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One tab of a customer's history: its failure, a spinner, "Henüz kayıt yok" or the rows as
// cards (built lazily, and read a page at a time as the list nears its end, so a long history
// scrolls without reading or building every row).
Item {
    id: tabRoot
    property int tab
    property CustomerEntryPageModel rows
    property int tabView
    property CustomerHistoryState holder

    BusyIndicator { anchors.centerIn: parent; running: tabRoot.tabView === CustomerHistoryState.Waiting; visible: running }
    Label {
        anchors.centerIn: parent
        visible: tabRoot.tabView === CustomerHistoryState.Failed
        text: qsTr("Geçmiş yüklenemedi. Lütfen yeniden açın.")
        color: Theme.dangerText
    }
    Label {
        objectName: "historyEmpty"
        anchors.centerIn: parent
        visible: tabRoot.tabView === CustomerHistoryState.Empty
        text: qsTr("Henüz kayıt yok")
        color: Theme.mutedText
    }
    AppListView {
        id: list
        objectName: "historyList"
        anchors.fill: parent
        anchors.topMargin: 12
        visible: tabRoot.tabView === CustomerHistoryState.Rows
        model: tabRoot.rows
        spacing: 8
        clip: true
        keyNavigationEnabled: true
        ScrollBar.vertical: ScrollBar {}
        onContentYChanged: if (contentHeight > 0 && contentY + height >= contentHeight - 200) tabRoot.rows.loadMore()
        delegate: ItemDelegate {
            id: card
            required property int index
            required property string title
            required property string subtitle
            required property string endText
            required property bool cancelled
            width: Math.min(list.width - 32, Theme.listMaxWidth)
            x: (list.width - width) / 2
            focusPolicy: Qt.StrongFocus
            onClicked: tabRoot.holder.openEntry(tabRoot.tab, card.index)
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            background: Rectangle { radius: Theme.cornerRadius; color: card.down ? Theme.pressedSurface : Theme.surface; border.color: Theme.divider }
            FocusRing { shown: card.visualFocus; gap: -3 }
            contentItem: RowLayout {
                spacing: 12
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label { text: card.title; font.weight: Font.Bold; font.pixelSize: 16; font.strikeout: card.cancelled; color: card.cancelled ? Theme.mutedText : Theme.text }
                    Label { text: card.subtitle; font.pixelSize: 12; color: card.cancelled ? Theme.dangerText : Theme.mutedText }
                }
                Label { visible: card.endText !== ""; text: card.endText; font.weight: Font.DemiBold; color: Theme.text }
                Label { visible: card.endText === ""; text: "›"; font.pixelSize: 22; color: Theme.mutedText }
            }
        }
    }
}

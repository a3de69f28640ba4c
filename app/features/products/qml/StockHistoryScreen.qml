pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/stock/history": the business's newest stock movements across all products.
Page {
    id: page
    objectName: "stockHistoryScreen"
    Material.accent: Theme.accentStrong

    StockHistoryState { id: history }
    Component.onCompleted: history.load()

    background: Rectangle { color: Theme.pageBackground }
    header: AppBar {
        titleObjectName: "screenTitle"
        onBackRequested: Router.back()
        title: qsTr("Stok Geçmişi")
        ToolButton {
            objectName: "refreshAction"
            text: "⟳"
            font.pixelSize: 20
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Yenile")
            Accessible.name: qsTr("Yenile")
            onClicked: history.load()
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: history.loading
        visible: running
    }
    ColumnLayout {
        objectName: "emptyHistory"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        visible: !history.loading && history.movements.count === 0
        spacing: 6
        Label { Layout.alignment: Qt.AlignHCenter; text: "↺"; font.pixelSize: 40; color: Theme.mutedText }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Stok hareketi bulunamadı")
            font.weight: Font.Bold
            color: Theme.text
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Fatura tarama veya manuel stok girişi yaptığınızda\nburada görünecektir")
            color: Theme.mutedText
        }
    }
    AppListView {
        id: list
        objectName: "historyList"
        anchors.fill: parent
        anchors.margins: Theme.pagePadding
        visible: !history.loading && history.movements.count > 0
        spacing: 8
        clip: true
        model: history.movements
        ScrollBar.vertical: ScrollBar {}
        delegate: StockMovementCard { width: list.width }
    }
}

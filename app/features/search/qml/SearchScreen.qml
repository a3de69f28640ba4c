pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/find": one field searches the business's products, customers and sales; chips narrow the
// hits to one kind and a hit opens its record.
Page {
    id: page
    objectName: "searchScreen"
    Material.accent: Theme.accentStrong

    SearchScreenState { id: find }
    ScreenRouting { holder: find }
    Component.onCompleted: {
        find.open()
        field.forceActiveFocus()
    }

    background: Rectangle { color: Theme.pageBackground }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        AppBar {
            Layout.fillWidth: true
            showTitle: false
            onBackRequested: Router.back()
            AppTextField {
                id: field
                objectName: "searchField"
                Layout.fillWidth: true
                placeholderText: qsTr("Ürün, müşteri veya işlem ara...")
                color: Theme.text
                font.pixelSize: 16
                background: Item {}
                text: find.text
                onTextEdited: find.text = text
                Keys.onEscapePressed: event => { event.accepted = false }
            }
            ToolButton {
                objectName: "clearSearch"
                visible: field.text !== ""
                text: "✕"
                Accessible.name: qsTr("Temizle")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Temizle")
                onClicked: {
                    find.clear()
                    field.forceActiveFocus()
                }
            }
        }
        Flow {
            objectName: "searchChips"
            Layout.fillWidth: true
            Layout.margins: 8
            visible: find.hasHits
            spacing: 8
            Repeater {
                model: find.chipTexts
                delegate: Button {
                    id: chip
                    required property string modelData
                    required property int index
                    objectName: "searchChip" + index
                    text: modelData
                    flat: find.chosenChip !== index
                    highlighted: find.chosenChip === index
                    onClicked: find.chooseChip(index)
                }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider; visible: find.hasHits }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            BusyIndicator {
                anchors.centerIn: parent
                running: find.view === "searching" && list.count === 0
                visible: running
            }
            EmptyStateView {
                anchors.fill: parent
                visible: find.view === "initial"
                icon: "⌕"
                title: "Arama yapın"
                message: "Ürün, müşteri veya işlem arayabilirsiniz"
            }
            EmptyStateView {
                objectName: "searchEmpty"
                anchors.fill: parent
                visible: find.view === "empty"
                icon: "⌕"
                title: "Sonuç bulunamadı"
                message: find.emptyText
            }
            EmptyStateView {
                anchors.fill: parent
                visible: find.view === "error"
                icon: "⚠"
                title: "Bir hata oluştu"
                message: find.errorText
            }
            AppListView {
                id: list
                objectName: "searchResults"
                anchors.fill: parent
                anchors.margins: 12
                visible: find.view === "loaded" || (find.view === "searching" && count > 0)
                clip: true
                spacing: 6
                model: find.rows
                ScrollBar.vertical: ScrollBar {}
                delegate: SearchHitRow {
                    width: list.width
                    onChosen: {
                        if (kind === "more")
                            find.chooseChip(type + 1)
                        else if (kind === "hit")
                            find.openHit(type, rowId)
                    }
                }
            }
        }
    }
}

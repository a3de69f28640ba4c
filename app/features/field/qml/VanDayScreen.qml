import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/orders/van-stock": the member's own van. Starts the van day, loads goods and takes back
// returns and damaged goods in the load sheet, shows what is in the van, and closes the day
// with the evening count, whose result a dialog shows.
Page {
    id: page
    objectName: "vanDayScreen"
    Material.accent: Theme.accentStrong

    VanDayState {
        id: day
        onLoadSheetRequested: (title, isReturn) => page.show(loadSheet, { heading: title, isReturn: isReturn, holder: day, suggestions: isReturn ? [] : day.suggestions })
        onCountSheetRequested: page.show(countSheet, { holder: day, stock: day.rows })
        onDayClosed: (title, text, differences) => page.show(resultDialog, { heading: title, text: text, differences: differences })
    }
    ScreenRouting { holder: day }
    PromptHost { prompts: day.prompts; currency: day.currency; suffix: day.currencySuffix; z: 10 }
    Component.onCompleted: day.start()

    background: Rectangle { color: Theme.pageBackground }

    /// Opens a sheet or dialog made from the component with the given properties.
    function show(component, properties) {
        const popup = component.createObject(page, properties)
        popup.open()
    }
    Component { id: loadSheet; VanLoadSheet {} }
    Component { id: countSheet; VanCountSheet {} }
    Component { id: resultDialog; VanCloseResultDialog {} }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppBar {
            Layout.fillWidth: true
            titleObjectName: "screenTitle"
            onBackRequested: Router.back()
            title: qsTr("Araç Stoğu")
            ToolButton {
                objectName: "vanDayEnd"
                text: qsTr("Gün Sonu")
                onClicked: Router.push("/orders/day-end")
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator { anchors.centerIn: parent; visible: day.loading && !day.dayOpen; running: visible }

            // ---- no open day ----
            ColumnLayout {
                objectName: "vanClosedView"
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * Theme.pagePadding, Theme.formMaxWidth)
                visible: !day.loading && !day.dayOpen
                spacing: 12
                Label { Layout.alignment: Qt.AlignHCenter; text: "▣"; font.pixelSize: 44; color: Theme.mutedText }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Araç günü kapalı")
                    font.weight: Font.Bold
                    font.pixelSize: 18
                    color: Theme.text
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: day.loadError.length > 0 ? day.loadError
                        : qsTr("Sabah araca mal yüklemeden önce günü başlatın. Teslim ettiğiniz mallar gün boyunca stoktan düşer, akşam sayımla kapatırsınız.")
                    color: day.loadError.length > 0 ? Theme.dangerText : Theme.mutedText
                }
                AppButton {
                    objectName: "vanOpenDay"
                    Layout.fillWidth: true
                    enabled: !day.busy
                    label: qsTr("Günü Başlat")
                    onClicked: day.openDay()
                }
            }

            // ---- the open day ----
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: Theme.pagePadding
                visible: day.dayOpen
                spacing: 10

                Rectangle {
                    objectName: "vanHeader"
                    Layout.fillWidth: true
                    implicitHeight: headerColumn.implicitHeight + 24
                    radius: Theme.cornerRadius
                    color: Theme.surface
                    border.color: Theme.primary
                    ColumnLayout {
                        id: headerColumn
                        x: 12; y: 12; width: parent.width - 24
                        spacing: 4
                        Label { objectName: "vanOpenedText"; Layout.fillWidth: true; text: day.openedText; font.weight: Font.Bold; font.pixelSize: 16; color: Theme.text; elide: Text.ElideRight }
                        Label { objectName: "vanHeaderLine"; Layout.fillWidth: true; text: day.headerLine; wrapMode: Text.Wrap; color: Theme.mutedText }
                    }
                }

                AppListView {
                    id: lineList
                    objectName: "vanLines"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 6
                    model: day.rows
                    // Pulling the list down past its top reads the van again.
                    onDragEnded: if (lineList.contentY < -60) day.reload()
                    ScrollBar.vertical: ScrollBar {}
                    delegate: Rectangle {
                        id: lineRow
                        required property var modelData
                        objectName: "vanLine_" + lineRow.modelData.name
                        width: ListView.view.width
                        implicitHeight: lineLayout.implicitHeight + 16
                        radius: Theme.cornerRadius
                        color: Theme.surface
                        border.color: Theme.divider
                        RowLayout {
                            id: lineLayout
                            x: 12; y: 8; width: parent.width - 24
                            spacing: 12
                            Rectangle {
                                implicitWidth: 64; implicitHeight: 48; radius: 8
                                color: lineRow.modelData.inStock ? Theme.accentStrong : Theme.dangerFill
                                ColumnLayout {
                                    anchors.centerIn: parent
                                    spacing: 0
                                    Label { Layout.alignment: Qt.AlignHCenter; text: lineRow.modelData.remainingText; color: Theme.onPrimary; font.weight: Font.Bold; font.pixelSize: 16 }
                                    Label { Layout.alignment: Qt.AlignHCenter; text: Tr.text(lineRow.modelData.unit, Tr.language); color: Theme.onPrimary; font.pixelSize: 11 }
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label { Layout.fillWidth: true; text: lineRow.modelData.name; elide: Text.ElideRight; font.weight: Font.DemiBold; color: Theme.text }
                                Label { Layout.fillWidth: true; text: lineRow.modelData.detail; elide: Text.ElideRight; font.pixelSize: 12; color: Theme.mutedText }
                            }
                        }
                    }
                    Label {
                        anchors.centerIn: parent
                        width: parent.width - 32
                        visible: lineList.count === 0 && !day.loading
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: qsTr("Araca yüklediğiniz mallar burada görünür.")
                        color: Theme.mutedText
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    AppButton { objectName: "vanLoad"; Layout.fillWidth: true; enabled: !day.busy; iconText: "↓"; label: qsTr("Yükle"); onClicked: day.requestLoad(false) }
                    AppButton { objectName: "vanReturn"; Layout.fillWidth: true; enabled: !day.busy; outlined: true; iconText: "↺"; label: qsTr("İade"); onClicked: day.requestLoad(true) }
                }
                AppButton {
                    objectName: "vanCloseDay"
                    Layout.fillWidth: true
                    enabled: day.canClose
                    outlined: true
                    label: qsTr("Günü Kapat (sayım)")
                    onClicked: day.requestClose()
                }
            }
        }
    }
}

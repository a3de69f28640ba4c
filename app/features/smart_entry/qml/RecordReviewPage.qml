pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// One page of the photo review: the customer (of the book or new), the read lines as editable
// rows, the texts the reading did not understand, a note and the save. The page keeps what was
// typed while other pages are shown.
Item {
    id: root
    property OcrReviewScreenState screen
    property string key

    OcrReviewPageState { id: pageState; screen: root.screen; recordKey: root.key }
    Component.onCompleted: pageState.start()

    Flickable {
        id: body
        objectName: "recordPageBody"
        anchors.fill: parent
        visible: pageState.recordIndex >= 0
        contentHeight: column.implicitHeight + 100
        clip: true
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: column
            width: Math.min(body.width - 2 * Theme.pagePadding, Theme.formMaxWidth)
            x: (body.width - width) / 2
            y: 16
            spacing: 12

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: hint.implicitHeight + 20
                radius: Theme.cornerRadius
                color: Theme.accentSurface
                Label {
                    id: hint
                    anchors.fill: parent
                    anchors.margins: 10
                    wrapMode: Text.Wrap
                    color: Theme.text
                    text: "↔  " + qsTr("Sola/Sağa kaydırarak diğer işlemlere geçebilirsiniz.")
                }
            }

            Label { text: qsTr("Müşteri"); font.bold: true; color: Theme.text }
            RowLayout {
                spacing: 8
                AppButton {
                    objectName: "registeredModeButton"
                    label: qsTr("Kayıtlı")
                    outlined: !pageState.registeredMode
                    onClicked: pageState.registeredMode = true
                }
                AppButton {
                    objectName: "newModeButton"
                    label: qsTr("Yeni")
                    outlined: pageState.registeredMode
                    onClicked: pageState.registeredMode = false
                }
            }
            LabeledTextField {
                objectName: "newCustomerName"
                Layout.fillWidth: true
                visible: !pageState.registeredMode
                label: qsTr("Müşteri Adı")
                text: pageState.customerName
                onEdited: text => pageState.customerName = text
            }
            RowLayout {
                Layout.fillWidth: true
                visible: pageState.registeredMode
                LabeledTextField {
                    id: search
                    objectName: "customerSearch"
                    Layout.fillWidth: true
                    hint: qsTr("Müşteri ara...")
                    text: pageState.searchText
                    onEdited: text => pageState.searchText = text
                }
                ToolButton {
                    objectName: "clearSearch"
                    visible: pageState.searchText !== ""
                    text: "✕"
                    Accessible.name: qsTr("Temizle")
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Temizle")
                    onClicked: pageState.searchText = ""
                }
            }
            Rectangle {
                Layout.fillWidth: true
                visible: pageState.registeredMode
                implicitHeight: Math.min(150, Math.max(customerList.contentHeight, 40))
                radius: Theme.cornerRadius
                color: Theme.surface
                border.color: Theme.divider
                AppListView {
                    id: customerList
                    objectName: "customerList"
                    anchors.fill: parent
                    anchors.margins: 1
                    clip: true
                    model: pageState.customers
                    delegate: ItemDelegate {
                        required property string id
                        required property string name
                        required property bool selected
                        objectName: "customerRow_" + name
                        width: ListView.view.width
                        text: (selected ? "✓ " : "") + name
                        font.bold: selected
                        onClicked: pageState.selectCustomer(id)
                    }
                }
                Label {
                    anchors.centerIn: parent
                    visible: customerList.count === 0
                    text: qsTr("Müşteri bulunamadı")
                    color: Theme.mutedText
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Label { text: pageState.linesHeader; font.bold: true; color: Theme.text; Layout.fillWidth: true }
                Button {
                    objectName: "clearLines"
                    visible: pageState.lines.count > 0
                    flat: true
                    text: qsTr("Temizle")
                    font.bold: true
                    Material.foreground: Theme.dangerText
                    onClicked: pageState.clearLines()
                }
            }
            Repeater {
                model: pageState.lines
                delegate: ReviewRowTile {
                    pageState: pageState
                    Layout.fillWidth: true
                }
            }

            Label {
                visible: pageState.unrecognizedLines.length > 0
                text: qsTr("Tanımlanamayan Satırlar")
                font.bold: true
                color: Theme.text
            }
            Repeater {
                model: pageState.unrecognizedLines
                delegate: Rectangle {
                    id: unknown
                    required property string modelData
                    required property int index
                    Layout.fillWidth: true
                    implicitHeight: unknownRow.implicitHeight + 12
                    radius: Theme.cornerRadius
                    color: Theme.surface
                    border.color: Theme.divider
                    RowLayout {
                        id: unknownRow
                        anchors.fill: parent
                        anchors.margins: 6
                        Label {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            color: Theme.text
                            text: unknown.modelData
                        }
                        ToolButton {
                            objectName: "promoteLine" + unknown.index
                            text: "+"
                            Material.foreground: Theme.positive
                            Accessible.name: qsTr("Ekle")
                            ToolTip.visible: hovered
                            ToolTip.text: qsTr("Ekle")
                            onClicked: pageState.promoteUnrecognized(unknown.index)
                        }
                        ToolButton {
                            objectName: "dropLine" + unknown.index
                            text: "✕"
                            Material.foreground: Theme.dangerText
                            Accessible.name: qsTr("Sil")
                            ToolTip.visible: hovered
                            ToolTip.text: qsTr("Sil")
                            onClicked: pageState.removeUnrecognized(unknown.index)
                        }
                    }
                }
            }

            LabeledTextField {
                objectName: "recordNotes"
                Layout.fillWidth: true
                label: qsTr("Notlar")
                maxLines: 2
                text: pageState.notes
                onEdited: text => pageState.notes = text
            }

            AppButton {
                objectName: "saveRecordButton"
                Layout.fillWidth: true
                label: pageState.saveLabel
                iconText: "✓"
                isLoading: pageState.saving
                onClicked: pageState.save()
            }
        }
    }
}

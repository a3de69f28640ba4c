import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/barcode/generator": shelf labels for one product: the product, a preview of one label and
// the print settings; "Yazdır" saves the label sheet to the Desktop.
Page {
    id: page
    objectName: "barcodeLabelScreen"
    Material.accent: Theme.accentStrong
    /// Route input: the product row.
    property var product

    BarcodeLabelState {
        id: labels
        product: page.product
    }
    PromptHost { prompts: labels.prompts; currency: labels.currency; suffix: labels.currencySuffix; z: 10 }

    background: Rectangle { color: Theme.pageBackground }
    header: AppBar {
        titleObjectName: "screenTitle"
        onBackRequested: Router.back()
        title: qsTr("Barkod Oluştur")
        ToolButton {
            objectName: "printAction"
            text: qsTr("Yazdır")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Yazdır")
            Accessible.name: qsTr("Yazdır")
            onClicked: labels.printLabels()
        }
    }

    component Card: Rectangle {
        default property alias content: cardColumn.data
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 28
        radius: 12
        color: Theme.surface
        border.color: Theme.divider
        ColumnLayout {
            id: cardColumn
            anchors.fill: parent
            anchors.margins: 14
            spacing: 8
        }
    }

    Flickable {
        id: scroller
        objectName: "pageScroller"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 2 * Theme.pagePadding
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: (scroller.width - width) / 2
            y: Theme.pagePadding
            width: Math.min(scroller.width - 2 * Theme.pagePadding, Theme.formMaxWidth)
            spacing: 12

            Card {
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    Rectangle {
                        Layout.preferredWidth: 60
                        Layout.preferredHeight: 60
                        radius: 10
                        color: Theme.accentSurface
                        Label { anchors.centerIn: parent; text: "▦"; font.pixelSize: 28; color: Theme.accentText }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Label {
                            Layout.fillWidth: true
                            text: labels.name
                            font.weight: Font.Bold
                            font.pixelSize: 16
                            color: Theme.text
                            wrapMode: Text.Wrap
                        }
                        Label {
                            visible: labels.barcode !== ""
                            text: labels.barcode
                            font.family: "monospace"
                            color: Theme.mutedText
                        }
                        Label { text: labels.priceText; color: Theme.text }
                    }
                }
            }

            Label { text: qsTr("Önizleme"); font.weight: Font.Bold; color: Theme.text }
            // The label as it prints: black on white paper, whatever the theme.
            Rectangle {
                objectName: "labelPreview"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(column.width, 340)
                implicitHeight: preview.implicitHeight + 24
                radius: 12
                color: "white"
                border.color: Theme.divider
                ColumnLayout {
                    id: preview
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 6
                    Label {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: labels.name
                        font.weight: Font.Bold
                        color: "black"
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    RowLayout {
                        Layout.alignment: Qt.AlignHCenter
                        spacing: 12
                        SymbolPicture {
                            objectName: "qrPreview"
                            Layout.preferredWidth: 150
                            Layout.preferredHeight: 150
                            code: labels.qrPayload
                            qr: true
                        }
                        SymbolPicture {
                            Layout.preferredWidth: 140
                            Layout.preferredHeight: 70
                            visible: drawable
                            code: labels.barcode
                        }
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        visible: labels.barcode !== ""
                        text: labels.barcode
                        font.family: "monospace"
                        color: "black"
                    }
                    Label {
                        objectName: "previewPrice"
                        Layout.alignment: Qt.AlignHCenter
                        visible: labels.showPrice
                        text: labels.priceText
                        font.weight: Font.Bold
                        font.pixelSize: 16
                        color: "black"
                    }
                    Label {
                        objectName: "previewStock"
                        Layout.alignment: Qt.AlignHCenter
                        visible: labels.showStock
                        text: labels.stockText
                        color: "black"
                    }
                }
            }

            Label { text: qsTr("Ayarlar"); font.weight: Font.Bold; color: Theme.text }
            Card {
                Switch {
                    objectName: "showPriceSwitch"
                    Layout.fillWidth: true
                    text: qsTr("Fiyatı Göster")
                    checked: labels.showPrice
                    onToggled: labels.showPrice = checked
                }
                Switch {
                    objectName: "showStockSwitch"
                    Layout.fillWidth: true
                    text: qsTr("Stok Bilgisini Göster")
                    checked: labels.showStock
                    onToggled: labels.showStock = checked
                }
                RowLayout {
                    Layout.fillWidth: true
                    Label { Layout.fillWidth: true; text: qsTr("Yazdırma Adedi"); color: Theme.text }
                    RoundButton {
                        objectName: "decreaseCopies"
                        text: "−"
                        enabled: labels.canDecrease
                        Accessible.name: qsTr("Azalt")
                        onClicked: labels.decrease()
                    }
                    Label {
                        objectName: "copiesText"
                        text: labels.copies
                        font.weight: Font.Bold
                        font.pixelSize: 18
                        color: Theme.text
                    }
                    RoundButton {
                        objectName: "increaseCopies"
                        text: "+"
                        enabled: labels.canIncrease
                        Accessible.name: qsTr("Artır")
                        onClicked: labels.increase()
                    }
                }
            }
            AppButton {
                objectName: "printButton"
                Layout.fillWidth: true
                label: labels.printText
                isLoading: labels.printing
                onClicked: labels.printLabels()
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/barcode/price-check": a code from the USB reader (or typed) shows the product's price and
// stock, to tell a customer at the counter. The screen never changes data.
Page {
    id: page
    objectName: "priceCheckScreen"
    Material.accent: Theme.accentStrong

    PriceCheckState { id: check }
    Component.onCompleted: { check.start(); focusCode() }
    // The cursor waits in the code field from the moment the field shows, so the first scan
    // lands there without a click.
    function focusCode() {
        if (check.status === PriceCheckState.Ready)
            codeField.forceActiveFocus()
    }
    Connections { target: check; function onStatusChanged() { page.focusCode() } }

    readonly property color statusColor: check.stockStatus === PriceCheckState.InStock ? Theme.success
                                       : check.stockStatus === PriceCheckState.Low ? Theme.warning
                                       : Theme.danger

    background: Rectangle { color: Theme.inverseSurface }
    header: AppBar {
        titleObjectName: "screenTitle"
        onBackRequested: Router.back()
        title: qsTr("Fiyat Kontrol")
    }

    ColumnLayout {
        anchors.centerIn: parent
        visible: check.status === PriceCheckState.Starting
        spacing: 12
        BusyIndicator { Layout.alignment: Qt.AlignHCenter; running: parent.visible }
        Label {
            text: qsTr("Kamera başlatılıyor...")
            color: Theme.onInverseSurface
        }
    }
    ColumnLayout {
        objectName: "priceCheckError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        visible: check.status === PriceCheckState.Failed
        spacing: 12
        Label { Layout.alignment: Qt.AlignHCenter; text: "⚠"; font.pixelSize: 40; color: Theme.dangerText }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: check.errorText
            color: Theme.onInverseSurface
        }
        AppButton {
            objectName: "retryButton"
            Layout.alignment: Qt.AlignHCenter
            label: qsTr("Tekrar Dene")
            onClicked: check.retry()
        }
    }

    ColumnLayout {
        id: ready
        anchors.fill: parent
        anchors.margins: Theme.pagePadding
        visible: check.status === PriceCheckState.Ready
        spacing: 12

        Label {
            objectName: "topMessage"
            Layout.alignment: Qt.AlignHCenter
            text: check.topMessage
            font.pixelSize: 18
            font.weight: Font.Bold
            color: !check.scanned ? Theme.onInverseSurface : check.found ? Theme.success : Theme.warning
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            visible: check.codeText !== ""
            text: check.codeText
            color: Theme.onInverseSurface
        }
        // The frame the code goes into: white while a code is accepted, green while resting.
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(420, ready.width)
            Layout.preferredHeight: 120
            radius: 12
            color: "transparent"
            border.width: 3
            border.color: check.armed ? Theme.onInverseSurface : Theme.success
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 16
                AppTextField {
                    id: codeField
                    objectName: "codeField"
                    Layout.fillWidth: true
                    focus: true
                    placeholderText: qsTr("Barkodu okutun veya yazıp Enter'a basın")
                    color: Theme.onInverseSurface
                    // The field sits on the dark counter panel in either look: its hint is the
                    // panel's own text colour, softened, never the light pages' grey.
                    placeholderTextColor: Qt.tint(Theme.inverseSurface,
                                                  Qt.rgba(Theme.onInverseSurface.r, Theme.onInverseSurface.g,
                                                          Theme.onInverseSurface.b, 0.72))
                    onAccepted: {
                        check.codeRead(text)
                        text = ""
                    }
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    visible: !check.armed
                    text: "✓"
                    font.pixelSize: 22
                    color: Theme.successText
                }
            }
        }
        Item { Layout.fillHeight: true }

        Rectangle {
            objectName: "emptyPanel"
            Layout.fillWidth: true
            Layout.preferredHeight: 90
            visible: !check.found
            radius: 16
            color: Theme.scrim
            Label {
                anchors.centerIn: parent
                text: "▥  " + qsTr("Barkod/QR kod okutun")
                color: Theme.onInverseSurface
                font.pixelSize: 16
            }
        }
        Rectangle {
            objectName: "productPanel"
            Layout.fillWidth: true
            Layout.maximumHeight: page.height * 0.62
            implicitHeight: panel.implicitHeight + 32
            visible: check.found
            radius: 16
            color: Theme.surface
            ColumnLayout {
                id: panel
                anchors.fill: parent
                anchors.margins: 16
                spacing: 8
                Label {
                    objectName: "productName"
                    Layout.fillWidth: true
                    text: check.productName
                    font.pixelSize: 20
                    font.weight: Font.Bold
                    color: Theme.text
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                }
                Label {
                    visible: check.productBarcodeText !== ""
                    text: check.productBarcodeText
                    color: Theme.mutedText
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: priceColumn.implicitHeight + 20
                    radius: 12
                    color: Theme.accentSurface
                    ColumnLayout {
                        id: priceColumn
                        anchors.centerIn: parent
                        Label { Layout.alignment: Qt.AlignHCenter; text: qsTr("FİYAT"); color: Theme.mutedText }
                        Label {
                            objectName: "priceText"
                            Layout.alignment: Qt.AlignHCenter
                            text: check.priceText
                            font.pixelSize: 30
                            font.weight: Font.Bold
                            color: Theme.accentText
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        objectName: "stockStatus"
                        text: check.stockStatusText
                        font.weight: Font.Bold
                        color: page.statusColor
                    }
                    Item { Layout.fillWidth: true }
                    Label { text: check.quantityText; color: Theme.text }
                }
                Label {
                    visible: check.hasCategory
                    text: "▣ " + qsTr("Kategorili Ürün")
                    color: Theme.mutedText
                }
                AppButton {
                    objectName: "scanAnother"
                    Layout.fillWidth: true
                    label: qsTr("Başka Ürün Tara")
                    onClicked: {
                        check.scanAnother()
                        codeField.forceActiveFocus()
                    }
                }
            }
        }
    }
}

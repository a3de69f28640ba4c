import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// One product line of a reviewed record: its number, how sure the reading was (the border's and
// the badge's colour), the quantity, name and unit price fields, the line's total and the text
// it was read from. Every edit hands the three fields to the page, which makes the new line; a
// field being typed into is never rewritten, the others follow the line shown.
Rectangle {
    id: tile
    required property int index
    required property int number
    required property string productName
    required property string quantityText
    required property string priceText
    required property string unitText
    required property string totalText
    required property string band
    required property string confidenceText
    required property string originalText
    property OcrReviewPageState pageState
    readonly property color bandColor: band === "high" ? Theme.positive
                                       : band === "medium" ? Theme.warning : Theme.danger

    objectName: "reviewRow" + index
    implicitHeight: rows.implicitHeight + 24
    radius: Theme.cornerRadius
    color: Theme.surface
    border.color: bandColor
    border.width: 2

    function edited() {
        tile.pageState.editLine(tile.index, quantity.text, name.text, price.text)
    }
    function follow(field, value) {
        if (!field.activeFocus && field.text !== value)
            field.text = value
    }
    onQuantityTextChanged: follow(quantity, quantityText)
    onProductNameChanged: follow(name, productName)
    onPriceTextChanged: follow(price, priceText)
    Component.onCompleted: {
        quantity.text = quantityText
        name.text = productName
        price.text = priceText
    }

    ColumnLayout {
        id: rows
        anchors.fill: parent
        anchors.margins: 12
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            Rectangle {
                width: 28
                height: 28
                radius: 14
                color: Theme.primary
                Label { anchors.centerIn: parent; text: tile.number; color: Theme.onPrimary; font.bold: true }
            }
            Rectangle {
                objectName: "confidenceBadge"
                implicitWidth: badgeText.implicitWidth + 16
                implicitHeight: 24
                radius: 12
                color: Qt.rgba(tile.bandColor.r, tile.bandColor.g, tile.bandColor.b, 0.15)
                Label {
                    id: badgeText
                    anchors.centerIn: parent
                    text: (tile.band === "high" ? "✓ " : tile.band === "medium" ? "! " : "✕ ") + tile.confidenceText
                    color: tile.bandColor
                    font.bold: true
                }
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "deleteLine" + tile.index
                text: "✕"
                Material.foreground: Theme.dangerText
                Accessible.name: qsTr("Sil")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Sil")
                onClicked: tile.pageState.removeLine(tile.index)
            }
        }
        GridLayout {
            Layout.fillWidth: true
            columns: width > 520 ? 3 : 1
            columnSpacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                Label { text: qsTr("Miktar"); color: Theme.mutedText }
                RowLayout {
                    AppTextField {
                        id: quantity
                        objectName: "lineQuantity" + tile.index
                        Layout.fillWidth: true
                        placeholderText: qsTr("Örn: 2, 0.5, 1.5")
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        onTextEdited: {
                            const kept = tile.pageState.filterQuantity(text)
                            if (kept !== text)
                                text = kept
                            tile.edited()
                        }
                        onActiveFocusChanged: if (!activeFocus) tile.follow(quantity, tile.quantityText)
                    }
                    Label { text: tile.unitText; color: Theme.mutedText }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Label { text: qsTr("Ürün Adı"); color: Theme.mutedText }
                AppTextField {
                    id: name
                    objectName: "lineName" + tile.index
                    Layout.fillWidth: true
                    placeholderText: qsTr("Örn: Ekmek, Süt, Peynir")
                    onTextEdited: tile.edited()
                    onActiveFocusChanged: if (!activeFocus) tile.follow(name, tile.productName)
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Label { text: qsTr("Birim Fiyat"); color: Theme.mutedText }
                RowLayout {
                    AppTextField {
                        id: price
                        objectName: "linePrice" + tile.index
                        Layout.fillWidth: true
                        placeholderText: qsTr("Örn: 10.50, 25, 100")
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        onTextEdited: {
                            Formatting.applyTo(this, "money")
                            tile.edited()
                        }
                        // A refused price stays as typed when the field is left (a press on
                        // "Kaydet" leaves it first): it holds the save back, so it stays on show
                        // with its refusal until it is corrected.
                        onActiveFocusChanged: if (!activeFocus && Formatting.moneyError(price.text, Tr.language) === "")
                                                  tile.follow(price, tile.priceText)
                    }
                    Label { text: tile.pageState ? tile.pageState.currencySuffix : ""; color: Theme.mutedText }
                }
                Label {
                    objectName: "linePriceError" + tile.index
                    visible: text !== ""
                    Layout.fillWidth: true
                    text: Formatting.moneyError(price.text, Tr.language)
                    color: Theme.dangerText
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 36
            radius: 8
            color: Theme.fieldFill
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                Label { text: qsTr("TOPLAM"); color: Theme.mutedText; Layout.fillWidth: true }
                Label { objectName: "lineTotal"; text: tile.totalText; font.bold: true; color: Theme.text }
            }
        }
        Label {
            visible: tile.originalText !== ""
            Layout.fillWidth: true
            text: tile.originalText
            font.italic: true
            color: Theme.mutedText
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
    }
}

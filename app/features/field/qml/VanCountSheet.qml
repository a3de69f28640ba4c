import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "Akşam sayımı": one count field per van line; a barcode reader typing into the code field
// adds one to the read product's count. "Günü Kapat" closes the day with the typed counts; an
// empty field is not counted. The sheet closes when the day closed, and stays with its counts
// when the close was refused.
BottomSheet {
    id: sheet
    objectName: "vanCountSheet"
    property VanDayState holder
    property var stock: []
    maxShare: 0.95
    initialFocus: codeField

    VanCountForm { id: count; stock: sheet.stock }
    Connections {
        target: sheet.holder
        function onDayClosed() { sheet.finish(true) }
    }

    ColumnLayout {
        x: 24
        width: sheet.width - 48
        spacing: 8

        Label { text: qsTr("Akşam sayımı"); font.pixelSize: 18; font.weight: Font.Bold; color: Theme.text }
        Label {
            Layout.fillWidth: true
            text: qsTr("Araçta gerçekte kaç tane kaldığını yazın. Boş bıraktığınız satır için fark hesaplanmaz.")
            wrapMode: Text.Wrap
            color: Theme.mutedText
        }
        Label {
            objectName: "vanCountBackToShop"
            Layout.fillWidth: true
            text: qsTr("Günü kapatınca burada saydığınız mal dükkânın stoğuna geri döner; araçtan yapılan satışlar yalnızca aracın stoğundan düşer.")
            wrapMode: Text.Wrap
            color: Theme.mutedText
        }
        AppTextField {
            id: codeField
            objectName: "vanCountBarcode"
            Layout.fillWidth: true
            placeholderText: qsTr("Barkod okutun ya da yazıp Enter'a basın")
            onAccepted: { count.scanCode(text); text = "" }
        }
        Label {
            objectName: "vanCountMessage"
            Layout.fillWidth: true
            visible: count.message.length > 0
            text: count.message
            wrapMode: Text.Wrap
            color: count.messageIsError ? Theme.dangerText : Theme.successText
        }

        Repeater {
            model: count.stock
            delegate: Rectangle {
                id: countRow
                required property var modelData
                readonly property string countText: { count.revision; return count.countText(countRow.modelData.key) } // qmllint disable unqualified
                objectName: "vanCountRow_" + countRow.modelData.name
                Layout.fillWidth: true
                implicitHeight: countLayout.implicitHeight + 16
                radius: 12
                color: Theme.surface
                border.color: countRow.modelData.remaining > 0 ? Theme.divider : Theme.danger
                RowLayout {
                    id: countLayout
                    x: 10; y: 8; width: parent.width - 20
                    spacing: 10
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label { Layout.fillWidth: true; text: countRow.modelData.name; elide: Text.ElideRight; font.weight: Font.DemiBold; color: Theme.text }
                        Label {
                            Layout.fillWidth: true
                            text: countRow.modelData.expectedText
                            font.pixelSize: 12
                            color: countRow.modelData.remaining > 0 ? Theme.mutedText : Theme.danger
                        }
                    }
                    AppTextField {
                        objectName: "vanCountField"
                        Layout.preferredWidth: 110
                        horizontalAlignment: TextInput.AlignHCenter
                        placeholderText: qsTr("Sayım")
                        text: countRow.countText
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        validator: RegularExpressionValidator { regularExpression: /[0-9.,]*/ }
                        onTextEdited: count.setCount(countRow.modelData.key, text) // qmllint disable unqualified
                    }
                }
            }
        }

        AppButton {
            objectName: "vanCountClose"
            Layout.fillWidth: true
            enabled: !sheet.holder.busy && !count.looking
            isLoading: sheet.holder.busy
            label: qsTr("Günü Kapat")
            onClicked: sheet.holder.closeDay(count)
        }
        Item { Layout.preferredHeight: 8 }
    }
}

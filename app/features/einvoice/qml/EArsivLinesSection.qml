import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// The lines of one order's draft: each item with its net unit price and its VAT rate selector,
// then the totals.
ColumnLayout {
    id: section
    required property EArsivScreenState holder
    /// The row of the holder whose lines these are; the totals are that row's.
    required property int index
    required property string taxableText
    required property string discountText
    required property bool hasDiscount
    required property string vatText
    required property string payableText
    spacing: 6

    Label { text: qsTr("Kalemler"); font.weight: Font.DemiBold; color: Theme.text }
    Label {
        Layout.fillWidth: true
        text: qsTr("KDV oranını her satırın sağından kontrol edin.")
        color: Theme.mutedText
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
    Repeater {
        model: section.holder.linesOf(section.index)
        delegate: RowLayout {
            id: line
            required property string itemId
            required property string name
            required property string quantityLine
            required property int rateIndex
            Layout.fillWidth: true
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label { Layout.fillWidth: true; text: line.name; textFormat: Text.PlainText; wrapMode: Text.Wrap; color: Theme.text }
                Label { Layout.fillWidth: true; text: line.quantityLine; textFormat: Text.PlainText; color: Theme.mutedText; font.pixelSize: 12; elide: Text.ElideRight }
            }
            AppComboBox {
                objectName: "vatRate_" + line.itemId
                implicitWidth: 96
                model: ["%0", "%1", "%10", "%20"]
                currentIndex: line.rateIndex
                Accessible.name: qsTr("KDV oranı")
                onActivated: index => section.holder.setItemRate(section.index, line.itemId, [0, 1, 10, 20][index])
            }
        }
    }
    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
    GridLayout {
        Layout.fillWidth: true
        columns: 2
        columnSpacing: 8
        rowSpacing: 2
        Label { Layout.fillWidth: true; text: qsTr("Matrah"); color: Theme.mutedText }
        Label { text: section.taxableText; color: Theme.text }
        Label { visible: section.hasDiscount; Layout.fillWidth: true; text: qsTr("İskonto"); color: Theme.mutedText }
        Label { visible: section.hasDiscount; text: section.discountText; color: Theme.text }
        Label { Layout.fillWidth: true; text: qsTr("KDV"); color: Theme.mutedText }
        Label { text: section.vatText; color: Theme.text }
        Label { Layout.fillWidth: true; text: qsTr("Ödenecek"); font.weight: Font.Bold; color: Theme.text }
        Label { objectName: "payableTotal"; text: section.payableText; font.weight: Font.Bold; font.pixelSize: 16; color: Theme.text }
    }
}

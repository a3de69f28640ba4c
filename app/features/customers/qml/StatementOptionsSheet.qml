import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// What a customer's statement covers: the period, what it lists and how. Answers the options
// (their route form) on "PDF Oluştur", or null when dismissed.
BottomSheet {
    id: sheet
    objectName: "statementOptionsSheet"
    property StatementSheetState choices: null

    /// Opens the sheet on fresh choices: the period on "Tümü", the rest as last remembered.
    function start() {
        sheet.choices = chooser.createObject(sheet)
        sheet.done = false
        sheet.open()
    }
    onClosed: if (sheet.choices) sheet.choices.destroy()

    Component { id: chooser; StatementSheetState { } }

    component Chip: Button {
        property bool selected: false
        flat: !selected
        highlighted: selected
        checkable: false
        // Set here: the sheet opens in the window's overlay. A chosen chip is filled with the
        // fill made for small white text, the others read as text of the sheet.
        Material.accent: Theme.accentStrong
        Material.foreground: Theme.text
        font.capitalization: Font.MixedCase
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        FocusRing { shown: parent.visualFocus; radius: 6 }
    }

    Column {
        id: options
        x: 16
        width: (parent ? parent.width : 0) - 32
        spacing: 8
        Label {
            width: options.width
            text: qsTr("Alışveriş ve ödeme dökümü")
            font.bold: true
            font.pixelSize: 18
            color: Theme.text
            wrapMode: Text.Wrap
        }
        Label {
            width: options.width
            text: qsTr("Müşteriye ne aldığını, ne ödediğini ve kalan borcunu tek sayfada gönderin.")
            color: Theme.mutedText
            wrapMode: Text.Wrap
            bottomPadding: 8
        }
        Label {
            text: qsTr("Tarih aralığı")
            font.bold: true
            color: Theme.text
        }
        Flow {
            width: options.width
            spacing: 8
            bottomPadding: 8
            Chip { objectName: "periodAll"; text: qsTr("Tümü"); selected: sheet.choices !== null && sheet.choices.period === StatementSheetState.Tumu; onClicked: sheet.choices.choosePeriod(StatementSheetState.Tumu) }
            Chip { objectName: "periodMonth"; text: qsTr("Bu ay"); selected: sheet.choices !== null && sheet.choices.period === StatementSheetState.BuAy; onClicked: sheet.choices.choosePeriod(StatementSheetState.BuAy) }
            Chip { objectName: "periodQuarter"; text: qsTr("Son 3 ay"); selected: sheet.choices !== null && sheet.choices.period === StatementSheetState.Son3Ay; onClicked: sheet.choices.choosePeriod(StatementSheetState.Son3Ay) }
            Chip { objectName: "periodYear"; text: qsTr("Bu yıl"); selected: sheet.choices !== null && sheet.choices.period === StatementSheetState.BuYil; onClicked: sheet.choices.choosePeriod(StatementSheetState.BuYil) }
            Chip {
                objectName: "periodRange"
                text: "▦ " + (sheet.choices ? sheet.choices.rangeLabel : "")
                selected: sheet.choices !== null && sheet.choices.period === StatementSheetState.Ozel
                onClicked: {
                    rangePicker.rangeStart = null
                    rangePicker.rangeEnd = null
                    rangePicker.initialDate = sheet.choices.pickerFirst
                    rangePicker.open()
                }
            }
        }
        Label {
            text: qsTr("Neler olsun?")
            font.bold: true
            color: Theme.text
        }
        RowLayout {
            width: options.width
            spacing: 4
            Chip { objectName: "contentAll"; Layout.fillWidth: true; text: qsTr("Hepsi"); selected: sheet.choices !== null && sheet.choices.content === StatementSheetState.Hepsi; onClicked: sheet.choices.chooseContent(StatementSheetState.Hepsi) }
            Chip { objectName: "contentBought"; Layout.fillWidth: true; text: qsTr("Aldıkları"); selected: sheet.choices !== null && sheet.choices.content === StatementSheetState.Alinanlar; onClicked: sheet.choices.chooseContent(StatementSheetState.Alinanlar) }
            Chip { objectName: "contentPaid"; Layout.fillWidth: true; text: qsTr("Ödemeleri"); selected: sheet.choices !== null && sheet.choices.content === StatementSheetState.Odemeler; onClicked: sheet.choices.chooseContent(StatementSheetState.Odemeler) }
        }
        SwitchDelegate {
            objectName: "productLinesSwitch"
            visible: sheet.choices !== null && sheet.choices.switchesShown
            width: options.width
            text: qsTr("Ürünleri tek tek göster") + "\n" + qsTr("Miktar ve birim fiyatıyla")
            checked: sheet.choices !== null && sheet.choices.showProductLines
            onToggled: sheet.choices.showProductLines = checked
        }
        SwitchDelegate {
            objectName: "cashSalesSwitch"
            visible: sheet.choices !== null && sheet.choices.switchesShown
            width: options.width
            text: qsTr("Peşin alışverişleri de ekle") + "\n" + qsTr("Borcu değiştirmez, listede görünür")
            checked: sheet.choices !== null && sheet.choices.includeCashSales
            onToggled: sheet.choices.includeCashSales = checked
        }
        AppButton {
            objectName: "createStatement"
            width: options.width
            label: qsTr("PDF Oluştur")
            onClicked: sheet.finish(sheet.choices.create())
        }
    }

    DatePickerDialog {
        id: rangePicker
        objectName: "statementRangePicker"
        parent: Overlay.overlay
        rangeMode: true
        firstDate: sheet.choices ? sheet.choices.earliestDay : new Date(2015, 0, 1)
        lastDate: sheet.choices ? sheet.choices.today : new Date()
        onPicked: (first, last) => sheet.choices.pickRangeTimes(first, last)
    }
}

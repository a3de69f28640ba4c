import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "Günlük Gelir Ekle": POS, cash or other, a day, the amount and a description. Saving a type
// for a day that has one replaces its amount.
BottomSheet {
    id: sheet
    objectName: "financeIncomeSheet"
    required property FinanceScreenState finance
    property string incomeType: "pos"
    property date chosenDate: new Date()
    initialFocus: amount.input
    onAboutToShow: {
        done = false
        amount.text = ""
        note.text = ""
        incomeType = "pos"
        chosenDate = finance.now()
    }
    function save() {
        if (!sheet.finance.saving)
            sheet.finance.saveDailyIncome(sheet.incomeType, sheet.chosenDate, amount.text, note.text)
    }

    Label { x: 20; text: qsTr("Günlük Gelir Ekle"); font.pixelSize: 20; font.weight: Font.Bold; color: Theme.text }
    RowLayout {
        x: 20
        width: sheet.width - 40
        ChoiceCard { objectName: "incomePos"; Layout.fillWidth: true; Layout.preferredHeight: 48; text: qsTr("POS"); chosen: sheet.incomeType === "pos"; onClicked: sheet.incomeType = "pos" }
        ChoiceCard { objectName: "incomeCash"; Layout.fillWidth: true; Layout.preferredHeight: 48; text: qsTr("Nakit"); chosen: sheet.incomeType === "cash"; onClicked: sheet.incomeType = "cash" }
        ChoiceCard { objectName: "incomeOther"; Layout.fillWidth: true; Layout.preferredHeight: 48; text: qsTr("Diğer"); chosen: sheet.incomeType === "other"; onClicked: sheet.incomeType = "other" }
    }
    AppButton {
        objectName: "incomeDate"
        x: 20
        width: sheet.width - 40
        outlined: true
        iconText: "▤"
        label: sheet.finance.longDateText(sheet.chosenDate) + "  ✎"
        onClicked: datePicker.open()
    }
    LabeledTextField {
        id: amount
        objectName: "incomeAmount"
        x: 20
        width: sheet.width - 40
        label: qsTr("Tutar") + " (" + sheet.finance.currencySuffix + ")"
        keyboardKind: "number"
        formatter: "money"
        onSubmitted: sheet.save()
    }
    LabeledTextField {
        id: note
        objectName: "incomeNote"
        x: 20
        width: sheet.width - 40
        label: qsTr("Açıklama (Opsiyonel)")
        onSubmitted: sheet.save()
    }
    AppButton {
        objectName: "saveIncome"
        x: 20
        width: sheet.width - 40
        label: qsTr("Kaydet")
        isLoading: sheet.finance.saving
        enabled: !sheet.finance.saving
        onClicked: sheet.save()
    }
    DatePickerDialog {
        id: datePicker
        parent: Overlay.overlay
        firstDate: sheet.finance.pastLimit()
        lastDate: sheet.finance.todayStart()
        initialDate: sheet.chosenDate
        onPicked: (start, end) => sheet.chosenDate = start
    }
}

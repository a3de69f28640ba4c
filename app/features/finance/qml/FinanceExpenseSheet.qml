pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kalvoren

// "Gider Ekle": amount, category, date and description. The form keeps its expense id across
// attempts, so pressing "Kaydet" again after a failure never writes a second expense.
BottomSheet {
    id: sheet
    objectName: "financeExpenseSheet"
    required property FinanceScreenState finance
    property string category: "kira"
    property date chosenDate: new Date()
    initialFocus: amount.input
    onAboutToShow: {
        done = false
        amount.text = ""
        note.text = ""
        category = "kira"
        chosenDate = finance.now()
    }
    onClosed: finance.expenseFormClosed()

    /// "Bir Gider Daha": the amount and description empty, category and date kept.
    function clearForNext() {
        amount.text = ""
        note.text = ""
        amount.input.forceActiveFocus()
    }
    function save() {
        sheet.finance.saveExpense(sheet.category, sheet.chosenDate, amount.text, note.text)
    }

    Label { x: 20; text: qsTr("Gider Ekle"); font.pixelSize: 20; font.weight: Font.Bold; color: Theme.text }
    LabeledTextField {
        id: amount
        objectName: "expenseAmount"
        x: 20
        width: sheet.width - 40
        label: qsTr("Tutar") + " (" + sheet.finance.currencySuffix + ")"
        keyboardKind: "number"
        formatter: "money"
        onSubmitted: sheet.save()
    }
    Label { x: 20; text: qsTr("Kategori"); color: Theme.mutedText }
    AppComboBox {
        id: categoryBox
        objectName: "expenseCategory"
        x: 20
        width: sheet.width - 40
        model: sheet.finance.categories
        textRole: "label"
        valueRole: "key"
        currentIndex: Math.max(0, indexOfValue(sheet.category))
        displayText: currentIndex >= 0 ? currentText : ""
        onActivated: sheet.category = currentValue
        delegate: AppComboEntry {
            // The roles through the model: a delegate may not name a role "icon".
            required property var model
            required property int index
            width: categoryBox.width
            text: model.icon + "  " + model.label
            highlighted: categoryBox.highlightedIndex === index
        }
    }
    AppButton {
        objectName: "expenseDate"
        x: 20
        width: sheet.width - 40
        outlined: true
        iconText: "▤"
        label: sheet.finance.shortDateText(sheet.chosenDate)
        onClicked: datePicker.open()
    }
    LabeledTextField {
        id: note
        objectName: "expenseNote"
        x: 20
        width: sheet.width - 40
        label: qsTr("Açıklama (isteğe bağlı)")
        onSubmitted: sheet.save()
    }
    AppButton {
        objectName: "saveExpense"
        x: 20
        width: sheet.width - 40
        label: qsTr("Kaydet")
        isLoading: sheet.finance.expenseSaving
        enabled: !sheet.finance.expenseSaving
        onClicked: sheet.save()
    }
    DatePickerDialog {
        id: datePicker
        parent: Overlay.overlay
        firstDate: sheet.finance.expenseFirstDate()
        lastDate: sheet.finance.expenseLastDate()
        initialDate: sheet.chosenDate
        onPicked: (start, end) => sheet.chosenDate = start
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// After an expense is saved: its amount, category and description, and what to do next
// ("birDaha", "raporlardaGor" or "kapat"; dismissing it is "kapat").
BottomSheet {
    id: sheet
    objectName: "financeExpenseSavedSheet"
    property string amountText
    property string categoryLabel
    property string description
    signal choice(string value)
    onAnswered: value => sheet.choice(value === null ? "kapat" : value)

    function show(amount, label, text) {
        amountText = amount
        categoryLabel = label
        description = text
        done = false
        open()
    }

    Label { x: 20; text: "✓ " + qsTr("Gider kaydedildi"); font.pixelSize: 20; font.weight: Font.Bold; color: Theme.successText }
    Rectangle {
        x: 20
        width: sheet.width - 40
        implicitHeight: box.implicitHeight + 24
        radius: Theme.cornerRadius
        color: Theme.dangerSurface
        ColumnLayout {
            id: box
            anchors.fill: parent
            anchors.margins: 12
            Label { objectName: "savedAmount"; text: sheet.amountText; font.pixelSize: 26; font.weight: Font.Bold; color: Theme.dangerText }
            Label { text: sheet.categoryLabel; color: Theme.text }
            Label { visible: sheet.description !== ""; text: sheet.description; color: Theme.mutedText; wrapMode: Text.Wrap; Layout.fillWidth: true }
        }
    }
    AppButton { objectName: "expenseAgain"; x: 20; width: sheet.width - 40; label: qsTr("Bir Gider Daha"); onClicked: sheet.finish("birDaha") }
    AppButton { objectName: "expenseReports"; x: 20; width: sheet.width - 40; label: qsTr("Raporlarda Gör"); outlined: true; onClicked: sheet.finish("raporlardaGor") }
    AppButton { objectName: "expenseClose"; x: 20; width: sheet.width - 40; label: qsTr("Kapat"); textOnly: true; onClicked: sheet.finish("kapat") }
}

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// The customer list's quick payment: the debt, the amount with its quick buttons and rule.
// Answers the amount to take, or null.
AnswerDialog {
    id: dialog
    objectName: "quickPaymentDialog"
    property string customerName
    property double balance: 0
    property string currency: "TRY"
    property string suffix: "₺"
    QuickPaymentForm { id: rules; balance: dialog.balance }

    title: qsTr("Ödeme Al")
    initialFocus: amount.input

    function submit() {
        if (!amount.validate())
            return
        const value = rules.amountOf(amount.text)
        if (value !== null)
            finish(value)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 48
            radius: 10
            color: Theme.fieldFill
            RowLayout {
                anchors.fill: parent
                anchors.margins: 12
                Label { text: qsTr("Toplam Borç:"); color: Theme.mutedText; Layout.fillWidth: true }
                Label {
                    objectName: "totalDebt"
                    text: Formatting.money(dialog.balance, dialog.currency, Tr.language)
                    font.weight: Font.Bold
                    color: Theme.text
                }
            }
        }
        LabeledTextField {
            id: amount
            objectName: "paymentAmount"
            Layout.fillWidth: true
            label: Tr.text("Ödeme Tutarı", Tr.language) + " (" + dialog.suffix + ")"
            hint: Tr.fill("0{0}00", [Tr.language === "tr" ? "," : "."])
            keyboardKind: "number"
            formatter: "money"
            validator: text => rules.errorFor(text)
            onSubmitted: dialog.submit()
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            visible: rules.choices.count > 0
            Repeater {
                model: rules.choices
                LedgerButton {
                    id: choice
                    required property string label
                    required property string fillText
                    objectName: "quickChoice"
                    text: choice.label
                    flat: true
                    onClicked: amount.text = choice.fillText
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            LedgerButton { text: qsTr("İptal"); flat: true; onClicked: dialog.finish(null) }
            AppButton { objectName: "paymentConfirm"; label: qsTr("Ödeme Al"); onClicked: dialog.submit() }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The register's checkout: the number of products, the total, cash or credit, cash or card,
// the customer and the due date, the cash taken with its change. The checkout button itself
// sits under it on the screen, outside its scrolling, so it is always in reach.
ColumnLayout {
    id: panel
    required property CashRegisterState register
    signal chooseDueDate()
    spacing: 10

    Label {
        objectName: "kindsText"
        text: panel.register.kindsText
        color: Theme.mutedText
    }
    Label {
        objectName: "cash-total"
        Layout.fillWidth: true
        text: panel.register.totalText
        font.pixelSize: 32
        font.weight: Font.Bold
        color: Theme.text
        elide: Text.ElideRight
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 6
        ChoiceCard {
            objectName: "modeCash"
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            text: qsTr("Nakit")
            chosen: !panel.register.creditMode
            enabled: panel.register.idle
            onClicked: panel.register.creditMode = false
        }
        ChoiceCard {
            objectName: "modeCredit"
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            text: qsTr("Veresiye")
            chosen: panel.register.creditMode
            enabled: panel.register.idle
            onClicked: panel.register.creditMode = true
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 6
        visible: !panel.register.creditMode
        ChoiceCard {
            objectName: "methodCash"
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            text: qsTr("Nakit")
            chosen: panel.register.paymentMethod === "cash"
            enabled: panel.register.idle
            onClicked: panel.register.paymentMethod = "cash"
        }
        ChoiceCard {
            objectName: "methodCard"
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            text: qsTr("Kredi kartı")
            chosen: panel.register.paymentMethod === "card"
            enabled: panel.register.idle
            onClicked: panel.register.paymentMethod = "card"
        }
    }
    // The cash the customer hands over and the change to give back (nothing is stored).
    ColumnLayout {
        Layout.fillWidth: true
        visible: !panel.register.creditMode && panel.register.paymentMethod === "cash"
        spacing: 2
        LabeledTextField {
            id: tendered
            objectName: "cashTendered"
            Layout.fillWidth: true
            label: qsTr("Alınan nakit (isteğe bağlı)") + " (" + panel.register.currencySuffix + ")"
            keyboardKind: "number"
            formatter: "money"
            onEdited: text => panel.register.tenderedText = text
            Connections {
                target: panel.register
                function onTenderedChanged() {
                    if (panel.register.tenderedText === "" && tendered.text !== "")
                        tendered.text = ""
                }
            }
        }
        Label {
            objectName: "changeText"
            Layout.fillWidth: true
            visible: panel.register.changeText !== ""
            text: panel.register.changeText
            font.weight: Font.Bold
            color: panel.register.changeShort ? Theme.dangerText : Theme.successText
        }
    }
    AppButton {
        objectName: "chooseCustomer"
        Layout.fillWidth: true
        label: panel.register.customerText
        outlined: true
        enabled: panel.register.idle
        onClicked: panel.register.chooseCustomer()
    }
    // Wraps to a second line where the panel is too narrow for both, so neither runs past the
    // panel's edge.
    Flow {
        Layout.fillWidth: true
        AppButton {
            objectName: "clearCustomer"
            visible: panel.register.hasCustomer
            label: qsTr("Müşteri seçimini kaldır")
            textOnly: true
            enabled: panel.register.idle
            onClicked: panel.register.clearCustomer()
        }
        AppButton {
            objectName: "newCustomer"
            label: qsTr("Yeni müşteri oluştur")
            textOnly: true
            enabled: panel.register.idle
            onClicked: panel.register.newCustomer()
        }
    }
    AppButton {
        objectName: "dueDate"
        Layout.fillWidth: true
        visible: panel.register.creditMode
        label: panel.register.dueDateText
        outlined: true
        enabled: panel.register.idle
        onClicked: panel.chooseDueDate()
    }
    AppButton {
        objectName: "clearCart"
        Layout.fillWidth: true
        label: qsTr("Sepeti boşalt")
        textOnly: true
        enabled: panel.register.lineCount > 0 && panel.register.idle
        onClicked: panel.register.askClearCart()
    }
    Label {
        Layout.fillWidth: true
        text: qsTr("Kayıt tamamlanınca stok düşer. Veresiyede müşteri borcu da güncellenir.")
        wrapMode: Text.Wrap
        color: Theme.mutedText
        font.pixelSize: 12
    }
}

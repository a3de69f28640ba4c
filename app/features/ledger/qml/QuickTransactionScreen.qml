import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/transactions/quick": one debt or one payment for one customer in a few steps. In
// collection mode ("Tahsilat") only a payment for the given customer.
Page {
    id: page
    Material.accent: Theme.accentStrong
    objectName: "quickTransactionScreen"
    /// Route inputs.
    property string customerId
    property bool collectionMode: false

    QuickTransactionState {
        id: quick
        customerId: page.customerId
        collectionMode: page.collectionMode
        onFocusAmount: amountField.forceActiveFocus()
    }
    ScreenRouting { holder: quick }
    PromptHost { prompts: quick.prompts; currency: quick.currency; suffix: quick.currencySuffix; z: 10 }
    Component.onCompleted: quick.start()

    // Back (the arrow, Escape, Alt+Left) over a typed amount, note or product asks first.
    LeaveGuard {
        id: leaveGuard
        active: quick.guardActive
        onLeaveRequested: Dialogs.confirm(page, Dialogs.unsavedChanges(), function (answer) {
            if (answer === true)
                leaveGuard.leave()
        })
    }

    /// Enter in the amount or the note: in collection mode it takes the payment; in quick entry,
    /// where a debt and a payment are two answers, it moves to "Borç yazdım" (one more Enter
    /// writes the debt, Tab reaches "Ödeme aldım").
    function submitFromField() {
        if (quick.collectionMode) {
            if (quick.canSave)
                quick.savePayment()
        } else if (quick.canSave) {
            saveDebtButton.forceActiveFocus(Qt.TabFocusReason)
        } else if (!quick.hasCustomer) {
            customerCard.forceActiveFocus(Qt.TabFocusReason)
        }
    }

    background: Rectangle { color: Theme.pageBackground }

    // The bar, the form and the save buttons are one column, in the order Tab visits them.
    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppBar {
            Layout.fillWidth: true
            title: quick.title
            titleObjectName: "screenTitle"
            onBackRequested: Router.back()
            LedgerButton {
                visible: !quick.collectionMode
                flat: true
                text: qsTr("Diğer yöntemler")
                onClicked: quick.otherMethods()
            }
        }

        FormPage {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The save buttons stay in sight below the form; side by side where the window is
            // wide enough, so the form keeps its height on a small window.
            footer: GridLayout {
                id: buttons
                columns: width >= 480 ? 2 : 1
                columnSpacing: 12
                rowSpacing: 8
                LedgerButton {
                    id: saveDebtButton
                    objectName: "saveDebt"
                    visible: !quick.collectionMode
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: 56
                    enabled: quick.canSave
                    text: qsTr("Borç yazdım")
                    Material.background: Theme.danger
                    Material.foreground: Theme.onPrimary
                    onClicked: quick.saveDebt()
                }
                LedgerButton {
                    objectName: "savePayment"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.columnSpan: quick.collectionMode ? buttons.columns : 1
                    implicitHeight: 56
                    enabled: quick.canSave
                    text: qsTr("Ödeme aldım")
                    Material.background: Theme.positive
                    Material.foreground: Theme.onPrimary
                    onClicked: quick.savePayment()
                }
            }

            Rectangle {
                id: resultBanner
                objectName: "resultBanner"
                /// Amber after a debt, green after a payment.
                readonly property color bannerTone: quick.lastWasCredit ? Theme.warning : Theme.positive
                visible: quick.lastMessage !== ""
                Layout.fillWidth: true
                implicitHeight: bannerRow.implicitHeight + 24
                radius: 12
                color: Qt.rgba(resultBanner.bannerTone.r, resultBanner.bannerTone.g, resultBanner.bannerTone.b, 0.15)
                border.color: resultBanner.bannerTone
                RowLayout {
                    id: bannerRow
                    anchors.fill: parent
                    anchors.margins: 12
                    Label { text: "✓"; font.pixelSize: 18; color: resultBanner.bannerTone }
                    Label { text: quick.lastMessage; wrapMode: Text.Wrap; Layout.fillWidth: true; color: Theme.text }
                    LedgerButton { flat: true; text: "✕"; ToolTip.text: qsTr("Kapat"); Accessible.name: qsTr("Kapat"); onClicked: quick.dismissBanner() }
                }
            }

            Rectangle {
                id: customerCard
                objectName: "customerCard"
                Layout.fillWidth: true
                implicitHeight: 72
                radius: 14
                color: Theme.surface
                border.width: quick.hasCustomer ? 1 : 2
                border.color: quick.hasCustomer ? Theme.fieldBorder : Theme.warning
                // A button to the keyboard as to the mouse: Tab reaches it, Enter or Space open
                // the customer picker.
                activeFocusOnTab: !quick.collectionMode
                Accessible.role: Accessible.Button
                Accessible.name: customerName.text
                Keys.onReturnPressed: quick.pickCustomer()
                Keys.onEnterPressed: quick.pickCustomer()
                Keys.onSpacePressed: quick.pickCustomer()
                FocusRing { shown: customerCard.activeFocus }
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 14
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            id: customerName
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                            text: quick.hasCustomer ? quick.customerName : qsTr("Müşteri seçin")
                            font.pixelSize: 17; font.weight: Font.Bold; color: Theme.text
                        }
                        Label {
                            text: quick.hasCustomer ? quick.balanceLine : qsTr("Dokunun ve arayın")
                            color: quick.owes ? Theme.dangerText : Theme.mutedText
                        }
                    }
                    Label { text: "›"; font.pixelSize: 22; color: Theme.mutedText; visible: !quick.collectionMode }
                }
                MouseArea { anchors.fill: parent; enabled: !quick.collectionMode; onClicked: quick.pickCustomer() }
            }

            ColumnLayout {
                visible: !quick.hasCustomer && quick.recentCustomers.count > 0
                Layout.fillWidth: true
                Label { text: qsTr("Son müşteriler"); font.weight: Font.DemiBold; color: Theme.mutedText }
                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: quick.recentCustomers
                        LedgerButton {
                            required property int index
                            required property string label
                            text: label
                            width: Math.min(implicitWidth, 240)
                            // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                            onClicked: quick.chooseRecent(index) // qmllint disable unqualified
                        }
                    }
                }
            }

            AppTextField {
                id: amountField
                objectName: "amountField"
                visible: quick.lines.count === 0
                Layout.fillWidth: true
                font.pixelSize: 32
                font.weight: Font.Bold
                placeholderText: "0"
                leftPadding: 48
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                Accessible.name: qsTr("Tutar")
                text: quick.amountText
                onTextEdited: {
                    Formatting.applyTo(amountField, "money")
                    quick.amountText = text
                }
                onPressed: quick.dismissBanner()
                onAccepted: page.submitFromField()
                Label { x: 12; anchors.verticalCenter: parent.verticalCenter; text: quick.currencySuffix; font.pixelSize: 28; color: Theme.mutedText }
            }
            Rectangle {
                visible: quick.lines.count > 0
                Layout.fillWidth: true
                implicitHeight: 64
                radius: 12
                color: Theme.fieldFill
                Label { anchors.centerIn: parent; text: quick.linesAmountText; font.pixelSize: 24; font.weight: Font.Bold; color: Theme.text }
            }
            // Always in the column: an empty line keeps its room, so a notice coming or going
            // while the amount is typed never moves the buttons under the pointer.
            Label {
                objectName: "amountNotice"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: quick.amountError !== "" ? quick.amountError : quick.overpaymentNotice
                color: quick.amountError !== "" ? Theme.error : Theme.mutedText
            }
            RowLayout {
                visible: quick.lines.count === 0
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: quick.quickAmounts
                    LedgerButton {
                        required property string label
                        required property double value
                        Layout.fillWidth: true
                        text: label
                        // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                        onClicked: quick.addQuickAmount(value) // qmllint disable unqualified
                    }
                }
            }
            LabeledTextField {
                objectName: "noteField"
                Layout.fillWidth: true
                label: qsTr("Not (isteğe bağlı)")
                hint: qsTr("Örn: ekmek, süt, eski borç")
                text: quick.note
                onEdited: text => quick.note = text.substring(0, 120)
                onSubmitted: page.submitFromField()
            }

            ColumnLayout {
                visible: !quick.collectionMode
                Layout.fillWidth: true
                spacing: 8
                RowLayout {
                    Layout.fillWidth: true
                    Label { text: qsTr("Ürünler"); font.weight: Font.DemiBold; color: Theme.text }
                    Label { text: qsTr("(isteğe bağlı)"); color: Theme.mutedText; Layout.fillWidth: true }
                    LedgerButton { objectName: "addProduct"; flat: true; text: "+ " + qsTr("Ürün ekle"); onClicked: quick.addProduct() }
                }
                Label {
                    visible: quick.lines.count === 0
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: Theme.mutedText
                    text: qsTr("Ürün eklerseniz ne satıldığı deftere yazılır ve stok düşer. Eklemezseniz yalnız tutar kaydedilir.")
                }
                Repeater {
                    model: quick.lines
                    RowLayout {
                        id: lineRow
                        required property int index
                        required property string productName
                        required property string quantityText
                        required property string detailText
                        Layout.fillWidth: true
                        ColumnLayout {
                            Layout.fillWidth: true
                            Label { text: lineRow.productName; elide: Text.ElideRight; Layout.fillWidth: true; color: Theme.text }
                            Label { text: lineRow.detailText; color: Theme.mutedText; font.pixelSize: 12 }
                        }
                        // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                        LedgerButton { flat: true; text: "−"; ToolTip.text: qsTr("Azalt"); Accessible.name: qsTr("Azalt"); onClicked: quick.decrement(lineRow.index) } // qmllint disable unqualified
                        Label { text: lineRow.quantityText; color: Theme.text }
                        LedgerButton { flat: true; text: "+"; ToolTip.text: qsTr("Artır"); Accessible.name: qsTr("Artır"); onClicked: quick.increment(lineRow.index) } // qmllint disable unqualified
                    }
                }
            }
        }
    }
}

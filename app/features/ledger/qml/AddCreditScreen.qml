import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/transactions/add": the full credit sale form ("Veresiye Ekle").
Page {
    id: page
    Material.accent: Theme.accentStrong
    objectName: "addCreditScreen"
    /// Route inputs.
    property bool barkod: false
    property string customerId
    property string businessId
    property var tekrarUrunleri: []

    AddCreditForm {
        id: credit
        customerId: page.customerId
        businessIdArgument: page.businessId
        repeatLines: page.tekrarUrunleri || []
        startWithScanner: page.barkod
        canManageProducts: TeamService.canManageProducts
    }
    ScreenRouting {
        holder: credit
        onReturned: (route, result) => credit.routeClosed(route, result)
    }
    PromptHost { prompts: credit.prompts; currency: credit.currency; suffix: credit.currencySuffix; z: 10 }
    Component.onCompleted: credit.start()

    // Back (the arrow, Escape, Alt+Left) over chosen products, a paid-now amount or a note asks
    // first.
    LeaveGuard {
        id: leaveGuard
        active: credit.guardActive
        onLeaveRequested: Dialogs.confirm(page, Dialogs.unsavedChanges(), function (answer) {
            if (answer === true)
                leaveGuard.leave()
        })
    }

    /// Enter that no control takes (in the paid-now amount, a quantity, a unit price): "Veresiye
    /// Kaydet", the form's one save action. The form names what is missing (customer, products,
    /// a wrong paid-now amount).
    function submitFromField() {
        if (!credit.saving)
            credit.save()
    }

    background: Rectangle { color: Theme.pageBackground }
    // The bar, the form and the save bar are one column, in the order Tab visits them.
    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppBar {
            Layout.fillWidth: true
            title: qsTr("Veresiye Ekle")
            titleObjectName: "screenTitle"
            onBackRequested: Router.back()
        }

        FormPage {
            id: formArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: credit.view === AddCreditForm.Form || credit.view === AddCreditForm.Loading
            submitAction: page.submitFromField
            // The total and the save button stay in sight below the form.
            footer: ColumnLayout {
                spacing: 8
                RowLayout {
                    visible: credit.lineCount > 0
                    Layout.fillWidth: true
                    Label { text: credit.selectedText; color: Theme.mutedText; Layout.fillWidth: true }
                    Label { text: qsTr("Toplam Tutar"); color: Theme.mutedText }
                    Label { objectName: "totalText"; text: credit.totalText; font.pixelSize: 18; font.weight: Font.Bold; color: Theme.text }
                }
                AppButton {
                    objectName: "saveCredit"
                    Layout.fillWidth: true
                    label: qsTr("Veresiye Kaydet")
                    enabled: credit.canSave
                    isLoading: credit.saving
                    onClicked: credit.save()
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Label { text: qsTr("Müşteri"); font.weight: Font.DemiBold; color: Theme.text; Layout.fillWidth: true }
                LedgerButton { flat: true; text: "+ " + qsTr("Yeni Müşteri"); onClicked: credit.newCustomer() }
            }
            Rectangle {
                id: customerField
                objectName: "customerField"
                Layout.fillWidth: true
                implicitHeight: 56
                radius: 12
                color: Theme.surface
                border.color: credit.customerError !== "" ? Theme.danger : Theme.fieldBorder
                // A button to the keyboard as to the mouse: Tab reaches it, Enter or Space open
                // the customer picker.
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: customerLabel.text
                Keys.onReturnPressed: credit.chooseCustomer()
                Keys.onEnterPressed: credit.chooseCustomer()
                Keys.onSpacePressed: credit.chooseCustomer()
                FocusRing { shown: customerField.activeFocus }
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 12
                    Label {
                        id: customerLabel
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        text: credit.customerName !== "" ? credit.customerName : qsTr("Müşteri seçin")
                        color: credit.customerName !== "" ? Theme.text : Theme.hintText
                        font.pixelSize: 16
                    }
                    Rectangle {
                        visible: credit.customerOwes
                        radius: 8
                        color: Theme.dangerSurface
                        implicitWidth: badge.implicitWidth + 12
                        implicitHeight: 24
                        Label { id: badge; anchors.centerIn: parent; text: credit.customerBalanceText; color: Theme.dangerText; font.pixelSize: 12 }
                    }
                    Label { text: "▾"; color: Theme.mutedText }
                }
                MouseArea { anchors.fill: parent; onClicked: credit.chooseCustomer() }
            }
            Label { visible: credit.customerError !== ""; text: credit.customerError; color: Theme.dangerText; font.pixelSize: 12 }

            RowLayout {
                Layout.fillWidth: true
                Label { text: qsTr("Ürünler"); font.weight: Font.DemiBold; color: Theme.text; Layout.fillWidth: true }
                LedgerButton {
                    objectName: "newProduct"
                    flat: true
                    visible: credit.canManageProducts
                    text: "+ " + qsTr("Yeni ürün")
                    onClicked: credit.newProduct()
                }
                LedgerButton { flat: true; text: "▦ " + qsTr("Barkod"); onClicked: credit.scanBarcode() }
                LedgerButton {
                    flat: true
                    visible: credit.lineCount > 0
                    text: Tr.text("Temizle ({0})", Tr.language, [credit.lineCount])
                    Material.foreground: Theme.dangerText
                    onClicked: credit.clearLines()
                }
            }
            SearchField {
                Layout.fillWidth: true
                hint: qsTr("Ürün ara...")
                onEdited: text => credit.searchText = text
            }
            Rectangle {
                visible: credit.productsEmptyText !== ""
                Layout.fillWidth: true
                implicitHeight: 64
                radius: 12
                color: Theme.fieldFill
                Label { anchors.centerIn: parent; text: credit.productsEmptyText; color: Theme.mutedText }
            }
            Repeater {
                model: credit.products
                // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                ProductLineEditor { Layout.fillWidth: true; form: credit } // qmllint disable unqualified
            }

            Label { text: qsTr("Peşin Alınan (Opsiyonel)"); font.weight: Font.DemiBold; color: Theme.text }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: Theme.mutedText
                text: qsTr("Müşteri şimdi bir miktar ödediyse girin; kalan tutar veresiye yazılır.")
            }
            AppTextField {
                objectName: "paidNowField"
                Layout.fillWidth: true
                placeholderText: "0"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                Accessible.name: qsTr("Peşin Alınan (Opsiyonel)")
                rightPadding: 36
                onTextEdited: {
                    Formatting.applyTo(this, "money")
                    credit.paidNowText = text
                }
                Label { anchors.right: parent.right; anchors.rightMargin: 10; anchors.verticalCenter: parent.verticalCenter; text: credit.currencySuffix; color: Theme.mutedText }
            }
            Label { objectName: "paidNowError"; visible: credit.paidNowError !== ""; text: credit.paidNowError; color: Theme.dangerText; font.pixelSize: 12 }
            RowLayout {
                visible: credit.hasPaidNow
                spacing: 8
                LedgerButton { objectName: "paidByCash"; text: qsTr("Nakit"); checkable: true; checked: credit.paymentMethod === "cash"; onClicked: credit.paymentMethod = "cash" }
                LedgerButton { objectName: "paidByCard"; text: qsTr("Kredi kartı"); checkable: true; checked: credit.paymentMethod === "card"; onClicked: credit.paymentMethod = "card" }
            }
            Label { visible: credit.hasPaidNow; text: credit.remainingText; font.weight: Font.DemiBold; color: Theme.text }

            Label { text: qsTr("Vade"); font.weight: Font.DemiBold; color: Theme.text }
            Rectangle {
                objectName: "dueDateCard"
                Layout.fillWidth: true
                implicitHeight: 64
                radius: 12
                color: Theme.surface
                border.color: Theme.fieldBorder
                // The whole card opens the due-date picker; the ✕ above it only clears.
                TapHandler { onTapped: dueDatePicker.open() }
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Vade")
                activeFocusOnTab: true
                Keys.onSpacePressed: dueDatePicker.open()
                Keys.onReturnPressed: dueDatePicker.open()
                FocusRing { shown: parent.activeFocus }
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label { objectName: "dueDateLabel"; text: credit.dueDateText !== "" ? credit.dueDateText : qsTr("Vade yok"); font.weight: Font.Bold; color: Theme.text }
                        Label {
                            text: credit.dueDateText !== "" ? qsTr("Gecikirse Tahsilat ekranında görünür")
                                                            : qsTr("Vadesi olmayan borç tahsilat listesinde çıkmaz")
                            font.pixelSize: 12; color: Theme.mutedText
                        }
                    }
                    LedgerButton {
                        visible: credit.dueDateText !== ""
                        flat: true
                        text: "✕"
                        ToolTip.text: qsTr("Vadeyi kaldır")
                        Accessible.name: qsTr("Vadeyi kaldır")
                        onClicked: credit.clearDueDate()
                    }
                }
            }

            Label { text: qsTr("Notlar (Opsiyonel)"); font.weight: Font.DemiBold; color: Theme.text }
            AppTextArea {
                objectName: "noteArea"
                Layout.fillWidth: true
                Layout.preferredHeight: 88
                placeholderText: qsTr("İşlem hakkında not ekleyin...")
                wrapMode: TextEdit.Wrap
                // Tab leaves the note for the save button; it never types a tab character.
                Keys.onTabPressed: event => { nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason); event.accepted = true }
                Keys.onBacktabPressed: event => { nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason); event.accepted = true }
                onTextChanged: credit.note = text
            }
        }

        Item {
            // The empty states and the hand-over spinner take the form's place.
            visible: !formArea.visible
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        visible: credit.view === AddCreditForm.NoBusiness || credit.view === AddCreditForm.NoCustomers || credit.view === AddCreditForm.NoCustomersNoProducts
        spacing: 12
        Label { text: "₺"; font.pixelSize: 48; Layout.alignment: Qt.AlignHCenter }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 18; font.weight: Font.Bold; color: Theme.text
            text: credit.view === AddCreditForm.NoBusiness ? qsTr("Önce bir işletme seçmelisiniz")
                : credit.view === AddCreditForm.NoCustomers ? qsTr("Veresiye eklemek için önce müşteri ekleyin")
                : qsTr("Veresiye eklemek için önce müşteri ve ürün ekleyin")
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.mutedText
            text: credit.view === AddCreditForm.NoBusiness ? qsTr("İşletme seçimi yapılmadan veresiye ekleyemezsiniz.")
                : credit.view === AddCreditForm.NoCustomers ? qsTr("En az bir müşteri olmadan veresiye kaydı oluşturulamaz.")
                : qsTr("En az bir müşteri ve bir ürün olmadan veresiye kaydı oluşturulamaz.")
        }
        AppButton {
            Layout.fillWidth: true
            visible: credit.view === AddCreditForm.NoBusiness
            label: qsTr("İşletme Seç")
            onClicked: Router.push("/business-selection")
        }
        AppButton {
            Layout.fillWidth: true
            visible: credit.view !== AddCreditForm.NoBusiness
            label: qsTr("Müşteri Ekle")
            onClicked: credit.newCustomer()
        }
        AppButton {
            Layout.fillWidth: true
            visible: credit.view === AddCreditForm.NoCustomersNoProducts
            outlined: true
            label: qsTr("Ürün Ekle")
            onClicked: credit.newProduct()
        }
    }
    DatePickerDialog {
        id: dueDatePicker
        objectName: "dueDatePicker"
        heading: qsTr("Ne zaman tahsil edilecek?")
        firstDate: credit.dueDateFirstDay
        lastDate: credit.dueDateLastDay
        initialDate: credit.dueDatePickerStart
        onPicked: (start, end) => credit.pickDueDate(start)
    }

    BusyIndicator { anchors.centerIn: parent; visible: credit.view === AddCreditForm.Redirect; running: visible }

    LoadingOverlay { anchors.fill: parent; isLoading: credit.view === AddCreditForm.Loading; message: qsTr("Veriler yükleniyor...") }
}

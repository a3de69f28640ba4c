pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/cash-register" and "/barcode/transaction": the counter. A USB barcode reader types each
// code and Enter into the scan field; every code adds one unit to the cart, and one button
// records the cart as a cash or card sale, or on credit to a customer. The scan field takes the
// focus back after every action, so the next scan always lands in it.
Page {
    id: page
    objectName: "cashRegisterScreen"
    Material.accent: Theme.accentStrong

    CashRegisterState {
        id: cashRegister
        objectName: "cashRegisterState"
        canManageProducts: TeamService.canManageProducts
        onFocusScanField: Qt.callLater(page.focusScan) // qmllint disable type
        onNewProductChanged: page.syncNewProductSheet()
    }
    ScreenRouting { holder: cashRegister }
    PromptHost { prompts: cashRegister.prompts; currency: cashRegister.currency; suffix: cashRegister.currencySuffix; z: 10 }
    Component.onCompleted: {
        cashRegister.open()
        Qt.callLater(page.focusScan) // qmllint disable type
    }
    Component.onDestruction: cashRegister.close()

    /// Takes the scan field's focus unless a sale is being recorded or a dialog is open.
    function focusScan() {
        if (!cashRegister.submitting && !cashRegister.dialogOpen && scanField.enabled)
            scanField.forceActiveFocus()
    }
    function submitScan() {
        const text = scanField.text
        scanField.text = ""
        cashRegister.submitBarcode(text)
    }

    // Back over a cart, a sale being recorded or a lookup asks first.
    LeaveGuard {
        id: leaveGuard
        active: cashRegister.hasUnsavedWork
        onLeaveRequested: Dialogs.confirm(page, Dialogs.unsavedChanges(), function (answer) {
            if (answer === true)
                leaveGuard.leave()
            else
                Qt.callLater(page.focusScan) // qmllint disable type
        })
    }
    Shortcut {
        sequence: "F2"
        autoRepeat: true
        onActivated: page.focusScan()
    }

    background: Rectangle { color: Theme.pageBackground }
    /// A short window (the 600-high one) keeps the cart's room: the scan hint goes and the
    /// stock notice keeps two lines.
    readonly property bool compact: height < 700

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppBar {
            Layout.fillWidth: true
            title: cashRegister.title
            titleObjectName: "screenTitle"
            onBackRequested: Router.back()
            ToolButton {
                objectName: "helpButton"
                text: "?"
                font.pixelSize: 20
                enabled: cashRegister.idle
                Accessible.name: qsTr("Telefonla / cihaz olmadan test")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Telefonla / cihaz olmadan test")
                onClicked: {
                    cashRegister.dialogOpen = true
                    helpDialog.open()
                }
            }
        }

        ColumnLayout {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: Theme.pagePadding
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                AppTextField {
                    id: scanField
                    objectName: "cash-barcode"
                    Layout.fillWidth: true
                    enabled: !cashRegister.submitting
                    placeholderText: qsTr("USB veya telefon okuyucusundan gelen kod")
                    Accessible.name: qsTr("Barkod okut / yaz · Enter ile ekle")
                    selectByMouse: true
                    onAccepted: page.submitScan()
                }
                AppButton {
                    objectName: "addBarcode"
                    label: qsTr("Barkodu ekle")
                    enabled: !cashRegister.submitting
                    onClicked: page.submitScan()
                }
                ToolButton {
                    objectName: "armScan"
                    text: "F2"
                    font.pixelSize: 14
                    Accessible.name: qsTr("Okumaya hazırla (F2)")
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Okumaya hazırla (F2)")
                    onClicked: page.focusScan()
                }
            }
            Label {
                Layout.fillWidth: true
                visible: !page.compact
                text: qsTr("Barkod okut / yaz · Enter ile ekle")
                color: Theme.mutedText
                font.pixelSize: 12
            }
            RowLayout {
                Layout.fillWidth: true
                AppButton {
                    objectName: "pickWithoutBarcode"
                    label: qsTr("Barkodsuz ürün seç")
                    outlined: true
                    enabled: cashRegister.idle
                    onClicked: cashRegister.pickProduct()
                }
                Label {
                    objectName: "statusLine"
                    Layout.fillWidth: true
                    text: cashRegister.statusText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: cashRegister.statusIsError ? Theme.dangerText : Theme.mutedText
                }
            }
            // The day at this counter, and the stock left of what was just sold. A Row, not a
            // RowLayout: the day's figures keep their width as they grow during the day.
            Row {
                id: todayRow
                Layout.fillWidth: true
                spacing: 12
                Label {
                    id: todayLabel
                    objectName: "todayText"
                    text: cashRegister.todayText
                    font.weight: Font.DemiBold
                    color: Theme.text
                }
                Label {
                    objectName: "todaySplit"
                    width: Math.max(0, todayRow.width - todayLabel.width - todayRow.spacing)
                    text: cashRegister.todaySplitText
                    color: Theme.mutedText
                    elide: Text.ElideRight
                }
            }
            // A member with an open van day sells from the van, not from the shop.
            RowLayout {
                objectName: "vanSaleRow"
                Layout.fillWidth: true
                visible: cashRegister.vanDayOpen
                Label {
                    Layout.fillWidth: true
                    text: cashRegister.sellFromVan ? qsTr("Araç günü açık: satış araç stoğundan düşer") : qsTr("Araç günü açık: satış dükkân stoğundan düşer")
                    color: Theme.mutedText
                    elide: Text.ElideRight
                }
                Switch {
                    objectName: "sellFromVan"
                    text: qsTr("Araçtan sat")
                    checked: cashRegister.sellFromVan
                    enabled: cashRegister.idle
                    onToggled: cashRegister.sellFromVan = checked
                }
            }
            Label {
                objectName: "stockNotice"
                Layout.fillWidth: true
                visible: text !== ""
                text: cashRegister.stockNotice
                color: Theme.mutedText
                font.pixelSize: 12
                wrapMode: Text.Wrap
                maximumLineCount: page.compact ? 2 : 4
                elide: Text.ElideRight
            }
            // The credit notice with its way to the customer (the snack bar says it too).
            RowLayout {
                Layout.fillWidth: true
                visible: cashRegister.creditNotice !== ""
                Label {
                    Layout.fillWidth: true
                    text: cashRegister.creditNotice
                    color: Theme.successText
                    elide: Text.ElideRight
                }
                AppButton {
                    objectName: "openCustomer"
                    label: qsTr("Müşteriyi aç")
                    textOnly: true
                    onClicked: cashRegister.openNoticeCustomer()
                }
            }

            // Cart and checkout: side by side from 720 wide (so in the 800-wide window, where one
            // above the other left the cart a single line), else one above the other, the
            // checkout then limited to 55% of the height with 3 or more lines, else 72%.
            Item {
                id: panels
                objectName: "registerPanels"
                readonly property bool wide: width >= 720
                readonly property real checkoutHeight: wide ? height
                    : Math.min(checkout.implicitHeight + 80, height * (cashRegister.lineCount >= 3 ? 0.55 : 0.72))
                Layout.fillWidth: true
                Layout.fillHeight: true

                Rectangle {
                    id: cartPanel
                    objectName: "cartPanel"
                    width: panels.wide ? panels.width - 330 : panels.width
                    height: panels.wide ? panels.height : Math.max(0, panels.height - panels.checkoutHeight - 12)
                    radius: Theme.cornerRadius
                    color: Theme.surface
                    border.color: Theme.divider
                    Label {
                        anchors.centerIn: parent
                        visible: cashRegister.lineCount === 0
                        horizontalAlignment: Text.AlignHCenter
                        text: qsTr("Ürünleri okutun.\nHer ürün burada fiyatıyla listelenecek.")
                        color: Theme.mutedText
                    }
                    AppListView {
                        id: cartList
                        objectName: "cartList"
                        anchors.fill: parent
                        anchors.margins: 8
                        clip: true
                        model: cashRegister.cart
                        ScrollBar.vertical: ScrollBar {}
                        delegate: RegisterCartLine {
                            width: cartList.width
                            enabled: cashRegister.idle
                            onDecrease: cashRegister.decrease(productId)
                            onIncrease: cashRegister.increase(productId)
                            onRemove: cashRegister.remove(productId)
                            onEditQuantity: page.openQuantityDialog(productId)
                        }
                    }
                }

                ColumnLayout {
                    objectName: "checkoutColumn"
                    x: panels.wide ? panels.width - 310 : 0
                    y: panels.wide ? 0 : cartPanel.height + 12
                    width: panels.wide ? 310 : panels.width
                    height: panels.checkoutHeight
                    spacing: 8
                    ScrollView {
                        id: checkoutScroll
                        objectName: "checkoutPanel"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        contentWidth: availableWidth
                        clip: true
                        RegisterCheckoutPanel {
                            id: checkout
                            width: checkoutScroll.availableWidth
                            register: cashRegister
                            onChooseDueDate: {
                                cashRegister.dialogOpen = true
                                dueDatePicker.open()
                            }
                        }
                    }
                    // Pinned under the scrolling part: reachable whatever the window's height.
                    AppButton {
                        objectName: "cash-checkout"
                        Layout.fillWidth: true
                        label: cashRegister.checkoutLabel
                        enabled: cashRegister.canComplete
                        isLoading: cashRegister.submitting
                        onClicked: cashRegister.checkout()
                    }
                }
            }
        }
    }

    // ---- dialogs and sheets, each made on its first opening ----

    property string quantityProduct: ""
    function openQuantityDialog(productId) {
        page.quantityProduct = productId
        cashRegister.dialogOpen = true
        quantityDialog.open()
    }
    LazyPopup {
        id: quantityDialog
        sourceComponent: AppDialog {
            id: quantityPopup
            objectName: "quantityDialog"
            modal: true
            anchors.centerIn: parent
            width: Math.min(page.width - 48, 400)
            title: cashRegister.quantityTitle(page.quantityProduct)
            onAboutToShow: {
                quantityField.text = cashRegister.quantityFieldText(page.quantityProduct)
                quantityError.text = ""
            }
            onOpened: quantityField.forceActiveFocus()
            onClosed: cashRegister.dialogOpen = false
            function apply() {
                const error = cashRegister.applyQuantity(page.quantityProduct, quantityField.text)
                quantityError.text = error
                if (error === "")
                    quantityPopup.close()
            }
            ColumnLayout {
                anchors.fill: parent
                spacing: 8
                Label { text: qsTr("Miktar (0: satırı kaldır)"); color: Theme.mutedText }
                AppTextField {
                    id: quantityField
                    objectName: "quantityField"
                    Layout.fillWidth: true
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    onAccepted: quantityPopup.apply()
                }
                Label {
                    id: quantityError
                    objectName: "quantityError"
                    Layout.fillWidth: true
                    visible: text !== ""
                    color: Theme.dangerText
                    wrapMode: Text.Wrap
                }
                RowLayout {
                    Layout.fillWidth: true
                    Item { Layout.fillWidth: true }
                    AppButton { label: qsTr("Vazgeç"); textOnly: true; onClicked: quantityPopup.close() }
                    AppButton { objectName: "applyQuantity"; label: qsTr("Uygula"); onClicked: quantityPopup.apply() }
                }
            }
        }
    }

    LazyPopup {
        id: dueDatePicker
        sourceComponent: DatePickerDialog {
            firstDate: cashRegister.dueDateFirst
            lastDate: cashRegister.dueDateLast
            initialDate: cashRegister.dueDateInitial
            onPicked: (start, end) => cashRegister.setDueDate(start)
            onClosed: cashRegister.dialogOpen = false
        }
    }

    LazyPopup {
        id: helpDialog
        sourceComponent: AppDialog {
            id: helpPopup
            objectName: "registerHelp"
            modal: true
            anchors.centerIn: parent
            width: Math.min(page.width - 32, 480)
            height: Math.min(page.height - 48, 460)
            title: qsTr("Cihaz olmadan test et")
            onClosed: cashRegister.dialogOpen = false
            ScrollView {
                anchors.fill: parent
                contentWidth: availableWidth
                ColumnLayout {
                    width: parent.width
                    spacing: 10
                    Repeater {
                        model: [
                            qsTr("Klavye: Barkod alanına ürünün kodunu yazıp Enter’a basın. Aynı barkodu tekrar gönderdiğinizde sepetteki ürün miktarı artar."),
                            qsTr("Telefon: Barcode to PC gibi bir klavye aktarım uygulamasını telefona, eşlik eden sunucusunu bilgisayara kurun. Aynı yerel ağa bağlayıp eşleştirin. Çıktıyı barkod + Enter olarak ayarlayın; sonra bu kasadaki barkod alanını seçin."),
                            qsTr("Kalvoren+ içinde doğrudan telefon eşleştirmesi henüz yok. Telefon kendi kendine USB okuyucu olmaz; aktarım uygulaması gerekir. Başka bir pencere aktifse kod o pencereye yazılır.")
                        ]
                        delegate: Label {
                            required property string modelData
                            Layout.fillWidth: true
                            text: modelData
                            wrapMode: Text.Wrap
                            color: Theme.text
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        AppButton {
                            objectName: "barcodeToPcSite"
                            label: qsTr("Barcode to PC resmi sitesi")
                            textOnly: true
                            onClicked: Qt.openUrlExternally("https://barcodetopc.com/")
                        }
                        Item { Layout.fillWidth: true }
                        AppButton { objectName: "helpOk"; label: qsTr("Tamam"); onClicked: helpPopup.close() }
                    }
                }
            }
        }
    }

    function syncNewProductSheet() {
        if (cashRegister.newProductOpen && !newProductSheet.opened)
            newProductSheet.open()
        else if (!cashRegister.newProductOpen && newProductSheet.opened)
            newProductSheet.close()
    }
    LazyPopup {
        id: newProductSheet
        sourceComponent: RegisterNewProductSheet {
            register: cashRegister
        }
    }
}

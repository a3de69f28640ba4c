import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/transactions/detail": one ledger row with its lines and what can be done with it.
Page {
    id: page
    objectName: "transactionDetailScreen"
    Material.accent: Theme.accentStrong
    /// Route input.
    property string saleId

    TransactionDetailState { id: detail; saleId: page.saleId }
    ScreenRouting { holder: detail }
    LedgerConfirmHost { prompts: detail.prompts; onNoteRequested: p => noteDialog.ask(p) }
    Component.onCompleted: detail.start()

    background: Rectangle { color: Theme.pageBackground }

    readonly property bool ready: detail.phase === TransactionDetailState.Ready && detail.sale.id !== ""
    // The band carries white text: the fills made for it.
    readonly property color band: detail.isCancelled ? Theme.neutralFill : (detail.isCredit ? Theme.dangerFill : Theme.successFill)
    readonly property var tones: ({ warning: Theme.warningText, success: Theme.positive, danger: Theme.dangerText, neutral: Theme.mutedText })

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppBar {
            Layout.fillWidth: true
            titleObjectName: "screenTitle"
            onBackRequested: Router.back()
            title: qsTr("İşlem Detayı")
            ToolButton {
                objectName: "receiptButton"
                text: qsTr("Fiş")
                enabled: page.ready && !detail.busy
                Accessible.name: qsTr("Fiş Paylaş")
                onClicked: detail.saveReceipt()
            }
            ToolButton {
                objectName: "menuButton"
                text: "⋮"
                font.pixelSize: 22
                enabled: page.ready
                Accessible.name: qsTr("Menüyü göster")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Menüyü göster")
                onClicked: actionsMenu.popup(this, 0, height)
            }
        }

        // Placeholders while the first load runs.
        ColumnLayout {
            visible: detail.phase === TransactionDetailState.Loading
            Layout.fillWidth: true
            Layout.margins: Theme.pagePadding
            spacing: 16
            Repeater {
                model: [120, 160, 200]
                Rectangle { required property real modelData; Layout.fillWidth: true; implicitHeight: modelData; radius: 16; color: Theme.divider; opacity: 0.5 }
            }
        }

        ColumnLayout {
            objectName: "notFound"
            visible: detail.phase === TransactionDetailState.NotFound
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 12
            Item { Layout.fillHeight: true }
            Label { text: "⚠"; font.pixelSize: 56; color: Theme.dangerText; Layout.alignment: Qt.AlignHCenter }
            Label { text: qsTr("İşlem bulunamadı"); font.pixelSize: 18; font.weight: Font.DemiBold; color: Theme.text; Layout.alignment: Qt.AlignHCenter }
            AppButton { label: qsTr("Geri Dön"); Layout.alignment: Qt.AlignHCenter; onClicked: Router.back() }
            Item { Layout.fillHeight: true }
        }

        ScrollView {
            id: scroll
            visible: page.ready
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: Math.min(scroll.availableWidth - 2 * Theme.pagePadding, Theme.listMaxWidth)
                x: (scroll.availableWidth - width) / 2
                spacing: 12

                Item { implicitHeight: 4 }

                Rectangle {
                    objectName: "cancelledBanner"
                    visible: detail.isCancelled
                    Layout.fillWidth: true
                    implicitHeight: bannerColumn.implicitHeight + 20
                    radius: 12
                    color: Theme.dangerSurface
                    border.color: Theme.danger
                    ColumnLayout {
                        id: bannerColumn
                        x: 12; y: 10; width: parent.width - 24
                        Label { text: qsTr("Bu işlem iptal edildi"); color: Theme.dangerText; font.weight: Font.DemiBold }
                        Label { text: qsTr("Stok ve bakiye otomatik olarak düzeltildi"); color: Theme.text; wrapMode: Text.Wrap; Layout.fillWidth: true }
                    }
                }

                // The header band: kind word and amount.
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 96
                    radius: 16
                    color: page.band
                    ColumnLayout {
                        anchors.centerIn: parent
                        spacing: 2
                        Label { text: detail.headerWord; color: Theme.onPrimary; font.pixelSize: 15; Layout.alignment: Qt.AlignHCenter }
                        Label {
                            objectName: "amountText"
                            text: detail.amountText
                            color: Theme.onPrimary
                            font.pixelSize: 30
                            font.bold: true
                            font.strikeout: detail.isCancelled
                            Layout.alignment: Qt.AlignHCenter
                        }
                    }
                }

                // İşlem Bilgileri
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: infoColumn.implicitHeight + 24
                    radius: 14
                    color: Theme.surface
                    border.color: Theme.divider
                    ColumnLayout {
                        id: infoColumn
                        x: 14; y: 12; width: parent.width - 28
                        spacing: 10
                        Label { text: qsTr("İşlem Bilgileri"); font.weight: Font.DemiBold; color: Theme.text }
                        SaleInfoRow {
                            objectName: "customerRow"
                            label: qsTr("Müşteri"); value: detail.customerName
                            detailText: detail.balanceText !== "" ? qsTr("Bakiye: %1").arg(detail.balanceText) : ""
                            tappable: detail.hasCustomer
                            onTapped: detail.openCustomer()
                        }
                        SaleInfoRow { label: qsTr("Tarih"); value: detail.dateText }
                        SaleInfoRow { label: qsTr("İşlem Türü"); value: detail.kindText; valueColor: detail.isCredit ? Theme.debtor : Theme.creditor }
                        SaleInfoRow { visible: detail.methodText !== ""; label: qsTr("Ödeme yöntemi"); value: detail.methodText }
                        SaleInfoRow { label: qsTr("Durum"); value: detail.statusText; valueColor: page.tones[detail.statusTone] }
                    }
                }

                // Ürünler
                Rectangle {
                    visible: detail.items.count > 0
                    Layout.fillWidth: true
                    implicitHeight: itemsColumn.implicitHeight + 24
                    radius: 14
                    color: Theme.surface
                    border.color: Theme.divider
                    ColumnLayout {
                        id: itemsColumn
                        x: 14; y: 12; width: parent.width - 28
                        spacing: 8
                        RowLayout {
                            Label { text: qsTr("Ürünler"); font.weight: Font.DemiBold; color: Theme.text; Layout.fillWidth: true }
                            Label { text: detail.itemCountText; color: Theme.mutedText }
                        }
                        Repeater {
                            model: detail.items
                            RowLayout {
                                id: itemRow
                                required property string productName
                                required property real quantity
                                required property string unit
                                required property real unitPrice
                                required property real totalAmount
                                Layout.fillWidth: true
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 0
                                    Label { text: itemRow.productName; color: Theme.text; elide: Text.ElideRight; Layout.fillWidth: true }
                                    Label {
                                        // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                                        text: detail.itemLine(itemRow.quantity, itemRow.unit, itemRow.unitPrice) // qmllint disable unqualified
                                        color: Theme.mutedText; font.pixelSize: 12
                                    }
                                }
                                Label {
                                    // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                                    text: detail.money(itemRow.totalAmount) // qmllint disable unqualified
                                    font.bold: true; color: Theme.text
                                }
                            }
                        }
                    }
                }

                // Notlar
                Rectangle {
                    objectName: "notesCard"
                    visible: detail.sale.notes !== ""
                    Layout.fillWidth: true
                    implicitHeight: notesColumn.implicitHeight + 24
                    radius: 14
                    color: Theme.surface
                    border.color: Theme.divider
                    ColumnLayout {
                        id: notesColumn
                        x: 14; y: 12; width: parent.width - 28
                        Label { text: qsTr("Notlar"); font.weight: Font.DemiBold; color: Theme.text }
                        Label { text: detail.sale.notes; wrapMode: Text.Wrap; color: Theme.text; Layout.fillWidth: true }
                    }
                }

                AppButton {
                    objectName: "takePayment"
                    visible: detail.canTakePayment
                    Layout.fillWidth: true
                    label: qsTr("Ödeme Al")
                    onClicked: detail.takePayment()
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    AppButton {
                        objectName: "repeatSale"
                        visible: detail.canRepeat
                        Layout.fillWidth: true
                        outlined: true
                        label: qsTr("Tekrarla")
                        onClicked: detail.repeat()
                    }
                    AppButton {
                        objectName: "shareReceipt"
                        Layout.fillWidth: true
                        outlined: true
                        label: qsTr("Fiş Paylaş")
                        isLoading: detail.busy
                        onClicked: detail.saveReceipt()
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    AppButton {
                        objectName: "cancelSale"
                        visible: detail.canCancel
                        Layout.fillWidth: true
                        textOnly: true
                        label: qsTr("İptal Et")
                        onClicked: detail.cancelSale()
                    }
                    AppButton {
                        visible: detail.hasCustomer
                        Layout.fillWidth: true
                        textOnly: true
                        label: detail.customerName !== "-" ? detail.customerName : qsTr("Müşteriyi Gör")
                        onClicked: detail.openCustomer()
                    }
                }
                Item { implicitHeight: 16 }
            }
        }
    }

    AppMenu {
        id: actionsMenu
        objectName: "actionsMenu"
        MenuItem { text: qsTr("Fiş Paylaş"); onTriggered: detail.saveReceipt() }
        MenuItem { text: qsTr("Bluetooth yazıcıdan bas"); visible: !LedgerScreenSession.desktop; height: visible ? implicitHeight : 0; onTriggered: detail.printReceipt() }
        MenuItem { text: qsTr("Notu Düzenle"); visible: detail.canEditNote; height: visible ? implicitHeight : 0; onTriggered: detail.editNote() }
        MenuItem {
            objectName: "menuCancel"
            text: qsTr("İptal Et"); visible: detail.canCancel; height: visible ? implicitHeight : 0
            Material.foreground: Theme.warningText
            onTriggered: detail.cancelSale()
        }
        MenuSeparator { visible: detail.canDelete; height: visible ? implicitHeight : 0 }
        MenuItem {
            objectName: "menuDelete"
            text: qsTr("Sil"); visible: detail.canDelete; height: visible ? implicitHeight : 0
            Material.foreground: Theme.dangerText
            onTriggered: detail.deleteSale()
        }
    }

    AppDialog {
        id: noteDialog
        objectName: "noteDialog"
        property int serial: 0
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 420)
        modal: true
        title: qsTr("Notu Düzenle")
        function ask(p) {
            serial = p.serial
            noteField.text = p.text
            noteField.placeholderText = p.hint
            open()
            noteField.forceActiveFocus()
        }
        function answer(value) {
            if (detail.prompts.serial === serial)
                detail.prompts.answer(value)
        }
        AppTextArea {
            id: noteField
            objectName: "noteField"
            width: parent.width
            wrapMode: TextEdit.Wrap
        }
        footer: DialogButtonBox {
            Button { text: qsTr("İptal"); onClicked: noteDialog.reject() }
            Button { objectName: "saveNote"; text: qsTr("Kaydet"); onClicked: noteDialog.accept() }
        }
        onAccepted: answer(noteField.text)
        onRejected: answer(null)
    }
}

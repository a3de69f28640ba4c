import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/customers/detail": one customer's page (a dealer's in wholesale mode): who it is, what is
// owed, the newest entries and every action on the customer. The page follows the ledger by
// itself; the history opens over it and closes back to it.
Page {
    id: page
    objectName: "customerDetailScreen"
    Material.accent: Theme.accentStrong
    /// Route input: the customer's id.
    property string customerId

    CustomerDetailState {
        id: detail
        customerId: page.customerId
        onStatementOptionsRequested: {
            const sheet = optionsSheet.made() as StatementOptionsSheet
            sheet.start()
        }
        onShareSheetRequested: shareSheet.open()
    }
    ScreenRouting { holder: detail }

    /// The statement's preview over the page, for the options the sheet answered.
    function openPreview(options) {
        statementLoader.options = options
        statementLoader.active = true
    }

    function openMenu() {
        if (detail.view !== CustomerDetailState.Shown)
            return
        menuSheet.open()
    }
    function openStatementSheet() {
        statementSheet.open()
    }
    function confirmDelete() {
        Dialogs.confirmDelete(page, detail.name, detail.deleteMessage, function (answer) {
            if (answer === true)
                detail.deleteCustomer()
        })
    }

    background: Rectangle { color: Theme.pageBackground }
    header: AppBar {
        titleObjectName: "screenTitle"
        title: detail.view === CustomerDetailState.Shown ? detail.title : ""
        onBackRequested: Router.back()
        ToolButton {
            objectName: "favoriteButton"
            visible: detail.view === CustomerDetailState.Shown
            text: detail.favorite ? "★" : "☆"
            font.pixelSize: 22
            Material.foreground: detail.favorite ? Theme.warningText : Theme.appBarForeground
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Favori")
            Accessible.name: qsTr("Favori")
            onClicked: detail.toggleFavorite()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { shown: parent.visualFocus; radius: 6 }
        }
        ToolButton {
            objectName: "menuButton"
            visible: detail.view === CustomerDetailState.Shown
            text: "⋮"
            font.pixelSize: 22
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Menüyü göster")
            Accessible.name: qsTr("Menüyü göster")
            onClicked: page.openMenu()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { shown: parent.visualFocus; radius: 6 }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: detail.view === CustomerDetailState.Loading
        visible: running
    }
    Label {
        objectName: "notFound"
        anchors.centerIn: parent
        visible: detail.view === CustomerDetailState.NotFound
        text: qsTr("Müşteri bulunamadı")
        color: Theme.mutedText
        font.pixelSize: 16
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        visible: detail.view === CustomerDetailState.Shown
        contentWidth: availableWidth
        ColumnLayout {
            id: column
            width: Math.min(scroller.availableWidth - 32, Theme.listMaxWidth)
            x: (scroller.availableWidth - width) / 2
            spacing: 14

            Item { Layout.preferredHeight: 2 }

            // A change made here that another device's version replaced: said first, with the
            // way to the change.
            NoticeBanner {
                objectName: "replacedNotice"
                Layout.fillWidth: true
                text: detail.replacedNotice
                action: detail.replacedAction
                onActionClicked: detail.openConflicts()
            }

            // Who: the avatar, the name and the type chip.
            RowLayout {
                Layout.fillWidth: true
                spacing: 16
                Rectangle {
                    readonly property color tone: detail.corporate ? Theme.warningText : Theme.accentText
                    width: 80; height: 80; radius: 40
                    color: Qt.rgba(tone.r, tone.g, tone.b, 0.15)
                    Label { anchors.centerIn: parent; text: detail.initials; font.pixelSize: 28; font.weight: Font.Bold; color: parent.tone }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Label {
                        objectName: "customerName"
                        Layout.fillWidth: true
                        text: detail.name
                        wrapMode: Text.Wrap
                        font.pixelSize: 22
                        font.weight: Font.Bold
                        color: Theme.text
                    }
                    Rectangle {
                        readonly property color tone: detail.corporate ? Theme.warningText : Theme.accentText
                        implicitWidth: typeChip.implicitWidth + 20
                        implicitHeight: typeChip.implicitHeight + 8
                        radius: height / 2
                        color: Qt.rgba(tone.r, tone.g, tone.b, 0.12)
                        Label { id: typeChip; anchors.centerIn: parent; text: detail.typeLabel; font.pixelSize: 12; font.weight: Font.DemiBold; color: parent.tone }
                    }
                }
            }

            // What is owed, first: the question a shop owner opens the page with.
            Rectangle {
                id: balanceCard
                objectName: "balanceCard"
                visible: detail.balanceSign !== 0
                readonly property color tone: detail.balanceSign > 0 ? Theme.debtor : Theme.creditor
                Layout.fillWidth: true
                implicitHeight: balanceColumn.implicitHeight + 32
                radius: Theme.cornerRadius
                color: Qt.rgba(tone.r, tone.g, tone.b, 0.10)
                border.color: Qt.rgba(tone.r, tone.g, tone.b, 0.35)
                ColumnLayout {
                    id: balanceColumn
                    x: 16; y: 16
                    width: parent.width - 32
                    spacing: 4
                    Label { text: detail.balanceLabel; color: balanceCard.tone; font.weight: Font.DemiBold }
                    Label { objectName: "balanceText"; text: detail.balanceText; color: balanceCard.tone; font.pixelSize: 28; font.weight: Font.Bold }
                    AppButton {
                        visible: detail.balanceSign > 0
                        textOnly: true
                        label: qsTr("Bakiyeyi müşteriye gönder")
                        onClicked: detail.shareLink()
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                AppButton {
                    objectName: "takePayment"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    label: qsTr("Tahsilat al")
                    iconText: "₺"
                    onClicked: detail.takePayment()
                }
                AppButton {
                    objectName: "addCredit"
                    visible: !detail.wholesale
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    outlined: true
                    label: qsTr("Veresiye Ekle")
                    iconText: "+"
                    onClicked: detail.addCredit()
                }
            }
            AppButton {
                objectName: "remindButton"
                visible: detail.showReminder
                Layout.fillWidth: true
                outlined: true
                label: qsTr("WhatsApp ile Hatırlat")
                iconText: "✉"
                onClicked: detail.sendReminder()
            }

            ItemDelegate {
                id: historyRow
                objectName: "historyRow"
                Layout.fillWidth: true
                focusPolicy: Qt.StrongFocus
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: historyLoader.active = true
                background: Rectangle { radius: Theme.cornerRadius; color: historyRow.down ? Theme.pressedSurface : Theme.surface; border.color: Theme.divider }
                FocusRing { shown: historyRow.visualFocus; gap: -3 }
                contentItem: RowLayout {
                    spacing: 12
                    Label { text: "☰"; font.pixelSize: 20; color: Theme.accentText; Layout.preferredWidth: 28; horizontalAlignment: Text.AlignHCenter }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label { text: qsTr("Geçmiş hareketler"); font.weight: Font.DemiBold; color: Theme.text }
                        Label { text: detail.historyLine; font.pixelSize: 12; color: Theme.mutedText }
                    }
                    Label { text: "›"; font.pixelSize: 22; color: Theme.mutedText }
                }
            }

            // A dealer's open orders (wholesale mode); the orders feature owns the card.
            DealerOpenOrdersCard {
                Layout.fillWidth: true
                customerId: page.customerId
                customerName: detail.name
                onBalanceMayHaveChanged: detail.reload()
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                DetailActionTile { objectName: "callTile"; visible: detail.hasPhone; glyph: "☏"; title: qsTr("Ara", "telefon"); onClicked: detail.call() }
                DetailActionTile { objectName: "emailTile"; visible: detail.hasEmail; glyph: "@"; title: qsTr("E-posta"); onClicked: detail.sendEmail() }
                DetailActionTile { objectName: "statementTile"; glyph: "▤"; title: qsTr("Döküm"); onClicked: page.openStatementSheet() }
            }

            DetailCard {
                caption: qsTr("Toplam tahsilat · Tüm zamanlar")
                Label { objectName: "collectedText"; text: detail.collectedText; font.pixelSize: 20; font.weight: Font.Bold; color: Theme.positive }
                DetailInfoRow { label: qsTr("Nakit"); value: detail.collectedCashText }
                DetailInfoRow { label: qsTr("Kredi kartı"); value: detail.collectedCardText }
            }

            DetailCard {
                objectName: "recentCard"
                caption: ""
                RowLayout {
                    Layout.fillWidth: true
                    Label { text: qsTr("İşlem Geçmişi"); font.weight: Font.DemiBold; font.pixelSize: 16; color: Theme.text; Layout.fillWidth: true }
                    AppButton { textOnly: true; label: qsTr("Tümünü Gör"); onClicked: detail.openAllEntries() }
                }
                BusyIndicator { visible: detail.recentView === CustomerDetailState.RecentWaiting; running: visible; Layout.alignment: Qt.AlignHCenter }
                Label {
                    visible: detail.recentView === CustomerDetailState.RecentEmpty
                    text: qsTr("Henüz işlem yok")
                    color: Theme.mutedText
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    visible: detail.recentView === CustomerDetailState.RecentFailed
                    text: detail.recentError
                    color: Theme.dangerText
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                Repeater {
                    id: recentRepeater
                    model: detail.recent
                    ColumnLayout {
                        id: recentRow
                        required property int index
                        required property string entryId
                        required property string route
                        required property string saleType
                        required property string status
                        required property double amount
                        required property date date
                        Layout.fillWidth: true
                        spacing: 0
                        TransactionTile {
                            Layout.fillWidth: true
                            saleType: recentRow.saleType
                            status: recentRow.status
                            totalAmount: recentRow.amount
                            saleDate: recentRow.date
                            // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                            currency: detail.currency // qmllint disable unqualified
                            onTapped: detail.openEntry(recentRow.route, recentRow.entryId) // qmllint disable unqualified
                        }
                        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider; visible: recentRow.index < recentRepeater.count - 1 } // qmllint disable unqualified
                    }
                }
            }

            DetailCard {
                objectName: "contactCard"
                caption: qsTr("İletişim Bilgileri")
                DetailInfoRow { visible: detail.hasPhone; label: qsTr("Telefon"); value: detail.phone; copyable: true; onCopyRequested: detail.copyContact("phone") }
                DetailInfoRow { visible: detail.hasEmail; label: qsTr("E-posta"); value: detail.email; copyable: true; onCopyRequested: detail.copyContact("email") }
                DetailInfoRow { visible: detail.address !== ""; label: qsTr("Adres"); value: detail.address; copyable: true; onCopyRequested: detail.copyContact("address") }
                Label { visible: !detail.hasPhone && !detail.hasEmail && detail.address === ""; text: qsTr("İletişim bilgisi yok"); color: Theme.mutedText }
            }
            DetailCard {
                objectName: "corporateCard"
                visible: detail.corporate
                caption: qsTr("Kurumsal Bilgiler")
                DetailInfoRow { visible: detail.companyName !== ""; label: qsTr("Şirket Adı"); value: detail.companyName }
                DetailInfoRow { visible: detail.taxNumber !== ""; label: qsTr("Vergi No"); value: detail.taxNumber }
                DetailInfoRow { visible: detail.taxOffice !== ""; label: qsTr("Vergi Dairesi"); value: detail.taxOffice }
            }
            DetailCard {
                visible: detail.notes !== ""
                caption: qsTr("Notlar")
                Label { Layout.fillWidth: true; text: detail.notes; wrapMode: Text.Wrap; color: Theme.text }
            }
            DetailCard {
                caption: ""
                DetailInfoRow { label: qsTr("Oluşturulma"); value: detail.createdText }
                DetailInfoRow { label: qsTr("Son Güncelleme"); value: detail.updatedText }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                AppButton {
                    objectName: "correctBalance"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    outlined: true
                    label: qsTr("Bakiye Güncelle")
                    onClicked: { balanceField.text = detail.balanceFieldText; balanceDialog.open() }
                }
                AppButton {
                    objectName: "editCustomer"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    outlined: true
                    label: qsTr("Düzenle")
                    onClicked: detail.openEdit()
                }
            }
            Item { Layout.preferredHeight: 16 }
        }
    }

    // The sheets are made on their first opening. Qt 6.4's linter cannot tie a component made
    // later to this file's ids; each is only made here.
    LazyPopup {
        id: menuSheet
        sourceComponent: BottomSheet {
            id: menuPopup
            objectName: "detailMenu"
            SheetEntry { iconText: "✎"; title: qsTr("Düzenle"); onClicked: menuPopup.finish("edit") }
            SheetEntry { iconText: "▤"; title: qsTr("PDF döküm gönder"); onClicked: menuPopup.finish("statement") }
            Rectangle { visible: detail.canDelete; width: parent ? parent.width : 0; height: 1; color: Theme.divider } // qmllint disable unqualified
            SheetEntry { objectName: "deleteEntry"; visible: detail.canDelete; iconText: "✕"; title: qsTr("Sil"); onClicked: menuPopup.finish("delete") } // qmllint disable unqualified
            onAnswered: value => {
                if (value === "edit") detail.openEdit()
                else if (value === "statement") detail.openStatement()
                else if (value === "delete") page.confirmDelete()
            }
        }
    }

    LazyPopup {
        id: statementSheet
        sourceComponent: BottomSheet {
            id: statementPopup
            objectName: "statementSheet"
            SheetEntry { iconText: "↗"; title: qsTr("Bakiye bağlantısı gönder"); subtitle: qsTr("Müşteri hesabını kendi telefonundan görür"); onClicked: statementPopup.finish("link") }
            SheetEntry { iconText: "▤"; title: qsTr("PDF döküm gönder"); subtitle: qsTr("Ne aldı, ne ödedi, kalan borç — tarih ve içerik seçilir"); onClicked: statementPopup.finish("statement") }
            SheetEntry { visible: detail.hasPhone; iconText: "✉"; title: qsTr("WhatsApp ile bakiye bildir"); subtitle: detail.noticeLine; onClicked: statementPopup.finish("notice") } // qmllint disable unqualified
            onAnswered: value => {
                if (value === "link") detail.shareLink()
                else if (value === "statement") detail.openStatement()
                else if (value === "notice") detail.sendBalanceNotice()
            }
        }
    }

    AppDialog {
        id: balanceDialog
        objectName: "balanceDialog"
        modal: true
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 420)
        title: qsTr("Bakiye Güncelle")
        padding: 24
        onOpened: balanceField.input.forceActiveFocus()
        function submit() {
            if (detail.correctBalance(balanceField.text))
                balanceDialog.close()
        }
        ColumnLayout {
            anchors.fill: parent
            spacing: 12
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTr("Pozitif değer = Müşteri borçlu\nNegatif değer = Müşteri alacaklı")
                color: Theme.mutedText
            }
            LabeledTextField {
                id: balanceField
                objectName: "balanceField"
                Layout.fillWidth: true
                label: detail.balanceFieldLabel
                formatter: "signedMoney"
                errorMessage: detail.balanceFieldError(text)
                onSubmitted: balanceDialog.submit()
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Item { Layout.fillWidth: true }
                AppButton { textOnly: true; label: qsTr("İptal"); onClicked: balanceDialog.close() }
                AppButton { objectName: "balanceSubmit"; label: qsTr("Güncelle"); onClicked: balanceDialog.submit() }
            }
        }
    }

    LazyPopup {
        id: shareSheet
        sourceComponent: BottomSheet {
            id: sharePopup
            objectName: "shareLinkSheet"
            Label {
                width: parent ? parent.width : 0
                text: qsTr("Bakiye bağlantısı")
                font.bold: true
                font.pixelSize: 18
                color: Theme.text
            }
            Label {
                width: parent ? parent.width : 0
                text: detail.shareSheetText // qmllint disable unqualified
                color: Theme.mutedText
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "shareNotPublished"
                visible: !detail.sharePublished // qmllint disable unqualified
                width: parent ? parent.width : 0
                text: qsTr("Bağlantı henüz buluta gönderilemedi; internete bağlanınca çalışmaya başlayacak. Şimdi gönderirseniz karşı taraf bir süre açamayabilir.")
                color: Theme.warningText
                wrapMode: Text.Wrap
            }
            SheetEntry { objectName: "shareWhatsapp"; visible: detail.hasPhone; iconText: "✆"; title: qsTr("WhatsApp ile gönder"); onClicked: sharePopup.finish("whatsapp") } // qmllint disable unqualified
            SheetEntry { objectName: "shareCopy"; iconText: "❐"; title: qsTr("Bağlantıyı kopyala"); onClicked: sharePopup.finish("copy") }
            SheetEntry { objectName: "shareRenew"; iconText: "↻"; title: qsTr("Bağlantıyı yenile"); subtitle: qsTr("Eski bağlantı çalışmaz olur"); onClicked: sharePopup.finish("renew") }
            onAnswered: value => {
                if (value === "whatsapp") detail.sendLinkByWhatsapp()
                else if (value === "copy") detail.copyLink()
                else if (value === "renew") detail.renewLink()
            }
        }
    }

    LazyPopup {
        id: optionsSheet
        sourceComponent: StatementOptionsSheet {
            id: optionsPopup
            property var chosen: null
            onAnswered: value => optionsPopup.chosen = value
            // The preview opens once the sheet has gone, so the keyboard the sheet hands back on
            // closing lands on the preview and not behind it.
            onClosed: {
                const options = optionsPopup.chosen
                optionsPopup.chosen = null
                if (options)
                    page.openPreview(options)
            }
        }
    }

    // The statement opens over the page, like the history, and closes back to it.
    Loader {
        id: statementLoader
        objectName: "statementLoader"
        property var options: ({})
        parent: page
        anchors.fill: parent
        active: false
        z: 20
        // The preview takes the keyboard and gives it back to the page.
        onLoaded: (item as Item).forceActiveFocus()
        onActiveChanged: if (!active) page.forceActiveFocus()
        sourceComponent: StatementPreviewScreen {
            embedded: true
            customerId: page.customerId // qmllint disable unqualified
            options: statementLoader.options // qmllint disable unqualified
            onFinished: statementLoader.active = false // qmllint disable unqualified
        }
    }

    // The history opens over the page and closes back to it; the page keeps its place.
    Loader {
        id: historyLoader
        parent: page
        anchors.fill: parent
        active: false
        z: 20
        sourceComponent: CustomerHistoryScreen {
            embedded: true
            // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
            customerId: page.customerId // qmllint disable unqualified
            onFinished: historyLoader.active = false // qmllint disable unqualified
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/transactions/add": the full credit sale form ("Veresiye Ekle").
Page {
    id: page
    Material.accent: Theme.primary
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
    }
    ScreenRouting { holder: credit }
    PromptHost { prompts: credit.prompts; currency: credit.currency; suffix: credit.currencySuffix; z: 10 }
    Component.onCompleted: credit.start()

    background: Rectangle { color: Theme.pageBackground }
    header: ToolBar {
        Material.foreground: Theme.controls.appBar.foreground
        background: Rectangle { color: Theme.controls.appBar.background }
        implicitHeight: 56
        RowLayout {
            anchors.fill: parent
            ToolButton { text: "←"; font.pixelSize: 22; onClicked: Router.back() }
            Label {
                objectName: "screenTitle"
                Layout.fillWidth: true
                text: qsTr("Veresiye Ekle")
                font.pixelSize: Theme.controls.appBar.title.size
                font.weight: Theme.controls.appBar.title.weight
                color: Theme.controls.appBar.title.color
            }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        visible: credit.view === "noBusiness" || credit.view === "noCustomers" || credit.view === "noCustomersNoProducts"
        spacing: 12
        Label { text: "₺"; font.pixelSize: 48; Layout.alignment: Qt.AlignHCenter }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 18; font.weight: Font.Bold; color: Theme.text
            text: credit.view === "noBusiness" ? qsTr("Önce bir işletme seçmelisiniz")
                : credit.view === "noCustomers" ? qsTr("Veresiye eklemek için önce müşteri ekleyin")
                : qsTr("Veresiye eklemek için önce müşteri ve ürün ekleyin")
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.mutedText
            text: credit.view === "noBusiness" ? qsTr("İşletme seçimi yapılmadan veresiye ekleyemezsiniz.")
                : credit.view === "noCustomers" ? qsTr("En az bir müşteri olmadan veresiye kaydı oluşturulamaz.")
                : qsTr("En az bir müşteri ve bir ürün olmadan veresiye kaydı oluşturulamaz.")
        }
        AppButton {
            Layout.fillWidth: true
            visible: credit.view === "noBusiness"
            label: qsTr("İşletme Seç")
            onClicked: Router.push("/business-selection")
        }
        AppButton {
            Layout.fillWidth: true
            visible: credit.view !== "noBusiness"
            label: qsTr("Müşteri Ekle")
            onClicked: credit.newCustomer()
        }
        AppButton {
            Layout.fillWidth: true
            visible: credit.view === "noCustomersNoProducts"
            outlined: true
            label: qsTr("Ürün Ekle")
            onClicked: Router.push("/products/add")
        }
    }
    BusyIndicator { anchors.centerIn: parent; visible: credit.view === "redirect"; running: visible }

    Flickable {
        id: formArea
        anchors.fill: parent
        anchors.bottomMargin: bottomBar.height
        visible: credit.view === "form" || credit.view === "loading"
        contentHeight: column.implicitHeight + 32
        clip: true
        ColumnLayout {
            id: column
            x: 16; y: 16
            width: Math.min(parent.width - 32, 720)
            spacing: 14

            RowLayout {
                Layout.fillWidth: true
                Label { text: qsTr("Müşteri"); font.weight: Font.DemiBold; color: Theme.text; Layout.fillWidth: true }
                Button { font.capitalization: Font.MixedCase; flat: true; text: "+ " + qsTr("Yeni Müşteri"); onClicked: credit.newCustomer() }
            }
            Rectangle {
                objectName: "customerField"
                Layout.fillWidth: true
                implicitHeight: 56
                radius: 12
                color: Theme.surface
                border.color: credit.customerError !== "" ? "#EF4444" : Theme.fieldBorder
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 12
                    Label {
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        text: credit.customer.name || qsTr("Müşteri seçin")
                        color: credit.customer.name ? Theme.text : Theme.hintText
                        font.pixelSize: 16
                    }
                    Rectangle {
                        visible: (credit.customer.balanceSign || 0) > 0
                        radius: 8
                        color: "#FEE2E2"
                        implicitWidth: badge.implicitWidth + 12
                        implicitHeight: 24
                        Label { id: badge; anchors.centerIn: parent; text: Formatting.money(credit.customer.balance || 0, "TRY"); color: "#EF4444"; font.pixelSize: 12 }
                    }
                    Label { text: "▾"; color: Theme.mutedText }
                }
                MouseArea { anchors.fill: parent; onClicked: credit.chooseCustomer() }
            }
            Label { visible: credit.customerError !== ""; text: credit.customerError; color: "#EF4444"; font.pixelSize: 12 }

            RowLayout {
                Layout.fillWidth: true
                Label { text: qsTr("Ürünler"); font.weight: Font.DemiBold; color: Theme.text; Layout.fillWidth: true }
                Button { font.capitalization: Font.MixedCase; flat: true; text: "▦ " + qsTr("Barkod"); onClicked: credit.scanBarcode() }
                Button {
                    font.capitalization: Font.MixedCase
                    flat: true
                    visible: credit.lineCount > 0
                    text: Tr.t("Temizle ({0})", [credit.lineCount])
                    Material.foreground: "#EF4444"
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
                ProductLineEditor { Layout.fillWidth: true; form: credit }
            }

            Label { text: qsTr("Peşin Alınan (Opsiyonel)"); font.weight: Font.DemiBold; color: Theme.text }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: Theme.mutedText
                text: qsTr("Müşteri şimdi bir miktar ödediyse girin; kalan tutar veresiye yazılır.")
            }
            TextField {
                objectName: "paidNowField"
                Layout.fillWidth: true
                placeholderText: "0"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                rightPadding: 36
                onTextEdited: {
                    Formatting.applyTo(this, "amountCharacters")
                    credit.paidNowText = text
                }
                Label { anchors.right: parent.right; anchors.rightMargin: 10; anchors.verticalCenter: parent.verticalCenter; text: credit.currencySuffix; color: Theme.mutedText }
            }
            Label { objectName: "paidNowError"; visible: credit.paidNowError !== ""; text: credit.paidNowError; color: "#EF4444"; font.pixelSize: 12 }
            RowLayout {
                visible: credit.hasPaidNow
                spacing: 8
                Button { font.capitalization: Font.MixedCase; text: qsTr("Nakit"); checkable: true; checked: credit.paymentMethod === "cash"; onClicked: credit.paymentMethod = "cash" }
                Button { font.capitalization: Font.MixedCase; text: qsTr("Kredi kartı"); checkable: true; checked: credit.paymentMethod === "card"; onClicked: credit.paymentMethod = "card" }
            }
            Label { visible: credit.hasPaidNow; text: credit.remainingText; font.weight: Font.DemiBold; color: Theme.text }

            Label { text: qsTr("Vade"); font.weight: Font.DemiBold; color: Theme.text }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 64
                radius: 12
                color: Theme.surface
                border.color: Theme.fieldBorder
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label { text: credit.dueDateText !== "" ? credit.dueDateText : qsTr("Vade yok"); font.weight: Font.Bold; color: Theme.text }
                        Label {
                            text: credit.dueDateText !== "" ? qsTr("Gecikirse Tahsilat ekranında görünür")
                                                            : qsTr("Vadesi olmayan borç tahsilat listesinde çıkmaz")
                            font.pixelSize: 12; color: Theme.mutedText
                        }
                    }
                    ToolButton {
                        visible: credit.dueDateText !== ""
                        text: "✕"
                        ToolTip.text: qsTr("Vadeyi kaldır")
                        onClicked: credit.clearDueDate()
                    }
                }
            }

            Label { text: qsTr("Notlar (Opsiyonel)"); font.weight: Font.DemiBold; color: Theme.text }
            TextArea {
                Layout.fillWidth: true
                Layout.preferredHeight: 88
                placeholderText: qsTr("İşlem hakkında not ekleyin...")
                wrapMode: TextEdit.Wrap
                onTextChanged: credit.note = text
            }
        }
    }

    Rectangle {
        id: bottomBar
        visible: formArea.visible
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: visible ? bar.implicitHeight + 24 : 0
        color: Theme.surface
        ColumnLayout {
            id: bar
            anchors.fill: parent
            anchors.margins: 12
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
    }

    LoadingOverlay { anchors.fill: parent; isLoading: credit.view === "loading"; message: qsTr("Veriler yükleniyor...") }
}

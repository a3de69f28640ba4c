import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren
import Kalvoren.EInvoiceWeb

// The e-Arşiv screen (a trial): drafts of simplified e-Arşiv invoices for dealer orders, created
// on the tax portal in the user's name, approved there by the user, then fetched and printed or
// shared as one PDF. Opened with order ids (one delivered order) or with the dealer ids of a route
// day (their open orders).
Page {
    id: page
    objectName: "eArsivScreen"
    property var orderIds: []
    property var customerIds: []
    Material.accent: Theme.accentStrong
    background: Rectangle { color: Theme.pageBackground }

    EArsivScreenState { id: invoices; orderIds: page.orderIds; customerIds: page.customerIds }
    ScreenRouting { holder: invoices }
    InvoicePdfRenderer {
        id: pdfRenderer
        onFinished: (pdf, failure) => invoices.pdfRendered(pdf, failure)
    }
    Connections {
        target: invoices
        function onPdfRequested(html, name) { pdfRenderer.render(html) }
    }
    Component.onCompleted: invoices.start()
    Keys.onEscapePressed: Router.back() // the popup's leave guard closes the screen

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppBar {
            Layout.fillWidth: true
            titleObjectName: "screenTitle"
            onBackRequested: Router.back()
            title: invoices.title
        }

        BusyIndicator {
            objectName: "loadingIndicator"
            visible: invoices.loading
            running: visible
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 48
        }
        Label {
            objectName: "loadError"
            visible: !invoices.loading && invoices.loadError !== ""
            Layout.fillWidth: true
            Layout.margins: Theme.pagePadding
            text: invoices.loadError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.mutedText
        }

        // Preparation: the order(s), the switches and the sign-in.
        Flickable {
            id: preparation
            objectName: "preparationView"
            visible: !invoices.loading && invoices.loadError === "" && invoices.portalPage === null
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: prepared.implicitHeight + 2 * Theme.pagePadding
            clip: true
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: prepared
                width: Math.min(preparation.width - 2 * Theme.pagePadding, Theme.formMaxWidth)
                x: (preparation.width - width) / 2
                y: Theme.pagePadding
                spacing: 12

                // One order: the buyer form.
                ColumnLayout {
                    visible: invoices.single
                    Layout.fillWidth: true
                    spacing: 10
                    EArsivWarningBox {
                        objectName: "createdBeforeBox"
                        visible: invoices.createdBefore
                        Layout.fillWidth: true
                        text: qsTr("Bu sipariş için daha önce GİB'de taslak oluşturuldu. Yazdırmak için girişe devam edin.")
                    }
                    Label { text: qsTr("Alıcı"); font.weight: Font.Bold; font.pixelSize: 16; color: Theme.text }
                    LabeledTextField {
                        objectName: "taxNumberField"
                        Layout.fillWidth: true
                        label: "Vergi no / TC kimlik no"
                        keyboardKind: "number"
                        text: invoices.taxNumber
                        onEdited: value => { invoices.taxNumber = value; if (text !== invoices.taxNumber) text = invoices.taxNumber }
                    }
                    Label {
                        Layout.fillWidth: true
                        Layout.topMargin: -6
                        text: qsTr("Boş bırakılırsa nihai tüketici (11111111111)")
                        color: Theme.mutedText
                        font.pixelSize: 12
                    }
                    LabeledTextField {
                        objectName: "titleField"
                        Layout.fillWidth: true
                        label: invoices.titleFieldLabel
                        text: invoices.buyerTitle
                        onEdited: value => invoices.buyerTitle = value
                    }
                    LabeledTextField {
                        objectName: "taxOfficeField"
                        visible: invoices.showTaxOffice
                        Layout.fillWidth: true
                        label: "Vergi dairesi"
                        text: invoices.taxOffice
                        onEdited: value => invoices.taxOffice = value
                    }
                    LabeledTextField {
                        objectName: "addressField"
                        Layout.fillWidth: true
                        label: "Adres"
                        text: invoices.address
                        onEdited: value => invoices.address = value
                    }
                    LabeledTextField {
                        objectName: "cityField"
                        Layout.fillWidth: true
                        label: "Şehir"
                        text: invoices.city
                        onEdited: value => invoices.city = value
                    }
                    Repeater {
                        model: invoices.single ? invoices.rows : null
                        delegate: EArsivLinesSection {
                            Layout.fillWidth: true
                            // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                            holder: invoices // qmllint disable unqualified
                        }
                    }
                    Repeater {
                        model: invoices.problems
                        delegate: EArsivWarningBox {
                            required property string modelData
                            Layout.fillWidth: true
                            text: modelData
                        }
                    }
                }

                // Several orders: the list.
                ColumnLayout {
                    visible: !invoices.single
                    Layout.fillWidth: true
                    spacing: 8
                    Label {
                        objectName: "listHeader"
                        Layout.fillWidth: true
                        text: invoices.listHeader
                        font.weight: Font.DemiBold
                        color: Theme.text
                    }
                    Repeater {
                        model: invoices.single ? null : invoices.rows
                        delegate: EArsivRowCard { holder: invoices } // qmllint disable unqualified
                    }
                }

                SwitchDelegate {
                    objectName: "pricesIncludeVatSwitch"
                    Layout.fillWidth: true
                    text: qsTr("Sipariş fiyatları KDV dahil")
                    checked: invoices.pricesIncludeVat
                    onToggled: invoices.pricesIncludeVat = checked
                }
                SwitchDelegate {
                    objectName: "testPortalSwitch"
                    Layout.fillWidth: true
                    text: qsTr("GİB test portalı") + "\n" + qsTr("Açıkken gerçek fatura kesilmez; GİB'in deneme ortamı açılır.")
                    checked: invoices.testPortal
                    onToggled: invoices.testPortal = checked
                }
                EArsivWarningBox {
                    visible: !invoices.single
                    Layout.fillWidth: true
                    text: qsTr("Teslimde miktar değişirse o faturayı GİB'de iptal edip yenisini kesin.")
                }
                AppButton {
                    objectName: "signInButton"
                    Layout.fillWidth: true
                    label: invoices.signInLabel
                    enabled: invoices.canSignIn
                    onClicked: invoices.signIn()
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTr("Fatura sizin adınıza, GİB'in kendi sayfasında kesilir. Son onayı (SMS) GİB ekranında siz verirsiniz.")
                    wrapMode: Text.Wrap
                    color: Theme.mutedText
                    font.pixelSize: 12
                }
            }
        }

        // The portal: the banner above the portal's own page.
        Rectangle {
            objectName: "portalBanner"
            visible: invoices.portalPage !== null
            Layout.fillWidth: true
            implicitHeight: banner.implicitHeight + 16
            color: invoices.bannerTint === "amber" ? Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.16)
                 : invoices.bannerTint === "green" ? Theme.successSurface : Theme.accentSurface
            ColumnLayout {
                id: banner
                x: Theme.pagePadding; y: 8
                width: parent.width - 2 * Theme.pagePadding
                spacing: 4
                Label {
                    objectName: "bannerText"
                    Layout.fillWidth: true
                    text: invoices.bannerText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.text
                }
                Repeater {
                    model: invoices.failureLines
                    delegate: Label {
                        required property string modelData
                        Layout.fillWidth: true
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.warningText
                    }
                }
                RowLayout {
                    visible: invoices.portalReady && !invoices.busy
                    spacing: 8
                    AppButton {
                        objectName: "retryButton"
                        visible: invoices.canRetry
                        outlined: true
                        label: qsTr("Hatalıları tekrar dene")
                        onClicked: invoices.createPortalDrafts()
                    }
                    AppButton {
                        objectName: "printButton"
                        visible: invoices.canPrint
                        label: qsTr("Yazdır")
                        enabled: !pdfRenderer.busy
                        onClicked: invoices.printPortalInvoices(false)
                    }
                    AppButton {
                        objectName: "sharePdfButton"
                        visible: invoices.canPrint
                        outlined: true
                        label: qsTr("PDF paylaş")
                        enabled: !pdfRenderer.busy
                        onClicked: invoices.printPortalInvoices(true)
                    }
                }
                ProgressBar {
                    visible: invoices.busy || pdfRenderer.busy
                    indeterminate: true
                    Layout.fillWidth: true
                }
            }
        }
        Loader {
            objectName: "portalLoader"
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: invoices.portalPage !== null
            visible: active
            sourceComponent: PortalPageView { page: invoices.portalPage } // qmllint disable unqualified
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/voice-credit/review": the customer and the lines a spoken entry was read into, corrected
// and saved as one credit sale (or, in order mode, one dealer order). Closes with true once
// saved; may not be left while the save runs.
Page {
    id: page
    objectName: "voiceCreditReviewScreen"
    property var parseResult
    property string originalTranscript
    property bool asOrder: false
    Material.accent: Theme.accentStrong

    VoiceCreditReviewState {
        id: review
        parseResult: page.parseResult
        originalTranscript: page.originalTranscript
        asOrder: page.asOrder
    }
    Component.onCompleted: review.start()
    Connections {
        target: review
        function onErrorShown(message) { SnackBars.showError(message) }
        function onLargeAmountQuestion(message) {
            largeAmount.message = message
            largeAmount.open()
        }
        function onSaved() { Router.pop(true) }
        function onFollowUp(route, argument) { Router.push(route, argument) }
    }
    // Leaving while the write runs would lose its answer: back waits until it is done.
    LeaveGuard { active: review.saving || review.creatingCustomer }
    // The post-save sheet.
    PromptHost { z: 10; prompts: review.prompts }

    background: Rectangle { color: Theme.pageBackground }
    header: AppBar {
        titleObjectName: "screenTitle"
        onBackRequested: Router.back()
        title: review.title
    }

    ColumnLayout {
        anchors.centerIn: parent
        visible: review.saving
        spacing: 12
        BusyIndicator { running: parent.visible; Layout.alignment: Qt.AlignHCenter }
        Label { text: qsTr("Kaydediliyor..."); color: Theme.mutedText; Layout.alignment: Qt.AlignHCenter }
    }

    Flickable {
        id: body
        objectName: "reviewBody"
        anchors.fill: parent
        visible: !review.saving
        contentHeight: column.implicitHeight + 32
        clip: true
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: column
            width: Math.min(body.width - 2 * Theme.pagePadding, Theme.formMaxWidth)
            x: (body.width - width) / 2
            y: 16
            spacing: 12

            // The decision panel.
            Rectangle {
                id: panel
                objectName: "decisionPanel"
                readonly property color tint: review.panelKind === "info" ? Theme.primary : Theme.warning
                visible: review.panelVisible
                Layout.fillWidth: true
                implicitHeight: panelColumn.implicitHeight + 24
                radius: Theme.cornerRadius
                color: Qt.rgba(tint.r, tint.g, tint.b, 0.08)
                border.color: tint
                ColumnLayout {
                    id: panelColumn
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 8
                    Label {
                        objectName: "panelTitle"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        font.bold: true
                        color: panel.tint
                        text: review.panelTitle
                    }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        color: Theme.text
                        text: review.panelText
                    }
                    RowLayout {
                        visible: review.creatingCustomer
                        spacing: 8
                        BusyIndicator { running: parent.visible; implicitWidth: 24; implicitHeight: 24 }
                        Label { text: qsTr("Müşteri oluşturuluyor..."); color: Theme.mutedText }
                    }
                    Flow {
                        Layout.fillWidth: true
                        visible: !review.creatingCustomer
                        spacing: 8
                        Repeater {
                            model: review.panelButtons
                            delegate: AppButton {
                                id: choice
                                required property var modelData
                                objectName: "panelButton_" + modelData.action
                                label: modelData.label
                                outlined: !modelData.filled
                                onClicked: {
                                    if (choice.modelData.action === "choose")
                                        review.chooseCustomer(choice.modelData.customerId)
                                    else if (choice.modelData.action === "pick")
                                        page.pickCustomer()
                                    else
                                        page.askNewCustomerName()
                                }
                            }
                        }
                    }
                }
            }

            // The customer card.
            Rectangle {
                objectName: "customerCard"
                Layout.fillWidth: true
                implicitHeight: cardRow.implicitHeight + 24
                radius: Theme.cornerRadius
                color: Theme.surface
                border.color: review.hasCustomer ? Theme.divider : Theme.warning
                border.width: review.hasCustomer ? 1 : 2
                RowLayout {
                    id: cardRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            objectName: "customerTitle"
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            font.bold: true
                            font.pixelSize: 17
                            color: review.hasCustomer ? Theme.text : Theme.warningText
                            text: review.customerTitle
                        }
                        Label {
                            visible: review.matchedFromVoice
                            text: "✓ " + qsTr("Sesten eşleşti")
                            color: Theme.positive
                        }
                        Label {
                            objectName: "customerDetail"
                            textFormat: Text.PlainText
                            color: review.customerOwes ? Theme.dangerText : Theme.mutedText
                            text: review.customerDetail
                        }
                    }
                    Label { text: "›"; font.pixelSize: 24; color: Theme.mutedText }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: page.pickCustomer()
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Label { text: review.linesHeader; font.bold: true; color: Theme.text; Layout.fillWidth: true }
                AppButton {
                    objectName: "addLineButton"
                    textOnly: true
                    label: "+ " + qsTr("Ekle")
                    onClicked: review.addLine()
                }
            }

            Repeater {
                model: review.lineRows
                delegate: Rectangle {
                    id: line
                    required property var modelData
                    required property int index
                    readonly property color bandColor: modelData.band === "high" ? Theme.positive
                        : modelData.band === "medium" ? Theme.warning : Theme.danger
                    Layout.fillWidth: true
                    implicitHeight: lineColumn.implicitHeight + 20
                    radius: 12
                    color: Theme.surface
                    border.color: Theme.divider
                    ColumnLayout {
                        id: lineColumn
                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 6
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            ColumnLayout {
                                spacing: 0
                                ToolTip.visible: confidenceHover.hovered
                                ToolTip.text: line.modelData.confidenceTip
                                Label {
                                    Layout.alignment: Qt.AlignHCenter
                                    text: line.modelData.band === "high" ? "✔" : (line.modelData.band === "medium" ? "⚠" : "✖")
                                    color: line.bandColor
                                }
                                Label {
                                    Layout.alignment: Qt.AlignHCenter
                                    text: line.modelData.confidenceText
                                    font.pixelSize: 10
                                    font.bold: true
                                    color: line.bandColor
                                }
                                HoverHandler { id: confidenceHover }
                            }
                            AppTextField {
                                objectName: "lineName" + line.index
                                Layout.fillWidth: true
                                placeholderText: qsTr("Ürün Adı")
                                text: line.modelData.name
                                onEditingFinished: review.setLineName(line.index, text) // qmllint disable unqualified
                            }
                            ToolButton {
                                objectName: "pickProduct" + line.index
                                text: "☰"
                                ToolTip.visible: hovered
                                ToolTip.text: qsTr("Listeden seç")
                                onClicked: page.pickProduct(line.index) // qmllint disable unqualified
                            }
                            ToolButton {
                                text: "✕"
                                Material.foreground: Theme.dangerText
                                ToolTip.visible: hovered
                                ToolTip.text: qsTr("Sil")
                                onClicked: review.removeLine(line.index) // qmllint disable unqualified
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            Label { text: qsTr("Miktar"); font.pixelSize: 11; color: Theme.mutedText; Layout.fillWidth: true; Layout.preferredWidth: 200 }
                            Label { text: qsTr("Birim"); font.pixelSize: 11; color: Theme.mutedText; Layout.fillWidth: true; Layout.preferredWidth: 200 }
                            Label { text: qsTr("Birim Fiyat") + " (₺)"; font.pixelSize: 11; color: Theme.mutedText; Layout.fillWidth: true; Layout.preferredWidth: 300 }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            AppTextField {
                                objectName: "lineQuantity" + line.index
                                Layout.fillWidth: true; Layout.preferredWidth: 200
                                placeholderText: qsTr("Miktar")
                                text: line.modelData.quantityText
                                inputMethodHints: Qt.ImhFormattedNumbersOnly
                                onEditingFinished: review.setLineQuantity(line.index, text) // qmllint disable unqualified
                            }
                            AppComboBox {
                                objectName: "lineUnit" + line.index
                                Layout.fillWidth: true; Layout.preferredWidth: 200
                                textRole: "label"
                                valueRole: "code"
                                model: line.modelData.units
                                Component.onCompleted: currentIndex = indexOfValue(line.modelData.unit)
                                onActivated: review.setLineUnit(line.index, currentValue) // qmllint disable unqualified
                            }
                            AppTextField {
                                id: linePriceField
                                objectName: "linePrice" + line.index
                                Layout.fillWidth: true; Layout.preferredWidth: 300
                                placeholderText: qsTr("Birim Fiyat") + " (₺)"
                                text: line.modelData.priceText
                                inputMethodHints: Qt.ImhFormattedNumbersOnly
                                onTextEdited: Formatting.applyTo(this, "money")
                                onEditingFinished: review.setLinePrice(line.index, text) // qmllint disable unqualified
                            }
                        }
                        Label {
                            objectName: "linePriceError" + line.index
                            visible: text !== ""
                            Layout.fillWidth: true
                            text: Formatting.moneyError(linePriceField.text, Tr.language)
                            color: Theme.dangerText
                            font.pixelSize: 12
                            wrapMode: Text.Wrap
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            Label {
                                objectName: "lineProduct" + line.index
                                Layout.fillWidth: true
                                elide: Text.ElideRight
                                text: (line.modelData.linked ? "✓ " : "+ ") + line.modelData.productText
                                font.pixelSize: 12
                                color: Theme.mutedText
                            }
                            Rectangle {
                                implicitWidth: lineTotal.implicitWidth + 16
                                implicitHeight: lineTotal.implicitHeight + 8
                                radius: 8
                                color: Theme.accentSurface
                                Label {
                                    id: lineTotal
                                    anchors.centerIn: parent
                                    text: line.modelData.totalText
                                    font.bold: true
                                    color: Theme.text
                                }
                            }
                        }
                    }
                }
            }

            Rectangle {
                visible: review.lineRows.length === 0
                Layout.fillWidth: true
                implicitHeight: emptyColumn.implicitHeight + 32
                radius: 12
                color: "transparent"
                border.color: Theme.divider
                ColumnLayout {
                    id: emptyColumn
                    anchors.centerIn: parent
                    Label { text: qsTr("Ürün bulunamadı"); font.bold: true; color: Theme.text; Layout.alignment: Qt.AlignHCenter }
                    Label { text: qsTr("Yeni ürün eklemek için \"Ekle\" butonuna tıklayın"); color: Theme.mutedText; Layout.alignment: Qt.AlignHCenter }
                }
            }

            // The transcript, closed at first.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: transcriptColumn.implicitHeight + 20
                radius: Theme.cornerRadius
                color: Theme.surface
                border.color: Theme.divider
                ColumnLayout {
                    id: transcriptColumn
                    anchors.fill: parent
                    anchors.margins: 10
                    AppButton {
                        id: transcriptToggle
                        objectName: "transcriptToggle"
                        property bool open: false
                        textOnly: true
                        label: (open ? "▾ " : "▸ ") + qsTr("Orijinal Ses Kaydı")
                        onClicked: open = !open
                    }
                    Label {
                        visible: transcriptToggle.open
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        font.italic: true
                        lineHeight: 1.5
                        color: Theme.text
                        text: review.originalTranscript
                    }
                }
            }
        }
    }

    footer: ToolBar {
        visible: !review.saving
        Material.background: Theme.surface
        implicitHeight: footerColumn.implicitHeight + 16
        ColumnLayout {
            id: footerColumn
            anchors.fill: parent
            anchors.margins: 8
            anchors.leftMargin: Theme.pagePadding
            anchors.rightMargin: Theme.pagePadding
            RowLayout {
                Layout.fillWidth: true
                Label { text: qsTr("TOPLAM"); font.bold: true; color: Theme.text; Layout.fillWidth: true }
                Label { objectName: "reviewTotal"; text: review.totalText; font.bold: true; font.pixelSize: 18; color: Theme.text }
            }
            AppButton {
                objectName: "reviewSaveButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                enabled: review.canSave
                label: "✓ " + qsTr("ONAYLA VE KAYDET")
                onClicked: review.save()
            }
        }
    }

    function askNewCustomerName() {
        newCustomerName.text = review.newCustomerStartName()
        newCustomer.open()
    }
    function pickProduct(row) {
        productSheet.row = row
        productSearch.text = ""
        productSheet.open()
    }
    function pickCustomer() {
        if (review.canPickCustomer())
            customerSheet.open()
    }

    // The customer sheet.
    AppDrawer {
        id: customerSheet
        objectName: "reviewCustomerSheet"
        Material.accent: Theme.accentStrong
        edge: Qt.BottomEdge
        width: page.width
        height: page.height * 0.7
        onOpened: search.forceActiveFocus()
        onClosed: review.customerSearch = ""
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: Theme.pagePadding
            RowLayout {
                Layout.fillWidth: true
                Label { text: qsTr("Müşteri Seçin"); font.bold: true; font.pixelSize: 18; color: Theme.text; Layout.fillWidth: true }
                ToolButton {
                    text: "✕"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Kapat")
                    onClicked: customerSheet.close()
                }
            }
            AppTextField {
                id: search
                objectName: "customerSearch"
                Layout.fillWidth: true
                placeholderText: qsTr("Müşteri ara...")
                text: review.customerSearch
                onTextEdited: review.customerSearch = text
            }
            Label {
                visible: review.customerRows.length === 0
                text: qsTr("Müşteri bulunamadı")
                color: Theme.mutedText
                Layout.alignment: Qt.AlignHCenter
            }
            AppListView {
                objectName: "customerSheetList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: review.customerRows
                delegate: ItemDelegate {
                    id: customerRow
                    required property var modelData
                    width: ListView.view ? ListView.view.width : 0
                    onClicked: {
                        review.pickCustomer(customerRow.modelData.id) // qmllint disable unqualified
                        customerSheet.close()
                    }
                    contentItem: RowLayout {
                        spacing: 12
                        Rectangle {
                            implicitWidth: 36; implicitHeight: 36; radius: 18
                            color: customerRow.modelData.selected ? Theme.primary : Theme.accentSurface
                            Label {
                                anchors.centerIn: parent
                                text: customerRow.modelData.initial
                                textFormat: Text.PlainText
                                color: customerRow.modelData.selected ? "white" : Theme.primary
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label {
                                Layout.fillWidth: true
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                                font.bold: customerRow.modelData.selected
                                color: Theme.text
                                text: customerRow.modelData.name
                            }
                            Label {
                                text: customerRow.modelData.balanceText
                                color: customerRow.modelData.owes ? Theme.dangerText : Theme.mutedText
                            }
                        }
                        Label { visible: customerRow.modelData.selected; text: "✓"; color: Theme.accentText }
                    }
                }
            }
        }
    }

    // The new customer's name.
    AppDialog {
        id: newCustomer
        objectName: "newCustomerDialog"
        Material.accent: Theme.accentStrong
        modal: true
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 420)
        title: qsTr("Yeni müşteri")
        onOpened: newCustomerName.forceActiveFocus()
        function submit() {
            // A second press while the dialog slides out would open the customer twice.
            if (!newCustomer.opened)
                return
            const name = newCustomerName.text.trim()
            newCustomer.close()
            if (name.length > 0)
                review.createCustomer(name)
        }
        ColumnLayout {
            anchors.fill: parent
            AppTextField {
                id: newCustomerName
                objectName: "newCustomerName"
                Layout.fillWidth: true
                placeholderText: qsTr("Müşteri veya dükkân adı")
                inputMethodHints: Qt.ImhNoPredictiveText
                onAccepted: newCustomer.submit()
            }
        }
        footer: DialogButtonBox {
            AppButton {
                objectName: "newCustomerCancel"
                textOnly: true
                label: qsTr("İptal")
                onClicked: newCustomer.close()
            }
            AppButton {
                objectName: "newCustomerOpen"
                label: qsTr("Aç")
                onClicked: newCustomer.submit()
            }
        }
    }

    // The product picker of one line.
    AppDrawer {
        id: productSheet
        objectName: "reviewProductSheet"
        Material.accent: Theme.accentStrong
        property int row: -1
        edge: Qt.BottomEdge
        width: page.width
        height: page.height * 0.7
        onOpened: productSearch.forceActiveFocus()
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: Theme.pagePadding
            RowLayout {
                Layout.fillWidth: true
                Label { text: qsTr("Ürün seç"); font.bold: true; font.pixelSize: 18; color: Theme.text; Layout.fillWidth: true }
                ToolButton {
                    text: "✕"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Kapat")
                    onClicked: productSheet.close()
                }
            }
            AppTextField {
                id: productSearch
                Layout.fillWidth: true
                placeholderText: qsTr("Ürün ara...")
            }
            Label {
                visible: productList.count === 0
                text: qsTr("Ürün bulunamadı")
                color: Theme.mutedText
                Layout.alignment: Qt.AlignHCenter
            }
            AppListView {
                id: productList
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: productSheet.opened ? review.productRows(productSearch.text) : []
                delegate: ItemDelegate {
                    id: productRow
                    required property var modelData
                    width: ListView.view ? ListView.view.width : 0
                    text: modelData.name
                    onClicked: {
                        review.pickProductForLine(productSheet.row, productRow.modelData.id) // qmllint disable unqualified
                        productSheet.close()
                    }
                    contentItem: ColumnLayout {
                        spacing: 0
                        Label { text: productRow.modelData.name; textFormat: Text.PlainText; color: Theme.text; elide: Text.ElideRight; Layout.fillWidth: true }
                        Label { text: productRow.modelData.detail; textFormat: Text.PlainText; color: Theme.mutedText; font.pixelSize: 12 }
                    }
                }
            }
        }
    }

    ConfirmDialog {
        id: largeAmount
        objectName: "largeAmountDialog"
        title: qsTr("Tutar çok yüksek")
        confirmLabel: qsTr("Yine de kaydet")
        cancelLabel: qsTr("Düzelt")
        onAnswered: (answer) => { if (answer === true) review.confirmSave() }
    }
}

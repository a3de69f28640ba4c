import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// The sheet after a goods receipt was booked: what was booked and where to go next. It answers
// one GoodsReceiptState action; dismissed, it answers null (read as "Kapat").
//   StockEntryResultSheet { view: receipt.result; onAnswered: v => receipt.finishResult(…) }
BottomSheet {
    id: sheet
    objectName: "stockEntryResultSheet"
    /// The sheet's texts (stockEntryResultView).
    property var view

    component SummaryRow: RowLayout {
        id: summaryRow
        property string label
        property string value
        property bool emphasised: false
        Layout.fillWidth: true
        spacing: 12
        Label {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: summaryRow.label
            color: Theme.mutedText
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            horizontalAlignment: Text.AlignRight
            text: summaryRow.value
            wrapMode: Text.Wrap
            font.pixelSize: summaryRow.emphasised ? 17 : 15
            font.weight: summaryRow.emphasised ? Font.Bold : Font.DemiBold
            color: summaryRow.emphasised ? Theme.accentText : Theme.text
        }
    }

    ColumnLayout {
        x: 20
        width: parent ? parent.width - 40 : 0
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Rectangle {
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                radius: 20
                color: Theme.successSurface
                Label { anchors.centerIn: parent; text: "✓"; font.pixelSize: 20; color: Theme.successText }
            }
            Label {
                objectName: "resultTitle"
                Layout.fillWidth: true
                text: sheet.view ? sheet.view.title : ""
                font.pixelSize: 18
                font.weight: Font.Bold
                color: Theme.text
                wrapMode: Text.Wrap
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: summary.implicitHeight + 24
            radius: 12
            color: Theme.accentSurface
            ColumnLayout {
                id: summary
                anchors.fill: parent
                anchors.margins: 12
                spacing: 6
                Label {
                    Layout.fillWidth: true
                    visible: sheet.view !== undefined && sheet.view.productName !== ""
                    text: sheet.view ? sheet.view.productName : ""
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: Theme.text
                    wrapMode: Text.Wrap
                }
                SummaryRow {
                    visible: sheet.view !== undefined && sheet.view.newStockText !== ""
                    label: qsTr("Yeni stok")
                    value: sheet.view ? sheet.view.newStockText : ""
                    emphasised: true
                }
                SummaryRow {
                    visible: sheet.view !== undefined && sheet.view.itemCountText !== ""
                    label: qsTr("Eklenen kalem")
                    value: sheet.view ? sheet.view.itemCountText : ""
                }
                SummaryRow {
                    visible: sheet.view !== undefined && sheet.view.supplierName !== ""
                    label: qsTr("Toptancı")
                    value: sheet.view ? sheet.view.supplierName : ""
                }
                SummaryRow {
                    visible: sheet.view !== undefined && sheet.view.debtText !== ""
                    label: qsTr("Toptancı borcuna işlendi")
                    value: sheet.view ? sheet.view.debtText : ""
                }
            }
        }
        AppButton {
            objectName: "resultStockList"
            Layout.fillWidth: true
            label: qsTr("Stok Listesine Dön")
            iconText: "▤"
            onClicked: sheet.finish(GoodsReceiptState.StokListesi)
        }
        AppButton {
            objectName: "resultProduct"
            Layout.fillWidth: true
            visible: sheet.view !== undefined && sheet.view.offersProduct
            outlined: true
            label: qsTr("Ürünü Gör")
            iconText: "▦"
            onClicked: sheet.finish(GoodsReceiptState.UrunuGor)
        }
        AppButton {
            objectName: "resultSupplier"
            Layout.fillWidth: true
            visible: sheet.view !== undefined && sheet.view.offersSupplier
            outlined: true
            label: qsTr("Toptancıyı Gör")
            iconText: "☖"
            onClicked: sheet.finish(GoodsReceiptState.ToptanciyiGor)
        }
        AppButton {
            objectName: "resultAgain"
            Layout.fillWidth: true
            textOnly: true
            label: qsTr("Bir Mal Girişi Daha")
            iconText: "+"
            onClicked: sheet.finish(GoodsReceiptState.BirDaha)
        }
        AppButton {
            objectName: "resultClose"
            Layout.fillWidth: true
            textOnly: true
            label: qsTr("Kapat")
            onClicked: sheet.finish(GoodsReceiptState.Kapat)
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// Who owes the shop, largest balance first: each debtor's initial tinted by their share of the
// total (red above 30 %, amber above 15 %), the balance and the share. A row closes the sheet
// and opens the customer's records. The rows come a page at a time: the list asks for the next
// page when it is scrolled to its end, and holds delegates only for the rows in view. While the
// sheet is closed the list has no model and builds nothing.
BottomSheet {
    id: sheet
    objectName: "debtorsSheet"
    maxShare: 0.95
    /// The debtors read so far (DashboardDebtorListModel rows: id, name, phone, balance, share).
    property var debtors
    /// How many debtors there are in all (the rows read so far may be fewer).
    property int debtorCount: 0
    property real totalReceivable: 0
    property string currency: "TRY"
    /// A debtor asks for their records.
    signal debtorChosen(string customerId, string customerName)
    /// The list was scrolled to its last row read: the next page is wanted.
    signal moreWanted()

    RowLayout {
        x: 20
        width: parent.width - 40
        spacing: 12
        Label { text: "₺"; color: Theme.accentText; font.pixelSize: 22 }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: qsTr("Müşteri Borçları")
                color: Theme.text
                font.pixelSize: 18
                font.bold: true
            }
            Label {
                text: Tr.fill(qsTr("{0} borçlu müşteri"), [sheet.debtorCount])
                color: Theme.mutedText
                font.pixelSize: 13
            }
        }
        Rectangle {
            implicitWidth: totalLabel.implicitWidth + 20
            implicitHeight: totalLabel.implicitHeight + 10
            radius: height / 2
            color: Theme.dangerSurface
            Label {
                id: totalLabel
                anchors.centerIn: parent
                text: DashboardCards.money(sheet.totalReceivable, sheet.currency, Tr.language)
                color: Theme.dangerText
                font.bold: true
            }
        }
    }
    Rectangle { width: parent.width; height: 1; color: Theme.divider }

    ColumnLayout {
        objectName: "noDebtors"
        visible: sheet.debtorCount === 0
        width: parent.width
        spacing: 6
        Item { implicitHeight: 16 }
        Label { Layout.alignment: Qt.AlignHCenter; text: "✓"; color: Theme.positive; font.pixelSize: 48 }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Borçlu müşteri yok!")
            color: Theme.text
            font.bold: true
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Tüm müşterileriniz temiz")
            color: Theme.mutedText
        }
        Item { implicitHeight: 16 }
    }

    AppListView {
        id: debtorList
        objectName: "debtorList"
        width: parent.width
        // The sheet takes at most maxShare of the window; its header keeps about 120 px.
        height: Math.min(contentHeight, Math.max(200, (sheet.parent ? sheet.parent.height : 600)
                                                      * sheet.maxShare - 120))
        clip: true
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        model: sheet.visible ? sheet.debtors : null
        ScrollBar.vertical: ScrollBar { }
        onAtYEndChanged: if (atYEnd && count > 0 && count < sheet.debtorCount) sheet.moreWanted()
        delegate: ItemDelegate {
            id: debtorRow
            required property var model
            required property string name
            required property string phone
            required property double balance
            required property double share
            readonly property color tone: CardToneColors.color(DashboardCards.shareTone(share))
            width: ListView.view ? ListView.view.width : 300
            focusPolicy: Qt.StrongFocus
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            FocusRing { shown: debtorRow.visualFocus; gap: -3 }
            // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
            onClicked: { sheet.finish(null); sheet.debtorChosen(model.id, name) } // qmllint disable unqualified
            contentItem: RowLayout {
                spacing: 12
                Rectangle {
                    implicitWidth: 42
                    implicitHeight: 42
                    radius: 10
                    color: Qt.rgba(debtorRow.tone.r, debtorRow.tone.g, debtorRow.tone.b, 0.14)
                    Label {
                        anchors.centerIn: parent
                        text: DashboardCards.initial(debtorRow.name)
                        color: debtorRow.tone
                        font.pixelSize: 17
                        font.bold: true
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: debtorRow.name
                        color: Theme.text
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    Label {
                        visible: debtorRow.phone !== ""
                        text: debtorRow.phone
                        color: Theme.mutedText
                        font.pixelSize: 12
                    }
                }
                ColumnLayout {
                    spacing: 2
                    Label {
                        Layout.alignment: Qt.AlignRight
                        text: DashboardCards.money(debtorRow.balance, sheet.currency, Tr.language) // qmllint disable unqualified
                        color: Theme.dangerText
                        font.bold: true
                    }
                    Label {
                        Layout.alignment: Qt.AlignRight
                        text: DashboardCards.shareText(debtorRow.share, Tr.language)
                        color: debtorRow.tone
                        font.pixelSize: 12
                    }
                }
                Label { text: "›"; color: Theme.mutedText; font.pixelSize: 18 }
            }
        }
    }
    Item { width: 1; height: 12 }
}

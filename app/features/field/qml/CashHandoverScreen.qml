import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/orders/cash-handover": the form that hands the day's cash over, then the business's
// handover records; a manager sees each member's collections of that day beside the handed
// amount and decides the other members' pending records.
Page {
    id: page
    objectName: "cashHandoverScreen"
    Material.accent: Theme.accentStrong
    /// The suggested amount ("tutar"); 0 for none.
    property real tutar: 0
    /// The day the cash belongs to ("gun"); undefined for today.
    property var gun

    CashHandoverState {
        id: handover
        suggestedAmount: page.tutar
        day: page.gun === undefined ? new Date(NaN) : page.gun
    }
    ScreenRouting { holder: handover }
    Component.onCompleted: handover.start()
    Keys.onEscapePressed: Router.back()
    Component { id: rejectDialog; HandoverRejectDialog {} }

    background: Rectangle { color: Theme.pageBackground }

    function askReject(handoverId) {
        const dialog = rejectDialog.createObject(page)
        dialog.answered.connect(function (reason) {
            if (reason !== null)
                handover.reject(handoverId, reason)
            dialog.destroy()
        })
        dialog.open()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        AppBar {
            Layout.fillWidth: true
            titleObjectName: "screenTitle"
            onBackRequested: Router.back()
            title: qsTr("Kasa Teslimi")
            ToolButton {
                objectName: "reloadHandovers"
                text: "⟳"
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Yenile")
                onClicked: handover.reload()
            }
        }

        Flickable {
            id: scroller
            objectName: "handoverScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: formColumn.implicitHeight + 2 * Theme.pagePadding
            ScrollBar.vertical: ScrollBar {}
        }
    }

    // The form, the heading and the records, scrolled together.
    ColumnLayout {
        id: formColumn
        parent: scroller.contentItem
        y: Theme.pagePadding
        x: (scroller.width - width) / 2
        width: Math.min(scroller.width - 2 * Theme.pagePadding, Theme.listMaxWidth)
        spacing: 10
        Rectangle {
            objectName: "handoverForm"
            Layout.fillWidth: true
            implicitHeight: form.implicitHeight + 32
            radius: Theme.cornerRadius
            color: Theme.surface
            border.color: Theme.divider
            ColumnLayout {
                id: form
                x: 16; y: 16; width: parent.width - 32
                spacing: 10
                Label { text: qsTr("Kasayı teslim et"); font.weight: Font.Bold; font.pixelSize: 18; color: Theme.text }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: Theme.mutedText
                    text: qsTr("Patronunuza verdiğiniz nakdi buraya yazın. O da \"aldım\" diye onaylar; iki tarafta da kayıt kalır.")
                }
                LabeledTextField {
                    id: amountField
                    objectName: "handoverAmount"
                    Layout.fillWidth: true
                    label: qsTr("Tutar")
                    keyboardKind: "decimal"
                    formatter: "money"
                    text: handover.amountText
                    onEdited: value => handover.amountText = value
                    onSubmitted: handover.submit()
                }
                LabeledTextField {
                    objectName: "handoverNote"
                    Layout.fillWidth: true
                    label: qsTr("Not (isteğe bağlı)")
                    hint: qsTr("Örn: 2 çek dahil")
                    text: handover.noteText
                    onEdited: value => handover.noteText = value
                    onSubmitted: handover.submit()
                }
                AppButton {
                    objectName: "handoverSubmit"
                    Layout.fillWidth: true
                    label: qsTr("Teslim Ettim")
                    iconText: "✓"
                    isLoading: handover.saving
                    onClicked: handover.submit()
                }
            }
        }
        Label { text: qsTr("Geçmiş"); font.weight: Font.Bold; font.pixelSize: 16; color: Theme.text; Layout.topMargin: 6 }
        BusyIndicator { visible: handover.loading; running: visible; Layout.alignment: Qt.AlignHCenter }
        Label {
            objectName: "noHandovers"
            visible: !handover.loading && handover.empty
            text: qsTr("Henüz teslim kaydı yok.")
            color: Theme.mutedText
        }
        Repeater {
            objectName: "handoverCards"
            model: handover.loading ? [] : handover.rows
            HandoverCard {
                holder: handover // qmllint disable unqualified
                Layout.fillWidth: true
                onRejectAsked: id => page.askReject(id) // qmllint disable unqualified
            }
        }
    }
}

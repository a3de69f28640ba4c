import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// One cash handover record: its amount and state, who handed it over for which day, the
// manager's reconciliation with that day's collections, the reason of a rejection, and the
// decisions on another member's pending record.
Rectangle {
    id: card
    required property var modelData
    property CashHandoverState holder
    signal rejectAsked(string id)

    readonly property color stateColor: card.modelData.state === "confirmed" ? Theme.success
                                      : card.modelData.state === "rejected" ? Theme.danger : Theme.warning
    objectName: "handover_" + card.modelData.id
    implicitHeight: column.implicitHeight + 24
    radius: Theme.cornerRadius
    color: Theme.surface
    border.color: Theme.divider

    ColumnLayout {
        id: column
        x: 12; y: 12; width: parent.width - 24
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Label {
                text: card.modelData.state === "confirmed" ? "✓" : card.modelData.state === "rejected" ? "✕" : "○"
                color: card.stateColor
                font.pixelSize: 20
            }
            Label { text: card.modelData.amount; font.weight: Font.Bold; font.pixelSize: 17; color: Theme.text }
            Item { Layout.fillWidth: true }
            Label { objectName: "handoverStatus"; text: card.modelData.statusLabel; color: card.stateColor; font.weight: Font.DemiBold }
        }
        Label {
            Layout.fillWidth: true
            text: card.modelData.infoLine
            wrapMode: Text.Wrap
            color: Theme.mutedText
        }
        Rectangle {
            id: reconBox
            objectName: "handoverReconciliation"
            Layout.fillWidth: true
            visible: card.modelData.reconcile
            implicitHeight: box.implicitHeight + 16
            radius: 8
            readonly property color tint: card.modelData.reconciliationState === "ok" ? Theme.success
                                        : card.modelData.reconciliationState === "over" ? Theme.warning : Theme.danger
            color: "transparent"
            border.color: tint
            Rectangle { anchors.fill: parent; radius: 8; color: parent.tint; opacity: 0.08 }
            ColumnLayout {
                id: box
                x: 10; y: 8; width: parent.width - 20
                spacing: 2
                Label { Layout.fillWidth: true; text: card.modelData.collectedText || ""; color: Theme.text; wrapMode: Text.Wrap }
                Label { Layout.fillWidth: true; text: card.modelData.handedText || ""; color: Theme.text; wrapMode: Text.Wrap }
                Label {
                    objectName: "reconciliationLine"
                    text: card.modelData.reconciliationText || ""
                    font.weight: Font.Bold
                    color: reconBox.tint
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTr("Nakit satış + tahsilat. Veresiye dahil değil.")
                    font.pixelSize: 12
                    color: Theme.mutedText
                    wrapMode: Text.Wrap
                }
            }
        }
        Label {
            Layout.fillWidth: true
            visible: card.modelData.rejectNote.length > 0
            text: card.modelData.rejectNote
            color: Theme.dangerText
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            visible: card.modelData.canDecide
            Item { Layout.fillWidth: true }
            AppButton {
                objectName: "rejectHandover"
                label: qsTr("Reddet")
                outlined: true
                enabled: !card.holder.deciding
                onClicked: card.rejectAsked(card.modelData.id)
            }
            AppButton {
                objectName: "confirmHandover"
                label: qsTr("Aldım")
                enabled: !card.holder.deciding
                onClicked: card.holder.confirm(card.modelData.id)
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "Konumumu paylaş": a field member switches the sharing of their position on and off and
// deletes their position history. On the desktop the card is an empty box that takes no space.
Rectangle {
    id: root
    objectName: "locationSharingCard"

    /// The place wants the card (the route day: users who may not manage the business).
    property bool wanted: true

    LocationSharingCardState { id: card }

    visible: card.shown && root.wanted
    implicitHeight: visible ? content.implicitHeight + 24 : 0
    radius: Theme.cornerRadius
    color: card.on ? Theme.successSurface : Theme.surface
    border.color: card.on ? Theme.successBorder : Theme.divider

    ColumnLayout {
        id: content
        x: 12; y: 12; width: parent.width - 24
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Label { text: card.on ? "◉" : "⊘"; font.pixelSize: 22; color: card.on ? Theme.successText : Theme.mutedText }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label { Layout.fillWidth: true; text: qsTr("Konumumu paylaş"); font.weight: Font.DemiBold; color: Theme.text; elide: Text.ElideRight }
                Label { Layout.fillWidth: true; text: card.subtitle; color: Theme.mutedText; wrapMode: Text.Wrap }
            }
            Switch {
                objectName: "locationSharingSwitch"
                checked: card.on
                enabled: !card.busy
                onToggled: { const wanted = checked; checked = Qt.binding(() => card.on); card.setOn(wanted) }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            visible: card.paused
            spacing: 8
            Label { text: "ℹ"; color: Theme.warningText }
            Label { Layout.fillWidth: true; text: qsTr("Uygulama arka plandayken gönderim durur, ekrana dönünce kendiliğinden devam eder."); color: Theme.mutedText; wrapMode: Text.Wrap; font.pixelSize: 12 }
        }
        AppButton {
            objectName: "locationHistoryDelete"
            Layout.alignment: Qt.AlignRight
            visible: card.on
            enabled: !card.busy
            textOnly: true
            label: "✕ " + qsTr("Konum geçmişimi sil")
            onClicked: deleteDialog.open()
        }
    }

    ConfirmDialog {
        id: deleteDialog
        objectName: "locationHistoryDialog"
        parent: Overlay.overlay
        title: "Konum geçmişim silinsin mi?"
        message: "Bugüne kadar gönderdiğiniz bütün konum kayıtları silinir. Satış ve tahsilat kayıtlarınıza dokunulmaz."
        confirmLabel: "Sil"
        cancelLabel: "Vazgeç"
        destructive: true
        onAnswered: answer => { if (answer === true) card.deleteHistory() }
    }
}

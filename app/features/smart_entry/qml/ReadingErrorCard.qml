import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// A failed photo reading: "İşlem Başarısız" with the reason as given, and three ways on:
// "Kapat", "Manuel Giriş" (type the lines in by hand) and "Tekrar Dene" (read the same photo
// again). Each answer closes the card first; a tap outside only closes it.
AppDialog {
    id: card
    objectName: "readingErrorCard"
    property string message

    signal retry()
    signal manualEntry()
    signal closeChosen()

    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 420, 440)
    padding: 24

    background: Rectangle { color: Theme.surface; radius: 20 }

    contentItem: ColumnLayout {
        spacing: 16
        RowLayout {
            spacing: 12
            Rectangle {
                width: 40
                height: 40
                radius: 10
                color: Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.12)
                Label { anchors.centerIn: parent; text: "!"; font.pixelSize: 22; font.bold: true; color: Theme.dangerText }
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("İşlem Başarısız")
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: Theme.text
                wrapMode: Text.Wrap
            }
        }
        Label {
            objectName: "readingErrorMessage"
            Layout.fillWidth: true
            text: card.message
            wrapMode: Text.Wrap
            color: Theme.mutedText
        }
        Flow {
            Layout.fillWidth: true
            layoutDirection: Qt.RightToLeft
            spacing: 8
            AppButton {
                objectName: "readingErrorRetry"
                label: qsTr("Tekrar Dene")
                onClicked: { card.close(); card.retry() }
            }
            AppButton {
                objectName: "readingErrorManual"
                textOnly: true
                label: qsTr("Manuel Giriş")
                onClicked: { card.close(); card.manualEntry() }
            }
            AppButton {
                objectName: "readingErrorClose"
                textOnly: true
                label: qsTr("Kapat")
                onClicked: { card.close(); card.closeChosen() }
            }
        }
    }
}

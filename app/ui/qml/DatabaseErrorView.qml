import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// Shown instead of the app when the ledger did not open: tells the user the data was not
// deleted, explains the failure kind in one sentence, offers a retry and shows the support
// code of the kind. Every text follows the app's language; the support code stays as it is,
// so support reads the same code in every language.
//
//   DatabaseErrorView { kind: "anahtarYok"; onRetry: bootstrap.restart() }
Rectangle {
    id: root

    /// The failure kind by its member's name ("anahtarOkunamadi", "anahtarYok",
    /// "anahtarCozmedi", "dosyaBozuk", "acilamadi").
    property string kind: "acilamadi"
    /// The ledger folder, or the ledger file, the program may not write when that is why the
    /// ledger did not open; the message then names it instead of the kind's own sentence.
    property string unwritableFolder: ""
    property string unwritableFile: ""

    /// The user pressed "Tekrar Dene".
    signal retry()

    color: Theme.surface

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 64)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(scroller.width - 48, 480)
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(32, (scroller.height - implicitHeight) / 2)
            spacing: 20

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 96
                implicitHeight: 96
                radius: 48
                color: Theme.dangerSurface

                // A lock drawn from two shapes: the shackle and the body.
                Rectangle {
                    x: 32; y: 20
                    width: 32; height: 36
                    radius: 16
                    color: "transparent"
                    border.color: Theme.dangerText
                    border.width: 6
                }
                Rectangle {
                    x: 24; y: 42
                    width: 48; height: 36
                    radius: 6
                    color: Theme.dangerText
                    Rectangle {
                        anchors.centerIn: parent
                        width: 8; height: 14
                        radius: 4
                        color: Theme.dangerSurface
                    }
                }
            }

            Label {
                Layout.fillWidth: true
                text: qsTr("Yerel verilerinize şu anda erişilemiyor.")
                font.pixelSize: 22
                font.bold: true
                color: Theme.text
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: notice.implicitHeight + 32
                radius: 12
                color: Theme.successSurface
                border.color: Theme.successBorder

                Label {
                    id: notice
                    anchors.fill: parent
                    anchors.margins: 16
                    text: qsTr("Verileriniz silinmedi.\nUygulamayı kaldırmayın ve yeniden kurmayın.")
                    font.pixelSize: 15
                    font.bold: true
                    color: Theme.successText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.WordWrap
                }
            }

            Label {
                objectName: "databaseErrorMessage"
                Layout.fillWidth: true
                text: { Tr.language; return DatabaseErrorTexts.message(root.kind, root.unwritableFolder, root.unwritableFile) }
                font.pixelSize: 15
                color: Theme.mutedText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }

            Button {
                objectName: "databaseErrorRetry"
                Layout.fillWidth: true
                Layout.topMargin: 8
                implicitHeight: 48
                text: qsTr("Tekrar Dene")
                highlighted: true
                enabled: true
                onClicked: root.retry()
            }

            TextEdit {
                objectName: "databaseErrorSupportCode"
                Layout.fillWidth: true
                text: Tr.fill(qsTr("Destek kodu: {0}"), [DatabaseErrorTexts.supportCode(root.kind)])
                readOnly: true
                selectByMouse: true
                font.pixelSize: 12
                color: Theme.hintText
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
}

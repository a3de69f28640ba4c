import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// A long upload under way (a guest shop moving into its account, an import, the first upload
// after sign-in): how many of its records the backend has taken, as a bar and as
// "1.250 / 10.000 kayıt yüklendi". It takes no space while no long upload runs, and the screen
// around it stays usable.
Rectangle {
    id: root
    objectName: "uploadProgressBar"

    readonly property alias progressState: progressState

    visible: progressState.active
    implicitHeight: visible ? column.implicitHeight + 16 : 0
    radius: 10
    color: Theme.accentSurface
    border.color: Theme.divider
    Accessible.role: Accessible.ProgressBar
    Accessible.name: progressState.text

    UploadProgressState { id: progressState }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 8
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 6

        Label {
            objectName: "uploadProgressText"
            Layout.fillWidth: true
            text: progressState.text
            color: Theme.text
            font.weight: Font.Medium
            elide: Text.ElideRight
        }
        ProgressBar {
            objectName: "uploadProgressValue"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: progressState.fraction
        }
    }
}

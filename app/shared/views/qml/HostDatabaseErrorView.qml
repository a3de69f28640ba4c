import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// What the host shows when the local database did not open: the database error view with
// the failure's kind and its retry. Until that view is part of the app this plain form
// shows the kind; its body is replaced by DatabaseErrorView { kind; onRetry } then.
Rectangle {
    id: root
    property string kind
    signal retry()

    color: "#FFFFFF"

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 560)
        spacing: 16

        StatusIcon {
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Yerel verilerinize şu anda erişilemiyor."
            font.pixelSize: 20
            font.bold: true
            color: "#1A1A1A"
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Destek kodu: " + root.kind
            color: "#757575"
        }
        Button {
            Layout.alignment: Qt.AlignHCenter
            text: "Tekrar Dene"
            highlighted: true
            onClicked: root.retry()
        }
    }
}

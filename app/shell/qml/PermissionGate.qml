import QtQuick
import Kalvoren
import QtQuick.Controls
import QtQuick.Layouts

// A screen behind the user's standing in the current business. While the standing loads,
// the gate's title and a spinner; when the test holds, the screen; otherwise the denied
// page with its explanation and the user's role. Without a gate the screen shows at once.
Item {
    id: root
    /// The gate: title, predicate ("canManage", "canEditProducts") and denialText; null for
    /// no gate.
    property var gate: null
    /// The screen behind the gate: its route's name, component and inputs (a ScreenLoader's).
    property string routeName
    property string component
    property var inputs: ({})

    /// Texts of the gate in the current language (re-read when the language changes).
    readonly property string title: gate ? Tr.text(gate.title, Tr.language) : ""
    readonly property string denialText: gate ? Tr.text(gate.denialText, Tr.language) : ""
    readonly property string roleText: Tr.text("Rolünüz: {0}", Tr.language, [Tr.text(check.roleLabelKey, Tr.language)])

    GateCheck {
        id: check
        predicate: root.gate ? root.gate.predicate : "canManage"
    }

    // The screen is made only while the test holds; it is dropped when the test fails.
    Loader {
        id: screenLoader
        anchors.fill: parent
        active: !root.gate || check.view === GateCheck.Screen
    }
    Component.onCompleted: screenLoader.setSource(Qt.resolvedUrl("ScreenLoader.qml"), {
        "routeName": root.routeName,
        "component": root.component,
        "inputs": root.inputs
    })

    ShellPage {
        anchors.fill: parent
        visible: !!root.gate && check.view === GateCheck.Waiting
        pageTitle: root.title
        BusyIndicator {
            anchors.centerIn: parent
            running: parent.visible
        }
    }

    ShellPage {
        anchors.fill: parent
        visible: !!root.gate && check.view === GateCheck.Denied
        pageTitle: root.title

        ColumnLayout {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            spacing: 12

            StatusIcon {
                Layout.alignment: Qt.AlignHCenter
                kind: "lock"
                size: 56
                color: Theme.mutedText
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Bu bölüm size kapalı")
                font.bold: true
                font.pixelSize: 18
                color: Theme.text
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.denialText
                color: Theme.mutedText
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: root.roleText
                color: Theme.text
            }
        }
    }
}

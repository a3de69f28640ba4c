import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The guided tour over the home shell's body: a dimmed layer with one card near the bottom,
// "Atla" at the top, and a ring around the control the step explains. Each step switches the
// shell to its tab, so the real screen shows behind the card. Escape ends the tour, Enter goes
// on.
//
//   GuidedTour { wholesale: ...; onStepShown: (i) => target = railItem(i) }
FocusScope {
    id: tour

    property alias wholesale: tourState.wholesale
    /// The control the current step explains (the host sets it on stepShown); null for none.
    property Item target: null
    /// The item the ring is drawn in (the whole home screen), so the ring may sit outside the
    /// dimmed body.
    property Item ringLayer: tour
    readonly property GuidedTourState tourState: tourState

    /// The shell should show this tab.
    signal tabRequested(int tab)
    /// A step is shown (the host answers with its target).
    signal stepShown(int stepIndex)
    /// The tour ended.
    signal done()

    focus: true
    Keys.onEscapePressed: tourState.finish()
    Keys.onReturnPressed: tourState.next()
    Keys.onEnterPressed: tourState.next()

    GuidedTourState {
        id: tourState
        onTabRequested: (tab) => tour.tabRequested(tab)
        onStepChanged: tour.stepShown(tourState.stepIndex)
        onDone: tour.done()
    }
    // The first step starts after the overlay's first frame.
    Timer {
        interval: 0
        running: true
        onTriggered: tourState.begin()
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
        Behavior on color { ColorAnimation { duration: 200 } }
        // The dimmed body takes the clicks, so the screen behind is only shown.
        MouseArea { anchors.fill: parent; hoverEnabled: true }
    }

    // The ring around the step's control, in the ring layer's coordinates.
    Rectangle {
        id: ring
        objectName: "tourHighlight"
        parent: tour.ringLayer
        z: 1000
        readonly property Item target: tour.target
        // Re-read whenever the control moves or changes size (a layout that settles late).
        readonly property rect area: ring.target && ring.target.visible
                                     && ring.target.width + ring.target.height + ring.target.x + ring.target.y + tour.width + tour.height >= 0
            ? ring.target.mapToItem(tour.ringLayer, 0, 0, ring.target.width, ring.target.height)
            : Qt.rect(0, 0, 0, 0)
        visible: tour.visible && ring.target !== null && ring.area.width > 0
        x: ring.area.x - 4
        y: ring.area.y - 4
        width: ring.area.width + 8
        height: ring.area.height + 8
        radius: 14
        color: "transparent"
        border.color: Theme.primary
        border.width: 3
    }

    Button {
        id: skip
        objectName: "tourSkip"
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        text: "✕  " + qsTr("Atla")
        onClicked: tourState.finish()
        contentItem: Label {
            text: skip.text
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitHeight: 36
            implicitWidth: 96
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.35)
            border.color: Qt.rgba(1, 1, 1, 0.55)
        }
    }

    Rectangle {
        id: card
        objectName: "tourCard"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        anchors.bottomMargin: 72
        implicitHeight: cardColumn.implicitHeight + 40
        radius: 16
        color: Theme.surface
        border.color: Theme.divider

        ColumnLayout {
            id: cardColumn
            anchors.fill: parent
            anchors.margins: 20
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Rectangle {
                    implicitWidth: 40
                    implicitHeight: 40
                    radius: 20
                    color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12)
                    Label {
                        anchors.centerIn: parent
                        text: tourState.icon
                        color: Theme.accentText
                        font.pixelSize: 18
                    }
                }
                Label {
                    objectName: "tourTitle"
                    Layout.fillWidth: true
                    text: tourState.title
                    font.bold: true
                    font.pixelSize: 18
                    color: Theme.text
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "tourCounter"
                    text: (tourState.stepIndex + 1) + "/" + tourState.stepCount
                    color: Theme.mutedText
                }
            }
            Label {
                objectName: "tourText"
                Layout.fillWidth: true
                text: tourState.text
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                lineHeight: 1.5
                color: Theme.text
            }
            RowLayout {
                Layout.fillWidth: true
                AppButton {
                    objectName: "tourBack"
                    visible: tourState.stepIndex > 0
                    textOnly: true
                    label: qsTr("Geri")
                    onClicked: tourState.back()
                }
                Item { Layout.fillWidth: true }
                AppButton {
                    objectName: "tourNext"
                    label: tourState.isLast ? qsTr("Başlayalım") : qsTr("İleri")
                    onClicked: tourState.next()
                }
            }
        }
    }
}

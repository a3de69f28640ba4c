pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "/onboarding": four pages presenting the main features, swiped or moved by the button; they
// end on the welcome screen, which takes their place on the stack.
Page {
    id: root

    /// The slides' state; made here unless the caller hands one in.
    property OnboardingSlides slides: OnboardingSlides { }

    /// The screen moves the app's router itself; a host that listens to welcomeRequested turns
    /// it off.
    property bool drivesRouter: true

    background: Rectangle { color: Theme.pageBackground }

    Connections {
        target: root.slides
        function onCurrentIndexChanged() {
            // The page's content fades in anew on every change, by swipe or by button.
            contentFade.restart()
            if (pager.settledIndex() !== root.slides.currentIndex) {
                pageMove.to = root.slides.currentIndex * pager.width
                pageMove.restart()
            }
        }
        function onWelcomeRequested() {
            if (root.drivesRouter)
                Router.replace("/")
        }
    }

    readonly property real columnWidth: root.width > 600 ? 520 : root.width - 48

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 20
        anchors.bottomMargin: 24
        spacing: 16

        // Header: the mark and the name, "Atla" at the right on every page but the last.
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: root.columnWidth
            Layout.maximumWidth: root.columnWidth
            spacing: 10
            AppLogo { size: 30 }
            Label {
                text: "Kalvoren+"
                font.pixelSize: 18
                font.bold: true
                color: Theme.text
            }
            Item { Layout.fillWidth: true }
            AppButton {
                objectName: "skipButton"
                textOnly: true
                label: qsTr("Atla")
                visible: root.slides.skipAvailable
                enabled: root.slides.skipAvailable
                onClicked: root.slides.skip()
            }
        }

        AppListView {
            id: pager
            objectName: "pager"
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: ListView.Horizontal
            snapMode: ListView.SnapOneItem
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            model: root.slides.pages
            focus: false
            interactive: !pageMove.running

            /// The page the view rests on.
            function settledIndex() { return pager.width > 0 ? Math.round(pager.contentX / pager.width) : 0 }

            onMovementEnded: root.slides.currentIndex = settledIndex()
            // A resized window keeps the current page in view.
            onWidthChanged: if (!pageMove.running) pager.contentX = root.slides.currentIndex * pager.width

            delegate: Item {
                id: page
                required property int index
                required property string title
                required property string text
                required property string icon
                required property var pointLabels
                required property var pointIcons

                width: pager.width
                height: pager.height

                Flickable {
                    id: pageFlick
                    anchors.fill: parent
                    contentHeight: Math.max(pageFlick.height, body.implicitHeight + 16)
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    interactive: contentHeight > height

                    ColumnLayout {
                        id: body
                        // Centred in the page, from the top when the page is too short.
                        y: Math.max(8, (pageFlick.height - body.implicitHeight) / 2)
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: root.columnWidth
                        spacing: 18
                        opacity: page.index === root.slides.currentIndex ? fadeLevel.value : 1

                        Rectangle {
                            Layout.alignment: Qt.AlignHCenter
                            Layout.topMargin: 12
                            width: 112
                            height: 112
                            radius: 28
                            color: Theme.accentSurface
                            Label {
                                anchors.centerIn: parent
                                text: page.icon
                                font.pixelSize: 52
                                color: Theme.accentText
                            }
                        }
                        Label {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: Tr.text(page.title, Tr.language)
                            wrapMode: Text.Wrap
                            font.pixelSize: 28
                            font.bold: true
                            color: Theme.text
                        }
                        Label {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: Tr.text(page.text, Tr.language)
                            wrapMode: Text.Wrap
                            font.pixelSize: 16
                            color: Theme.mutedText
                        }
                        Repeater {
                            model: page.pointLabels.length
                            RowLayout {
                                id: pointRow
                                required property int index
                                Layout.alignment: Qt.AlignHCenter
                                Layout.preferredWidth: Math.min(root.columnWidth, 320)
                                Layout.maximumWidth: Math.min(root.columnWidth, 320)
                                spacing: 12
                                Rectangle {
                                    width: 32
                                    height: 32
                                    radius: 8
                                    color: Theme.accentSurface
                                    Label {
                                        anchors.centerIn: parent
                                        text: page.pointIcons[pointRow.index]
                                        font.pixelSize: 16
                                        color: Theme.accentText
                                    }
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: Tr.text(page.pointLabels[pointRow.index], Tr.language)
                                    wrapMode: Text.Wrap
                                    font.pixelSize: 15
                                    font.weight: Font.DemiBold
                                    color: Theme.text
                                }
                            }
                        }
                    }
                }
            }
        }

        // One dot per page: the current one 24 wide, the others 12, 4 high.
        Row {
            Layout.alignment: Qt.AlignHCenter
            spacing: 6
            Repeater {
                model: root.slides.pages.count
                Rectangle {
                    id: dot
                    required property int index
                    objectName: "pageDot" + index
                    width: dot.index === root.slides.currentIndex ? 24 : 12
                    height: 4
                    radius: 2
                    color: dot.index === root.slides.currentIndex ? Theme.primary : Theme.fieldBorder
                    Behavior on width { NumberAnimation { duration: 250 } }
                    Behavior on color { ColorAnimation { duration: 250 } }
                }
            }
        }

        AppButton {
            objectName: "nextButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: root.columnWidth
            label: root.slides.buttonLabel
            focus: true
            onClicked: root.slides.advance()
        }
    }

    // The button's move to the next page: 320 ms, ease-out cubic.
    NumberAnimation {
        id: pageMove
        target: pager
        property: "contentX"
        duration: 320
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1]
    }
    // The shown page's content fades in over 450 ms (ease-out), at start and on every change.
    QtObject {
        id: fadeLevel
        property real value: 0
    }
    NumberAnimation {
        id: contentFade
        target: fadeLevel
        property: "value"
        from: 0
        to: 1
        duration: 450
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        running: true
    }

    Keys.onLeftPressed: root.slides.currentIndex = root.slides.currentIndex - 1
    Keys.onRightPressed: root.slides.currentIndex = root.slides.currentIndex + 1
}

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "/": the first screen of a computer without a session and without account-less records.
// Two ways on: start at once without an account, or sign in with an existing one.
Page {
    id: root

    /// The business context that receives the guest business; the app's own unless given.
    property var businessService: null
    readonly property var business: businessService ? businessService : BusinessService
    /// The screen's state; made here unless the caller hands one in.
    property WelcomeController controller: WelcomeController {
        businessService: root.business
    }

    /// The screen moves the app's router itself; a host that routes by the navigator's signals
    /// turns it off.
    property alias drivesRouter: navigator.drivesRouter
    ScreenNavigator {
        id: navigator
        objectName: "navigator"
    }

    background: Rectangle { color: Theme.pageBackground }

    Connections {
        target: root.controller
        function onHomeRequested() { navigator.go("/home", undefined, true) }
        function onErrorOccurred(message) { SnackBars.showError(message) }
        function onPhoneContinueRequested(arguments) {
            // Only while the welcome route is the topmost one.
            if (root.StackView.view === null || root.StackView.status === StackView.Active)
                navigator.go("/telefonla-devam", arguments, false)
        }
    }
    // Qt 6.4's linter types the Qt object's callLater method as a plain value.
    Component.onCompleted: Qt.callLater(root.controller.checkLastPhone) // qmllint disable type

    ColumnLayout {
        id: content
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 48, 520)
        spacing: 0

        // Header: the mark and the product name.
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 28
            spacing: 12
            AppLogo { size: 40 }
            Label {
                text: "Kalvoren+"
                font.pixelSize: 22
                font.bold: true
                color: Theme.text
            }
            Item { Layout.fillWidth: true }
        }

        Flickable {
            id: middle
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 24
            contentHeight: pitch.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            opacity: 0
            // On a small window the pitch scrolls above the two buttons, and says so.
            ScrollBar.vertical: ScrollBar {
                visible: middle.contentHeight > middle.height + 1
                policy: ScrollBar.AlwaysOn
            }

            ColumnLayout {
                id: pitch
                width: middle.width
                spacing: 18
                transform: Translate { id: slide; y: 24 }

                ColumnLayout {
                    spacing: 0
                    Repeater {
                        model: [
                            { text: qsTr("Veresiye."), accent: false },
                            { text: qsTr("Kasa."), accent: true },
                            { text: qsTr("Stok."), accent: false }
                        ]
                        Label {
                            required property var modelData
                            text: modelData.text
                            font.pixelSize: 44
                            font.bold: true
                            color: modelData.accent ? Theme.primary : Theme.text
                        }
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTr("Kâğıt defteri bırakın. Dükkânın bütün hesabını sesinizle, tek uygulamada tutun.")
                    wrapMode: Text.Wrap
                    font.pixelSize: 17
                    color: Theme.mutedText
                }
                Repeater {
                    model: [
                        { glyph: "◉", title: qsTr("Söyleyin, yazsın"),
                          text: qsTr("“Ayşe Hanım’a 450 lira yaz” deyin; borç deftere kendiliğinden işlensin.") },
                        { glyph: "▥", title: qsTr("Okutun, satsın"),
                          text: qsTr("Barkodu okutun; ürün hazır listeden gelsin, stok kendiliğinden düşsün.") },
                        { glyph: "✓", title: qsTr("Hatırlatsın, tahsil edin"),
                          text: qsTr("Kim ne borçlu tek bakışta; WhatsApp’tan tek dokunuşla hatırlatın.") }
                    ]
                    RowLayout {
                        id: point
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 14
                        Rectangle {
                            Layout.alignment: Qt.AlignTop
                            width: 40
                            height: 40
                            radius: 10
                            color: Theme.accentSurface
                            Label {
                                anchors.centerIn: parent
                                text: point.modelData.glyph
                                font.pixelSize: 20
                                color: Theme.primary
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                text: point.modelData.title
                                font.pixelSize: 16
                                font.bold: true
                                color: Theme.text
                            }
                            Label {
                                Layout.fillWidth: true
                                text: point.modelData.text
                                wrapMode: Text.Wrap
                                font.pixelSize: 14
                                color: Theme.mutedText
                            }
                        }
                    }
                }
            }
        }

        ColumnLayout {
            id: bottom
            Layout.fillWidth: true
            Layout.topMargin: 12
            Layout.bottomMargin: 28
            spacing: 10
            opacity: 0

            Label {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Ücretsiz · Kayıt gerekmez · İnternetsiz çalışır")
                font.pixelSize: 13
                color: Theme.mutedText
            }
            AppButton {
                objectName: "startButton"
                Layout.fillWidth: true
                label: qsTr("Hemen Başla")
                isLoading: root.controller.starting
                onClicked: root.controller.startWithoutAccount()
            }
            AppButton {
                objectName: "signInButton"
                Layout.fillWidth: true
                outlined: true
                label: qsTr("Hesabım var · Giriş yap")
                onClicked: navigator.go("/telefonla-devam", undefined, false)
            }
        }
    }

    // The entrance: the middle fades and slides into place, the bottom block fades in.
    ParallelAnimation {
        running: true
        NumberAnimation { target: middle; property: "opacity"; from: 0; to: 1; duration: 900; easing.type: Easing.OutCubic }
        NumberAnimation { target: slide; property: "y"; from: 24; to: 0; duration: 900; easing.type: Easing.OutCubic }
        NumberAnimation { target: bottom; property: "opacity"; from: 0; to: 1; duration: 900; easing.type: Easing.OutCubic }
    }

}

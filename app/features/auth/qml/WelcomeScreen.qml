pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "/": the first screen of a computer without a session and without account-less records.
// It says what the program is for, starts at once without an account or leads to sign-in, and
// switches the language. After a fresh account-less start it asks for the shop's own name and
// sector, then the usage focus, before the home.
Page {
    id: root

    /// The business context that receives the guest business; the app's own unless given.
    property var businessService: null
    readonly property var business: businessService ? businessService : BusinessService
    /// The screen's state; made here unless the caller hands one in.
    property WelcomeController controller: WelcomeController {
        businessService: root.business
    }
    /// The shop details' state after an account-less start, on the business context that
    /// received the guest business; made here unless handed in.
    property FirstStartForm shopForm: FirstStartForm {
        businessService: root.controller.businessService
    }
    readonly property bool askingShop: root.controller.step === WelcomeController.ShopDetails

    /// The screen moves the app's router itself; a host that routes by the navigator's signals
    /// turns it off.
    property alias drivesRouter: navigator.drivesRouter
    ScreenNavigator {
        id: navigator
        objectName: "navigator"
    }

    background: Rectangle { color: Theme.pageBackground }

    Binding {
        root.controller.languageCode: LocaleProvider.languageCode
    }

    Connections {
        target: root.controller
        function onHomeRequested() { navigator.go("/home", undefined, true) }
        function onErrorOccurred(message) { SnackBars.showFor(message, 4000, true) }
        function onPhoneContinueRequested(arguments) {
            // Only while the welcome route is the topmost one.
            if (root.StackView.view === null || root.StackView.status === StackView.Active)
                navigator.go("/telefonla-devam", arguments, false)
        }
        function onStepChanged() {
            if (root.askingShop)
                root.shopForm.begin()
        }
    }
    Connections {
        target: root.shopForm
        // The usage focus comes next, alone on the stack: Back cannot return to the welcome.
        function onContinueRequested() { navigator.go("/settings/home-features", true, true) }
        function onErrorOccurred(message) { SnackBars.showError(message) }
    }
    // Qt 6.4's linter types the Qt object's callLater method as a plain value.
    Component.onCompleted: Qt.callLater(root.controller.checkLastPhone) // qmllint disable type

    // Above 600 wide the content keeps 520 and stays centred; below it keeps 24 at each side.
    readonly property real columnWidth: root.width > 600 ? 520 : root.width - 48

    ColumnLayout {
        id: content
        objectName: "welcomeContent"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.columnWidth
        spacing: 0
        opacity: 0
        transform: Translate { id: slide; y: 0 }

        // Header: the mark, the product name and the language chip.
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 24
            spacing: 12
            AppLogo { size: 36 }
            Label {
                text: "Kalvoren+"
                font.pixelSize: 22
                font.bold: true
                color: Theme.text
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                id: chip
                objectName: "languageChip"
                focusPolicy: Qt.StrongFocus
                hoverEnabled: true
                implicitWidth: 52
                implicitHeight: 34
                Accessible.role: Accessible.Button
                Accessible.name: root.controller.languageChipName
                contentItem: Label {
                    text: root.controller.languageChipLabel
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 14
                    font.bold: true
                    color: Theme.accentText
                }
                background: Rectangle {
                    radius: height / 2
                    color: chip.hovered ? Theme.accentSurface : "transparent"
                    border.width: 1
                    border.color: Theme.fieldBorder
                    FocusRing { shown: chip.visualFocus }
                }
                onClicked: LocaleProvider.setLanguage(root.controller.languageChipTarget)
                Keys.onReturnPressed: chip.clicked()
                Keys.onEnterPressed: chip.clicked()
            }
        }

        Flickable {
            id: middle
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 20
            contentHeight: root.askingShop ? shopDetails.implicitHeight + 8 : pitch.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // On a small window the middle scrolls above the buttons, and says so.
            ScrollBar.vertical: ScrollBar {
                id: middleBar
                visible: middle.contentHeight > middle.height + 1
                policy: ScrollBar.AlwaysOn
            }
            /// The text keeps clear of the scroll bar when there is one.
            readonly property real textWidth: middle.width - (middleBar.visible ? middleBar.width + 8 : 0)

            ColumnLayout {
                id: pitch
                width: middle.textWidth
                spacing: 18
                visible: !root.askingShop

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
                            font.pixelSize: root.height < 700 ? 36 : 44
                            font.weight: Font.Black
                            color: modelData.accent ? Theme.accentText : Theme.text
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
                          text: qsTr("“Mert’e 450 lira yaz” deyin, borç deftere geçsin.") },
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
                                color: Theme.accentText
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: point.modelData.title
                                wrapMode: Text.Wrap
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

            FirstStartShopForm {
                id: shopDetails
                objectName: "shopDetails"
                width: middle.textWidth
                visible: root.askingShop
                controller: root.shopForm
                // The keyboard goes to the name as soon as the form shows.
                onVisibleChanged: if (visible) focusName()
            }
        }

        ColumnLayout {
            id: bottom
            Layout.fillWidth: true
            Layout.topMargin: 12
            Layout.bottomMargin: 24
            spacing: 10

            // The pitch's way on: the info line and the two buttons.
            ColumnLayout {
                Layout.fillWidth: true
                visible: !root.askingShop
                spacing: 10
                // The info line with its check mark, centred; it wraps only on a narrow window.
                Row {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 6
                    Label {
                        text: "✓"
                        font.pixelSize: 13
                        font.bold: true
                        color: Theme.successText
                    }
                    Label {
                        width: Math.min(implicitWidth, bottom.width - 24)
                        text: qsTr("Ücretsiz · Kayıt gerekmez · İnternetsiz çalışır")
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        color: Theme.mutedText
                    }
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
                    implicitHeight: 50
                    outlined: true
                    label: qsTr("Hesabım var · Giriş yap")
                    onClicked: navigator.go("/telefonla-devam", undefined, false)
                }
            }
            // After an account-less start: save the shop's details, or keep them for later.
            ColumnLayout {
                Layout.fillWidth: true
                visible: root.askingShop
                spacing: 4
                AppButton {
                    objectName: "shopSaveButton"
                    Layout.fillWidth: true
                    label: qsTr("Devam")
                    isLoading: root.shopForm.saving
                    onClicked: root.shopForm.save()
                }
                AppButton {
                    objectName: "shopSkipButton"
                    Layout.alignment: Qt.AlignHCenter
                    textOnly: true
                    label: qsTr("Atla")
                    enabled: !root.shopForm.saving
                    onClicked: root.shopForm.skip()
                }
            }
        }
    }

    // The entrance: over 900 ms the content fades in during the first 60 % and slides up from
    // 12 % of its height between 15 % and 100 % of the time.
    ParallelAnimation {
        running: true
        NumberAnimation { target: content; property: "opacity"; from: 0; to: 1; duration: 540; easing.type: Easing.OutQuad }
        SequentialAnimation {
            PropertyAction { target: slide; property: "y"; value: content.height * 0.12 }
            PauseAnimation { duration: 135 }
            NumberAnimation { target: slide; property: "y"; to: 0; duration: 765; easing.type: Easing.OutCubic }
        }
    }
}

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "/settings/home-features": what the current business's home shows. The first-time form
// offers ready-made presets (or the groups by hand) and opens the home; the settings form
// lists the groups with check boxes and closes itself after the save.
Page {
    id: root

    /// The first-time form (the route's argument `true`), else the settings form.
    property bool firstTime: false
    /// The business context and the feature holder; the app's own unless given.
    property var businessService: null
    property var featuresProvider: null
    /// The screen's state; made here unless the caller hands one in.
    property HomeFeaturesScreenState screenState: HomeFeaturesScreenState {
        businessService: root.businessService ? root.businessService : BusinessService
        provider: root.featuresProvider ? root.featuresProvider : HomeFeaturesProvider
    }

    /// The screen moves the app's router itself; a host that routes by the navigator's signals
    /// turns it off.
    property alias drivesRouter: navigator.drivesRouter
    ScreenNavigator {
        id: navigator
        objectName: "navigator"
    }

    background: Rectangle { color: Theme.pageBackground }

    // The route's argument decides the form, also for a state handed in.
    Binding {
        root.screenState.firstTime: root.firstTime
    }

    Connections {
        target: root.screenState
        function onHomeRequested() { navigator.go("/home", undefined, true) }
        function onCloseRequested() { navigator.leave() }
    }

    header: AppBar {
        showBack: root.screenState.showsBack
        title: Tr.text(root.screenState.title, Tr.language)
        onBackRequested: navigator.back()
    }

    // What a card shows: the glyph tile, the title and the subtitle, and the mark at the end
    // (a radio circle or a check box). Its own component so the ids inside stay out of the
    // deferred contentItem.
    component OptionContent: Item {
        id: content
        property string glyph
        property string label
        property string subtitle
        property bool ticked
        property bool checkBox

        implicitHeight: row.implicitHeight
        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 14
            Rectangle {
                Layout.alignment: Qt.AlignVCenter
                width: 40
                height: 40
                radius: 10
                color: Theme.accentSurface
                Label {
                    anchors.centerIn: parent
                    text: content.glyph
                    font.pixelSize: 20
                    color: Theme.accentText
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: Tr.text(content.label, Tr.language)
                    wrapMode: Text.Wrap
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: Theme.text
                }
                Label {
                    Layout.fillWidth: true
                    text: Tr.text(content.subtitle, Tr.language)
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: Theme.mutedText
                }
            }
            Rectangle {
                objectName: "optionMark"
                Layout.alignment: Qt.AlignVCenter
                width: 22
                height: 22
                radius: content.checkBox ? 5 : 11
                color: content.ticked && content.checkBox ? Theme.primary : "transparent"
                border.width: 2
                border.color: content.ticked ? Theme.primary : Theme.fieldBorder
                Rectangle {
                    visible: content.ticked && !content.checkBox
                    anchors.centerIn: parent
                    width: 10
                    height: 10
                    radius: 5
                    color: Theme.primary
                }
                Label {
                    visible: content.ticked && content.checkBox
                    anchors.centerIn: parent
                    text: "✓"
                    font.pixelSize: 14
                    font.bold: true
                    color: Theme.onPrimary
                }
            }
        }
    }

    // A card or row of the screen: a glyph tile, the title and the subtitle, and at the end a
    // radio mark (presets) or a check box (groups). Tab reaches it; Space, Enter or Return
    // press it.
    component OptionCard: AbstractButton {
        id: card
        required property string key
        required property string label
        required property string subtitle
        required property string glyph
        required property bool ticked
        /// A check box at the end instead of a radio mark.
        property bool checkBox: false

        Layout.fillWidth: true
        implicitHeight: Math.max(72, implicitContentHeight + 24)
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        Accessible.role: card.checkBox ? Accessible.CheckBox : Accessible.RadioButton
        Accessible.name: Tr.text(card.label, Tr.language)
        Accessible.description: Tr.text(card.subtitle, Tr.language)
        Accessible.checked: card.ticked

        background: Rectangle {
            radius: Theme.cornerRadius
            color: card.ticked && !card.checkBox
                   ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.08)
                   : (card.hovered ? Theme.fieldFill : Theme.surface)
            border.width: card.ticked && !card.checkBox ? 1.6 : 1
            border.color: card.ticked && !card.checkBox ? Theme.primary : Theme.fieldBorder
            FocusRing { shown: card.visualFocus }
        }
        contentItem: OptionContent {
            glyph: card.glyph
            label: card.label
            subtitle: card.subtitle
            ticked: card.ticked
            checkBox: card.checkBox
        }
        Keys.onReturnPressed: card.clicked()
        Keys.onEnterPressed: card.clicked()
    }

    // The preset step of the first-time form.
    FormPage {
        id: presetPage
        objectName: "presetPage"
        anchors.fill: parent
        visible: root.screenState.showsPresets
        spacing: 12
        submitAction: () => root.screenState.save()
        footer: ColumnLayout {
            spacing: 4
            AppButton {
                objectName: "presetSaveButton"
                Layout.fillWidth: true
                label: root.screenState.presetButtonLabel
                enabled: root.screenState.canSavePreset
                onClicked: root.screenState.save()
            }
            AppButton {
                objectName: "manualButton"
                Layout.alignment: Qt.AlignHCenter
                textOnly: true
                label: qsTr("Kendim seçeyim")
                enabled: !root.screenState.saving
                onClicked: root.screenState.chooseManually()
            }
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("Kalvoren+’ı en çok ne için kullanacaksınız?")
            wrapMode: Text.Wrap
            font.pixelSize: 22
            font.bold: true
            color: Theme.text
        }
        Label {
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            text: qsTr("Birini seçin; ana ekranınızı hazır getirelim. Sonradan istediğiniz zaman değiştirebilirsiniz.")
            wrapMode: Text.Wrap
            font.pixelSize: 15
            color: Theme.mutedText
        }
        Repeater {
            model: root.screenState.presets
            OptionCard {
                id: presetCard
                objectName: "preset_" + presetCard.key
                onClicked: root.screenState.choosePreset(presetCard.key)
            }
        }
    }

    // The group list: the settings form, or the first-time form after "Kendim seçeyim".
    FormPage {
        id: listPage
        objectName: "groupPage"
        anchors.fill: parent
        visible: !root.screenState.showsPresets
        spacing: 12
        submitAction: () => root.screenState.save()
        footer: AppButton {
            objectName: "listSaveButton"
            label: root.screenState.listButtonLabel
            isLoading: root.screenState.saving
            onClicked: root.screenState.save()
        }
        Label {
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            text: qsTr("Seçtikleriniz ana ekranda öne çıkar. Sonradan değiştirebilir, kapattığınız özellikleri tekrar açabilirsiniz. Verileriniz silinmez.")
            wrapMode: Text.Wrap
            font.pixelSize: 15
            color: Theme.mutedText
        }
        Repeater {
            model: root.screenState.groups
            OptionCard {
                id: groupRow
                objectName: "group_" + groupRow.key
                checkBox: true
                onClicked: root.screenState.toggleGroup(groupRow.key)
            }
        }
    }
}

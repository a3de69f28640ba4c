import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// A question with two buttons. It answers once, when it closes: true (the confirm button),
// false (the cancel button) or null (dismissed by a tap outside it or the back action).
// Captions are Turkish keys, translated here. Usually opened through Dialogs.confirm().
// Both buttons take Tab, show where the focus is, and Enter presses the focused one. On opening
// the focus goes to the safe answer: the cancel button when the confirm button destroys or
// throws something away, else the confirm button, so a hurried Enter never loses input.
AppDialog {
    id: dialog
    objectName: "confirmDialog"

    /// Keys of the texts (the title is the Dialog's own "title").
    property string message
    property string confirmLabel
    property string cancelLabel
    /// A glyph shown in a tinted box before the title; empty for none.
    property string icon
    /// The accent; null picks Theme.danger when destructive, else Theme.primary.
    property var accentColor: null
    property bool destructive: false
    readonly property color accent: Dialogs.accentFor(accentColor, destructive)

    /// The dialog's answer: true, false or null (dismissed).
    signal answered(var answer)

    property var pendingAnswer: null

    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 400, 420)
    padding: 24

    background: Rectangle {
        radius: 16
        color: dialog.Material.dialogColor
    }

    header: RowLayout {
        spacing: 12
        Rectangle {
            visible: dialog.icon !== ""
            Layout.leftMargin: 24
            Layout.topMargin: 24
            width: 40
            height: 40
            radius: 10
            color: Qt.rgba(dialog.accent.r, dialog.accent.g, dialog.accent.b, 0.10)
            Label {
                objectName: "confirmIcon"
                anchors.centerIn: parent
                text: dialog.icon
                font.pixelSize: 22
                color: dialog.accent
            }
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: dialog.icon !== "" ? 0 : 24
            Layout.rightMargin: 24
            Layout.topMargin: 24
            text: Tr.text(dialog.title, Tr.language)
            font.pixelSize: 18
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
    }

    contentItem: Label {
        text: Tr.text(dialog.message, Tr.language)
        font.pixelSize: 14
        color: Theme.mutedText
        wrapMode: Text.Wrap
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            id: cancelButton
            objectName: "confirmCancel"
            // A notice with one answer has no cancel caption.
            visible: dialog.cancelLabel !== ""
            Layout.bottomMargin: 16
            flat: true
            // Capitals by the language's own rule: Qt's upper-casing writes "ŞIFREYLE GIRIŞ".
            font.capitalization: Font.MixedCase
            text: Theme.capitals(Tr.text(dialog.cancelLabel, Tr.language))
            Material.foreground: Theme.mutedText
            onClicked: dialog.finish(false)
            Keys.onReturnPressed: dialog.finish(false)
            Keys.onEnterPressed: dialog.finish(false)
        }
        Button {
            id: acceptButton
            objectName: "confirmAccept"
            Layout.rightMargin: 16
            Layout.bottomMargin: 16
            text: Tr.text(dialog.confirmLabel, Tr.language)
            contentItem: Label {
                text: acceptButton.text
                color: "white"
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                objectName: "confirmAcceptBackground"
                implicitHeight: 40
                implicitWidth: 88
                radius: 8
                color: dialog.accent
                FocusRing { shown: acceptButton.visualFocus }
            }
            onClicked: dialog.finish(true)
            Keys.onReturnPressed: dialog.finish(true)
            Keys.onEnterPressed: dialog.finish(true)
        }
    }

    function finish(answer) {
        pendingAnswer = answer
        close()
    }

    onAboutToShow: pendingAnswer = null
    onOpened: (destructive && cancelButton.visible ? cancelButton : acceptButton)
              .forceActiveFocus(Qt.TabFocusReason)
    onClosed: answered(pendingAnswer)
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kalvoren

// The app's button: filled (default), outlined or text, 52 high with corner radius 12. The
// caption is a Turkish key, translated here and live. While loading it shows a spinner and
// does nothing; without an action (enabled: false) it is drawn disabled. It takes the keyboard
// focus with Tab, shows a focus ring while it holds it, and Enter, Return or Space press it.
//
//   AppButton { label: qsTr("Kaydet"); isLoading: form.saving; onClicked: form.save() }
//   AppButton { label: qsTr("İptal"); outlined: true }
Button {
    id: button

    /// Key of the caption.
    property string label
    /// Disables the button and shows a spinner in place of the caption.
    property bool isLoading: false
    property bool outlined: false
    /// The text variant; wins over outlined.
    property bool textOnly: false
    /// A glyph before the caption; empty for none.
    property string iconText
    /// The variant drawn: "text", "outlined" or "filled".
    readonly property string variant: textOnly ? "text" : (outlined ? "outlined" : "filled")
    readonly property color primary: Theme.primary
    readonly property bool acting: enabled && !isLoading

    // The language is read as part of the value: compiled ahead of time, a read whose value is
    // thrown away ("(Tr.language, …)") is dropped, and the caption would keep the old language.
    text: Tr.text(label, Tr.language)
    hoverEnabled: acting
    implicitHeight: variant === "text" ? 40 : 52
    flat: variant !== "filled"
    topInset: 0
    bottomInset: 0
    // A disabled button never takes the focus; a loading one keeps it (and ignores keys).
    focusPolicy: Qt.StrongFocus

    // The caption row (glyph and caption) or, while loading, a spinner in its place. Its own
    // component so the ids inside stay out of the deferred contentItem.
    component ButtonContent: Item {
        id: content
        property bool loading
        property string glyph
        property string caption
        property color inkColor

        // The natural width of glyph and caption; a narrower button elides the caption rather
        // than letting it run past its edges.
        implicitWidth: content.loading ? 24
            : (glyphLabel.visible ? glyphLabel.implicitWidth + row.spacing : 0) + captionLabel.implicitWidth
        implicitHeight: 24

        BusyIndicator {
            objectName: "appButtonSpinner"
            anchors.centerIn: parent
            width: 24
            height: 24
            padding: 0
            running: content.loading
            visible: content.loading
            Material.accent: content.inkColor
        }
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            visible: !content.loading
            Label {
                id: glyphLabel
                visible: content.glyph !== ""
                text: content.glyph
                font.pixelSize: 20
                color: content.inkColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                id: captionLabel
                objectName: "appButtonCaption"
                text: content.caption
                width: Math.min(implicitWidth, content.width
                    - (glyphLabel.visible ? glyphLabel.implicitWidth + row.spacing : 0))
                elide: Text.ElideRight
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: content.inkColor
                anchors.verticalCenter: parent.verticalCenter
                // A changed caption fades in.
                Behavior on text {
                    SequentialAnimation {
                        PropertyAction { target: captionLabel; property: "opacity"; value: 0 }
                        PropertyAction { }
                        NumberAnimation { target: captionLabel; property: "opacity"; to: 1; duration: 200 }
                    }
                }
            }
        }
    }

    contentItem: ButtonContent {
        loading: button.isLoading
        glyph: button.iconText
        caption: button.text
        inkColor: button.variant === "filled" ? Theme.onPrimary : Theme.accentText
    }

    background: Rectangle {
        objectName: "appButtonBackground"
        implicitWidth: 64
        implicitHeight: button.variant === "text" ? 40 : 52
        radius: Theme.cornerRadius
        color: button.variant !== "filled" ? "transparent"
                                           : (button.enabled && !button.isLoading ? button.primary
                                                                                   : Theme.disabledPrimary)
        border.width: button.variant === "outlined" ? 1.5 : 0
        border.color: button.primary
        opacity: button.variant === "text" || button.enabled ? 1 : 0.6

        FocusRing { shown: button.visualFocus && button.acting }
    }

    // While loading, presses land here and the caller's handler never runs.
    MouseArea {
        anchors.fill: parent
        z: 10
        enabled: button.isLoading
        visible: button.isLoading
        acceptedButtons: Qt.AllButtons
    }
    // Enter and Return press a focused button like Space does; while loading, no key acts.
    Keys.onPressed: event => {
        if (button.isLoading) {
            event.accepted = true
        } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && button.acting
                   && !event.isAutoRepeat) {
            event.accepted = true
            button.clicked()
        }
    }
}

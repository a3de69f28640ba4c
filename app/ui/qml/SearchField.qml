import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kalvoren

// A rounded search box. The hint is already translated by the caller. Every edit reports the
// text; while there is text a clear button empties the field and reports "" once. The border
// shows the focus ring while the box holds the keyboard focus.
//   SearchField { hint: qsTr("Ürün ara (isim, barkod)..."); onEdited: text => list.filter(text) }
Rectangle {
    id: root

    /// The hint, already translated.
    property string hint
    /// The field's text.
    property alias text: input.text
    /// Whether the field holds text; only a flip of it changes the clear button.
    readonly property bool hasText: input.text.length > 0

    /// The text after every edit (and "" after clearing).
    signal edited(string text)

    function forceActiveFocus() { input.forceActiveFocus() }
    function clear() {
        input.clear()
        edited("")
    }

    implicitWidth: 320
    implicitHeight: 48
    radius: 12
    color: Theme.surface
    // The border turns into the focus ring while the box has the keyboard focus.
    border.width: input.activeFocus ? Theme.focusRingWidth : 1
    border.color: input.activeFocus ? Theme.focusRing
                                    : Theme.divider

    // A drawn magnifier: the fonts at hand have no search glyph of a usable size.
    Item {
        id: glass
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        Rectangle {
            width: 13
            height: 13
            radius: 6.5
            color: "transparent"
            border.width: 2
            border.color: Theme.hintText
        }
        Rectangle {
            x: 12
            y: 10
            width: 2.5
            height: 8
            radius: 1
            rotation: -45
            color: Theme.hintText
        }
    }

    AppTextField {
        id: input
        objectName: "searchInput"
        anchors.left: glass.right
        anchors.right: clearButton.visible ? clearButton.left : parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 4
        anchors.rightMargin: 8
        placeholderText: root.hint
        font.pixelSize: 14
        background: Item {}
        inputMethodHints: Qt.ImhNoPredictiveText
        onTextEdited: root.edited(text)
    }

    ToolButton {
        id: clearButton
        objectName: "searchClear"
        visible: root.hasText
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: "✕"
        font.pixelSize: 18
        Material.foreground: Theme.hintText
        ToolTip.visible: hovered
        ToolTip.text: Tr.text("Aramayı temizle", Tr.language)
        onClicked: root.clear()
    }
}

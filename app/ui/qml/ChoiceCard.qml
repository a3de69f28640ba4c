import QtQuick
import QtQuick.Controls
import Kalvoren

// A card that picks one of a few choices (a customer's type, say): an icon above a caption,
// highlighted while `chosen`. It is a button to the keyboard too: Tab reaches it in layout
// order, the focus ring shows while it holds the focus, and Space, Enter or Return choose it.
//
//   ChoiceCard { text: qsTr("Bireysel"); glyph: "◯"; chosen: form.type === "individual"
//                onClicked: form.type = "individual" }
AbstractButton {
    id: card

    /// A glyph above the caption; empty for none.
    property string glyph
    /// The card shows the current choice.
    property bool chosen: false

    implicitWidth: Math.max(120, implicitContentWidth + 24)
    implicitHeight: 72
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.RadioButton
    Accessible.name: text
    Accessible.checked: chosen

    // The glyph above the caption, centred. Its own component so the id inside stays out of
    // the deferred contentItem.
    component CardContent: Item {
        id: content
        property string glyph
        property string caption
        property bool chosen

        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight
        Column {
            id: column
            anchors.centerIn: parent
            spacing: 4
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: content.glyph !== ""
                text: content.glyph
                font.pixelSize: 22
                color: Theme.text
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: content.caption
                font.weight: content.chosen ? Font.DemiBold : Font.Normal
                color: Theme.text
            }
        }
    }

    contentItem: CardContent {
        glyph: card.glyph
        caption: card.text
        chosen: card.chosen
    }

    background: Rectangle {
        radius: 12
        color: card.chosen ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.08)
                           : (card.hovered ? Theme.fieldFill : Theme.surface)
        border.width: card.chosen ? 2 : 1
        border.color: card.chosen ? Theme.primary : Theme.fieldBorder
        FocusRing { shown: card.visualFocus }
    }

    Keys.onReturnPressed: card.clicked()
    Keys.onEnterPressed: card.clicked()
}

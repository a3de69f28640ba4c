import QtQuick
import Kalvoren

// A white card with the team screen's padding; its children are laid out inside.
Rectangle {
    id: card
    default property alias content: inner.data
    implicitHeight: inner.childrenRect.height + 24
    radius: Theme.cornerRadius
    color: Theme.surface
    border.color: Theme.divider
    Item {
        id: inner
        x: 12
        y: 12
        width: card.width - 24
        height: childrenRect.height
    }
}

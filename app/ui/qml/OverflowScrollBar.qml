import QtQuick
import QtQuick.Controls

// A view's scroll bar that stands shown while the content is longer than the view and is gone
// while it fits, switching at once. The style's fade belongs to bars that show while the view
// moves; on a bar that is always on or off it only plays after the switch, on a bar already
// hidden: a sheet or page not open yet, switched off once first laid out, redrew the whole
// still window some 2.5 s later. Without the style's transitions the bar is drawn at full
// strength whenever it is shown (the style's fade in is what raised it from transparent).
//
//   ScrollBar.vertical: OverflowScrollBar { overflowing: flick.contentHeight > flick.height }
ScrollBar {
    id: bar
    /// Whether the content is longer than the view.
    property bool overflowing: false
    policy: overflowing ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    transitions: []
    Binding { target: bar.contentItem; property: "opacity"; value: 1 }
    Binding { target: bar.background; property: "opacity"; value: 1 }
}

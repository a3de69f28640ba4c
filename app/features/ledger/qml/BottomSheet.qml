import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kalvoren

// A modal sheet from the bottom edge with a drag handle and rounded top corners. It answers
// once: the value given to finish(), or null when it is dragged away, tapped outside or closed
// with Escape.
//
// It works from the keyboard alone: on opening, the focus goes to `initialFocus` (or, when
// none is set, the first control of the sheet), the arrow keys and Tab move between its
// controls in their visual order, the focused control is scrolled into view, and Enter presses
// it (SheetEntry, LedgerButton).
AppDrawer {
    id: sheet
    Material.accent: Theme.accentStrong
    edge: Qt.BottomEdge
    modal: true
    dim: true
    focus: true
    width: parent ? parent.width : 400
    height: Math.min(contentColumn.implicitHeight + 40 + topPadding + bottomPadding,
                     (parent ? parent.height : 600) * maxShare)
    /// The largest share of the window's height the sheet takes.
    property real maxShare: 0.9
    /// The control that takes the focus when the sheet opens; null for its first control.
    property Item initialFocus: null
    default property alias content: contentColumn.data
    property bool done: false

    signal answered(var value)

    function finish(value) {
        if (done)
            return
        done = true
        answered(value)
        close()
    }
    // Each opening answers once: a sheet kept on its screen and opened again answers again.
    onAboutToShow: done = false
    onClosed: if (!done) { done = true; answered(null) }
    onOpened: {
        const first = sheet.initialFocus || firstControl()
        if (first)
            first.forceActiveFocus(Qt.TabFocusReason)
    }

    /// The first control of the sheet that takes the focus with Tab, or null.
    function firstControl() {
        const next = contentColumn.nextItemInFocusChain(true)
        return next && isInside(next) ? next : null
    }
    function isInside(item) {
        for (let p = item; p; p = p.parent)
            if (p === contentColumn)
                return true
        return false
    }
    /// Moves the focus to the next (or previous) control of the sheet. Tab wraps around within
    /// the sheet; the arrows stop at its ends. The page behind never takes the focus.
    function step(forward, wrap) {
        const from = contentColumn.Window.activeFocusItem
        if (!from || !isInside(from))
            return false
        let next = from.nextItemInFocusChain(forward)
        // The chain may wrap around inside the sheet by itself; the arrows do not.
        const wrapped = next && isInside(next)
            && (forward ? yOf(next) <= yOf(from) : yOf(next) >= yOf(from))
        if (!next || !isInside(next) || (wrapped && !wrap))
            next = wrap ? (forward ? firstControl() : lastControl()) : null
        if (next)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        return true
    }
    function yOf(item) {
        return item.mapToItem(contentColumn, 0, 0).y
    }
    function lastControl() {
        let last = firstControl()
        for (let next = last ? last.nextItemInFocusChain(true) : null;
             next && isInside(next) && next !== firstControl(); next = next.nextItemInFocusChain(true))
            last = next
        return last
    }

    background: Rectangle {
        color: Theme.surface
        radius: 20
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 20; color: parent.color }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.topMargin: 24
        contentHeight: contentColumn.implicitHeight + 16
        clip: true
        ScrollBar.vertical: OverflowScrollBar { overflowing: flick.contentHeight > flick.height + 1 }
        Column {
            id: contentColumn
            width: parent.width
            spacing: 4
            Keys.onUpPressed: event => event.accepted = sheet.step(false, false)
            Keys.onDownPressed: event => event.accepted = sheet.step(true, false)
            Keys.onTabPressed: event => event.accepted = sheet.step(true, true)
            Keys.onBacktabPressed: event => event.accepted = sheet.step(false, true)
        }

        /// Scrolls the focused control of the sheet into view.
        function reveal(item) {
            if (!item || !sheet.isInside(item))
                return
            const top = item.mapToItem(contentColumn, 0, 0).y
            if (top < contentY)
                contentY = Math.max(0, top - 8)
            else if (top + item.height > contentY + height)
                contentY = Math.min(contentHeight - height, top + item.height - height + 8)
        }
        Connections {
            target: flick.Window.window
            function onActiveFocusItemChanged() { flick.reveal(flick.Window.activeFocusItem) }
        }
    }
    Rectangle {
        anchors.top: parent.top
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: 40; height: 4; radius: 2
        color: Theme.divider
    }
}

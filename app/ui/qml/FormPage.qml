import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The body of a form or of any long page on a desktop window. Its content is one column,
// centred and at most Theme.formMaxWidth wide, that scrolls when it is taller than the page,
// with a scroll bar shown whenever it overflows. An optional footer (the save button, an
// action bar) stays visible below the scrolling part and never covers it. The page follows
// the keyboard: a field that receives the focus is scrolled into view, PageUp/PageDown (and
// the arrow keys, Home and End where no field takes them) scroll, and Enter that no field
// takes runs `submitAction`, the form's one obvious save.
//
// API
//   default content     items of the column; give them Layout.fillWidth: true
//   footer: Item        stays below the scrolling part, as wide as the content; null: none
//   submitAction        function run by an Enter that no control takes (null: nothing)
//   spacing             space between the column's items (14)
//   maxContentWidth     Theme.formMaxWidth; contentWidth is what the column gets
//   topPadding, bottomPadding, sidePadding   space around the column (Theme.pagePadding);
//                       raise bottomPadding when something floats over the page's bottom
//   flickable           the Flickable, for tests and for callers that scroll themselves
//   scrollable          the content is taller than the visible part
//   ensureVisible(item) scrolls the least so the item (a whole LabeledTextField with its label
//                       and message when given a part of one) is on screen; false when the
//                       item is not inside the page
//   revealError(item)   scrolls a field that shows an error into view and gives it the focus
//   scrollBy(dy)        scrolls by dy pixels, kept within the content
//
//   FormPage {
//       anchors.fill: parent
//       submitAction: () => form.save()
//       footer: AppButton { label: qsTr("Kaydet"); onClicked: form.save() }
//       LabeledTextField { id: name; Layout.fillWidth: true; errorMessage: form.nameError }
//       Connections { target: form; function onRefused() { page.revealError(name) } }
//   }
FocusScope {
    id: root
    objectName: "formPage"

    default property alias content: column.data
    property Item footer: null
    property var submitAction: null
    property alias spacing: column.spacing
    property real maxContentWidth: Theme.formMaxWidth
    property real sidePadding: Theme.pagePadding
    property real topPadding: Theme.pagePadding
    property real bottomPadding: Theme.pagePadding
    readonly property real contentWidth: Math.max(0, Math.min(width - 2 * sidePadding,
                                                              maxContentWidth))
    readonly property alias flickable: flick
    readonly property bool scrollable: flick.contentHeight > flick.height + 0.5

    function isInside(item) {
        for (let p = item; p; p = p.parent) {
            if (p === flick.contentItem)
                return true
        }
        return false
    }

    // The block to keep on screen for a focused item: its enclosing LabeledTextField (label,
    // input and message together) when it sits in one.
    function blockOf(item) {
        let p = item
        for (let depth = 0; p && depth < 4 && p !== flick.contentItem; ++depth, p = p.parent) {
            if (p.isFormField === true)
                return p
        }
        return item
    }

    function ensureVisible(item) {
        if (!item || !isInside(item))
            return false
        column.ensurePolished()
        const block = blockOf(item)
        const at = block.mapToItem(flick.contentItem, 0, 0)
        const margin = Theme.pagePadding
        const top = at.y - margin
        const bottom = at.y + block.height + margin
        let y = flick.contentY
        if (top < y || bottom - top > flick.height)
            y = top
        else if (bottom > y + flick.height)
            y = bottom - flick.height
        flick.cancelFlick()
        flick.contentY = clampY(y)
        return true
    }

    function revealError(item) {
        if (!item)
            return
        if (item.forceActiveFocus)
            item.forceActiveFocus()
        ensureVisible(item)
        // The message below the field may enlarge it only once the layout runs again.
        Qt.callLater(root.ensureVisible, item)
    }

    function scrollBy(dy) {
        flick.cancelFlick()
        flick.contentY = clampY(flick.contentY + dy)
    }

    function clampY(y) {
        return Math.max(0, Math.min(y, flick.contentHeight - flick.height))
    }

    function attachFooter() {
        if (!footer || footer.parent === footerBar)
            return
        footer.parent = footerBar
        footer.x = Qt.binding(() => (footerBar.width - root.contentWidth) / 2)
        footer.y = Qt.binding(() => Theme.pagePadding * 0.75)
        footer.width = Qt.binding(() => root.contentWidth)
    }
    onFooterChanged: attachFooter()
    Component.onCompleted: attachFooter()

    Flickable {
        id: flick
        objectName: "formPageFlickable"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footerBar.visible ? footerBar.top : parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + root.topPadding + root.bottomPadding
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            x: (flick.width - width) / 2
            y: root.topPadding
            width: root.contentWidth
            spacing: 14
        }

        ScrollBar.vertical: OverflowScrollBar {
            objectName: "formPageScrollBar"
            overflowing: root.scrollable
        }
    }

    Rectangle {
        id: footerBar
        objectName: "formPageFooter"
        visible: root.footer !== null
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: visible ? root.footer.height + Theme.pagePadding * 1.5 : 0
        color: Theme.pageBackground
        Rectangle {
            anchors.top: parent.top
            width: parent.width
            height: 1
            color: Theme.divider
            visible: root.scrollable
        }
    }

    // A focused field anywhere in the page is brought into view, whether Tab, a click or the
    // program moved the focus there.
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            const item = root.Window.activeFocusItem
            if (item && root.isInside(item))
                root.ensureVisible(item)
        }
    }

    Keys.onPressed: event => {
        const page = flick.height * 0.9
        const step = 48
        switch (event.key) {
        case Qt.Key_PageDown: root.scrollBy(page); break
        case Qt.Key_PageUp: root.scrollBy(-page); break
        case Qt.Key_Down: root.scrollBy(step); break
        case Qt.Key_Up: root.scrollBy(-step); break
        case Qt.Key_Home: root.scrollBy(-flick.contentHeight); break
        case Qt.Key_End: root.scrollBy(flick.contentHeight); break
        case Qt.Key_Return:
        case Qt.Key_Enter:
            if (typeof root.submitAction !== "function" || event.isAutoRepeat)
                return
            root.submitAction()
            break
        default:
            return
        }
        event.accepted = true
    }
}

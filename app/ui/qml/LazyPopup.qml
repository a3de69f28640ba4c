import QtQuick
import QtQuick.Templates as T

// A screen's dialog or sheet made on its first opening, not with the screen: a screen opens
// sooner and holds less for the popups most visits never show. Once made, the popup is kept,
// as one declared in place would be, so it opens again as it closed. It fills its parent, so a
// popup centred in or sized by its parent sits where it would have sat declared in place.
// Made with createObject in the component's own context, not by a Loader: Qt 6.4 cannot start
// a bound inline component from a Loader.
//   LazyPopup { id: helpSheet; sourceComponent: BottomSheet { … } }
//   onClicked: helpSheet.open()
Item {
    id: lazy
    anchors.fill: parent

    /// The popup to make.
    property Component sourceComponent
    /// The popup, once made; null before its first opening.
    property T.Popup item: null
    /// Whether the popup is open (false while it has not been made).
    readonly property bool opened: lazy.item !== null && lazy.item.opened

    /// The popup, made now if it was not made yet.
    function made() {
        if (!lazy.item) {
            lazy.item = lazy.sourceComponent.createObject(lazy) as T.Popup
        }
        return lazy.item
    }
    /// Makes the popup if it is not made yet, then opens it.
    function open() {
        lazy.made().open()
    }
    /// Closes the popup if it was ever made.
    function close() {
        if (lazy.item)
            lazy.item.close()
    }
}

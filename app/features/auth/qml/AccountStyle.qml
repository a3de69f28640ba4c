pragma Singleton
import QtQuick

// Colours and sizes of the welcome and business screens, until the app theme takes them over.
QtObject {
    readonly property color primary: "#1B5E9E"
    readonly property color primaryLight: "#E8F0FA"
    readonly property color accent: "#F28C28"
    readonly property color background: "#F7F8FA"
    readonly property color surface: "#FFFFFF"
    readonly property color text: "#1A1A1A"
    readonly property color secondaryText: "#5F6670"
    readonly property color border: "#DDE1E6"
    readonly property color chip: "#EEF0F3"
    readonly property color error: "#C62828"
    readonly property color success: "#4CAF50"
    readonly property int pageWidth: 560
    readonly property int radius: 12
}

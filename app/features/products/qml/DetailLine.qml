import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// A label and its value on one line of a detail card ("Barkod   8690504012345").
RowLayout {
    id: root
    property string caption
    property string value
    spacing: 12
    Label { text: root.caption; color: Theme.mutedText; Layout.preferredWidth: 140 }
    Label {
        text: root.value
        color: Theme.text
        font.weight: Font.DemiBold
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignRight
        elide: Text.ElideMiddle
    }
}

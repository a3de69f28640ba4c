import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Dialogs.quickimpl as DialogsQuickImpl
import Kalvoren

// A row of Qt's own file dialog in the app's look: the name in the theme's text colour, its
// size and date in the muted one (the style's own row writes them in its hint grey, 2.6:1),
// the highlighted row on the accent wash. Qt's dialog loads this file in place of its style's
// row through the "kalvoren" file selector (window_look.h); the properties are the ones the
// dialog's list hands every row.
DialogsQuickImpl.FileDialogDelegate {
    id: control

    required property int index
    required property string fileName
    required property url fileUrl
    required property int fileSize
    required property date fileModified
    required property bool fileIsDir
    required property int fileDetailRowWidth

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 16
    verticalPadding: 8
    spacing: 16
    file: fileUrl
    font.family: Theme.fontFamily

    contentItem: Column {
        spacing: 2
        Row {
            spacing: control.spacing
            IconImage {
                source: "qrc:/qt-project.org/imports/QtQuick/Dialogs/quickimpl/images/"
                    + (control.fileIsDir ? "folder" : "file") + "-icon-square.png"
                sourceSize: Qt.size(16, 16)
                width: 16
                height: 16
                color: Theme.text
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                text: control.fileName
                color: Theme.text
                font: control.font
            }
        }
        Item {
            x: 16 + control.spacing
            width: control.fileDetailRowWidth - x - control.leftPadding
            implicitHeight: size.implicitHeight
            Label {
                id: size
                text: locale.formattedDataSize(control.fileSize)
                font.family: Theme.fontFamily
                font.pixelSize: 11
                color: Theme.mutedText
            }
            Label {
                text: Qt.formatDateTime(control.fileModified)
                font.family: Theme.fontFamily
                font.pixelSize: 11
                color: Theme.mutedText
                x: parent.width - width
            }
        }
    }

    background: Rectangle {
        implicitHeight: 48
        color: control.highlighted || control.down ? Theme.accentSurface
             : control.hovered ? Theme.pressedSurface : "transparent"
    }
}

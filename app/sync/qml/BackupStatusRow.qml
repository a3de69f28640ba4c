import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// One line that tells how safe the business's records are: the state's icon, its text (a
// refusal's reason may wrap to a second line) and, while rows are being sent, a small turning
// ring, all in the state's tone. Everything it shows comes from BackupStatusRowState; the row
// takes no space until the first status loads.
Rectangle {
    id: root
    objectName: "backupStatusRow"

    /// The business whose status shows: the screens' current business unless set.
    property alias businessId: rowState.businessId
    readonly property alias rowState: rowState

    visible: rowState.loaded
    implicitHeight: visible ? line.implicitHeight + 16 : 0
    radius: 10
    color: Qt.rgba(rowState.toneColor.r, rowState.toneColor.g, rowState.toneColor.b, 0.10)
    border.color: Qt.rgba(rowState.toneColor.r, rowState.toneColor.g, rowState.toneColor.b, 0.35)
    Accessible.role: Accessible.StaticText
    Accessible.name: rowState.text

    BackupStatusRowState { id: rowState }

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 8

        Canvas {
            id: icon
            objectName: "backupStatusIcon"
            Layout.preferredWidth: 22
            Layout.preferredHeight: 18
            property string kind: rowState.iconName
            property color tone: rowState.toneColor
            onKindChanged: requestPaint()
            onToneChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.strokeStyle = tone
                ctx.fillStyle = tone
                ctx.lineWidth = 1.6
                ctx.lineCap = "round"
                ctx.lineJoin = "round"
                if (kind === "computer") {
                    // A screen on a stand: records kept on this computer only.
                    ctx.strokeRect(3, 2, 16, 11)
                    ctx.beginPath()
                    ctx.moveTo(11, 13); ctx.lineTo(11, 16)
                    ctx.moveTo(6, 16.5); ctx.lineTo(16, 16.5)
                    ctx.stroke()
                    return
                }
                // The cloud.
                ctx.beginPath()
                ctx.moveTo(6, 15)
                ctx.arc(6, 11, 4, Math.PI / 2, Math.PI * 1.5)
                ctx.arc(11, 7.5, 5, Math.PI * 1.1, Math.PI * 1.9)
                ctx.arc(16.5, 11, 4, Math.PI * 1.5, Math.PI / 2)
                ctx.closePath()
                ctx.stroke()
                ctx.beginPath()
                if (kind === "cloudOff") {
                    ctx.moveTo(3, 2); ctx.lineTo(19, 17)
                } else if (kind === "cloudUpload") {
                    ctx.moveTo(11, 14); ctx.lineTo(11, 8.5)
                    ctx.moveTo(8.5, 11); ctx.lineTo(11, 8.5); ctx.lineTo(13.5, 11)
                } else if (kind === "cloudDone") {
                    ctx.moveTo(8, 11.5); ctx.lineTo(10.2, 13.5); ctx.lineTo(14, 9)
                } else if (kind === "cloudAlert") {
                    // An exclamation mark: rows the server refused.
                    ctx.moveTo(11, 8); ctx.lineTo(11, 11.5)
                    ctx.stroke()
                    ctx.beginPath()
                    ctx.arc(11, 13.6, 0.9, 0, Math.PI * 2)
                    ctx.fill()
                    return
                }
                ctx.stroke()
            }
        }
        Label {
            objectName: "backupStatusText"
            Layout.fillWidth: true
            text: rowState.text
            color: rowState.toneColor
            font.weight: Font.Medium
            // A refusal's reason may take a second line; nothing longer.
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Item {
            objectName: "backupStatusRing"
            visible: rowState.showsRing
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            Canvas {
                id: ring
                anchors.fill: parent
                property color tone: rowState.toneColor
                onToneChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.strokeStyle = tone
                    ctx.lineWidth = 2
                    ctx.lineCap = "round"
                    ctx.beginPath()
                    ctx.arc(width / 2, height / 2, width / 2 - 2, 0, Math.PI * 1.5)
                    ctx.stroke()
                }
                RotationAnimator on rotation {
                    from: 0
                    to: 360
                    duration: 1000
                    loops: Animation.Infinite
                    running: ring.visible
                }
            }
        }
    }
}

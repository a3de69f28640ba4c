import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// A day from a month calendar between `from` and `to`: answers the date, or null.
AppDialog {
    id: dialog
    objectName: "orderDayPicker"
    property string help
    property date firstDay
    property date lastDay
    property date initial
    property int shownMonth: initial.getMonth()
    property int shownYear: initial.getFullYear()
    property bool done: false
    readonly property var monthNames: [qsTr("Ocak"), qsTr("Şubat"), qsTr("Mart"), qsTr("Nisan"), qsTr("Mayıs"), qsTr("Haziran"),
        qsTr("Temmuz"), qsTr("Ağustos"), qsTr("Eylül"), qsTr("Ekim"), qsTr("Kasım"), qsTr("Aralık")]
    signal answered(var value)

    modal: true
    anchors.centerIn: parent
    title: help
    Material.accent: Theme.accentStrong
    function finish(value) {
        if (done)
            return
        done = true
        answered(value)
        close()
    }
    function inRange(d) {
        const day = new Date(d.getFullYear(), d.getMonth(), d.getDate())
        const a = new Date(firstDay.getFullYear(), firstDay.getMonth(), firstDay.getDate())
        const b = new Date(lastDay.getFullYear(), lastDay.getMonth(), lastDay.getDate())
        return day >= a && day <= b
    }
    function step(months) {
        const d = new Date(shownYear, shownMonth + months, 1)
        shownMonth = d.getMonth()
        shownYear = d.getFullYear()
    }
    onClosed: if (!done) { done = true; answered(null) }

    ColumnLayout {
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            ToolButton { text: "‹"; onClicked: dialog.step(-1); Accessible.name: qsTr("Önceki ay") }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: dialog.monthNames[dialog.shownMonth] + " " + dialog.shownYear
                font.bold: true
                color: Theme.text
            }
            ToolButton { text: "›"; onClicked: dialog.step(1); Accessible.name: qsTr("Sonraki ay") }
        }
        DayOfWeekRow {
            Layout.fillWidth: true
            delegate: Label {
                required property var model
                horizontalAlignment: Text.AlignHCenter
                text: model.shortName
                color: Theme.mutedText
            }
        }
        MonthGrid {
            id: grid
            Layout.fillWidth: true
            month: dialog.shownMonth
            year: dialog.shownYear
            delegate: Label {
                required property var model
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                // Only the shown month's days; one outside the range is muted yet readable.
                opacity: model.month === dialog.shownMonth ? 1 : 0
                text: model.day
                color: dialog.inRange(model.date) ? Theme.text : Theme.mutedText // qmllint disable unqualified
                font.bold: model.date.toDateString() === dialog.initial.toDateString()
                padding: 8
            }
            onClicked: date => { if (dialog.inRange(date)) dialog.finish(date) }
        }
        AppButton { Layout.alignment: Qt.AlignRight; textOnly: true; label: qsTr("Vazgeç"); onClicked: dialog.finish(null) }
    }
}

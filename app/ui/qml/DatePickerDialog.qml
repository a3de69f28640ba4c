pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// A month calendar in a dialog: one day, or (rangeMode) a first and a last day. Days outside
// firstDate..lastDate cannot be chosen. The arrows change the month; Escape closes without a
// choice. `heading` (a translated text) replaces the plain title of a one-day pick.
//   DatePickerDialog { firstDate: d1; lastDate: d2; onPicked: (start, end) => … }
AppDialog {
    id: picker
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(360, (parent ? parent.width : 360) - 24)
    padding: 12
    property date firstDate
    property date lastDate
    property date initialDate: new Date()
    property string heading: ""
    property bool rangeMode: false
    property var rangeStart: null
    property var rangeEnd: null
    property int shownMonth: initialDate.getMonth()
    property int shownYear: initialDate.getFullYear()
    /// The first day in the grid: the week's first day on or before the shown month's first.
    readonly property date firstShown: {
        const first = new Date(shownYear, shownMonth, 1)
        return new Date(shownYear, shownMonth, 1 - (first.getDay() - Tr.firstDayOfWeek + 7) % 7)
    }
    /// The chosen day (rangeMode: the first and the last day).
    signal picked(date start, date end)

    title: rangeMode ? (rangeStart === null ? qsTr("Başlangıç günü seçin") : qsTr("Bitiş günü seçin"))
                     : heading !== "" ? heading : qsTr("Tarih seçin")
    readonly property var monthNames: [qsTr("Ocak"), qsTr("Şubat"), qsTr("Mart"), qsTr("Nisan"),
        qsTr("Mayıs"), qsTr("Haziran"), qsTr("Temmuz"), qsTr("Ağustos"), qsTr("Eylül"),
        qsTr("Ekim"), qsTr("Kasım"), qsTr("Aralık")]
    onAboutToShow: {
        shownMonth = initialDate.getMonth()
        shownYear = initialDate.getFullYear()
    }
    onOpened: grid.forceActiveFocus()

    function dayOnly(d) { return new Date(d.getFullYear(), d.getMonth(), d.getDate()) }
    function allowed(d) {
        const day = dayOnly(d)
        return day >= dayOnly(firstDate) && day <= dayOnly(lastDate)
    }
    function step(months) {
        let m = shownMonth + months
        let y = shownYear
        while (m < 0) { m += 12; y -= 1 }
        while (m > 11) { m -= 12; y += 1 }
        shownMonth = m
        shownYear = y
    }
    function choose(d) {
        if (!allowed(d))
            return
        if (!rangeMode) {
            picked(d, d)
            close()
            return
        }
        if (rangeStart === null || d < rangeStart) {
            rangeStart = d
            return
        }
        rangeEnd = d
        picked(rangeStart, rangeEnd)
        close()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            ToolButton {
                objectName: "previousMonth"
                text: "‹"
                font.pixelSize: 20
                Accessible.name: qsTr("Önceki ay")
                onClicked: picker.step(-1)
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: picker.monthNames[picker.shownMonth] + " " + picker.shownYear
                font.weight: Font.Bold
                color: Theme.text
            }
            ToolButton {
                objectName: "nextMonth"
                text: "›"
                font.pixelSize: 20
                Accessible.name: qsTr("Sonraki ay")
                onClicked: picker.step(1)
            }
        }
        // The weekday row and the grid are laid out here rather than by Qt's calendar types:
        // those follow the computer's locale, and the days must follow the app's language
        // (names and first day of the week) whatever the computer says.
        RowLayout {
            objectName: "weekdayRow"
            Layout.fillWidth: true
            spacing: 0
            Repeater {
                model: Tr.weekdayNames
                delegate: Label {
                    required property string modelData
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    font.pixelSize: 12
                    color: Theme.mutedText
                }
            }
        }
        GridLayout {
            id: grid
            objectName: "monthGrid"
            Layout.fillWidth: true
            columns: 7
            rowSpacing: 0
            columnSpacing: 0
            focus: true
            Repeater {
                model: 42
                delegate: Label {
                    id: dayCell
                    required property int index
                    readonly property date day: new Date(picker.firstShown.getFullYear(),
                        picker.firstShown.getMonth(), picker.firstShown.getDate() + index)
                    objectName: "day" + index
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 36
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: dayCell.day.getDate()
                    // A day that cannot be picked, or of the next or last month, is muted yet
                    // readable in both looks; a pickable one of the shown month is in full text.
                    color: picker.allowed(dayCell.day) && dayCell.day.getMonth() === picker.shownMonth
                           ? Theme.text : Theme.mutedText
                    font.weight: picker.dayOnly(dayCell.day).getTime() === picker.dayOnly(new Date()).getTime()
                                 ? Font.Bold : Font.Normal
                    background: Rectangle {
                        radius: 14
                        color: picker.rangeStart !== null && picker.dayOnly(dayCell.day).getTime()
                               === picker.dayOnly(picker.rangeStart).getTime() ? Theme.accentSurface : "transparent"
                    }
                    TapHandler { onTapped: picker.choose(dayCell.day) }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            AppButton {
                objectName: "pickerCancel"
                label: qsTr("Vazgeç")
                textOnly: true
                onClicked: picker.close()
            }
        }
    }
}

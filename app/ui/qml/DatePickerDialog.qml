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
Dialog {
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
        DayOfWeekRow {
            Layout.fillWidth: true
        }
        MonthGrid {
            id: grid
            objectName: "monthGrid"
            Layout.fillWidth: true
            month: picker.shownMonth
            year: picker.shownYear
            focus: true
            delegate: Label {
                id: dayCell
                required property var model
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: dayCell.model.day
                opacity: dayCell.model.month === picker.shownMonth ? 1 : 0.35
                color: picker.allowed(dayCell.model.date) ? Theme.text : Theme.hintText
                font.weight: dayCell.model.today ? Font.Bold : Font.Normal
                background: Rectangle {
                    radius: 14
                    color: picker.rangeStart !== null && picker.dayOnly(dayCell.model.date).getTime()
                           === picker.dayOnly(picker.rangeStart).getTime() ? Theme.accentSurface : "transparent"
                }
            }
            onClicked: date => picker.choose(date)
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

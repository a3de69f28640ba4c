pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/reports" ("Raporlar"): the figures of the current business for a period or a chosen range:
// the period chips, five key-figure cards (each opens its rows), the sales trend, the five best
// sellers and the stock share per category. Owners and admins only (the route's gate). F5 or
// the refresh button reloads.
Page {
    id: screen
    objectName: "reportsScreen"
    Material.accent: Theme.accentStrong
    background: Rectangle { color: Theme.pageBackground }
    focus: true

    /// The period the screen opens on, from the route; none keeps the chosen one.
    property var initialPeriod
    /// Opened as its own route (with a way back), not as the home's money tab.
    readonly property bool standalone: Router.currentName === "/reports"
    // The key-figure grid from the page's own width, never from the layout it sizes: five cards
    // in a row on a wide window, two on a narrow one, each 1.4 times as wide as high (capped).
    readonly property real columnWidth: Math.min(width - 32, 1100)
    readonly property int kpiColumns: columnWidth >= 860 ? 5 : 2
    readonly property real kpiCellWidth: Math.floor((columnWidth - (kpiColumns - 1) * 12) / kpiColumns)
    readonly property real kpiCellHeight: Math.max(110, Math.min(kpiColumns > 2 ? 170 : 140,
        kpiCellWidth / 1.4))

    Keys.onPressed: event => {
        if (event.key === Qt.Key_F5) {
            reports.refresh()
            event.accepted = true
        }
    }

    ReportsScreenState {
        id: reports
        initialPeriod: screen.initialPeriod
    }
    ScreenRouting { holder: reports }
    // The figures are read when the screen is first shown, not when it is made: the home makes
    // its money tab's reports at start, hidden, and a report of a big ledger would hold the
    // database thread while the home's own figures wait.
    property bool readOnce: false
    function refreshWhenShown() {
        if (readOnce || !visible)
            return
        readOnce = true
        reports.refresh()
    }
    onVisibleChanged: refreshWhenShown()
    // Once the loader has put the screen in its place (a screen not yet placed counts as shown).
    Component.onCompleted: Qt.callLater(screen.refreshWhenShown) // qmllint disable type

    function openRangePicker() {
        rangePicker.rangeStart = null
        rangePicker.rangeEnd = null
        rangePicker.initialDate = reports.pickerInitialStart()
        rangePicker.open()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppBar {
            Layout.fillWidth: true
            showBack: screen.standalone
            title: qsTr("Raporlar")
            onBackRequested: Router.back()
            ToolButton {
                objectName: "refreshButton"
                text: "⟳"
                font.pixelSize: 20
                Accessible.name: qsTr("Yenile")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Yenile")
                onClicked: reports.refresh()
            }
        }

        ReportShimmer {
            objectName: "reportsLoading"
            Layout.fillWidth: true
            Layout.margins: 16
            visible: reports.loading
        }
        Item { Layout.fillHeight: true; visible: reports.loading }

        Flickable {
            id: scroller
            objectName: "reportsContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !reports.loading
            clip: true
            contentWidth: width
            contentHeight: content.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: content
                x: Math.max(16, (scroller.width - width) / 2)
                y: 16
                width: screen.columnWidth
                spacing: 24

                // ---- period bar ----
                Flickable {
                    Layout.fillWidth: true
                    implicitHeight: chips.implicitHeight
                    contentWidth: chips.implicitWidth
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    RowLayout {
                        id: chips
                        spacing: 8
                        Repeater {
                            model: reports.periodChips
                            delegate: ReportChip {
                                required property string label
                                required property bool selected
                                required property int period
                                objectName: "periodChip_" + period
                                text: label
                                checked: selected
                                onClicked: reports.choosePeriod(period)
                            }
                        }
                        ReportChip {
                            objectName: "rangeChip"
                            text: "▦  " + reports.rangeChipText
                            checked: reports.rangeChipSelected
                            onClicked: screen.openRangePicker()
                        }
                    }
                }

                // ---- key figures ----
                Flow {
                    id: kpiGrid
                    objectName: "kpiGrid"
                    Layout.fillWidth: true
                    spacing: 12
                    Repeater {
                        model: reports.kpiCards
                        delegate: ReportKpiCard {
                            required property color color
                            required property int figure
                            objectName: "kpiCard_" + figure
                            tint: color
                            width: screen.kpiCellWidth
                            height: screen.kpiCellHeight
                            onClicked: reports.openBreakdown(figure)
                        }
                    }
                }

                // ---- trend ----
                ColumnLayout {
                    objectName: "trendSection"
                    Layout.fillWidth: true
                    visible: reports.hasTrend
                    spacing: 12
                    Label { text: qsTr("Satış Trendi"); font.pixelSize: 17; font.weight: Font.DemiBold; color: Theme.text }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 232
                        radius: 12
                        color: Theme.surface
                        border.color: Theme.divider
                        ReportTrendChart {
                            anchors.fill: parent
                            anchors.margins: 16
                            reports: reports
                        }
                    }
                    RowLayout {
                        Layout.alignment: Qt.AlignHCenter
                        spacing: 24
                        RowLayout {
                            spacing: 6
                            Rectangle { implicitWidth: 12; implicitHeight: 12; radius: 3; color: reports.salesColor }
                            Label { text: qsTr("Satış"); color: Theme.text }
                        }
                        RowLayout {
                            spacing: 6
                            Rectangle { implicitWidth: 12; implicitHeight: 12; radius: 3; color: reports.paymentsColor }
                            Label { text: qsTr("Ödeme"); color: Theme.text }
                        }
                    }
                }

                // ---- best sellers ----
                ColumnLayout {
                    objectName: "topProductsSection"
                    Layout.fillWidth: true
                    visible: reports.topProducts.count > 0
                    spacing: 12
                    RowLayout {
                        Layout.fillWidth: true
                        Label { Layout.fillWidth: true; text: qsTr("En Çok Satan Ürünler"); font.pixelSize: 17; font.weight: Font.DemiBold; color: Theme.text }
                        Label { visible: text !== ""; text: reports.topProductsNote; color: Theme.mutedText; font.pixelSize: 12 }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: topColumn.implicitHeight
                        radius: 12
                        color: Theme.surface
                        border.color: Theme.divider
                        ColumnLayout {
                            id: topColumn
                            width: parent.width
                            spacing: 0
                            Repeater {
                                model: reports.topProducts
                                delegate: RowLayout {
                                    id: topRow
                                    required property int index
                                    required property int rank
                                    required property string name
                                    required property string subtitle
                                    required property string amountText
                                    Layout.fillWidth: true
                                    Layout.margins: 12
                                    spacing: 12
                                    Rectangle {
                                        implicitWidth: 32; implicitHeight: 32; radius: 16
                                        color: Qt.rgba(reports.paymentsColor.r, reports.paymentsColor.g, reports.paymentsColor.b, 0.10)
                                        Label { anchors.centerIn: parent; text: topRow.rank; font.bold: true; color: reports.paymentsColor }
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 2
                                        Label { Layout.fillWidth: true; text: topRow.name; font.weight: Font.DemiBold; color: Theme.text; elide: Text.ElideRight }
                                        Label { Layout.fillWidth: true; text: topRow.subtitle; font.pixelSize: 12; color: Theme.mutedText; elide: Text.ElideRight }
                                    }
                                    Label { text: topRow.amountText; font.bold: true; color: Theme.positive }
                                }
                            }
                        }
                    }
                }

                // ---- categories ----
                ColumnLayout {
                    objectName: "categorySection"
                    Layout.fillWidth: true
                    visible: reports.categoryShares.count > 0
                    spacing: 12
                    Label { text: qsTr("Kategori Dağılımı"); font.pixelSize: 17; font.weight: Font.DemiBold; color: Theme.text }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 24
                        ReportCategoryRing {
                            Layout.preferredWidth: 120
                            Layout.preferredHeight: 120
                            reports: reports
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            Repeater {
                                model: reports.categoryShares
                                delegate: RowLayout {
                                    id: legendRow
                                    required property string name
                                    required property string percentText
                                    required property color color
                                    Layout.fillWidth: true
                                    spacing: 8
                                    Rectangle { implicitWidth: 12; implicitHeight: 12; radius: 3; color: legendRow.color }
                                    Label { Layout.fillWidth: true; text: legendRow.name; color: Theme.text; elide: Text.ElideRight; maximumLineCount: 1 }
                                    Label { text: legendRow.percentText; font.bold: true; color: Theme.text }
                                }
                            }
                        }
                    }
                }

                // ---- nothing yet ----
                ColumnLayout {
                    objectName: "reportsEmpty"
                    Layout.fillWidth: true
                    visible: reports.showEmptyState
                    spacing: 8
                    Label { Layout.alignment: Qt.AlignHCenter; text: "▁▃▅"; font.pixelSize: 48; color: Theme.hintText }
                    Label { Layout.alignment: Qt.AlignHCenter; text: qsTr("Bu dönem için veri yok"); font.pixelSize: 16; font.weight: Font.DemiBold; color: Theme.text }
                    Label {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: qsTr("Satış ve ödeme yaptıkça raporlar burada görünecek.")
                        color: Theme.mutedText
                    }
                }
            }
        }
    }

    // While a breakdown is open, going back (Escape, Alt+Left, the back key) closes it first.
    ScreenLeaveGuard {
        active: screen.standalone
        guarding: reports.breakdownOpen
        onLeaveRequested: reports.closeBreakdown()
    }

    ReportListPage {
        anchors.fill: parent
        visible: reports.breakdownOpen
        breakdown: reports.breakdown
        z: 5
        onCloseRequested: reports.closeBreakdown()
        onEntryChosen: row => reports.openEntry(row)
    }

    DatePickerDialog {
        id: rangePicker
        rangeMode: true
        heading: qsTr("Rapor tarih aralığı")
        firstDate: reports.pickerFirstDate()
        lastDate: reports.pickerLastDate()
        onPicked: (start, end) => reports.chooseRange(start, end)
    }
}

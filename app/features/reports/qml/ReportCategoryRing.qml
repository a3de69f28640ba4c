import QtQuick
import QtCharts
import Kalvoren

// The share of the stock value per category as a ring: one section per category in the
// palette's colours, 2 units apart, a hole in the middle, no section titles.
ChartView {
    id: ring
    objectName: "categoryRing"
    required property ReportsScreenState reports

    function refill() {
        reports.fillCategoryChart(slices, Theme.pageBackground)
    }

    antialiasing: true
    legend.visible: false
    backgroundColor: "transparent"
    margins { left: 0; right: 0; top: 0; bottom: 0 }
    animationOptions: ChartView.SeriesAnimations
    animationDuration: 150

    PieSeries {
        id: slices
        size: 0.95
        holeSize: 0.52
    }
    Component.onCompleted: refill()
    Connections {
        target: ring.reports
        function onViewChanged() { ring.refill() }
    }
    Connections {
        target: Theme
        function onChanged() { ring.refill() }
    }
}

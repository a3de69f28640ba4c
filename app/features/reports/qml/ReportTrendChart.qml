import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtCharts
import Kalvoren

// The sales trend: sales (green) and payments (blue) per day, each line 3 wide with its area at
// 10 %, horizontal grid lines only, short money labels on the left and every k-th day below.
// The screen state fills the series and both axes.
ChartView {
    id: chart
    objectName: "trendChart"
    required property ReportsScreenState reports

    function refill() {
        reports.fillTrendChart(salesLine, paymentsLine, timeAxis, valueAxis)
    }

    antialiasing: true
    legend.visible: false
    backgroundColor: "transparent"
    plotAreaColor: "transparent"
    backgroundRoundness: 0
    margins { left: 0; right: 0; top: 4; bottom: 0 }
    animationOptions: ChartView.SeriesAnimations
    animationDuration: 150

    CategoryAxis {
        id: timeAxis
        labelsPosition: CategoryAxis.AxisLabelsPositionOnValue
        gridVisible: false
        lineVisible: false
        labelsColor: Theme.mutedText
        labelsFont.pixelSize: 10
    }
    CategoryAxis {
        id: valueAxis
        labelsPosition: CategoryAxis.AxisLabelsPositionOnValue
        lineVisible: false
        gridLineColor: Theme.divider
        labelsColor: Theme.mutedText
        labelsFont.pixelSize: 10
    }
    AreaSeries {
        axisX: timeAxis
        axisY: valueAxis
        color: Qt.rgba(chart.reports.salesColor.r, chart.reports.salesColor.g, chart.reports.salesColor.b, 0.10)
        borderColor: chart.reports.salesColor
        borderWidth: 3
        upperSeries: LineSeries { id: salesLine; color: chart.reports.salesColor; width: 3; pointLabelsVisible: false }
    }
    AreaSeries {
        axisX: timeAxis
        axisY: valueAxis
        color: Qt.rgba(chart.reports.paymentsColor.r, chart.reports.paymentsColor.g, chart.reports.paymentsColor.b, 0.10)
        borderColor: chart.reports.paymentsColor
        borderWidth: 3
        upperSeries: LineSeries { id: paymentsLine; color: chart.reports.paymentsColor; width: 3; pointLabelsVisible: false }
    }
    // A single day's bars carry their values above them, placed from the plot area and the
    // axes' known ranges (-0.5 to 0.5 across, 0 to the top grid line up), so each follows the
    // plot whenever it moves or is filled again.
    component BarValue: Label {
        /// Where the chart draws its plot.
        required property rect plot
        /// The top of the value axis.
        required property real axisTop
        required property real barValue
        required property string valueText
        /// The bar's middle on the time axis.
        required property real centre
        text: valueText
        color: Theme.text
        font.pixelSize: 12
        font.bold: true
        x: plot.x + (centre + 0.5) * plot.width - width / 2
        y: Math.max(0, plot.y + plot.height * (1 - (axisTop > 0 ? barValue / axisTop : 0)) - height - 4)
    }
    BarValue {
        objectName: "singleDaySalesValue"
        plot: chart.plotArea
        axisTop: chart.reports.trendTop
        visible: chart.reports.trendSingleDay
        barValue: chart.reports.singleDaySales
        valueText: chart.reports.singleDaySalesText
        centre: chart.reports.singleDayBarCentre
    }
    BarValue {
        objectName: "singleDayPaymentsValue"
        plot: chart.plotArea
        axisTop: chart.reports.trendTop
        visible: chart.reports.trendSingleDay
        barValue: chart.reports.singleDayPayments
        valueText: chart.reports.singleDayPaymentsText
        centre: -chart.reports.singleDayBarCentre
    }
    Component.onCompleted: refill()
    Connections {
        target: chart.reports
        function onViewChanged() { chart.refill() }
    }
}

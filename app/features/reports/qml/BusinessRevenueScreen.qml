pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/business-revenue" ("İşletmelerin Cirosu"): the money that came into the till and the sales
// revenue of all time of every business the user may see, one card per currency, and the list
// of the businesses to narrow the figures to one. Owners and admins only (the route's gate).
Page {
    id: screen
    objectName: "businessRevenueScreen"
    Material.accent: Theme.accentStrong
    background: Rectangle { color: Theme.pageBackground }

    BusinessRevenueState { id: revenue }
    Component.onCompleted: revenue.start()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppBar {
            Layout.fillWidth: true
            title: qsTr("İşletmelerin Cirosu")
            onBackRequested: Router.back()
        }

        BusyIndicator {
            objectName: "revenueLoading"
            Layout.alignment: Qt.AlignCenter
            Layout.fillHeight: true
            visible: revenue.status === BusinessRevenueState.LoadingBusinesses
                     || revenue.status === BusinessRevenueState.LoadingTotals
            running: visible
        }
        Label {
            objectName: "revenueStatus"
            Layout.alignment: Qt.AlignCenter
            Layout.fillHeight: true
            Layout.maximumWidth: 420
            visible: revenue.statusText !== ""
            text: revenue.statusText
            color: Theme.mutedText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }

        Flickable {
            id: scroller
            objectName: "revenueContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: revenue.status === BusinessRevenueState.Ready
            clip: true
            contentWidth: width
            contentHeight: column.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: column
                x: Math.max(16, (scroller.width - width) / 2)
                y: 16
                width: Math.min(scroller.width - 32, Theme.listMaxWidth)
                spacing: 12

                Label {
                    objectName: "revenueHeading"
                    Layout.fillWidth: true
                    text: revenue.heading
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    color: Theme.text
                    elide: Text.ElideRight
                }
                AppButton {
                    objectName: "revenueShowAll"
                    visible: revenue.narrowed
                    textOnly: true
                    label: qsTr("Tüm işletmelere dön")
                    onClicked: revenue.showAll()
                }
                Repeater {
                    model: revenue.currencyCards
                    delegate: AllTimeTotalsCard {
                        required property var model
                        Layout.fillWidth: true
                        title: model.title
                        totalText: model.totalText
                        cashText: model.cashText
                        cardText: model.cardText
                        revenueText: model.revenueText
                        showRevenue: true
                    }
                }
                Label {
                    Layout.topMargin: 16
                    text: qsTr("İşletmeler")
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    color: Theme.text
                }
                Repeater {
                    model: revenue.businesses
                    delegate: AbstractButton {
                        id: businessCard
                        required property string businessId
                        required property string name
                        required property string subtitle
                        required property bool selected
                        Layout.fillWidth: true
                        hoverEnabled: true
                        padding: 14
                        leftPadding: 16
                        Accessible.name: name
                        onClicked: revenue.selectBusiness(businessId)
                        Keys.onReturnPressed: revenue.selectBusiness(businessId)
                        background: Rectangle {
                            radius: 12
                            color: businessCard.selected ? Theme.accentSurface
                                                         : (businessCard.hovered ? Theme.pressedSurface : Theme.surface)
                            border.color: businessCard.selected ? Theme.primary : Theme.divider
                            border.width: businessCard.selected ? 2 : 1
                            FocusRing { shown: businessCard.visualFocus }
                        }
                        contentItem: RowLayout {
                            spacing: 12
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label { Layout.fillWidth: true; text: businessCard.name; color: Theme.text; font.weight: Font.DemiBold; elide: Text.ElideRight }
                                Label { Layout.fillWidth: true; text: businessCard.subtitle; color: Theme.mutedText; font.pixelSize: 12; elide: Text.ElideRight }
                            }
                            Label { text: "›"; font.pixelSize: 20; color: Theme.mutedText }
                        }
                    }
                }
                Label {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    text: qsTr("Cihazınıza eşitlenmiş kayıtlar gösterilir. Farklı para birimleri ayrı hesaplanır.")
                    color: Theme.mutedText
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/orders/route-planning": one member's dealers for one weekday. Ticking numbers a dealer in
// the order of ticking; "Kaydet" writes the plan and answers true to the route day.
Page {
    id: page
    objectName: "routePlanningScreen"
    Material.accent: Theme.accentStrong
    /// Route inputs: the weekday (1 = Monday) and whose route; empty for the signed-in user.
    property int weekday: 1
    property string memberId

    RoutePlanningState {
        id: plan
        weekday: page.weekday
        memberId: page.memberId
    }
    ScreenRouting { holder: plan }
    PromptHost { prompts: plan.prompts; currency: plan.currency; suffix: plan.currencySuffix; z: 10 }
    Component.onCompleted: plan.start()
    Keys.onEscapePressed: Router.back()

    background: Rectangle { color: Theme.pageBackground }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppBar {
            Layout.fillWidth: true
            titleObjectName: "screenTitle"
            onBackRequested: Router.back()
            title: plan.title
            Label {
                objectName: "planCount"
                visible: plan.countText.length > 0
                text: plan.countText
                font.weight: Font.Bold
                color: Theme.appBarTitleColor
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "planLoading"
                anchors.centerIn: parent
                visible: plan.loading
                running: visible
            }

            EmptyStateView {
                objectName: "planLoadError"
                anchors.fill: parent
                visible: plan.loadError.length > 0
                icon: "⚠"
                message: plan.loadError
                hasAction: true
                actionLabel: qsTr("Geri")
                onActionTriggered: Router.back()
            }

            ColumnLayout {
                objectName: "noDealersView"
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * Theme.pagePadding, Theme.formMaxWidth)
                visible: plan.noDealers
                spacing: 8
                Label { Layout.alignment: Qt.AlignHCenter; text: "⌂"; font.pixelSize: 48 }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Henüz bayiniz yok")
                    font.weight: Font.Bold
                    font.pixelSize: 18
                    color: Theme.text
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: qsTr("Rota kurmak için önce bayilerinizi ekleyin.")
                    color: Theme.mutedText
                }
            }

            ColumnLayout {
                objectName: "planList"
                anchors.fill: parent
                anchors.margins: Theme.pagePadding
                visible: !plan.loading && plan.loadError.length === 0 && !plan.noDealers
                spacing: 8

                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: plan.helpText
                    color: Theme.mutedText
                }
                SearchField {
                    objectName: "planSearch"
                    Layout.fillWidth: true
                    visible: plan.showSearch
                    hint: qsTr("Bayi ara")
                    onEdited: t => plan.searchText = t
                }
                AppListView {
                    id: dealerList
                    objectName: "planDealers"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: plan.rows
                    delegate: ItemDelegate {
                        id: row
                        required property var modelData
                        objectName: "planRow_" + row.modelData.id
                        width: ListView.view.width
                        // The holder decides the tick: a click asks it, the binding shows its answer.
                        onClicked: plan.toggle(row.modelData.id) // qmllint disable unqualified
                        contentItem: RowLayout {
                            spacing: 12
                            Rectangle {
                                implicitWidth: 28
                                implicitHeight: 28
                                radius: 14
                                color: row.modelData.ticked ? Theme.primary : "transparent"
                                Label {
                                    anchors.centerIn: parent
                                    visible: row.modelData.ticked
                                    text: row.modelData.position
                                    color: "white"
                                    font.pixelSize: 12
                                    font.weight: Font.Bold
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    Layout.fillWidth: true
                                    text: row.modelData.name
                                    elide: Text.ElideRight
                                    color: Theme.text
                                    font.pixelSize: 15
                                }
                                Label {
                                    Layout.fillWidth: true
                                    visible: row.modelData.subtitle.length > 0
                                    text: row.modelData.subtitle
                                    elide: Text.ElideRight
                                    color: Theme.mutedText
                                    font.pixelSize: 12
                                }
                            }
                            CheckBox {
                                checkable: false
                                checked: row.modelData.ticked
                                onClicked: row.clicked()
                            }
                        }
                    }
                }
                AppButton {
                    objectName: "planSave"
                    Layout.fillWidth: true
                    label: plan.hasChanges ? qsTr("Kaydet") : qsTr("Değişiklik yok")
                    iconText: "✓"
                    enabled: plan.hasChanges
                    isLoading: plan.saving
                    onClicked: plan.save()
                }
            }
        }
    }
}

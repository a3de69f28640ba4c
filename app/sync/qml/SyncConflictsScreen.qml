pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/sync-conflicts": the records of the current business that a download replaced while this
// device still had unsent changes to them or that replaced an uploaded change of this device
// made at the same time, newest first: the record's name and what was replaced, each
// acknowledged by "Onayla" (or all at once by "Tümünü Onayla") or written back as a new edit by
// "Benimkini koru". A record written for a customer or product deleted on another computer
// waits for "Müşteriyi geri getir" / "Ürünü geri getir" or "Kaydı iptal et".
Page {
    id: page
    objectName: "syncConflictsScreen"

    SyncConflictsController { id: conflicts }
    ScreenRouting { holder: conflicts }
    Component.onCompleted: conflicts.load()

    background: Rectangle { color: Theme.pageBackground }
    header: AppBar {
        showBack: Router.depth > 1
        titleObjectName: "screenTitle"
        title: qsTr("Senkron Çakışmaları")
        onBackRequested: Router.back()
        AppButton {
            objectName: "acknowledgeAll"
            visible: conflicts.showsAcknowledgeAll
            textOnly: true
            label: qsTr("Tümünü Onayla")
            Material.foreground: Theme.appBarForeground
            onClicked: conflicts.acknowledgeAll()
        }
    }

    BusyIndicator {
        objectName: "conflictsLoading"
        anchors.centerIn: parent
        visible: conflicts.state === SyncConflictsController.Loading
        running: visible
    }

    EmptyStateView {
        objectName: "conflictsEmpty"
        anchors.fill: parent
        visible: conflicts.state === SyncConflictsController.Empty
        icon: "✓"
        title: qsTr("Çakışma yok")
        message: qsTr("Tüm veriler tutarlı. Farklı cihazlardaki değişiklikler çakıştığında burada görünür.")
    }

    ColumnLayout {
        anchors.fill: parent
        visible: conflicts.state === SyncConflictsController.Listed
        spacing: 0

        Rectangle {
            objectName: "conflictsBand"
            Layout.fillWidth: true
            implicitHeight: bandText.implicitHeight + 24
            color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.15)
            Label {
                id: bandText
                anchors.fill: parent
                anchors.margins: 12
                anchors.leftMargin: Theme.pagePadding
                anchors.rightMargin: Theme.pagePadding
                wrapMode: Text.WordWrap
                verticalAlignment: Text.AlignVCenter
                color: Theme.warningText
                // Only records for deleted customers or products are listed: nothing was
                // replaced, each waits for its own choice.
                text: conflicts.showsAcknowledgeAll
                    ? qsTr("Bu kayıtlar başka bir cihazda güncellendiği için bu cihazdaki kaydedilmemiş değişiklikleriniz sunucudaki sürümle değiştirildi. İnceleyip onaylayın.")
                    : qsTr("Bu kayıtlar başka bir cihazda silinmiş müşteriler ya da ürünler için yazıldı. Her biri için silineni geri getirin ya da kaydı iptal edin.")
            }
        }

        AppListView {
            id: list
            objectName: "conflictList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.maximumWidth: Theme.listMaxWidth
            Layout.alignment: Qt.AlignHCenter
            clip: true
            topMargin: 12
            bottomMargin: 12
            spacing: 8
            model: conflicts.conflicts
            activeFocusOnTab: true
            delegate: Rectangle {
                id: card
                required property string conflictId
                required property string title
                required property string serverDate
                required property string recordText
                required property string changesText
                required property bool asksDeletedParent
                required property string bringBackLabel
                width: ListView.view.width - 2 * Theme.pagePadding
                x: Theme.pagePadding
                implicitHeight: cardRow.implicitHeight + 24
                radius: Theme.cornerRadius
                color: Theme.surface
                border.color: Theme.divider

                RowLayout {
                    id: cardRow
                    x: 12
                    y: 12
                    width: card.width - 24
                    spacing: 12
                    Label {
                        Layout.alignment: Qt.AlignTop
                        text: "⚠"
                        font.pixelSize: 22
                        color: Theme.warningText
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Label {
                            Layout.fillWidth: true
                            text: card.title
                            font.weight: Font.DemiBold
                            font.pixelSize: 16
                            color: Theme.text
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            text: card.serverDate
                            color: Theme.mutedText
                            wrapMode: Text.WordWrap
                        }
                        Label {
                            objectName: "conflictRecord_" + card.conflictId
                            Layout.fillWidth: true
                            text: card.recordText
                            color: Theme.mutedText
                            wrapMode: Text.WrapAnywhere
                        }
                        Label {
                            objectName: "conflictChanges_" + card.conflictId
                            Layout.fillWidth: true
                            visible: card.changesText.length > 0
                            text: card.changesText
                            color: Theme.text
                            wrapMode: Text.WordWrap
                        }
                    }
                    AppButton {
                        objectName: "bringBack_" + card.conflictId
                        Layout.alignment: Qt.AlignVCenter
                        visible: card.asksDeletedParent
                        textOnly: true
                        label: card.bringBackLabel
                        onClicked: conflicts.bringBack(card.conflictId)
                    }
                    AppButton {
                        objectName: "cancelRecord_" + card.conflictId
                        Layout.alignment: Qt.AlignVCenter
                        visible: card.asksDeletedParent
                        textOnly: true
                        label: qsTr("Kaydı iptal et")
                        onClicked: conflicts.cancelRecord(card.conflictId)
                    }
                    AppButton {
                        objectName: "keepMine_" + card.conflictId
                        Layout.alignment: Qt.AlignVCenter
                        visible: card.changesText.length > 0 && !card.asksDeletedParent
                        textOnly: true
                        label: qsTr("Benimkini koru")
                        onClicked: conflicts.keepMine(card.conflictId)
                    }
                    AppButton {
                        objectName: "acknowledge_" + card.conflictId
                        Layout.alignment: Qt.AlignVCenter
                        visible: !card.asksDeletedParent
                        textOnly: true
                        iconText: "✓"
                        label: qsTr("Onayla")
                        onClicked: conflicts.acknowledge(card.conflictId)
                    }
                }
            }
        }
    }
}

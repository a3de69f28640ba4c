pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/ocr/review": the records of a photo reading as swipeable pages, one RecordReviewPage per
// record, each saved as a credit sale. The title bar's "Ürün Ekle" adds a line by hand to the
// record on show. While a page saves, the screen may not be left.
Page {
    id: page
    objectName: "photoReviewScreen"
    Material.accent: Theme.primary

    OcrReviewScreenState { id: review }
    // Leaving while a save runs would lose its answer and let a new page write the record again.
    LeaveGuard { active: review.saving }
    PromptHost { prompts: review.prompts; currency: review.currency; suffix: review.currencySuffix }
    Connections {
        target: review
        function onReturnToStart() {
            while (Router.depth > 1)
                Router.pop()
        }
        function onNavigate(route, argument) { Router.push(route, argument) }
        function onRecordsChanged() { page.followCurrent() }
    }
    function followCurrent() {
        if (review.hasRecords && swipe.currentIndex !== review.currentIndex)
            swipe.setCurrentIndex(review.currentIndex)
    }
    Component.onCompleted: followCurrent()

    background: Rectangle { color: Theme.pageBackground }
    header: ToolBar {
        visible: review.hasRecords
        Material.foreground: Theme.appBarForeground
        background: Rectangle { color: Theme.appBarBackground }
        implicitHeight: 56
        RowLayout {
            anchors.fill: parent
            anchors.rightMargin: 8
            ToolButton {
                objectName: "backButton"
                text: "←"
                font.pixelSize: 22
                Accessible.name: qsTr("Geri")
                onClicked: Router.back()
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    objectName: "screenTitle"
                    Layout.fillWidth: true
                    text: review.title
                    elide: Text.ElideRight
                    font.pixelSize: Theme.appBarTitleSize
                    font.weight: Theme.appBarTitleWeight
                    color: Theme.appBarTitleColor
                }
                Label {
                    objectName: "screenSubtitle"
                    visible: review.subtitle !== ""
                    text: review.subtitle
                    color: Theme.appBarTitleColor
                    opacity: 0.8
                }
            }
            ToolButton {
                objectName: "addLineButton"
                text: "+"
                font.pixelSize: 24
                Accessible.name: qsTr("Ürün Ekle")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Ürün Ekle")
                onClicked: addDialog.openFor(review.currentIndex)
            }
        }
    }

    Label {
        objectName: "noRecordsText"
        anchors.centerIn: parent
        visible: !review.hasRecords
        text: qsTr("İşlenecek veri bulunamadı")
        color: Theme.mutedText
    }

    SwipeView {
        id: swipe
        objectName: "reviewPages"
        anchors.fill: parent
        visible: review.hasRecords
        clip: true
        onCurrentIndexChanged: if (currentIndex >= 0) review.currentIndex = currentIndex
        Repeater {
            model: review.pages
            delegate: RecordReviewPage {
                required property string recordKey
                screen: review
                key: recordKey
            }
        }
    }

    ReviewAddLineDialog { id: addDialog; screen: review }
}

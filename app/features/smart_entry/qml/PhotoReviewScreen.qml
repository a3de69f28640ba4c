pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kalvoren

// "/ocr/review": the records of a photo reading as swipeable pages, one RecordReviewPage per
// record, each saved as a credit sale. The title bar's "Ürün Ekle" adds a line by hand to the
// record on show. While a page saves, the screen may not be left.
Page {
    id: page
    objectName: "photoReviewScreen"
    Material.accent: Theme.accentStrong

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
    header: AppBar {
        visible: review.hasRecords
        titleObjectName: "screenTitle"
        subtitleObjectName: "screenSubtitle"
        title: review.title
        subtitle: review.subtitle
        onBackRequested: Router.back()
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

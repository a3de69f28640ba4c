import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Pdf as Pdf
import Kalvoren

// A customer's statement as the PDF it is saved and printed as: the pages, an action bar under
// them (print when a printer is installed, save to the Desktop), a progress indicator while it
// renders and the failure text in place of the pages when it cannot be made.
Page {
    id: page
    objectName: "statementPreviewScreen"
    Material.accent: Theme.accentStrong
    property string customerId
    /// The options sheet's choices (StatementOptions in its argument form).
    property var options: ({})
    /// Shown over the customer page: back closes it instead of leaving the route.
    property bool embedded: false
    signal finished()

    function goBack() {
        if (page.embedded)
            page.finished()
        else
            Router.back()
    }

    StatementPreviewState { id: preview; customerId: page.customerId; options: page.options }
    ScreenRouting { holder: preview }

    Keys.onEscapePressed: page.goBack()
    focus: true
    // Over the customer page, the app's back (Escape, Alt+Left, the mouse's back button)
    // closes the preview and leaves the customer page where it was.
    LeaveGuard {
        active: page.embedded
        onLeaveRequested: page.finished()
    }

    background: Rectangle { color: Theme.pageBackground }
    header: AppBar {
        backObjectName: "statementBack"
        titleObjectName: "statementTitle"
        title: preview.title
        onBackRequested: page.goBack()
    }

    Pdf.PdfDocument {
        id: document
        source: preview.documentUrl
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Pdf.PdfMultiPageView {
                id: pages
                objectName: "statementPages"
                anchors.fill: parent
                visible: preview.view === StatementPreviewState.Shown
                document: document
            }
            BusyIndicator {
                objectName: "statementRendering"
                anchors.centerIn: parent
                running: preview.view === StatementPreviewState.Rendering
                visible: running
            }
            Label {
                objectName: "statementFailure"
                visible: preview.view === StatementPreviewState.Failed
                anchors.fill: parent
                anchors.margins: 24
                text: preview.failureText
                color: Theme.text
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.divider
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: actions.implicitHeight + 24
            color: Theme.surface
            RowLayout {
                id: actions
                anchors.fill: parent
                anchors.margins: 12
                spacing: 12
                Label {
                    Layout.fillWidth: true
                    text: document.pageCount > 0
                        ? Tr.count("{0} sayfa", document.pageCount, Tr.language) : ""
                    color: Theme.mutedText
                    elide: Text.ElideRight
                }
                AppButton {
                    objectName: "statementPrint"
                    visible: preview.canPrint
                    enabled: preview.view === StatementPreviewState.Shown && !preview.busy
                    outlined: true
                    label: qsTr("Yazdır")
                    iconText: "▤"
                    onClicked: preview.printDocument()
                }
                AppButton {
                    objectName: "statementSave"
                    enabled: preview.view === StatementPreviewState.Shown
                    isLoading: preview.busy
                    label: qsTr("Masaüstüne kaydet")
                    iconText: "↓"
                    onClicked: preview.save()
                }
            }
        }
    }
}

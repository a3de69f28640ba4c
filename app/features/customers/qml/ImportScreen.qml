import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Kalvoren

// The owner brings many customers or products at once from a CSV or JSON file: the format
// with its templates, the picked file's preview (valid records and errors) and the one button
// that writes them all or none. Everything it shows comes from ImportScreenState.
Page {
    id: page
    objectName: "importScreen"
    Material.accent: Theme.accentStrong

    /// "customers" or "products".
    property string kind: "customers"

    ImportScreenState { id: importState; kindName: page.kind }
    ScreenRouting { holder: importState }
    // Going back is blocked while a file is read or written.
    ScreenLeaveGuard { guarding: importState.busy }

    function goBack() {
        if (!importState.busy)
            Router.back()
    }
    Keys.onEscapePressed: page.goBack()

    background: Rectangle { color: Theme.pageBackground }
    header: AppBar {
        backObjectName: "importBack"
        backEnabled: !importState.busy
        titleObjectName: "importTitle"
        title: importState.title
        onBackRequested: page.goBack()
    }

    Label {
        objectName: "ownerOnly"
        visible: !importState.ownerMayImport
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.pagePadding, Theme.formMaxWidth)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: Theme.text
        text: importState.ownerOnlyText
    }

    FormPage {
        id: body
        anchors.fill: parent
        visible: importState.ownerMayImport
        maxContentWidth: Theme.listMaxWidth
        spacing: 12

        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: Theme.text
            text: importState.introText
        }
        Label {
            Layout.fillWidth: true
            font.weight: Font.DemiBold
            color: Theme.text
            text: qsTr("CSV:")
        }
        ImportTemplateText {
            objectName: "csvTemplate"
            Layout.fillWidth: true
            text: importState.csvTemplate
        }
        Label {
            Layout.fillWidth: true
            font.weight: Font.DemiBold
            color: Theme.text
            text: qsTr("JSON:")
        }
        ImportTemplateText {
            objectName: "jsonTemplate"
            Layout.fillWidth: true
            text: importState.jsonTemplate
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            AppButton {
                objectName: "copyTemplate"
                outlined: true
                label: qsTr("Şablonu kopyala")
                onClicked: importState.copyTemplate()
            }
            AppButton {
                objectName: "chooseFile"
                label: qsTr("CSV veya JSON dosyası seç")
                enabled: !importState.busy
                onClicked: if (FileDialogs.ready()) fileDialog.open()
            }
        }
        ProgressBar {
            objectName: "importProgress"
            Layout.fillWidth: true
            visible: importState.busy
            indeterminate: true
        }
        // The imported customers going up to the backend, for a large file.
        UploadProgressBar { Layout.fillWidth: true }
        Label {
            objectName: "fileName"
            Layout.fillWidth: true
            visible: importState.fileName !== ""
            elide: Text.ElideMiddle
            color: Theme.mutedText
            text: importState.fileName
        }
        Label {
            objectName: "importError"
            Layout.fillWidth: true
            visible: importState.error !== ""
            wrapMode: Text.WordWrap
            color: Theme.error
            text: importState.error
        }

        ColumnLayout {
            objectName: "preview"
            Layout.fillWidth: true
            visible: importState.hasPreview
            spacing: 8
            Label {
                objectName: "previewSummary"
                Layout.fillWidth: true
                font.weight: Font.DemiBold
                color: Theme.text
                text: importState.previewSummary
            }
            Repeater {
                model: importState.previewErrors
                Label {
                    required property string modelData
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    color: Theme.error
                    text: modelData
                }
            }
            Label {
                Layout.fillWidth: true
                visible: importState.moreErrorsNote !== ""
                wrapMode: Text.WordWrap
                color: Theme.error
                text: importState.moreErrorsNote
            }
            Repeater {
                model: importState.previewRecords
                ColumnLayout {
                    required property string title
                    required property string detail
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        color: Theme.text
                        text: parent.title
                    }
                    Label {
                        Layout.fillWidth: true
                        visible: text !== ""
                        wrapMode: Text.WordWrap
                        color: Theme.mutedText
                        text: parent.detail
                    }
                }
            }
            Label {
                Layout.fillWidth: true
                visible: importState.moreRecordsNote !== ""
                color: Theme.mutedText
                text: importState.moreRecordsNote
            }
            AppButton {
                objectName: "importRecords"
                Layout.fillWidth: true
                label: importState.importLabel
                enabled: importState.canImport
                isLoading: importState.busy
                onClicked: importState.importRecords()
            }
        }
    }

    FileDialog {
        id: fileDialog
        currentFolder: FileFolders.documents
        parentWindow: page.Window.window
        title: qsTr("CSV veya JSON dosyası seç")
        nameFilters: [qsTr("CSV veya JSON") + " (*.csv *.json)"]
        onAccepted: importState.readFile(selectedFile)
    }
}

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/notes" ("Notlar"): the business's short notes, pinned ones first; a card opens its editor,
// its menu pins or deletes it.
Page {
    id: page
    objectName: "notesScreen"
    Material.accent: Theme.accentStrong

    NotesScreenState {
        id: notesState
        onNoteSaved: editor.close()
    }
    ScreenRouting { holder: notesState }
    PromptHost { prompts: notesState.prompts; currency: notesState.currency; suffix: notesState.currencySuffix; z: 10 }
    Component.onCompleted: Qt.callLater(notesState.open) // qmllint disable type

    background: Rectangle { color: Theme.pageBackground }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        AppBar {
            Layout.fillWidth: true
            title: qsTr("Notlar")
            onBackRequested: Router.back()
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            BusyIndicator {
                anchors.centerIn: parent
                running: notesState.loading
                visible: running
            }
            EmptyStateView {
                objectName: "notesEmpty"
                anchors.fill: parent
                visible: notesState.empty
                icon: "✐"
                title: "Henüz not yok"
                message: "İlk notunuzu ekleyerek başlayın"
                actionLabel: "Not Ekle"
                hasAction: true
                onActionTriggered: editor.add()
            }
            EmptyStateView {
                objectName: "notesError"
                anchors.fill: parent
                visible: notesState.failed
                icon: "⚠"
                title: "Bir hata oluştu"
                message: notesState.errorText
                actionLabel: "Tekrar Dene"
                hasAction: true
                onActionTriggered: notesState.reload()
            }
            Flickable {
                id: flick
                objectName: "notesList"
                anchors.fill: parent
                visible: !notesState.loading && !notesState.empty && !notesState.failed
                contentHeight: sections.implicitHeight + 112
                clip: true
                ScrollBar.vertical: ScrollBar {}
                ColumnLayout {
                    id: sections
                    x: (flick.width - width) / 2
                    y: 16
                    width: Math.min(flick.width - 32, Theme.listMaxWidth)
                    spacing: 12
                    Label {
                        visible: notesState.pinnedNotes.count > 0
                        text: qsTr("Sabitlenmiş")
                        font.weight: Font.Bold
                        color: Theme.mutedText
                    }
                    Repeater {
                        model: notesState.pinnedNotes
                        delegate: NoteCard {
                            Layout.fillWidth: true
                            onOpenRequested: editor.edit(noteId, title, content, colorText)
                            onPinRequested: notesState.togglePin(noteId)
                            onDeleteRequested: notesState.deleteNote(noteId)
                        }
                    }
                    Item { visible: notesState.pinnedNotes.count > 0; implicitHeight: 8 }
                    Label {
                        visible: notesState.otherNotes.count > 0
                        text: qsTr("Notlar")
                        font.weight: Font.Bold
                        color: Theme.mutedText
                    }
                    Repeater {
                        model: notesState.otherNotes
                        delegate: NoteCard {
                            Layout.fillWidth: true
                            onOpenRequested: editor.edit(noteId, title, content, colorText)
                            onPinRequested: notesState.togglePin(noteId)
                            onDeleteRequested: notesState.deleteNote(noteId)
                        }
                    }
                }
            }
        }
    }

    AppButton {
        objectName: "addNoteButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        iconText: "+"
        label: qsTr("Not Ekle")
        onClicked: editor.add()
    }

    NoteEditorSheet {
        id: editor
        notes: notesState
    }
}

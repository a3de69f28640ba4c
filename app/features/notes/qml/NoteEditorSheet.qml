pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "Yeni Not" and "Notu Düzenle": a title, the content and a colour of the palette. The holder
// refuses a blank title and closes the sheet once the note is written.
BottomSheet {
    id: sheet
    objectName: "noteEditorSheet"
    required property NotesScreenState notes
    property string noteId: ""
    property string chosenColor: "#FFFFFF"
    initialFocus: titleField.input

    function add() {
        fill("", "", "", "#FFFFFF")
        open()
    }
    function edit(id, title, content, color) {
        fill(id, title, content, color)
        open()
    }
    function fill(id, title, content, color) {
        done = false
        noteId = id
        titleField.text = title
        contentField.text = content
        chosenColor = color
    }
    function save() {
        sheet.notes.saveNote(noteId, titleField.text, contentField.text, chosenColor)
    }

    RowLayout {
        x: 20
        width: sheet.width - 40
        Label {
            Layout.fillWidth: true
            text: sheet.noteId === "" ? qsTr("Yeni Not") : qsTr("Notu Düzenle")
            font.pixelSize: 20
            font.weight: Font.Bold
            color: Theme.text
        }
        ToolButton {
            text: "✕"
            Accessible.name: qsTr("Kapat")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Kapat")
            onClicked: sheet.close()
        }
    }
    LabeledTextField {
        id: titleField
        objectName: "noteTitleField"
        x: 20
        width: sheet.width - 40
        label: qsTr("Başlık")
        onSubmitted: sheet.save()
    }
    LabeledTextField {
        id: contentField
        objectName: "noteContentField"
        x: 20
        width: sheet.width - 40
        label: qsTr("İçerik")
        maxLines: 4
    }
    Label { x: 20; text: qsTr("Renk"); color: Theme.mutedText }
    Row {
        x: 20
        spacing: 8
        Repeater {
            model: sheet.notes.palette
            delegate: Rectangle {
                id: swatch
                required property string modelData
                width: 36; height: 36; radius: 18
                color: sheet.notes.parseNoteColor(modelData)
                border.width: sheet.chosenColor === modelData ? 2 : 1
                border.color: sheet.chosenColor === modelData ? Theme.primary : Theme.divider
                Label { anchors.centerIn: parent; visible: sheet.chosenColor === swatch.modelData; text: "✓"; color: Theme.accentText }
                MouseArea { anchors.fill: parent; onClicked: sheet.chosenColor = swatch.modelData }
            }
        }
    }
    AppButton {
        objectName: "saveNote"
        x: 20
        width: sheet.width - 40
        label: sheet.noteId === "" ? qsTr("Kaydet") : qsTr("Güncelle")
        onClicked: sheet.save()
    }
}

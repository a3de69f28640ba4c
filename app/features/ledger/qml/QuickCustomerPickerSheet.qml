import QtQuick
import QtQuick.Controls
import Kalvoren

// Quick entry's customer choice: a customer (map), {"newName": ...} for a typed new name,
// "tum_bilgiler" for the full form, or null when dismissed.
BottomSheet {
    id: sheet
    objectName: "quickCustomerPickerSheet"
    maxShare: 0.85
    QuickCustomerPickerState { id: picker }
    Component.onCompleted: picker.start()
    initialFocus: search

    AppTextField {
        id: search
        x: 16
        width: sheet.width - 32
        placeholderText: picker.hint
        leftPadding: 40
        onTextEdited: picker.searchText = text
        onAccepted: {
            const answer = picker.doneAction()
            if (answer !== null && answer !== undefined)
                sheet.finish(answer)
        }
        Label { x: 12; anchors.verticalCenter: parent.verticalCenter; text: "⌕"; color: Theme.mutedText }
    }
    SheetEntry {
        objectName: "offerNewName"
        visible: picker.offerNewName
        iconText: "+"
        title: picker.offerTitle
        subtitle: qsTr("Yeni müşteri, hemen seçili gelir")
        onClicked: sheet.finish(picker.newNameRequest())
    }
    Label {
        visible: picker.showEmptyLine
        width: sheet.width
        horizontalAlignment: Text.AlignHCenter
        text: qsTr("Defterde henüz müşteri yok. Adını yazın, tek dokunuşla ekleyin.")
        color: Theme.mutedText
        wrapMode: Text.Wrap
        padding: 16
    }
    LedgerButton {
        x: 16
        flat: true
        text: qsTr("Telefon ve adresle ekle")
        onClicked: sheet.finish("tum_bilgiler")
    }
    Repeater {
        model: picker.matches
        SheetEntry {
            required property int index
            required property string name
            required property string balanceText
            iconText: Formatting.initialOf(name)
            title: name
            subtitle: balanceText
            // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
            onClicked: sheet.finish(picker.chooseRow(index)) // qmllint disable unqualified
        }
    }
}

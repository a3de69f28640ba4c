import QtQuick
import QtQuick.Layouts
import Kalvoren

// The choice between registering with a mobile number and with an e-mail address: two cards,
// exactly one chosen. Choosing a card reports its kind ("telefon" or "eposta").
//   IdentityKindSwitch { kind: form.kind; onKindChosen: k => form.kind = k }
RowLayout {
    id: root

    /// The chosen kind: "telefon" or "eposta".
    property string kind: "telefon"
    signal kindChosen(string kind)

    spacing: 12

    ChoiceCard {
        objectName: "kindPhone"
        Layout.fillWidth: true
        text: qsTr("Cep telefonu (Türkiye)")
        glyph: "☎"
        chosen: root.kind === "telefon"
        onClicked: root.kindChosen("telefon")
    }
    ChoiceCard {
        objectName: "kindEmail"
        Layout.fillWidth: true
        text: qsTr("E-posta")
        glyph: "✉"
        chosen: root.kind === "eposta"
        onClicked: root.kindChosen("eposta")
    }
}

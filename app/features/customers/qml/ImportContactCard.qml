import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The customer list's invitation to add customers from the address book. It shows only where
// an address book exists and until the user closes it for good.
//   ImportContactCard { wholesale: session.wholesale; onChooseRequested: Router.push(...) }
Rectangle {
    id: card
    objectName: "importContactCard"

    /// The business works in wholesale mode: the card speaks of dealers.
    property bool wholesale: false
    /// The card may show (an address book exists and the card was not closed for good).
    readonly property bool shown: cardState.shown
    /// An address book can be read here.
    readonly property bool available: cardState.available

    /// "Rehberden Seç" was pressed.
    signal chooseRequested()

    ImportContactCardState { id: cardState; wholesale: card.wholesale }

    visible: shown
    color: Theme.accentSurface
    radius: Theme.cornerRadius
    implicitHeight: column.implicitHeight + 24

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 6
        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            font.weight: Font.DemiBold
            color: Theme.text
            text: cardState.title
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: Theme.mutedText
            text: qsTr("Tek tek yazmayın: kişileri seçin, adı ve telefonuyla kaydedilsin.")
        }
        RowLayout {
            spacing: 8
            AppButton {
                label: qsTr("Rehberden Seç")
                onClicked: card.chooseRequested()
            }
            AppButton {
                textOnly: true
                label: qsTr("Kapat")
                onClicked: cardState.close()
            }
        }
    }
}

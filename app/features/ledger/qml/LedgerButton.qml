import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kalvoren

// A plain Material button of the ledger screens whose caption the caller gives as it is shown
// (an amount, a customer's name, an already translated text), unlike AppButton, which
// translates its label. Like AppButton it shows the focus ring while it holds the keyboard
// focus, and Enter or Return press it as Space does.
//   LedgerButton { text: modelData.label; onClicked: quick.addQuickAmount(modelData.value) }
Button {
    id: button
    font.capitalization: Font.MixedCase
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: event => { event.accepted = true; if (!event.isAutoRepeat) button.clicked() }
    Keys.onEnterPressed: event => { event.accepted = true; if (!event.isAutoRepeat) button.clicked() }
    FocusRing {
        shown: button.visualFocus
        anchors.topMargin: button.topInset - gap
        anchors.bottomMargin: button.bottomInset - gap
        radius: 6
    }
}

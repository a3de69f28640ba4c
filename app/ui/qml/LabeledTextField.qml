import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// A text field with its label above it and its validation message below. Label, hint and the
// validator's messages are Turkish keys, translated here. Factories: PhoneField,
// MultilineField, EmailField, PasswordField. A message can also come from a state holder
// (`errorMessage`), so a rule checked in C++ shows next to its field and goes once the holder
// clears it. Tab and Backtab always move the focus, in a multi-line field too (a tab character
// is never typed); Enter in a one-line field, or Ctrl+Enter in a multi-line one, emits
// `submitted`, and a one-line field leaves an unused Enter to the page (FormPage saves with it).
//
//   LabeledTextField { id: name; label: qsTr("Ad Soyad"); validator: t => t ? "" : "Ad zorunludur" }
//   if (name.validate()) save(name.text)
//   LabeledTextField { label: qsTr("Müşteri Adı *"); errorMessage: form.nameError }
ColumnLayout {
    id: root
    spacing: 8

    /// Keys of the label above and the hint inside the empty field.
    property string label
    property string hint
    /// The field's text.
    property alias text: field.text
    /// Password mode: the text is hidden until the eye is pressed; always one line.
    property bool obscure: false
    /// Lines of the field (1 unless set); forced to 1 in password mode.
    property int maxLines: 1
    /// Keyboard kind: "text", "multiline", "number", "phone", "email" or "visiblePassword".
    property string keyboardKind: "text"
    /// The input formatter run after every edit: "phone", "money", "signedMoney" (an amount that
    /// may be below zero), "upperCase" or "" for none. A money field also shows the money
    /// reader's refusal of unreadable text next to it.
    property string formatter: ""
    /// A glyph before the text; empty for none.
    property string prefixIcon
    /// Checks the text: gives a message key, or "" (or nothing) when valid.
    property var validator: null
    /// A message from the caller, already translated (a holder's per-field error); shown below
    /// the field in place of the validator's message while it is not empty.
    property string errorMessage: ""
    /// The validation message on show (translated), empty when valid.
    readonly property string errorText: moneyRefusal !== "" ? moneyRefusal
                                        : errorMessage !== "" ? errorMessage : shownError
    /// The money reader's refusal of the text (translated); "" for other fields.
    readonly property string moneyRefusal: formatter === "money" || formatter === "signedMoney"
                                           ? (Formatting.moneyError(field.text, Tr.language)) : ""
    /// Marks the field's whole block (label, input, message) for FormPage's scrolling.
    readonly property bool isFormField: true
    /// Whether the text is hidden now.
    property bool obscured: obscure
    readonly property bool multiLine: !obscure && maxLines > 1
    readonly property Item input: multiLine ? area : field

    property string shownError: ""

    /// The text on every edit.
    signal edited(string text)
    /// The keyboard's action key.
    signal submitted()

    /// Runs the validator and shows its message; true when valid.
    function validate() {
        // A plain function held in a var property: called through a local so it is a call of a
        // function value, not of a property that may not be one.
        const check = root.validator
        const key = check ? check(root.multiLine ? area.text : field.text) : ""
        shownError = key ? Tr.t(key) : ""
        return shownError === ""
    }
    function forceActiveFocus() { input.forceActiveFocus() }
    function moveFocus(event, forward) {
        event.accepted = true
        const next = input.nextItemInFocusChain(forward)
        if (next && next !== input)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    Label {
        objectName: "fieldLabel"
        text: Tr.text(root.label, Tr.language)
        visible: root.label !== ""
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: Theme.text
        Accessible.ignored: true
    }

    AppTextField {
        id: field
        objectName: "fieldInput"
        visible: !root.multiLine
        Layout.fillWidth: true
        placeholderText: Tr.text(root.hint, Tr.language)
        echoMode: root.obscure && root.obscured ? TextInput.Password : TextInput.Normal
        leftPadding: root.prefixIcon !== "" ? 44 : 12
        rightPadding: root.obscure ? 48 : 12
        font.pixelSize: 16
        inputMethodHints: root.keyboardKind === "number" ? Qt.ImhFormattedNumbersOnly
                        : root.keyboardKind === "phone" ? Qt.ImhDialableCharactersOnly
                        : root.keyboardKind === "email" ? Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        : root.keyboardKind === "visiblePassword" ? Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                        : Qt.ImhNone
        Accessible.role: Accessible.EditableText
        Accessible.name: Tr.text(root.label, Tr.language)
        onTextEdited: {
            if (root.formatter !== "")
                Formatting.applyTo(field, root.formatter)
            root.edited(text)
        }
        onAccepted: root.submitted()

        Label {
            visible: root.prefixIcon !== ""
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: root.prefixIcon
            font.pixelSize: 22
            color: Theme.mutedText
        }
        ToolButton {
            objectName: "obscureToggle"
            visible: root.obscure
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48
            text: root.obscured ? "◉" : "○"
            font.pixelSize: 22
            Material.foreground: Theme.mutedText
            ToolTip.visible: hovered
            ToolTip.text: Tr.text("Şifreyi göster/gizle", Tr.language)
            onClicked: root.obscured = !root.obscured
        }
    }

    AppTextArea {
        id: area
        objectName: "fieldArea"
        visible: root.multiLine
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(implicitHeight, root.maxLines * 22 + topPadding + bottomPadding)
        placeholderText: Tr.text(root.hint, Tr.language)
        text: field.text
        wrapMode: TextEdit.Wrap
        font.pixelSize: 16
        Accessible.name: Tr.text(root.label, Tr.language)
        onTextChanged: if (root.multiLine && field.text !== text) field.text = text
        onActiveFocusChanged: if (!activeFocus) root.edited(text)
        // A tab character typed into a note traps keyboard users: Tab leaves the field instead.
        Keys.onTabPressed: event => root.moveFocus(event, true)
        Keys.onBacktabPressed: event => root.moveFocus(event, false)
        Keys.onPressed: event => {
            if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                    && (event.modifiers & Qt.ControlModifier)) {
                event.accepted = true
                root.edited(text)
                root.submitted()
            }
        }
    }

    Label {
        objectName: "fieldError"
        visible: root.errorText !== ""
        text: root.errorText
        color: root.Material.color(Material.Red)
        font.pixelSize: 12
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}

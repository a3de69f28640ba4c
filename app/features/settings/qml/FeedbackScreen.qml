pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/settings/geri-bildirim": a suggestion, a fault, praise or anything else, sent straight to
// the makers. The form holds every rule; a message that cannot be sent stays in the field.
Page {
    id: page
    objectName: "feedbackScreen"

    FeedbackForm {
        id: form
        onSent: Router.back()
    }

    background: Rectangle { color: Theme.pageBackground }
    header: AppBar {
        showBack: Router.depth > 1
        title: qsTr("Öneri / Şikayet")
        onBackRequested: Router.back()
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight + 2 * Theme.pagePadding
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: Math.max(Theme.pagePadding, (flick.width - width) / 2)
            y: Theme.pagePadding
            width: Math.min(flick.width - 2 * Theme.pagePadding, Theme.formMaxWidth)
            spacing: 16

            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: Theme.text
                text: qsTr("Uygulamayı sizin için geliştiriyoruz. Aklınıza takılan, eksik bulduğunuz ya da sevdiğiniz her şeyi yazın; mesajlarınızı bizzat okuyoruz.")
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: [ { key: "oneri", label: qsTr("Öneri"), glyph: "✎" },
                             { key: "hata", label: qsTr("Sorun / Hata"), glyph: "⚠" },
                             { key: "begeni", label: qsTr("Beğendiğim"), glyph: "♥" },
                             { key: "diger", label: qsTr("Diğer"), glyph: "…" } ]
                    delegate: ChoiceCard {
                        required property var modelData
                        objectName: "feedbackKind_" + modelData.key
                        text: modelData.glyph + "  " + modelData.label
                        chosen: form.category === modelData.key
                        onClicked: form.category = modelData.key
                    }
                }
            }
            AppTextArea {
                id: messageField
                objectName: "feedbackMessage"
                Layout.fillWidth: true
                Layout.preferredHeight: 160
                wrapMode: TextEdit.Wrap
                placeholderText: form.hint
                text: form.message
                // The form keeps at most 2000 characters; the field shows what it keeps.
                onTextChanged: form.message = text
                background: Rectangle {
                    radius: Theme.cornerRadius
                    color: Theme.surface
                    border.color: messageField.activeFocus ? Theme.primary : Theme.fieldBorder
                }
            }
            Label {
                Layout.alignment: Qt.AlignRight
                text: form.message.length + " / 2000"
                font.pixelSize: 12
                color: Theme.mutedText
            }
            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label { text: qsTr("Bana dönüş yapabilirsiniz"); color: Theme.text; font.pixelSize: 15 }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: qsTr("Hesabınızdaki telefon veya e-posta ile ulaşırız")
                        color: Theme.mutedText
                        font.pixelSize: 12
                    }
                }
                Switch {
                    objectName: "feedbackContactBack"
                    checked: form.contactBack
                    onToggled: form.contactBack = checked
                }
            }
            AppButton {
                objectName: "feedbackSend"
                Layout.fillWidth: true
                label: qsTr("Gönder")
                enabled: !form.sending
                isLoading: form.sending
                onClicked: form.send()
            }
        }
    }
}

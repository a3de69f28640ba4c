import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "/transactions/credit-options": how to write a new credit sale (retail) or order
// (wholesale). The chosen screen opens over this one.
Page {
    id: page
    objectName: "creditOptionsScreen"
    Material.accent: Theme.accentStrong
    /// Route input: the customer the entry is for; empty for none.
    property string customerId

    CreditOptionsState {
        id: options
        customerId: page.customerId
    }
    ScreenRouting { holder: options }
    PromptHost { prompts: options.prompts; currency: options.currency; suffix: options.currencySuffix; z: 10 }

    background: Rectangle { color: Theme.pageBackground }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppBar {
            Layout.fillWidth: true
            titleObjectName: "screenTitle"
            onBackRequested: Router.back()
            title: options.title
        }

        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: Math.min(scroll.availableWidth - 2 * Theme.pagePadding, Theme.formMaxWidth)
                x: (scroll.availableWidth - width) / 2
                spacing: 12

                Item { Layout.preferredHeight: 12 }
                Label {
                    objectName: "creditOptionsHeading"
                    Layout.fillWidth: true
                    text: options.heading
                    font.pixelSize: 20
                    font.weight: Font.Bold
                    color: Theme.text
                    wrapMode: Text.Wrap
                    bottomPadding: 4
                }
                EntryMethodTile {
                    objectName: "quickAmountTile"
                    Layout.fillWidth: true
                    visible: options.showsQuickAmount
                    iconText: "₺"
                    title: options.quickAmountTitle
                    subtitle: options.quickAmountSubtitle
                    onClicked: options.openQuickAmount()
                }
                Repeater {
                    model: options.methods
                    EntryMethodTile {
                        id: methodTile
                        required property string method
                        required iconText
                        required title
                        required subtitle
                        objectName: "entryMethod_" + methodTile.method
                        Layout.fillWidth: true
                        // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                        onClicked: options.choose(methodTile.method) // qmllint disable unqualified
                    }
                }
                Item { Layout.preferredHeight: 16 }
            }
        }
    }
}

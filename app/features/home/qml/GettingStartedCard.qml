import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "İşletmeni Hazırla": the getting-started steps with the progress "{0} / {1} tamamlandı".
// Drawn only when the checklist is visible and has steps.
Rectangle {
    id: card
    /// The steps (DashboardChecklistListModel rows: kind, title, done, required, route).
    property var steps
    /// The checklist's own visible flag.
    property bool checklistVisible: false
    property int doneCount: 0
    /// A step asks to be opened.
    signal stepTapped(string kind, string route)

    readonly property int stepCount: steps ? steps.count : 0
    visible: checklistVisible && stepCount > 0
    Layout.fillWidth: true
    implicitHeight: visible ? column.implicitHeight + 28 : 0
    radius: 14
    color: Theme.surface
    border.color: Theme.primary
    border.width: 1

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: qsTr("İşletmeni Hazırla")
                color: Theme.text
                font.pixelSize: 16
                font.bold: true
                elide: Text.ElideRight
            }
            Label {
                objectName: "checklistProgress"
                text: DashboardCards.progressText(card.doneCount, card.stepCount, Tr.language)
                color: Theme.accentText
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
        }
        Repeater {
            model: card.steps
            delegate: GettingStartedStepRow {
                required property var model
                objectName: "step_" + model.kind
                title: model.title
                done: model.done
                isRequired: model.required
                // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                onTapped: card.stepTapped(model.kind, model.route) // qmllint disable unqualified
            }
        }
    }
}

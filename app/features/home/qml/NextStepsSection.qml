import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// "ŞİMDİ NE YAPMALIYIM?": the pending tasks in the order given, or the all-clear row. Nothing
// until the tasks have been built once.
ColumnLayout {
    id: section
    /// The tasks (DashboardTaskListModel rows: kind, text, route).
    property var tasks
    /// The tasks have been built at least once.
    property bool shown: false
    /// A task asks for its route.
    signal taskTapped(string route)

    visible: shown
    spacing: 8

    Label {
        text: qsTr("ŞİMDİ NE YAPMALIYIM?")
        color: Theme.mutedText
        font.pixelSize: 12
        font.weight: Font.DemiBold
    }
    AllClearRow {
        objectName: "allClearRow"
        visible: !section.tasks || section.tasks.count === 0
    }
    Repeater {
        model: section.tasks
        delegate: DashboardTaskTile {
            required property var model
            objectName: "task_" + model.kind
            kind: model.kind
            taskText: model.text
            // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
            onTapped: section.taskTapped(model.route) // qmllint disable unqualified
        }
    }
}

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The category field of the product forms: "Kategorisiz", the business's categories (one per
// name) and "Yeni kategori ekle", which asks for a name, finds or creates that category and
// selects it. chosen(id) reports the choice, null for "Kategorisiz".
ColumnLayout {
    id: root
    property string businessId: ""
    property string selectedId: ""
    property string userId: ""
    property string label: qsTr("Kategori")
    signal chosen(var categoryId)

    spacing: 6

    ProductCategories {
        id: categories
        businessId: root.businessId
        selectedId: root.selectedId
        onCategoryCreated: function (id) { root.chosen(id) }
    }

    Label {
        text: root.label
        font.weight: Font.DemiBold
        font.pixelSize: 14
        color: Theme.text
    }

    AppComboBox {
        id: combo
        Layout.fillWidth: true
        enabled: !categories.loading
        textRole: "name"
        valueRole: "categoryId"
        model: categories.choices
        currentIndex: categories.choices.selectedRow
        displayText: categories.loading ? qsTr("Kategori seçin") : currentText
        delegate: AppComboEntry {
            id: entry
            required property int index
            required property int kind
            required property string name
            width: combo.width
            text: entry.name
            palette.text: entry.kind === CategoryChoiceListModel.Add ? Theme.accentText : Theme.text
            highlighted: combo.highlightedIndex === entry.index
        }
        onActivated: function (index) {
            if (categories.choices.kindAt(index) === CategoryChoiceListModel.Add) {
                currentIndex = Qt.binding(() => categories.choices.selectedRow)
                dialog.open()
                return
            }
            root.chosen(categories.choices.categoryAt(index))
        }
    }

    Label {
        visible: categories.failed
        text: qsTr("Kategoriler yüklenemedi")
        color: Theme.dangerText
        font.pixelSize: 12
    }

    AddCategoryDialog {
        id: dialog
        parent: Overlay.overlay
        onFinished: function (name) {
            if (name !== null)
                categories.createCategory(name, root.userId)
        }
    }
}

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

    readonly property string addValue: "__add_category__"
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

    ComboBox {
        id: combo
        Layout.fillWidth: true
        enabled: !categories.loading
        textRole: "text"
        valueRole: "value"
        model: Array.from([{ "value": "", "text": qsTr("Kategorisiz") }])
            .concat(Array.from(categories.categories).map(function (c) { return { "value": c.id, "text": c.name } }))
            .concat([{ "value": root.addValue, "text": qsTr("Yeni kategori ekle") }])
        currentIndex: Math.max(0, indexOfValue(categories.shownSelection))
        displayText: categories.loading ? qsTr("Kategori seçin") : currentText
        delegate: ItemDelegate {
            id: entry
            required property var modelData
            required property int index
            width: combo.width
            text: entry.modelData.text
            palette.text: entry.modelData.value === root.addValue ? Theme.primary : Theme.text
            highlighted: combo.highlightedIndex === entry.index
        }
        onActivated: function (index) {
            const value = model[index].value
            if (value === root.addValue) {
                currentIndex = Math.max(0, indexOfValue(categories.shownSelection))
                dialog.open()
                return
            }
            root.chosen(value === "" ? null : value)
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

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// The content of the product picker: a header with its actions, the search field, the product
// rows with their stock and price, catalogue suggestions and the empty and error views. All
// decisions are the controller's (ProductPickerController); the sheet only shows them.
Rectangle {
    id: root
    property ProductPickerController controller
    property string title: qsTr("Ürün seç")

    color: Theme.surface
    radius: 16

    readonly property bool hasProducts: root.controller !== null && root.controller.products.count > 0
    readonly property bool hasSuggestions: root.controller !== null && root.controller.suggestions.count > 0

    function startLoading() {
        if (controller)
            controller.start()
    }
    // After the first frame, as the sheet opens.
    // Qt 6.4's linter types the Qt object's callLater method as a plain value.
    Component.onCompleted: Qt.callLater(startLoading) // qmllint disable type

    Connections {
        target: root.controller
        function onQueryChanged() {
            if (searchField.text !== root.controller.query)
                searchField.text = root.controller.query
        }
        function onMessage(text) { toast.show(text) }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- header ----
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 8
            Layout.topMargin: 8
            Layout.preferredHeight: 56
            spacing: 4

            Label {
                Layout.fillWidth: true
                text: root.title
                font.pixelSize: 19
                font.bold: true
                color: Theme.text
                elide: Text.ElideRight
            }
            ToolButton {
                visible: root.controller && root.controller.canManageProducts
                text: qsTr("Yeni ürün ekle")
                onClicked: root.controller.addProductRequested()
            }
            ToolButton {
                text: qsTr("Barkod okut")
                onClicked: scanDialog.open()
            }
            ToolButton {
                text: qsTr("Kapat")
                onClicked: root.controller.close()
            }
        }

        // ---- search ----
        AppTextField {
            id: searchField
            objectName: "pickerSearch"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            placeholderText: qsTr("Ürün adı veya barkod")
            leftPadding: 40
            focus: false
            onTextEdited: root.controller.setQuery(text)
            SearchGlyph {
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.divider }

        // ---- body ----
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                anchors.centerIn: parent
                running: !root.controller || root.controller.loading
                visible: running
            }

            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                spacing: 12
                visible: root.controller && !root.controller.loading && root.controller.errorText.length > 0
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: root.controller ? root.controller.errorText : ""
                    color: Theme.dangerText
                }
                Button {
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Yeniden dene")
                    onClicked: root.controller.retry()
                }
            }

            AppListView {
                id: list
                objectName: "pickerList"
                anchors.fill: parent
                clip: true
                visible: root.controller && !root.controller.loading
                         && root.controller.errorText.length === 0 && root.hasProducts
                model: root.controller ? root.controller.products : null
                delegate: PickerProductRow {
                    id: productRow
                    required property int index
                    width: ListView.view.width
                    // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                    onTapped: root.controller.choose(productRow.index) // qmllint disable unqualified
                }
                footer: Item {
                    width: ListView.view ? ListView.view.width : 0
                    // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                    height: root.controller && root.controller.hasMore ? 56 : 0 // qmllint disable unqualified
                    visible: height > 0
                    Button {
                        anchors.centerIn: parent
                        flat: true
                        // Qt 6.4's linter cannot tie an inline delegate to this file's ids; it is only made here.
                        enabled: root.controller && !root.controller.loadingMore // qmllint disable unqualified
                        text: root.controller && root.controller.loadingMore ? qsTr("Yükleniyor…") // qmllint disable unqualified
                                                                             : qsTr("Daha fazla ürün")
                        onClicked: root.controller.loadMore() // qmllint disable unqualified
                    }
                }
            }

            SuggestionPanel {
                anchors.fill: parent
                visible: root.controller && !root.controller.loading && root.controller.errorText.length === 0
                         && !root.hasProducts && root.hasSuggestions
                controller: root.controller
            }

            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 440)
                spacing: 12
                visible: root.controller && !root.controller.loading && root.controller.errorText.length === 0
                         && !root.hasProducts && !root.hasSuggestions
                ProductPlaceholderIcon {
                    Layout.alignment: Qt.AlignHCenter
                    width: 48
                    height: 48
                    visible: root.controller && root.controller.canManageProducts
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    color: Theme.mutedText
                    text: root.controller && root.controller.canManageProducts
                          ? qsTr("Katalogda henüz ürün yok.")
                          : qsTr("Ürün bulunamadı. Ürün adını yazıp arayın ya da işletme sahibinden ürün eklemesini isteyin.")
                }
                Button {
                    Layout.alignment: Qt.AlignHCenter
                    visible: root.controller && root.controller.canManageProducts
                    text: qsTr("İlk ürünü ekle")
                    onClicked: root.controller.addProductRequested()
                }
            }
        }

        SuggestionPanel {
            Layout.fillWidth: true
            Layout.preferredHeight: 150
            visible: root.hasProducts && root.hasSuggestions && !root.controller.loading
            controller: root.controller
        }
    }

    // ---- a code typed by a barcode reader or by hand ----
    AppDialog {
        id: scanDialog
        title: qsTr("Ürün barkodu")
        modal: true
        parent: root
        anchors.centerIn: parent
        width: 360
        onOpened: {
            codeField.text = ""
            codeField.forceActiveFocus()
        }
        onAccepted: root.controller.lookupBarcode(codeField.text.trim())
        AppTextField {
            id: codeField
            anchors.left: parent.left
            anchors.right: parent.right
            placeholderText: qsTr("Barkodu okutun veya yazın")
            onAccepted: scanDialog.accept()
        }
        standardButtons: Dialog.Ok | Dialog.Cancel
    }

    // ---- short messages ----
    Rectangle {
        id: toast
        property string text: ""
        function show(message) {
            text = message
            visible = true
            toastTimer.restart()
        }
        visible: false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(parent.width - 32, toastLabel.implicitWidth + 32)
        height: toastLabel.implicitHeight + 20
        radius: 8
        color: Theme.inverseSurface
        Label {
            id: toastLabel
            anchors.centerIn: parent
            width: Math.min(implicitWidth, root.width - 64)
            wrapMode: Text.WordWrap
            text: toast.text
            color: Theme.onInverseSurface
        }
        Timer {
            id: toastTimer
            interval: 4000
            onTriggered: toast.visible = false
        }
    }
}

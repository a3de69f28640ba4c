import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// Customers from the address book: the explanation first, then the permission, the list with
// its search and ticks, and the add bar. Where there is no address book (the desktop) the
// customer list never opens it. Everything it shows comes from ImportContactsState.
Page {
    id: page
    objectName: "importContactsScreen"
    Material.accent: Theme.accentStrong

    ImportContactsState { id: contacts }
    ScreenRouting { holder: contacts }
    Keys.onEscapePressed: Router.back()

    background: Rectangle { color: Theme.pageBackground }
    header: AppBar {
        title: qsTr("Rehberden Seç")
        onBackRequested: Router.back()
    }

    ColumnLayout {
        objectName: "contactsIntro"
        visible: contacts.phase === ImportContactsState.Aciklama
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.pagePadding, Theme.formMaxWidth)
        spacing: 16
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            font.pixelSize: Theme.appBarTitleSize
            font.weight: Font.DemiBold
            color: Theme.text
            text: contacts.introTitle
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: Theme.mutedText
            text: contacts.introText
        }
        AppButton {
            objectName: "contactsContinue"
            Layout.fillWidth: true
            label: qsTr("Devam Et")
            onClicked: contacts.start()
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: contacts.phase === ImportContactsState.Yukleniyor
        running: visible
    }

    EmptyStateView {
        objectName: "contactsProblem"
        anchors.fill: parent
        visible: contacts.phase === ImportContactsState.IzinYok
                 || contacts.phase === ImportContactsState.IzinKalici
                 || contacts.phase === ImportContactsState.Hata
        icon: "☎"
        message: contacts.phase === ImportContactsState.IzinYok
                 ? "Rehbere erişim izni verilmedi. Kişileri rehberden seçmek için izin vermeniz gerekiyor."
                 : contacts.phase === ImportContactsState.IzinKalici
                   ? "Rehber izni kapalı. Telefonun ayarlarından \"Kişiler\" iznini açıp geri dönün."
                   : "Rehber okunamadı. Tekrar deneyin."
        actionLabel: contacts.phase === ImportContactsState.IzinKalici ? "Ayarları Aç" : "Tekrar Dene"
        hasAction: true
        onActionTriggered: {
            if (contacts.phase === ImportContactsState.IzinKalici)
                contacts.openSettings()
            else
                contacts.start()
        }
    }

    ColumnLayout {
        objectName: "contactsList"
        visible: contacts.phase === ImportContactsState.Liste
        anchors.fill: parent
        anchors.margins: Theme.pagePadding
        spacing: 8
        SearchField {
            Layout.fillWidth: true
            hint: qsTr("Rehberde ara")
            onEdited: t => contacts.query = t
        }
        CheckDelegate {
            objectName: "selectAll"
            Layout.fillWidth: true
            text: contacts.selectAllTitle
            enabled: contacts.canSelectAll
            checkable: false
            checked: contacts.allSelected
            onClicked: contacts.toggleAll()
        }
        Label {
            color: Theme.mutedText
            text: contacts.countText
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
        Label {
            Layout.fillWidth: true
            visible: contacts.contacts.count === 0
            horizontalAlignment: Text.AlignHCenter
            color: Theme.mutedText
            text: qsTr("Kişi bulunamadı")
        }
        AppListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: contacts.contacts
            delegate: CheckDelegate {
                required property string contactId
                required property string name
                required property string line
                required property bool ticked
                required property bool selectable
                width: ListView.view.width
                enabled: selectable
                text: name + "\n" + line
                // The holder decides the tick: a click asks it, the binding shows its answer.
                checkable: false
                checked: ticked
                onClicked: contacts.toggle(contactId) // qmllint disable unqualified
            }
        }
        AppButton {
            objectName: "addContacts"
            Layout.fillWidth: true
            label: contacts.addLabel
            enabled: contacts.canAdd
            isLoading: contacts.adding
            onClicked: contacts.addSelected()
        }
    }
}

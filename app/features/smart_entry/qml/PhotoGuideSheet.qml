pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kalvoren

// "Fotoğraf Çekme Rehberi": how to photograph a ledger page or a receipt so it reads well. Fixed
// content: six tips, a good and a bad example, and what the quality levels mean; nothing of it
// depends on a photo. "Kapat" and "Anladım, Fotoğraf Çek" only close it.
BottomSheet {
    id: sheet
    objectName: "photoGuideSheet"
    maxShare: 0.7

    component Tip: RowLayout {
        id: tip
        property string glyph
        property string title
        property string body
        property color tint
        width: parent ? parent.width - 32 : 300
        x: 16
        spacing: 12
        Rectangle {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: 10
            color: Qt.rgba(tip.tint.r, tip.tint.g, tip.tint.b, 0.12)
            Label { anchors.centerIn: parent; text: tip.glyph; font.pixelSize: 20; color: tip.tint }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label { Layout.fillWidth: true; text: tip.title; font.bold: true; color: Theme.text; wrapMode: Text.Wrap }
            Label { Layout.fillWidth: true; text: tip.body; font.pixelSize: 13; color: Theme.mutedText; wrapMode: Text.Wrap }
        }
    }
    component Example: Rectangle {
        id: example
        property bool good
        property var points: []
        readonly property color tint: good ? Theme.successText : Theme.dangerText
        Layout.fillWidth: true
        implicitHeight: exampleColumn.implicitHeight + 24
        radius: 12
        color: Qt.rgba(tint.r, tint.g, tint.b, 0.08)
        border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.4)
        ColumnLayout {
            id: exampleColumn
            anchors.fill: parent
            anchors.margins: 12
            spacing: 4
            Label { text: example.good ? "▣" : "▨"; font.pixelSize: 28; color: example.tint; Layout.alignment: Qt.AlignHCenter }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: (example.good ? "✓ " : "✕ ") + (example.good ? qsTr("İyi Örnek") : qsTr("Kötü Örnek"))
                font.bold: true
                color: example.tint
            }
            Repeater {
                model: example.points
                delegate: Label {
                    required property string modelData
                    Layout.fillWidth: true
                    text: (example.good ? "✓ " : "✕ ") + modelData
                    font.pixelSize: 12
                    color: Theme.text
                    wrapMode: Text.Wrap
                }
            }
        }
    }
    component LevelChip: Rectangle {
        id: chip
        property string caption
        property color tint
        implicitWidth: chipLabel.implicitWidth + 20
        implicitHeight: 28
        radius: 14
        color: Qt.rgba(tint.r, tint.g, tint.b, 0.15)
        Label { id: chipLabel; anchors.centerIn: parent; text: chip.caption; font.pixelSize: 12; color: chip.tint }
    }

    RowLayout {
        width: parent.width - 32
        x: 16
        spacing: 12
        Label { text: "◎"; font.pixelSize: 26; color: Theme.accentText }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label { Layout.fillWidth: true; text: qsTr("Fotoğraf Çekme Rehberi"); font.pixelSize: 18; font.bold: true; color: Theme.text; wrapMode: Text.Wrap }
            Label { Layout.fillWidth: true; text: qsTr("Daha iyi sonuçlar için ipuçları"); font.pixelSize: 13; color: Theme.mutedText; wrapMode: Text.Wrap }
        }
        AppButton {
            objectName: "guideClose"
            textOnly: true
            iconText: "✕"
            label: qsTr("Kapat")
            onClicked: sheet.finish(null)
        }
    }
    Rectangle { width: parent.width; height: 1; color: Theme.divider }
    Label { x: 16; topPadding: 8; text: qsTr("İyi Fotoğraf İçin İpuçları"); font.pixelSize: 16; font.bold: true; color: Theme.text }
    Tip { glyph: "☀"; tint: Theme.warning; title: qsTr("Bol Işıkta Çekin"); body: qsTr("Gün ışığı veya iyi aydınlatılmış ortam tercih edin. Gölge düşmemesine dikkat edin.") }
    Tip { glyph: "▭"; tint: Theme.primary; title: qsTr("Sayfayı Düz Tutun"); body: qsTr("Defteri düz bir yüzeye koyun ve kameraya paralel tutun. Eğik çekimlerden kaçının.") }
    Tip { glyph: "◉"; tint: Theme.success; title: qsTr("Yazılar Net Görünsün"); body: qsTr("Tüm yazıların okunabilir olduğundan emin olun. Bulanık fotoğraflardan kaçının.") }
    Tip { glyph: "⚡"; tint: Theme.danger; title: qsTr("Flaş Kullanmayın"); body: qsTr("Flaş yansıma yapabilir ve yazıları okunamaz hale getirebilir.") }
    Tip { glyph: "⬚"; tint: Material.color(Material.Purple); title: qsTr("Sadece Defteri Çekin"); body: qsTr("Çerçevede sadece defter sayfası olsun. Gereksiz alanları dahil etmeyin.") }
    Tip { glyph: "✎"; tint: Material.color(Material.Teal); title: qsTr("Okunaklı Yazı"); body: qsTr("El yazısı mümkün olduğunca okunaklı olmalı. Çok karışık yazılar tanınamayabilir.") }
    Label { x: 16; topPadding: 8; text: qsTr("Örnek Fotoğraflar"); font.pixelSize: 16; font.bold: true; color: Theme.text }
    RowLayout {
        width: parent.width - 32
        x: 16
        spacing: 12
        Example { good: true; points: [qsTr("Düz açı"), qsTr("İyi aydınlatma"), qsTr("Net yazılar"), qsTr("Temiz çerçeve")] }
        Example { good: false; points: [qsTr("Eğik açı"), qsTr("Gölgeli"), qsTr("Bulanık"), qsTr("Yansıma var")] }
    }
    Rectangle {
        width: parent.width - 32
        x: 16
        implicitHeight: qualityColumn.implicitHeight + 24
        height: implicitHeight
        radius: 12
        color: Theme.accentSurface
        ColumnLayout {
            id: qualityColumn
            anchors.fill: parent
            anchors.margins: 12
            spacing: 8
            Label { text: "ℹ " + qsTr("Kalite Kontrolü"); font.bold: true; color: Theme.accentText }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: Theme.text
                text: qsTr("Fotoğraf çektikten sonra sistem otomatik olarak kalite kontrolü yapar. Kalite düşükse yeniden çekmeniz istenecektir.")
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                LevelChip { caption: "✓ " + qsTr("Yüksek"); tint: Theme.success }
                LevelChip { caption: qsTr("Orta"); tint: Theme.warning }
                LevelChip { caption: "! " + qsTr("Düşük"); tint: Theme.danger }
            }
        }
    }
    Item { width: 1; height: 8 }
    AppButton {
        objectName: "guideUnderstood"
        x: 16
        width: parent.width - 32
        iconText: "◎"
        label: qsTr("Anladım, Fotoğraf Çek")
        onClicked: sheet.finish(null)
    }
}

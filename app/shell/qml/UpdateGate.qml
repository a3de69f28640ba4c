import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kalvoren

// Wraps a view with what the update check answered. Below the oldest allowed build a panel
// that cannot be closed lies over the view; below the newest build a banner above it offers
// the download until it is closed (for the life of this gate). On the database error view
// (databaseProblemMode) any newer build is a banner that offers it as the fix. The texts are
// shown as written; only the close button's tooltip follows the language.
//
//   UpdateGate { anchors.fill: parent; HomeContent { anchors.fill: parent } }
Item {
    id: gate

    property bool databaseProblemMode: false
    /// The wrapped view.
    default property alias content: body.data
    /// Where the wrapped view sits (below the banner); a view declared elsewhere may be
    /// parented here.
    readonly property alias contentItem: body
    /// The gate's state; the app's check unless a host gives another.
    property UpdateGateState gateState: UpdateGateState { databaseProblemMode: gate.databaseProblemMode }

    readonly property bool showsBanner: gate.databaseProblemMode
        ? gate.gateState.kind !== "guncel"
        : (gate.gateState.kind === "yeniSurumVar" && !gate.gateState.dismissed)
    readonly property bool blocks: !gate.databaseProblemMode && gate.gateState.kind === "zorunlu"

    Component.onCompleted: gate.gateState.start()

    Rectangle {
        id: banner
        objectName: "updateBanner"
        visible: gate.showsBanner
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: visible ? bannerRow.implicitHeight + 16 : 0
        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b,
                       gate.databaseProblemMode ? 0.12 : 0.10)

        RowLayout {
            id: bannerRow
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter
                      leftMargin: 16; rightMargin: 8 }
            spacing: 12

            Label {
                text: "⟳"
                font.pixelSize: 18
                color: Theme.accentText
            }
            Label {
                objectName: "updateBannerText"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: Theme.text
                text: gate.databaseProblemMode
                    ? "Bu sorunu gideren yeni sürüm hazır. Uygulamayı kaldırmadan yeni sürümü üstüne kurun; defteriniz yerinde kalır."
                    : "Kalvoren Plus'ın yeni sürümü hazır."
            }
            AppButton {
                objectName: "updateDownload"
                textOnly: !gate.databaseProblemMode
                iconText: gate.databaseProblemMode ? "⬇" : ""
                label: gate.databaseProblemMode ? "Yeni sürümü indir" : "İndir"
                onClicked: {
                    const problem = gate.gateState.download()
                    if (problem !== "")
                        SnackBars.showFor(problem, 10000, true)
                }
            }
            ToolButton {
                objectName: "updateDismiss"
                visible: !gate.databaseProblemMode
                text: "✕"
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Kapat")
                Accessible.name: qsTr("Kapat")
                onClicked: gate.gateState.dismiss()
            }
        }
    }

    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: banner.bottom; bottom: parent.bottom }
        // Under the blocking panel the view takes no input.
        enabled: !gate.blocks
    }

    Rectangle {
        id: panel
        objectName: "updateRequiredPanel"
        visible: gate.blocks
        anchors.fill: parent
        color: Theme.pageBackground
        // Takes every click and key, so nothing under it can be reached.
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; hoverEnabled: true }

        ColumnLayout {
            anchors.centerIn: parent
            width: Math.min(460, parent.width - 48)
            spacing: 16

            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "⟳"
                font.pixelSize: 56
                color: Theme.accentText
            }
            Label {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.bold: true
                font.pixelSize: 20
                color: Theme.text
                text: "Yeni sürümü kurmanız gerekiyor"
            }
            Label {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                color: Theme.mutedText
                text: "Bu sürüm artık desteklenmiyor. Kayıtlarınız hesabınızda güvende; yeni sürümü kurup aynı hesapla girdiğinizde kaldığınız yerden devam edersiniz."
            }
            AppButton {
                objectName: "updateRequiredDownload"
                Layout.fillWidth: true
                iconText: "⬇"
                label: "Yeni sürümü indir"
                onClicked: {
                    const problem = gate.gateState.download()
                    if (problem !== "")
                        SnackBars.showFor(problem, 10000, true)
                }
            }
        }
    }
}

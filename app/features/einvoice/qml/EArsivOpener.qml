import QtQuick
import QtQuick.Controls
import Kalvoren

// The e-Arşiv opener of the order detail and route-day bars: shown only once e-invoicing has
// answered available, and where the screen has something to invoice (`applicable`).
ToolButton {
    id: opener
    property bool applicable: true
    property var orderIds: []
    property var customerIds: []
    /// The route day's stop rows (each with the dealer's `id`), in place of customerIds.
    property var stopRows: []
    visible: applicable && availability.available
    text: qsTr("e-Arşiv")
    ToolTip.visible: hovered
    ToolTip.text: qsTr("e-Arşiv fatura (deneme)")
    onClicked: {
        const dealers = opener.customerIds.slice()
        for (let i = 0; i < opener.stopRows.length; ++i)
            dealers.push(opener.stopRows[i].id)
        // Made from its file only now: the screen brings Qt WebEngine, which the screens that
        // merely hold the opener never load.
        const component = Qt.createComponent(Qt.resolvedUrl("EArsivScreenPopup.qml"))
        if (component.status !== Component.Ready) {
            console.warn(component.errorString())
            return
        }
        const screen = component.createObject(opener, { orderIds: opener.orderIds, customerIds: dealers })
        screen.open()
    }

    EInvoiceAvailability { id: availability }
}

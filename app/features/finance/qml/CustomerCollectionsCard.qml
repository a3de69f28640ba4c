import QtQuick
import QtQuick.Controls
import Kalvoren

// The customer detail's live card of what the customer has paid over all time, cash and card.
// Nothing shows before the first read; a failed read shows its note in place of the card.
//   CustomerCollectionsCard { businessId: …; customerId: …; currency: … }
Item {
    id: root
    property string businessId
    property string customerId
    property string currency: "TRY"
    implicitHeight: state.status === CustomerCollectionsState.Ready ? card.implicitHeight
                  : state.status === CustomerCollectionsState.Failed ? failed.implicitHeight : 0

    CustomerCollectionsState {
        id: state
        businessId: root.businessId
        customerId: root.customerId
        cardCurrency: root.currency
    }
    AllTimeTotalsCard {
        id: card
        width: root.width
        visible: state.status === CustomerCollectionsState.Ready
        title: state.title
        totalText: state.totalText
        cashText: state.cashText
        cardText: state.cardText
        revenueText: state.revenueText
        showRevenue: state.showRevenue
    }
    Label {
        id: failed
        objectName: "collectionsFailed"
        visible: state.status === CustomerCollectionsState.Failed
        text: "Ödeme özeti yüklenemedi."
        color: Theme.mutedText
    }
}

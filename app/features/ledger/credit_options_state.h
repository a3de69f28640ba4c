#pragma once

// "/transactions/credit-options": how the user wants to write a new credit sale (retail) or
// order (wholesale). It offers the business's ways of writing (NewEntryOptions) and, in
// retail, "Tutarı yaz" for quick entry first; the chosen screen opens over this one, which
// stays underneath. The photo entry first asks where the photo comes from.
//
//   CreditOptionsState { id: options; customerId: page.customerId }
//   Repeater { model: options.methods; EntryMethodTile { onClicked: options.choose(method) } }

#include "features/ledger/entry_method_list_model.h"
#include "ui/screen_state_base.h"

#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace kp {

class CreditOptionsState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    /// Route input: the customer the new entry is for; empty for none.
    Q_PROPERTY(QString customerId READ customerId WRITE setCustomerId NOTIFY customerIdChanged)
    /// "Sipariş Ekle" for a wholesale business, else "Veresiye Ekle".
    Q_PROPERTY(QString title READ title NOTIFY offerChanged)
    /// "Nasıl yazmak istersiniz?".
    Q_PROPERTY(QString heading READ heading NOTIFY offerChanged)
    /// Retail only: the "Tutarı yaz" card comes first.
    Q_PROPERTY(bool showsQuickAmount READ showsQuickAmount NOTIFY offerChanged)
    /// "Tutarı yaz".
    Q_PROPERTY(QString quickAmountTitle READ quickAmountTitle NOTIFY offerChanged)
    /// "Müşteriyi seç, tutarı yaz; ürün isteğe bağlı".
    Q_PROPERTY(QString quickAmountSubtitle READ quickAmountSubtitle NOTIFY offerChanged)
    /// The offered ways, one card each (see EntryMethodListModel).
    Q_PROPERTY(kp::EntryMethodListModel *methods READ methods CONSTANT)

public:
    explicit CreditOptionsState(QObject *parent = nullptr);

    QString customerId() const { return m_customerId; }
    void setCustomerId(const QString &id);
    QString title() const;
    QString heading() const;
    bool showsQuickAmount() const { return !session().wholesale(); }
    QString quickAmountTitle() const;
    QString quickAmountSubtitle() const;
    EntryMethodListModel *methods() const { return m_methods; }

    /// Whether voice entry is offered; the platform's answer unless a test sets it.
    void setVoiceEntryAvailable(bool available);

    /// "Tutarı yaz": quick entry for the customer (no argument without one).
    Q_INVOKABLE void openQuickAmount();
    /// A card: its screen opens over this one; the photo entry asks for the photo's source.
    Q_INVOKABLE void choose(const QString &method);

    /// The awaitable form of choose (tests).
    QCoro::Task<> chooseFlow(QString method);

Q_SIGNALS:
    void customerIdChanged();
    void offerChanged();

private:
    std::optional<QString> chosenCustomer() const;
    /// Rebuilds the offer from the session's business mode and the customer.
    void refresh();

    QString m_customerId;
    bool m_voiceAvailable;
    EntryMethodListModel *m_methods;
};

} // namespace kp

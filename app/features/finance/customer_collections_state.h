#pragma once

// The customer's all-time collections card: what one customer has paid in total, split into
// cash and card, read again whenever the ledger's sales change. The card shows nothing before
// the first read and "Ödeme özeti yüklenemedi." when a read fails.
//
//   CustomerCollectionsState { businessId: …; customerId: …; currency: … }

#include "features/finance/all_time_totals.h"
#include "ui/screen_state_base.h"

namespace kp {

class CustomerCollectionsState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString businessId READ businessId WRITE setBusinessId NOTIFY inputsChanged)
    Q_PROPERTY(QString customerId READ customerId WRITE setCustomerId NOTIFY inputsChanged)
    /// The currency of the amounts; "TRY" when empty.
    Q_PROPERTY(QString cardCurrency READ cardCurrency WRITE setCardCurrency NOTIFY inputsChanged)
    Q_PROPERTY(Status status READ status NOTIFY totalsChanged)
    /// "Toplam tahsilat · Tüm zamanlar", or "Kasaya giren · Tüm zamanlar" with the revenue.
    Q_PROPERTY(QString title READ title NOTIFY totalsChanged)
    /// cash + card as money.
    Q_PROPERTY(QString totalText READ totalText NOTIFY totalsChanged)
    Q_PROPERTY(QString cashText READ cashText NOTIFY totalsChanged)
    Q_PROPERTY(QString cardText READ cardText NOTIFY totalsChanged)
    /// "Satış cirosu: " and the revenue (shown only with showRevenue).
    Q_PROPERTY(QString revenueText READ revenueText NOTIFY totalsChanged)
    Q_PROPERTY(bool showRevenue READ showRevenue WRITE setShowRevenue NOTIFY totalsChanged)

public:
    enum Status { Waiting, Failed, Ready };
    Q_ENUM(Status)

    explicit CustomerCollectionsState(QObject *parent = nullptr);

    QString businessId() const { return m_businessId; }
    void setBusinessId(const QString &id);
    QString customerId() const { return m_customerId; }
    void setCustomerId(const QString &id);
    QString cardCurrency() const
    {
        return m_currency.isEmpty() ? QStringLiteral("TRY") : m_currency;
    }
    void setCardCurrency(const QString &currency);
    Status status() const { return m_status; }
    AllTimeTotals totals() const { return m_totals; }
    QString title() const;
    QString totalText() const;
    QString cashText() const;
    QString cardText() const;
    QString revenueText() const;
    bool showRevenue() const { return m_showRevenue; }
    void setShowRevenue(bool show);

Q_SIGNALS:
    void inputsChanged();
    void totalsChanged();

private:
    void restart();
    QCoro::Task<> load();

    QString m_businessId;
    QString m_customerId;
    QString m_currency;
    bool m_showRevenue = false;
    Status m_status = Waiting;
    AllTimeTotals m_totals;
    /// Counts the reads, so an answer for a former customer is dropped.
    int m_generation = 0;
};

} // namespace kp

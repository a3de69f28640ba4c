#pragma once

// The delivery page: every item starts as delivered in full; the user lowers lines, marks all
// or nothing, or counts the goods by their barcodes (typed by a keyboard barcode reader), then
// picks how it was paid (cash, card, the dealer's debt, or part now and the rest on the debt)
// and records the delivery. It closes with true after a recorded delivery.
//
//   DeliverySheetState { id: sheet; orderId: page.orderId; dealerName: page.dealerName }

#include "features/orders/barcode_counter.h"
#include "features/orders/order_repository.h"
#include "features/orders/order_row_models.h"
#include "ui/screen_state_base.h"

#include <QColor>

#include <memory>

namespace kp {

class DeliverySheetState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString orderId READ orderId WRITE setOrderId NOTIFY inputsChanged)
    Q_PROPERTY(QString dealerName READ dealerName WRITE setDealerName NOTIFY inputsChanged)
    /// The currency of the amounts on this page (the business's; "TRY" when none given).
    Q_PROPERTY(QString pageCurrency READ pageCurrency WRITE setPageCurrency NOTIFY inputsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    /// The delivery is being recorded.
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(kp::DeliveryLineListModel *lines READ lines CONSTANT)
    /// "Araç günü açık değil …": the user has no open van day.
    Q_PROPERTY(bool showVanNotice READ showVanNotice NOTIFY stateChanged)
    /// "Eksik teslim var …": a line is given short.
    Q_PROPERTY(bool showPartialNotice READ showPartialNotice NOTIFY stateChanged)
    /// "{0} / {1} kalem" and the delivered total.
    Q_PROPERTY(QString countText READ countText NOTIFY stateChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY stateChanged)
    /// "Okutarak say" is offered until something was counted.
    Q_PROPERTY(bool showCountButton READ showCountButton NOTIFY stateChanged)
    /// The counting view is open.
    Q_PROPERTY(bool counting READ counting NOTIFY countingChanged)
    Q_PROPERTY(kp::CountLineListModel *countLines READ countLines CONSTANT)
    /// "{0} / {1} okutuldu"
    Q_PROPERTY(QString countSummary READ countSummary NOTIFY countingChanged)
    /// The last read's banner; empty when none shows.
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY bannerChanged)
    Q_PROPERTY(QColor bannerColor READ bannerColor NOTIFY bannerChanged)

public:
    /// The payment ways, in the sheet's order.
    enum PaymentWay { Nakit, Kart, Veresiye, Kismi };
    Q_ENUM(PaymentWay)

    explicit DeliverySheetState(QObject *parent = nullptr);
    ~DeliverySheetState() override;

    QString orderId() const { return m_orderId; }
    QString dealerName() const { return m_dealerName; }
    QString pageCurrency() const { return m_pageCurrency; }
    void setOrderId(const QString &v);
    void setDealerName(const QString &v);
    void setPageCurrency(const QString &v);
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    DeliveryLineListModel *lines() const { return m_lines; }
    bool showVanNotice() const { return m_vanDayOpen.has_value() && !*m_vanDayOpen; }
    bool showPartialNotice() const;
    QString countText() const;
    QString totalText() const;
    bool showCountButton() const { return m_scanned.isEmpty(); }
    bool counting() const { return m_counter != nullptr; }
    CountLineListModel *countLines() const { return m_countLines; }
    QString countSummary() const;
    QString bannerText() const { return m_bannerText; }
    QColor bannerColor() const { return m_bannerColor; }

    /// The delivered total (the draft's, at the discounted prices).
    double deliveredTotal() const;
    const QHash<QString, double> &delivered() const { return m_delivered; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void toggleLine(int row);
    Q_INVOKABLE void lowerLine(int row);
    Q_INVOKABLE void raiseLine(int row);
    Q_INVOKABLE void markAll();
    Q_INVOKABLE void markNone();
    /// "Okut" / "Okutarak say".
    Q_INVOKABLE void startCounting();
    /// A code from the keyboard barcode reader.
    Q_INVOKABLE void submitCode(const QString &code);
    /// "Bitir": the counted quantities become the delivery's.
    Q_INVOKABLE void finishCounting();
    /// Back from counting: nothing changes.
    Q_INVOKABLE void cancelCounting();
    /// "Teslim Et": refuses an empty delivery, else asks the view for the payment way.
    Q_INVOKABLE void requestDelivery();
    /// The payment sheet's title lines.
    Q_INVOKABLE QString paymentSheetTotal() const;
    Q_INVOKABLE QString paymentSheetSubtitle() const;
    /// The partial dialog's sentence.
    Q_INVOKABLE QString partialPrompt() const;
    /// The amount the partial dialog accepts: above 0 and not above the total; else none (-1).
    Q_INVOKABLE double acceptedPartial(const QString &text) const;
    /// Records the delivery paid this way (nakit, kart, veresiye).
    Q_INVOKABLE void deliver(int way);
    /// Records a part collected now ("cash" or "card") and the rest on the debt.
    Q_INVOKABLE void deliverPartial(double amount, const QString &method);

    void setRepository(std::shared_ptr<OrderRepository> repository);

Q_SIGNALS:
    void inputsChanged();
    void stateChanged();
    void countingChanged();
    void bannerChanged();
    /// The view opens the payment way sheet.
    void paymentWayRequested();

private:
    QCoro::Task<> load();
    QCoro::Task<> record(int way, double partial, QString method);
    QCoro::Task<> countCode(QString code);
    void setQuantity(int row, double quantity);
    void showLines();
    void showCountLines();
    void showBanner(const QString &text, const QColor &color);
    int deliveredCount() const;

    std::shared_ptr<OrderRepository> m_repository;
    QString m_orderId;
    QString m_dealerName;
    QString m_pageCurrency = QStringLiteral("TRY");
    QVector<db::OrderItem> m_items;
    double m_discount = 0;
    QHash<QString, double> m_delivered;
    QSet<QString> m_scanned;
    std::optional<bool> m_vanDayOpen;
    bool m_loading = true;
    bool m_busy = false;
    DeliveryLineListModel *m_lines;
    CountLineListModel *m_countLines;
    std::unique_ptr<BarcodeCounter> m_counter;
    QString m_bannerText;
    QColor m_bannerColor = QColor(0x10B981);
    std::optional<quint64> m_bannerTimer;
};

} // namespace kp

#pragma once

// The order detail: the header with dealer, status and delivery day, the items and total, the
// note, the reminder box (set and removed on phones; on the desktop, which has no local
// notifications, it only shows a reminder set elsewhere or says there are none), the status buttons
// and "Teslim Et" for an open order, the converted-to-sale notice for a delivered one, and the
// share sheet (WhatsApp, the PDF shipping list, the thermal printer, copying the text). Its result
// is whether the order changed.
//
//   OrderDetailState { id: detail; orderId: page.orderId }   // then start()

#include "features/orders/order_reminder_service.h"
#include "features/orders/order_repository.h"
#include "features/orders/order_row_models.h"
#include "features/orders/shipping_list_pdf.h"
#include "ui/screen_state_base.h"

#include <QColor>
#include <QDate>

#include <memory>

namespace kp {

class DesktopFileSaver;

class OrderDetailState : public kp::ScreenStateBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString orderId READ orderId WRITE setOrderId NOTIFY orderIdChanged)
    /// A load runs: the progress indicator.
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    /// An order is shown; otherwise "Sipariş bulunamadı".
    Q_PROPERTY(bool hasOrder READ hasOrder NOTIFY stateChanged)
    /// A status change, a reminder change or an export runs: actions are disabled.
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(QString dealerName READ dealerName NOTIFY stateChanged)
    /// "Mevcut borç: {0}"; empty while the dealer row is unknown.
    Q_PROPERTY(QString debtText READ debtText NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(QString statusIcon READ statusIcon NOTIFY stateChanged)
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY stateChanged)
    /// "Teslim günü: 5.3.2025" or "Teslim günü belirsiz".
    Q_PROPERTY(QString deliveryText READ deliveryText NOTIFY stateChanged)
    Q_PROPERTY(kp::OrderItemListModel *items READ items CONSTANT)
    Q_PROPERTY(QString totalText READ totalText NOTIFY stateChanged)
    Q_PROPERTY(QString noteText READ noteText NOTIFY stateChanged)
    /// Neither delivered nor cancelled: edit, status buttons and "Teslim Et".
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY stateChanged)
    Q_PROPERTY(bool isDelivered READ isDelivered NOTIFY stateChanged)
    /// The status buttons: the allowed next statuses but cancel, as "glyph label".
    Q_PROPERTY(QStringList nextStatusLabels READ nextStatusLabels NOTIFY stateChanged)
    /// The reminder box shows (an open order).
    Q_PROPERTY(bool showReminderBox READ showReminderBox NOTIFY stateChanged)
    Q_PROPERTY(bool hasReminder READ hasReminder NOTIFY stateChanged)
    /// "Kur" is offered: only where local notifications exist (never on the desktop).
    Q_PROPERTY(bool canSetReminder READ canSetReminder NOTIFY stateChanged)
    /// The box's second line without a reminder: the offer, or on the desktop the plain
    /// "Bu bilgisayar hatırlatıcı bildirimi göstermez".
    Q_PROPERTY(QString reminderHint READ reminderHint NOTIFY stateChanged)
    /// "Cuma, 7.03.2025 09:00"
    Q_PROPERTY(QString reminderText READ reminderText NOTIFY stateChanged)
    /// A delivered order lists what was handed over (the sale's lines and total), not what was
    /// ordered; this is the caption above the lines: "Kalemler" or "Teslim edilenler".
    Q_PROPERTY(QString itemsCaption READ itemsCaption NOTIFY stateChanged)
    /// A short delivery left the rest in a new open order.
    Q_PROPERTY(bool hasRestOrder READ hasRestOrder NOTIFY stateChanged)
    /// "Kalan mal yeni siparişte: SIP-…"
    Q_PROPERTY(QString restOrderText READ restOrderText NOTIFY stateChanged)
    /// The WhatsApp choice's second line.
    Q_PROPERTY(QString whatsappSubtitle READ whatsappSubtitle NOTIFY stateChanged)
    /// The order changed while the screen was open: the screen's result.
    Q_PROPERTY(bool changed READ changed NOTIFY stateChanged)

public:
    explicit OrderDetailState(QObject *parent = nullptr);

    QString orderId() const { return m_orderId; }
    void setOrderId(const QString &v);
    bool loading() const { return m_loading; }
    bool hasOrder() const { return m_order.has_value(); }
    bool busy() const { return m_busy; }
    QString title() const;
    QString dealerName() const;
    QString debtText() const;
    QString statusText() const;
    QString statusIcon() const;
    QColor statusColor() const;
    QString deliveryText() const;
    OrderItemListModel *items() const { return m_items; }
    QString totalText() const;
    QString noteText() const;
    bool isOpen() const;
    bool isDelivered() const;
    QStringList nextStatusLabels() const;
    bool showReminderBox() const;
    bool hasReminder() const { return m_reminder.has_value(); }
    bool canSetReminder() const;
    QString reminderHint() const;
    QString reminderText() const;
    QString whatsappSubtitle() const;
    QString itemsCaption() const;
    bool hasRestOrder() const { return m_rest.has_value(); }
    QString restOrderText() const;
    bool changed() const { return m_changed; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void reload();
    /// The n-th status button.
    Q_INVOKABLE void moveToNext(int index);
    Q_INVOKABLE void openDelivery();
    Q_INVOKABLE void editOrder();
    /// Opens the order that holds the rest of a short delivery.
    Q_INVOKABLE void openRestOrder();
    Q_INVOKABLE void shareWhatsapp();
    Q_INVOKABLE void copyText();
    Q_INVOKABLE void exportShippingList();
    Q_INVOKABLE void printThermal();
    /// The reminder's picker: the default day and hour, and its first and last day.
    Q_INVOKABLE QDate reminderDefaultDay() const;
    Q_INVOKABLE int reminderDefaultHour() const;
    Q_INVOKABLE QDate reminderFirstDay() const;
    Q_INVOKABLE QDate reminderLastDay() const;
    /// "Kur" after the pickers: schedules the reminder at that day and time (local). On the
    /// desktop nothing is scheduled: it says the computer shows no reminders.
    Q_INVOKABLE void setReminder(const QDate &day, int hour, int minute);
    Q_INVOKABLE void removeReminder();
    /// Leaving: closes with `changed`.
    Q_INVOKABLE void leave();
    Q_INVOKABLE void routeClosed(const QString &route, const QVariant &result);

    /// The summary text for sharing; none without an order or a business.
    std::optional<QString> summaryText() const;
    /// Without a delivery day now + 24 h; else 09:00 two days before it, or now + 1 h when that
    /// is not after now. Local times.
    static QDateTime defaultReminderMoment(
        const std::optional<QDateTime> &deliveryDate, const QDateTime &now);
    /// The default day kept inside the picker's days (today … today + 365): a delivery day
    /// more than a year ahead would otherwise open the picker outside its range.
    static QDate clampToPickerRange(const QDate &day, const QDate &today);

    void setRepository(std::shared_ptr<OrderRepository> repository);
    void setReminders(std::shared_ptr<OrderReminderService> reminders);
    void setFileSaver(std::shared_ptr<DesktopFileSaver> saver);

Q_SIGNALS:
    void orderIdChanged();
    void stateChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> changeStatusTo(OrderStatus target);
    QCoro::Task<> scheduleReminder(QDateTime at);
    QCoro::Task<> cancelReminder();
    QCoro::Task<> shippingListFlow(
        ShippingListInput input, std::shared_ptr<DesktopFileSaver> saver);
    QList<OrderStatus> nextStatuses() const;
    void setBusy(bool on);
    QDateTime now() const;

    std::shared_ptr<OrderRepository> m_repository;
    std::shared_ptr<OrderReminderService> m_reminders;
    std::shared_ptr<DesktopFileSaver> m_saver;
    QString m_orderId;
    std::optional<OrderWithItems> m_order;
    std::optional<db::Customer> m_dealer;
    std::optional<db::Reminder> m_reminder;
    std::optional<double> m_deliveredTotal;
    std::optional<db::Order> m_rest;
    std::optional<QString> m_businessPhone;
    std::optional<QString> m_businessAddress;
    OrderItemListModel *m_items;
    bool m_loading = true;
    bool m_busy = false;
    bool m_changed = false;
};

} // namespace kp

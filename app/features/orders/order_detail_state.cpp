/*
 * Holds one order's detail screen: it loads the order with its dealer, business, reminder and
 * delivery result, and derives the displayed texts from those members. Set the order id before
 * start(), since setting it does not load anything. User actions run as background coroutines that
 * raise a busy flag, call a repository or service, and reload after a successful change. The flag
 * keeps a second action from starting meanwhile. Changes made here or reported by a closed route
 * are remembered and passed on when the screen is left.
 */
#include "features/orders/order_detail_state.h"

#include "core/background_task.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/customers/whatsapp_messages.h"
#include "features/orders/order_share_text.h"
#include "features/orders/order_texts.h"
#include "features/orders/shipping_list_pdf.h"
#include "ui/clipboard_service.h"
#include "ui/desktop_file_saver.h"
#include "ui/snack_bars.h"
#include "ui/url_launcher.h"

#include <QPointer>

namespace kp {

// The shared repository and reminder service are the defaults, and the setters can replace them.
// The item model has this object as its parent, so Qt deletes it along with the screen state.
OrderDetailState::OrderDetailState(QObject *parent)
    : ScreenStateBase(parent)
    , m_repository(OrderRepository::instance())
    , m_reminders(OrderReminderService::instance())
    , m_items(new OrderItemListModel(this))
{ }

void OrderDetailState::setRepository(std::shared_ptr<OrderRepository> repository)
{
    m_repository = std::move(repository);
}

void OrderDetailState::setReminders(std::shared_ptr<OrderReminderService> reminders)
{
    m_reminders = std::move(reminders);
}

void OrderDetailState::setFileSaver(std::shared_ptr<DesktopFileSaver> saver)
{
    m_saver = std::move(saver);
}

// Only the id changes here; the order shown stays as it was until start() or reload() runs.
void OrderDetailState::setOrderId(const QString &v)
{
    if (m_orderId == v)
        return;
    m_orderId = v;
    emit orderIdChanged();
}

QDateTime OrderDetailState::now() const
{
    return session().clock().now();
}

QString OrderDetailState::title() const
{
    return m_order ? m_order->order.orderNumber : translate(QStringLiteral("Sipariş"));
}

QString OrderDetailState::dealerName() const
{
    return m_dealer ? m_dealer->name : translate(QStringLiteral("Bayi"));
}

QString OrderDetailState::debtText() const
{
    return m_dealer
        ? translate(QStringLiteral("Mevcut borç: {0}"), { formatMoney(m_dealer->balance) })
        : QString();
}

QString OrderDetailState::statusText() const
{
    return m_order ? orderStatusChipLabel(parseOrderStatus(m_order->order.status)) : QString();
}

QString OrderDetailState::statusIcon() const
{
    return m_order ? orderStatusIcon(parseOrderStatus(m_order->order.status)) : QString();
}

QColor OrderDetailState::statusColor() const
{
    // Before an order is loaded the draft colour stands in, because a colour has no empty value to
    // return as the texts do.
    return orderStatusColor(m_order ? parseOrderStatus(m_order->order.status) : OrderStatus::draft);
}

QString OrderDetailState::deliveryText() const
{
    if (!m_order || !m_order->order.deliveryDate)
        return translate(QStringLiteral("Teslim günü belirsiz"));
    const QDate day = localDay(*m_order->order.deliveryDate);
    return translate(
        QStringLiteral("Teslim günü: {0}.{1}.{2}"), { day.day(), day.month(), day.year() });
}

QString OrderDetailState::totalText() const
{
    if (!m_order)
        return QString();
    // For a delivered order the total of what was really handed over wins over the ordered total,
    // which a short delivery would not match.
    return formatMoney(m_deliveredTotal.value_or(m_order->order.totalAmount));
}

QString OrderDetailState::itemsCaption() const
{
    return m_deliveredTotal ? translate(QStringLiteral("Teslim edilenler"))
                            : translate(QStringLiteral("Kalemler"));
}

QString OrderDetailState::restOrderText() const
{
    return m_rest
        ? translate(QStringLiteral("Kalan mal yeni siparişte: {0}"), { m_rest->orderNumber })
        : QString();
}

void OrderDetailState::openRestOrder()
{
    if (!m_rest || m_busy)
        return;
    emit navigate(QStringLiteral("/orders/detail"), m_rest->id);
}

QString OrderDetailState::noteText() const
{
    return m_order ? m_order->order.notes.value_or(QString()).trimmed() : QString();
}

// False while no order is loaded, so callers that check this need no separate test for a missing
// order.
bool OrderDetailState::isOpen() const
{
    return m_order && isOpenOrderStatus(parseOrderStatus(m_order->order.status));
}

bool OrderDetailState::isDelivered() const
{
    return m_order && parseOrderStatus(m_order->order.status) == OrderStatus::delivered;
}

// Cancelling is left out of the steps offered here even where the status rule allows it. The order
// of this list matters: moveToNext takes an index into it.
QList<OrderStatus> OrderDetailState::nextStatuses() const
{
    QList<OrderStatus> out;
    if (!m_order)
        return out;
    for (OrderStatus s : allowedNextStatuses(parseOrderStatus(m_order->order.status))) {
        if (s != OrderStatus::cancelled)
            out << s;
    }
    return out;
}

// Labels follow nextStatuses() one for one, so the position of a label is the index moveToNext
// expects.
QStringList OrderDetailState::nextStatusLabels() const
{
    QStringList labels;
    for (OrderStatus s : nextStatuses())
        labels << orderStatusIcon(s) + QLatin1Char(' ') + orderStatusChipLabel(s);
    return labels;
}

bool OrderDetailState::showReminderBox() const
{
    return isOpen();
}

bool OrderDetailState::canSetReminder() const
{
    // The desktop has no local notifications and no permission to grant: a reminder there
    // could only fail, so it is never offered.
    return !session().desktop();
}

QString OrderDetailState::reminderHint() const
{
    return canSetReminder()
        ? translate(QStringLiteral("Hazırlık için alarm kurabilirsiniz"))
        : translate(QStringLiteral("Bu bilgisayar hatırlatıcı bildirimi göstermez"));
}

QString OrderDetailState::reminderText() const
{
    if (!m_reminder)
        return {};
    const QDateTime at = m_reminder->remindAt.toLocalTime();
    return formatWeekdayDate(at.date()) + QLatin1Char(' ') + at.toString(QStringLiteral("HH:mm"));
}

QString OrderDetailState::whatsappSubtitle() const
{
    // Tests the result of whatsappPhone, as shareWhatsapp does, so the subtitle agrees with
    // whether the message gets a recipient.
    const bool hasNumber = m_dealer && whatsappPhone(m_dealer->phone);
    return translate(hasNumber ? QStringLiteral("Sipariş özeti bayiye gider")
                               : QStringLiteral("Bayinin numarası yok — uygulama seçtirilecek"));
}

void OrderDetailState::start()
{
    reload();
}

void OrderDetailState::reload()
{
    startInBackground(load(), QStringLiteral("⚠️ Sipariş yüklenemedi: "));
}

// The lookups run one after another, and the object may be destroyed during any of them, so the
// QPointer is tested after each await before a member is touched. The order, dealer, reminder and
// delivery members are assigned together at the end, without a suspension between them, so the
// screen does not show a new order beside the old dealer.
QCoro::Task<> OrderDetailState::load()
{
    QPointer<OrderDetailState> self(this);
    m_loading = true;
    emit stateChanged();
    auto task = m_repository->getOrderWithItems(m_orderId);
    auto result = co_await task;
    if (!self)
        co_return;
    // Only a failure to read the order itself ends the load. Whatever was loaded earlier stays in
    // place, and the loading flag is cleared so the screen does not wait forever.
    if (result.isFailure()) {
        m_loading = false;
        emit stateChanged();
        showError(failureMessage(result.failure(), QStringLiteral("Sipariş bulunamadı")));
        co_return;
    }
    // The dealer is looked up by id, so a dealer beyond any loaded page of customers is named.
    auto dealerTask = m_repository->dealer(result.value().order.customerId);
    auto dealer = co_await dealerTask;
    if (!self)
        co_return;
    auto businessTask = m_repository->business(result.value().order.businessId);
    auto business = co_await businessTask;
    if (!self)
        co_return;
    // A failed or empty business lookup leaves the previous phone and address as they are; they
    // serve only the shared text and the shipping list.
    if (business.isSuccess() && business.value()) {
        m_businessPhone = business.value()->phone;
        m_businessAddress = business.value()->address;
    }
    auto reminderTask = m_reminders->fetchReminder(m_orderId);
    auto reminder = co_await reminderTask;
    if (!self)
        co_return;
    auto deliveredTask = m_repository->deliveredOrder(m_orderId);
    auto delivered = co_await deliveredTask;
    if (!self)
        co_return;
    m_order = result.value();
    // A failed dealer or reminder lookup is treated as none: the dealer then shows as "Bayi" and
    // the order still opens.
    m_dealer = dealer.isSuccess() ? dealer.value() : std::nullopt;
    m_reminder = reminder.isSuccess() ? reminder.value() : std::nullopt;
    // If the delivery lookup fails, an empty value takes its place and the screen falls back to
    // the order's own lines and total.
    const DeliveredOrder given = delivered.isSuccess() ? delivered.value() : DeliveredOrder {};
    m_deliveredTotal = given.total;
    m_rest = given.rest;
    const auto line = [](const QString &name, double quantity, const QString &unit,
                          double unitPrice, double total) {
        return OrderItemRow { name,
            formatOrderQuantity(quantity) + QLatin1Char(' ') + unit + QStringLiteral(" × ")
                + formatMoney(unitPrice),
            formatMoney(total) };
    };
    QVector<OrderItemRow> rows;
    // The presence of a delivered total selects the sale's lines, matching the caption and total,
    // which test the same value. Otherwise the ordered lines are listed.
    if (given.total) {
        for (const db::SaleItem &item : given.lines)
            rows.append(
                line(item.productName, item.quantity, item.unit, item.unitPrice, item.totalAmount));
    } else {
        for (const db::OrderItem &item : m_order->items)
            rows.append(
                line(item.productName, item.quantity, item.unit, item.unitPrice, item.totalAmount));
    }
    m_items->setRows(rows);
    m_loading = false;
    emit stateChanged();
}

void OrderDetailState::setBusy(bool on)
{
    m_busy = on;
    emit stateChanged();
}

// An index outside the current list is ignored, as the list may have changed since the labels were
// drawn.
void OrderDetailState::moveToNext(int index)
{
    const QList<OrderStatus> next = nextStatuses();
    if (m_busy || index < 0 || index >= next.size())
        return;
    startInBackground(
        changeStatusTo(next.at(index)), QStringLiteral("⚠️ Durum değiştirilemedi: "));
}

// The busy flag is lowered before the result is examined, so a failure also frees the buttons.
// Only a success marks the screen as changed and reloads, which brings the new status and its next
// steps.
QCoro::Task<> OrderDetailState::changeStatusTo(OrderStatus target)
{
    QPointer<OrderDetailState> self(this);
    setBusy(true);
    auto task = m_repository->changeStatus(m_orderId, target);
    auto result = co_await task;
    if (!self)
        co_return;
    setBusy(false);
    if (result.isFailure()) {
        showError(failureMessage(result.failure(), QStringLiteral("Durum değiştirilemedi")));
        co_return;
    }
    m_changed = true;
    reload();
}

void OrderDetailState::openDelivery()
{
    if (!isOpen() || m_busy)
        return;
    emit navigate(QStringLiteral("/orders/deliver"),
        QVariantMap { { QStringLiteral("orderId"), m_orderId },
            { QStringLiteral("dealerName"), dealerName() },
            { QStringLiteral("currency"), currency() } });
}

void OrderDetailState::editOrder()
{
    if (!isOpen() || m_busy)
        return;
    emit navigate(
        QStringLiteral("/orders/form"), QVariantMap { { QStringLiteral("orderId"), m_orderId } });
}

// Only the delivery and form routes count, and only when they close with true; a cancelled form
// causes no reload.
void OrderDetailState::routeClosed(const QString &route, const QVariant &result)
{
    if ((route == QLatin1String("/orders/deliver") || route == QLatin1String("/orders/form"))
        && result.toBool()) {
        m_changed = true;
        reload();
    }
}

// The flag is not reset by reloads, so one successful change is enough for the opener to learn of
// it.
void OrderDetailState::leave()
{
    emit closeRequested(m_changed);
}

// Returns nothing until an order is loaded and a business is known, so sharing and copying quietly
// do nothing before that.
std::optional<QString> OrderDetailState::summaryText() const
{
    if (!m_order || session().businessId().isEmpty())
        return std::nullopt;
    return orderSummaryText(
        session().businessName(), m_businessPhone, currency(), dealerName(), *m_order);
}

void OrderDetailState::shareWhatsapp()
{
    const auto text = summaryText();
    if (!text)
        return;
    // Without a usable number the address is built with no recipient, and the user picks one in
    // the application.
    const auto digits = m_dealer ? whatsappPhone(m_dealer->phone) : std::nullopt;
    if (!UrlLauncher::instance().open(orderWhatsappAddress(digits, *text)))
        showError(translate(QStringLiteral("WhatsApp açılamadı")));
}

void OrderDetailState::copyText()
{
    const auto text = summaryText();
    if (!text)
        return;
    ClipboardService::instance().setText(*text);
    showSuccess(translate(QStringLiteral("Sipariş metni kopyalandı")));
}

// The busy flag raised here is lowered by shippingListFlow once the export ends, whether it
// succeeded or not.
void OrderDetailState::exportShippingList()
{
    if (!m_order || session().businessId().isEmpty() || m_busy)
        return;
    setBusy(true);
    ShippingListInput in;
    in.businessName = session().businessName();
    in.businessPhone = m_businessPhone;
    in.businessAddress = m_businessAddress;
    in.currency = currency();
    in.dealerName = m_dealer ? m_dealer->name : QStringLiteral("Bayi");
    // The order is copied into the input, so a reload during the export cannot change what is
    // being printed.
    in.order = *m_order;
    const auto saver = m_saver ? m_saver : DesktopFileSaver::instance();
    startInBackground(shippingListFlow(std::move(in), saver),
        QStringLiteral("⚠️ Sevk listesi oluşturulamadı: "));
}

// The saver is held by shared pointer through the export. The alive() token is taken before the
// first await and checked after it, so nothing here is touched if the screen is gone by then.
QCoro::Task<> OrderDetailState::shippingListFlow(
    ShippingListInput input, std::shared_ptr<DesktopFileSaver> saver)
{
    const auto life = alive();
    auto exporting = exportShippingListPdfInBackground(std::move(input), now(), std::move(saver));
    const Result<QString> saved = co_await exporting;
    if (life.expired())
        co_return;
    if (saved.isFailure())
        showError(
            translate(QStringLiteral("PDF oluşturulamadı: {0}"), { saved.failure().message() }));
    setBusy(false);
}

void OrderDetailState::printThermal()
{
    if (!m_order)
        return;
    // The desktop has no Bluetooth thermal printer.
    showError(
        translate(QStringLiteral("Bluetooth termal yazdırma yalnızca Android'de kullanılabilir")));
}

// The suggestion is nine in the morning two days before delivery, in local time. For a delivery on
// 7 March that is 5 March 09:00; if it is already 5 March 10:15, the moment has passed and 11:15
// is proposed. Without a delivery date it is 24 hours from now.
QDateTime OrderDetailState::defaultReminderMoment(
    const std::optional<QDateTime> &deliveryDate, const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    if (!deliveryDate)
        return local.addSecs(24 * 3600);
    const QDateTime atNine(localDay(*deliveryDate).addDays(-2), QTime(9, 0), Qt::LocalTime);
    return atNine > local ? atNine : local.addSecs(3600);
}

// Both ends are allowed. A suggestion 398 days ahead, from a delivery 400 days away, becomes day
// 365.
QDate OrderDetailState::clampToPickerRange(const QDate &day, const QDate &today)
{
    return std::clamp(day, today, today.addDays(365));
}

QDate OrderDetailState::reminderFirstDay() const
{
    return now().toLocalTime().date();
}

QDate OrderDetailState::reminderLastDay() const
{
    return reminderFirstDay().addDays(365);
}

// The day is clamped to the range of reminderFirstDay() and reminderLastDay(), so the picker never
// opens on a day it cannot offer.
QDate OrderDetailState::reminderDefaultDay() const
{
    const auto delivery = m_order ? m_order->order.deliveryDate : std::nullopt;
    return clampToPickerRange(defaultReminderMoment(delivery, now()).date(), reminderFirstDay());
}

int OrderDetailState::reminderDefaultHour() const
{
    // Taken from the same moment as the default day, but only the hour: a suggestion of 11:15
    // gives 11.
    const auto delivery = m_order ? m_order->order.deliveryDate : std::nullopt;
    return defaultReminderMoment(delivery, now()).time().hour();
}

void OrderDetailState::setReminder(const QDate &day, int hour, int minute)
{
    if (!m_order || m_busy || session().businessId().isEmpty())
        return;
    if (!canSetReminder()) {
        showError(reminderHint());
        return;
    }
    // The picked day and time are read as local time, matching how the suggestion was computed.
    startInBackground(scheduleReminder(QDateTime(day, QTime(hour, minute), Qt::LocalTime)),
        QStringLiteral("⚠️ Hatırlatıcı kurulamadı: "));
}

// Relies on setReminder having checked that an order is loaded. The request is filled before the
// first await, so it describes the order as the user saw it.
QCoro::Task<> OrderDetailState::scheduleReminder(QDateTime at)
{
    QPointer<OrderDetailState> self(this);
    setBusy(true);
    ReminderRequest request;
    request.title = translate(QStringLiteral("{0} siparişini hazırla"), { dealerName() });
    // With a delivery date the body names that day; without one it gives the number of lines, such
    // as "3 kalem".
    request.body = m_order->order.deliveryDate
        ? QStringLiteral("Teslim: ") + formatWeekdayDate(localDay(*m_order->order.deliveryDate))
        : QString::number(m_order->items.size()) + QStringLiteral(" kalem");
    request.businessId = session().businessId();
    request.customerId = m_order->order.customerId;
    request.orderId = m_orderId;
    request.remindAt = at;
    // The order's own user is the fallback when the session names no ledger writer.
    request.userId = session().ledgerWriterId().value_or(m_order->order.userId);
    auto task = m_reminders->scheduleReminder(request);
    auto result = co_await task;
    if (!self)
        co_return;
    setBusy(false);
    if (result.isFailure()) {
        showError(failureMessage(result.failure(), QStringLiteral("Hatırlatıcı kurulamadı")));
        co_return;
    }
    showSuccess(translate(QStringLiteral("Hatırlatıcı kuruldu")));
    // The reload fetches the stored reminder, which is what reminderText() and removeReminder()
    // work from.
    reload();
}

// cancelReminder() dereferences the reminder, so this check must come first.
void OrderDetailState::removeReminder()
{
    if (!m_reminder || m_busy)
        return;
    startInBackground(cancelReminder(), QStringLiteral("⚠️ Hatırlatıcı kaldırılamadı: "));
}

QCoro::Task<> OrderDetailState::cancelReminder()
{
    QPointer<OrderDetailState> self(this);
    setBusy(true);
    auto task = m_reminders->cancelReminder(m_reminder->id);
    co_await task;
    if (!self)
        co_return;
    setBusy(false);
    reload();
}

} // namespace kp

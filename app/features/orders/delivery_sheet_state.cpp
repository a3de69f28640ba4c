/*
 * Holds what is handed over for one order, as a quantity per item id in m_delivered, and records
 * it with the chosen payment. load() fills the items and sets each to its full quantity; the line
 * buttons then change m_delivered and showLines() rebuilds the rows. Barcode counting runs on a
 * separate BarcodeCounter whose quantities reach m_delivered only through finishCounting().
 * requestDelivery() asks the view for a payment way, and deliver() or deliverPartial() passes it
 * to record(), which closes the page on success.
 */
#include "features/orders/delivery_sheet_state.h"

#include "core/background_task.h"
#include "core/money.h"
#include "core/money_input_rules.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/orders/order_draft.h"

#include <QPointer>

#include <algorithm>

namespace kp {

namespace {

// QColor ignores the alpha byte of a plain RGB number, so these colours are opaque.
const QColor kGreen(0x10B981);
const QColor kAmber(0xF59E0B);
const QColor kRed(0xEF4444);
constexpr qint64 kBannerMs = 2000;

} // namespace

DeliverySheetState::DeliverySheetState(QObject *parent)
    : ScreenStateBase(parent)
    , m_repository(OrderRepository::instance())
    , m_lines(new DeliveryLineListModel(this))
    , m_countLines(new CountLineListModel(this))
{ }

// A banner may still be waiting to be cleared, so its timer is cancelled with the page.
DeliverySheetState::~DeliverySheetState()
{
    if (m_bannerTimer)
        session().clock().cancel(*m_bannerTimer);
}

void DeliverySheetState::setRepository(std::shared_ptr<OrderRepository> repository)
{
    m_repository = std::move(repository);
}

void DeliverySheetState::setOrderId(const QString &v)
{
    m_orderId = v;
    emit inputsChanged();
}

void DeliverySheetState::setDealerName(const QString &v)
{
    m_dealerName = v;
    emit inputsChanged();
}

void DeliverySheetState::setPageCurrency(const QString &v)
{
    // An empty currency falls back here, so the amounts on the page are formatted with a currency
    // code.
    m_pageCurrency = v.isEmpty() ? QStringLiteral("TRY") : v;
    emit inputsChanged();
}

void DeliverySheetState::start()
{
    startInBackground(load(), QStringLiteral("⚠️ Teslim sayfası yüklenemedi: "));
}

QCoro::Task<> DeliverySheetState::load()
{
    QPointer<DeliverySheetState> self(this);
    auto task = m_repository->getOrderWithItems(m_orderId);
    auto result = co_await task;
    if (!self)
        co_return;
    const QString business = session().businessId();
    // Without a business m_vanDayOpen stays unset, and showVanNotice() then shows nothing.
    if (!business.isEmpty()) {
        const QString user = session().ledgerWriterId().value_or(QString());
        auto vanTask = m_repository->hasOpenVanDay(business, user);
        auto van = co_await vanTask;
        if (!self)
            co_return;
        // A check that failed counts as an open van day: no warning the user cannot act on.
        m_vanDayOpen = van.isSuccess() ? van.value() : std::optional<bool>(true);
    }
    if (result.isFailure()) {
        // Loading ends on failure too. The item list is still empty after a failed first load, so
        // startCounting() and requestDelivery() both refuse.
        m_loading = false;
        emit stateChanged();
        showError(result.failure().message());
        co_return;
    }
    const OrderWithItems &order = result.value();
    // The draft is thrown away; building it only tests that these lines and this discount can be
    // priced. If they cannot, the page closes with an empty result instead of true.
    try {
        buildOrderDraft(order.items, std::nullopt, order.order.discountAmount);
    } catch (const AppException &bad) {
        showError(bad.message());
        emit closeRequested(QVariant());
        co_return;
    }
    m_discount = order.order.discountAmount;
    m_items = order.items;
    m_delivered.clear();
    for (const db::OrderItem &item : m_items)
        m_delivered.insert(item.id, item.quantity);
    m_loading = false;
    showLines();
}

double DeliverySheetState::deliveredTotal() const
{
    // Priced afresh from the current quantities on each call. When the draft cannot be built the
    // total is 0, and acceptedPartial() then accepts no amount.
    try {
        return buildOrderDraft(m_items, m_delivered, m_discount).total();
    } catch (const AppException &) {
        return 0;
    }
}

int DeliverySheetState::deliveredCount() const
{
    int n = 0;
    // Counts lines, not units: 2.5 of one item and 0 of another give 1.
    for (const db::OrderItem &item : m_items)
        n += m_delivered.value(item.id, 0.0) > 0 ? 1 : 0;
    return n;
}

bool DeliverySheetState::showPartialNotice() const
{
    return std::any_of(m_items.begin(), m_items.end(),
        [this](const db::OrderItem &i) { return m_delivered.value(i.id, 0.0) < i.quantity; });
}

QString DeliverySheetState::countText() const
{
    return translate(QStringLiteral("{0} / {1} kalem"), { deliveredCount(), int(m_items.size()) });
}

QString DeliverySheetState::totalText() const
{
    return formatMoney(deliveredTotal(), m_pageCurrency);
}

// Rebuilds the rows from m_items in the same order, so a row number from the view is also an index
// into m_items. Changes to m_delivered or m_scanned must be followed by this call, which also
// sends the stateChanged that refreshes totals and notices.
void DeliverySheetState::showLines()
{
    QVector<DeliveryLineRow> rows;
    for (const db::OrderItem &item : m_items) {
        const double q = item.quantity;
        const double d = m_delivered.value(item.id, 0.0);
        DeliveryLineRow row;
        row.itemId = item.id;
        row.name = item.productName;
        // A full line shows one number; 4 of 10 shows both the delivered and the ordered quantity.
        row.quantityText = d >= q ? formatDecimalComma(q) + QLatin1Char(' ') + item.unit
                                  : formatDecimalComma(d) + QStringLiteral(" / ")
                + formatDecimalComma(q) + QLatin1Char(' ') + item.unit;
        row.partial = d < q;
        row.missing = d <= 0;
        row.scanned = m_scanned.contains(item.id);
        // The numbers equal Qt::Unchecked (0), Qt::Checked (2) and Qt::PartiallyChecked (1).
        row.checkState = d <= 0 ? 0 : (d >= q ? 2 : 1);
        row.canLower = d > 0;
        row.canRaise = d < q;
        rows.append(row);
    }
    m_lines->updateRows(rows);
    emit stateChanged();
}

void DeliverySheetState::setQuantity(int row, double quantity)
{
    if (row < 0 || row >= m_items.size())
        return;
    const db::OrderItem &item = m_items.at(row);
    // Clamping lets the buttons move in whole steps on fractional lines: with 2.5 ordered, raising
    // from 0 gives 1, 2, 2.5, and lowering from there gives 1.5, 0.5, 0.
    m_delivered.insert(item.id, std::clamp(quantity, 0.0, item.quantity));
    showLines();
}

void DeliverySheetState::toggleLine(int row)
{
    if (row < 0 || row >= m_items.size())
        return;
    const db::OrderItem &item = m_items.at(row);
    // A partly delivered line counts as marked, so 4 of 10 goes to 0 first and to 10 on the next
    // toggle.
    setQuantity(row, m_delivered.value(item.id, 0.0) <= 0 ? item.quantity : 0.0);
}

void DeliverySheetState::lowerLine(int row)
{
    // The row is checked here as well, because at() runs before setQuantity() can check it.
    if (row >= 0 && row < m_items.size())
        setQuantity(row, m_delivered.value(m_items.at(row).id, 0.0) - 1);
}

void DeliverySheetState::raiseLine(int row)
{
    if (row >= 0 && row < m_items.size())
        setQuantity(row, m_delivered.value(m_items.at(row).id, 0.0) + 1);
}

void DeliverySheetState::markAll()
{
    for (const db::OrderItem &item : m_items)
        m_delivered.insert(item.id, item.quantity);
    showLines();
}

void DeliverySheetState::markNone()
{
    for (const db::OrderItem &item : m_items)
        m_delivered.insert(item.id, 0.0);
    showLines();
}

// ---- barcode counting ----

void DeliverySheetState::startCounting()
{
    // Refusing an empty order also guarantees countCode() a first item to take the business id
    // from.
    if (m_items.isEmpty() || m_loading)
        return;
    // The counter takes its items and quantities by value, so counting leaves m_delivered alone
    // and cancelling has nothing to undo.
    m_counter = std::make_unique<BarcodeCounter>(m_items, m_delivered);
    m_bannerText.clear();
    showCountLines();
}

QString DeliverySheetState::countSummary() const
{
    if (!m_counter)
        return {};
    double counted = 0;
    double ordered = 0;
    // Adds up units across lines, unlike countText(): 2 of 5 and 2.5 of 2.5 make 4.5 of 7.5.
    for (const db::OrderItem &item : m_items) {
        counted += m_counter->counted().value(item.id, 0.0);
        ordered += item.quantity;
    }
    return translate(QStringLiteral("{0} / {1} okutuldu"),
        { formatDecimalComma(counted), formatDecimalComma(ordered) });
}

void DeliverySheetState::showCountLines()
{
    QVector<CountLineRow> rows;
    // With no counter the rows stay empty, so the same call clears the view once counting has
    // ended.
    if (m_counter) {
        for (const db::OrderItem &item : m_items) {
            const double c = m_counter->counted().value(item.id, 0.0);
            rows.append({ item.productName,
                formatDecimalComma(c) + QStringLiteral(" / ") + formatDecimalComma(item.quantity)
                    + QLatin1Char(' ') + item.unit,
                c >= item.quantity
                    ? QStringLiteral("done")
                    : (c > 0 ? QStringLiteral("partial") : QStringLiteral("none")) });
        }
    }
    m_countLines->updateRows(rows);
    emit countingChanged();
}

void DeliverySheetState::submitCode(const QString &code)
{
    if (!m_counter)
        return;
    // Trimmed before the repeat filter, so the same code with or without a line end from the
    // reader compares as equal.
    const QString trimmed = code.trimmed();
    if (!m_counter->accept(trimmed, session().clock().nowMs()))
        return;
    startInBackground(countCode(trimmed), QStringLiteral("⚠️ Barkod okunamadı: "));
}

QCoro::Task<> DeliverySheetState::countCode(QString code)
{
    QPointer<DeliverySheetState> self(this);
    std::optional<QString> productId;
    // The outer optional says whether the code was looked up before, the inner one whether it
    // matched a product. A code known to match nothing therefore needs no second query.
    if (const auto cached = m_counter->cachedProduct(code)) {
        productId = *cached;
    } else {
        auto task = m_repository->productIdOfBarcode(m_items.first().businessId, code);
        auto found = co_await task;
        // The user may finish or cancel while the lookup runs, which destroys the counter, so it
        // is checked along with the page.
        if (!self || !m_counter)
            co_return;
        productId = found.isSuccess() ? found.value() : std::nullopt;
        // Only an answered lookup is cached; after a failed one the next accepted read of the code
        // asks again.
        if (found.isSuccess())
            m_counter->cacheProduct(code, productId);
    }
    // The item is read below only for the two outcomes that name a line, alreadyComplete and
    // counted.
    const BarcodeCounter::Read read = m_counter->count(productId);
    switch (read.outcome) {
    case BarcodeCounter::Outcome::notInOrder:
        showBanner(translate(QStringLiteral("Bu barkod siparişte yok")), kRed);
        break;
    case BarcodeCounter::Outcome::alreadyComplete:
        showBanner(translate(QStringLiteral("{0} zaten tamam ({1})"),
                       { read.item->productName, formatDecimalComma(read.item->quantity) }),
            kAmber);
        break;
    case BarcodeCounter::Outcome::counted:
        showBanner(read.item->productName + QStringLiteral("  ") + formatDecimalComma(read.count)
                + QLatin1Char('/') + formatDecimalComma(read.item->quantity),
            kGreen);
        break;
    case BarcodeCounter::Outcome::ignored:
        break;
    }
    showCountLines();
}

void DeliverySheetState::showBanner(const QString &text, const QColor &color)
{
    Clock &clock = session().clock();
    // Without this the earlier timer would clear the newer banner: for reads at 0 and 1500 ms, the
    // second text would vanish at 2000 ms, after only 500 ms.
    if (m_bannerTimer)
        clock.cancel(*m_bannerTimer);
    m_bannerText = text;
    m_bannerColor = color;
    emit bannerChanged();
    QPointer<DeliverySheetState> self(this);
    m_bannerTimer = clock.schedule(kBannerMs, [self] {
        if (!self)
            return;
        // The timer has fired, so its id is dropped before a later banner or the destructor tries
        // to cancel it.
        self->m_bannerTimer.reset();
        self->m_bannerText.clear();
        emit self->bannerChanged();
    });
}

void DeliverySheetState::finishCounting()
{
    if (!m_counter)
        return;
    // Copied before the counter is destroyed, because counted() returns a reference into it.
    m_delivered = m_counter->counted();
    // Rebuilt from the quantities above 0. The set marks the rows as scanned, and while it is not
    // empty showCountButton() is false.
    m_scanned.clear();
    for (auto it = m_delivered.cbegin(); it != m_delivered.cend(); ++it) {
        if (it.value() > 0)
            m_scanned.insert(it.key());
    }
    // Reset before the refresh, so showCountLines() empties the counting rows and announces that
    // counting is over.
    m_counter.reset();
    showCountLines();
    showLines();
    showSuccess(
        translate(QStringLiteral("{0} kalem okutularak sayıldı"), { int(m_scanned.size()) }));
}

void DeliverySheetState::cancelCounting()
{
    // m_delivered and m_scanned keep what they held before counting began.
    m_counter.reset();
    showCountLines();
}

// ---- recording ----

void DeliverySheetState::requestDelivery()
{
    if (m_busy || m_loading)
        return;
    if (deliveredCount() == 0) {
        showError(
            translate(QStringLiteral("Hiçbir ürün işaretlenmedi. Teslim edilecek bir şey yok.")));
        return;
    }
    emit paymentWayRequested();
}

QString DeliverySheetState::paymentSheetTotal() const
{
    return formatMoney(deliveredTotal(), m_pageCurrency);
}

QString DeliverySheetState::paymentSheetSubtitle() const
{
    return translate(QStringLiteral("{0} · {1} kalem"), { m_dealerName, deliveredCount() });
}

QString DeliverySheetState::partialPrompt() const
{
    return translate(
        QStringLiteral(
            "Teslim tutarı {0}. Aldığınız kısmı yazın; kalanı bayinin borcuna eklenecek."),
        { formatMoney(deliveredTotal(), m_pageCurrency) });
}

double DeliverySheetState::acceptedPartial(const QString &text) const
{
    // Unreadable text becomes 0 and is refused like a typed 0. The limit is the rounded total, and
    // equality passes: with 250 to pay, 250 is accepted and 250.01 gives -1.
    const double amount = readMoneyInput(text).value_or(0.0);
    if (amount > 0 && amount <= roundToKurus(deliveredTotal()))
        return amount;
    return -1;
}

void DeliverySheetState::deliver(int way)
{
    // A part payment needs an amount, which only deliverPartial() carries.
    if (way == Kismi)
        return;
    startInBackground(record(way, 0, way == Kart ? QStringLiteral("card") : QStringLiteral("cash")),
        QStringLiteral("⚠️ Teslim kaydedilemedi: "));
}

// Expects an amount that acceptedPartial() has returned as above 0.
void DeliverySheetState::deliverPartial(double amount, const QString &method)
{
    startInBackground(
        record(Kismi, amount, method), QStringLiteral("⚠️ Teslim kaydedilemedi: "));
}

QCoro::Task<> DeliverySheetState::record(int way, double partial, QString method)
{
    if (m_busy)
        co_return;
    QPointer<DeliverySheetState> self(this);
    // Set before the first wait, so a second tap meets the check above and records nothing.
    m_busy = true;
    emit stateChanged();
    DeliveryRequest request;
    request.orderId = m_orderId;
    const QString signedIn = session().signedInUserId();
    request.userId = signedIn.isEmpty() ? std::nullopt : std::optional<QString>(signedIn);
    // A part payment is a credit sale with an amount collected now: 100 taken on a total of 250
    // leaves 150 on the dealer's debt. For the other ways the partial amount is 0.
    request.isCredit = way == Veresiye || way == Kismi;
    request.paymentMethod = method;
    request.partialAmount = way == Kismi ? partial : 0;
    request.deliveredQuantities = m_delivered;
    auto task = m_repository->deliverOrder(request);
    auto result = co_await task;
    if (!self)
        co_return;
    // Released on failure too; the quantities are untouched, so the user can choose a payment way
    // again.
    m_busy = false;
    emit stateChanged();
    if (result.isFailure()) {
        showError(result.failure().message());
        co_return;
    }
    switch (way) {
    case Nakit:
        showSuccess(translate(QStringLiteral("Teslim edildi — nakit satış kaydedildi")));
        break;
    case Kart:
        showSuccess(translate(QStringLiteral("Teslim edildi — kredi kartı satışı kaydedildi")));
        break;
    case Veresiye:
        showSuccess(translate(QStringLiteral("Teslim edildi — borca yazıldı")));
        break;
    default:
        showSuccess(translate(QStringLiteral("Teslim edildi — {0} alındı, kalanı borca yazıldı"),
            { formatMoney(partial, m_pageCurrency) }));
        break;
    }
    emit closeRequested(true);
}

} // namespace kp

/*
 * Holds the order form as typed text and turns it into an order only on saving. load fills the
 * dealer, lines, note and delivery day; the row edits change m_lines and call showRows, which
 * derives the shown rows anew for the list model. saveFlow checks the lines, then creates or
 * updates depending on whether m_orderId is empty, so the ids must be set before start. Repository
 * calls are coroutines that can outlive the screen, so after a wait members are touched only if a
 * QPointer to the form still holds.
 */
#include "features/orders/order_form_state.h"

#include "core/background_task.h"
#include "core/money.h"
#include "core/money_input_rules.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/orders/order_texts.h"
#include "features/products/unit_conversion.h"

#include <QPointer>

#include <cmath>

namespace kp {

namespace {

// The unit is the value kept in a line; the label is the text handed to translate. Both hold
// non-ASCII letters, so they are read with fromUtf8.
struct UnitChoice
{
    const char *unit;
    const char *label;
};

constexpr UnitChoice kUnits[]
    = { { "adet", "Adet" }, { "kg", "Kg" }, { "gr", "Gram" }, { "lt", "Litre" }, { "mt", "Metre" },
          { "paket", "Paket" }, { "kutu", "Kutu" }, { "koli", "Koli" }, { "torba", "Torba" },
          { "çuval", "Çuval" }, { "şişe", "Şişe" }, { "demet", "Demet" } };

QString unitLabel(const QString &unit)
{
    for (const UnitChoice &u : kUnits) {
        if (unit == QString::fromUtf8(u.unit))
            return translate(QString::fromUtf8(u.label));
    }
    // A unit outside the table, such as one from a stored order, is shown as it is.
    return unit;
}

// The shortest digits that read back as the same double, so loading and saving a quantity does not
// alter it. The decimal point it writes is accepted by parseNumber.
QString storedNumber(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

/// A stored unit price as a money field holds it: "289,90" in Turkish, never "289.9".
QString priceFieldText(double price)
{
    return moneyFieldText(price);
}

} // namespace

// The unit is left out on purpose of the test: a row with nothing but a unit is still blank.
// countText and saveFlow skip blank rows, so a spare row never blocks saving.
bool OrderFormLine::isBlank() const
{
    return name.trimmed().isEmpty() && quantityText.trimmed().isEmpty()
        && priceText.trimmed().isEmpty() && !productId;
}

OrderFormState::OrderFormState(QObject *parent)
    : ScreenStateBase(parent)
    , m_repository(OrderRepository::instance())
    , m_rows(new OrderFormLineListModel(this))
{ }

void OrderFormState::setRepository(std::shared_ptr<OrderRepository> repository)
{
    // load, copyFlow and saveFlow all go through this pointer, so a replacement belongs before
    // start().
    m_repository = std::move(repository);
}

void OrderFormState::setOrderId(const QString &v)
{
    m_orderId = v;
    emit inputsChanged();
}

void OrderFormState::setCustomerId(const QString &v)
{
    m_customerId = v;
    emit inputsChanged();
}

QString OrderFormState::title() const
{
    return translate(
        m_orderId.isEmpty() ? QStringLiteral("Yeni Sipariş") : QStringLiteral("Siparişi Düzenle"));
}

QString OrderFormState::saveLabel() const
{
    return translate(
        m_orderId.isEmpty() ? QStringLiteral("Siparişi Kaydet") : QStringLiteral("Güncelle"));
}

QString OrderFormState::dealerTitle() const
{
    return m_dealer ? m_dealer->name : translate(QStringLiteral("Bayi seçin"));
}

QString OrderFormState::dealerSubtitle() const
{
    return m_dealer
        ? translate(QStringLiteral("Mevcut borç: {0}"), { formatMoney(m_dealer->balance) })
        : translate(QStringLiteral("Sipariş kimin adına yazılacak?"));
}

QString OrderFormState::deliveryTitle() const
{
    if (!m_deliveryDate.isValid())
        return translate(QStringLiteral("Teslim günü seçilmedi"));
    return translate(QStringLiteral("Teslim: {0}.{1}.{2}"),
        { m_deliveryDate.day(), m_deliveryDate.month(), m_deliveryDate.year() });
}

bool OrderFormState::showLastOrder() const
{
    // Offered for a new order only; an edited order already has its own lines.
    return m_orderId.isEmpty() && m_lastOrder && !m_lastOrder->items.isEmpty();
}

QString OrderFormState::lastOrderText() const
{
    if (!showLastOrder())
        return {};
    QStringList parts;
    const auto &items = m_lastOrder->items;
    // Names the first three items and counts the others: an order of five ends in " +2 kalem".
    for (int i = 0; i < std::min<int>(3, items.size()); ++i) {
        parts << formatShareQuantity(items[i].quantity) + QLatin1Char(' ') + items[i].unit
                + QLatin1Char(' ') + items[i].productName;
    }
    QString text = parts.join(QStringLiteral(", "));
    if (items.size() > 3)
        text += QStringLiteral(" +") + QString::number(items.size() - 3) + QStringLiteral(" kalem");
    return text;
}

QString OrderFormState::countText() const
{
    int n = 0;
    for (const OrderFormLine &line : m_lines)
        n += line.isBlank() ? 0 : 1;
    // The qualification is needed: inside the class the bare name finds this method, which hides
    // the free function.
    return kp::countText(QStringLiteral("{0} kalem"), n);
}

// Text that cannot be read counts as 0, so the totals keep working while the user is still typing.
// Refusing such text is left to saveFlow.
double OrderFormState::lineTotal(const OrderFormLine &line) const
{
    return parseNumber(line.quantityText).value_or(0) * readMoneyInput(line.priceText).value_or(0);
}

QString OrderFormState::totalText() const
{
    double sum = 0;
    for (const OrderFormLine &line : m_lines)
        sum += lineTotal(line);
    return formatMoney(sum);
}

void OrderFormState::setNote(const QString &v)
{
    if (m_note == v)
        return;
    m_note = v;
    m_dirty = true;
    emit formChanged();
}

std::optional<double> OrderFormState::parseNumber(const QString &text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The reader's own refusal comes first; only a price it can read is then held against the limit,
// after rounding, since the rounded value is what gets saved. The result is empty when there is
// nothing to object to, and saveFlow relies on that.
QString OrderFormState::priceError(const QString &text)
{
    const QString refusal = moneyInputError(text);
    if (!refusal.isEmpty())
        return refusal;
    const std::optional<double> price = readMoneyInput(text);
    return price && !isMoneyWithinLimit(roundToKurus(*price)) ? moneyLimitError() : QString();
}

// A free-text line may use the whole table. A catalogue line gets only the units its base unit
// converts to. A line loaded from an order has a product but no base unit here, so it is left with
// its own unit until the product is picked again.
QStringList OrderFormState::unitChoices(const OrderFormLine &line)
{
    QStringList units;
    for (const UnitChoice &u : kUnits) {
        const QString unit = QString::fromUtf8(u.unit);
        if (!line.productId)
            units << unit;
        else if (line.baseUnit && isUnitConvertible(*line.baseUnit, line.unitsPerBox, unit))
            units << unit;
    }
    // The current unit must be among the choices, or the selector could not show the line's value.
    if (!units.contains(line.unit))
        units << line.unit;
    return units;
}

QString OrderFormState::stockHint(const OrderFormLine &line)
{
    if (line.name.trimmed().isEmpty())
        return translate(QStringLiteral("Katalogdan seçin"));
    if (!line.stock)
        return {};
    if (!(*line.stock > 0))
        return translate(QStringLiteral("Stokta yok"));
    const double s = *line.stock;
    const QString amount
        = s == std::trunc(s) ? QString::number(qint64(s)) : QString::number(s, 'f', 2);
    return translate(QStringLiteral("Stok: {0} {1}"), { amount, line.unit });
}

// Advice only: saveFlow does not consult it, so a warned line can still be saved. Without a known
// stock there is no warning.
bool OrderFormState::stockWarning(const OrderFormLine &line)
{
    if (!line.stock || line.name.trimmed().isEmpty())
        return false;
    return !(*line.stock > 0) || parseNumber(line.quantityText).value_or(0) > *line.stock;
}

// Rebuilds the rows from m_lines and emits formChanged as well, so callers that end with it need
// no signal of their own. Any change to m_lines must be followed by this call, because the view
// sees only the copied rows.
void OrderFormState::showRows()
{
    QVector<OrderFormLineRow> rows;
    for (const OrderFormLine &line : m_lines) {
        OrderFormLineRow row;
        row.productName = line.name;
        row.quantityText = line.quantityText;
        row.unit = line.unit;
        row.priceText = line.priceText;
        row.priceError = priceError(line.priceText);
        row.lineTotalText = formatMoney(lineTotal(line));
        row.stockHint = stockHint(line);
        row.stockWarning = stockWarning(line);
        row.units = unitChoices(line);
        for (const QString &u : row.units)
            row.unitLabels << unitLabel(u);
        rows.append(row);
    }
    m_rows->updateRows(rows);
    emit formChanged();
}

void OrderFormState::start()
{
    if (session().businessId().isEmpty())
        return;
    startInBackground(load(), QStringLiteral("⚠️ Sipariş formu yüklenemedi: "));
}

// On failure, or for a deleted customer or one of another business, m_dealer is left as it was.
// The id is taken by value because the coroutine may still need it after the caller's string is
// gone.
QCoro::Task<> OrderFormState::takeDealer(QString customerId)
{
    QPointer<OrderFormState> self(this);
    auto task = m_repository->dealer(customerId);
    auto found = co_await task;
    if (!self)
        co_return;
    // Only a customer of this business can be the dealer of its order.
    if (found.isSuccess() && found.value() && found.value()->businessId == session().businessId()
        && !found.value()->deletedAt)
        m_dealer = found.value();
}

// A new order starts with the given dealer, one blank line and that dealer's last order as an
// offer. An existing order brings its dealer, day, note and lines. m_loading stays true until
// everything is in, and showRows then publishes it all at once.
QCoro::Task<> OrderFormState::load()
{
    QPointer<OrderFormState> self(this);
    m_loading = true;
    emit formChanged();
    if (m_orderId.isEmpty()) {
        if (!m_customerId.isEmpty()) {
            // The dealer must be in place before loadLastOrder, which returns at once without one.
            auto dealerTask = takeDealer(m_customerId);
            co_await dealerTask;
            if (!self)
                co_return;
        }
        if (m_lines.isEmpty())
            m_lines.append(OrderFormLine());
        auto lastTask = loadLastOrder();
        co_await lastTask;
        if (!self)
            co_return;
    } else {
        auto task = m_repository->getOrderWithItems(m_orderId);
        auto order = co_await task;
        if (!self)
            co_return;
        if (order.isSuccess()) {
            auto dealerTask = takeDealer(order.value().order.customerId);
            co_await dealerTask;
            if (!self)
                co_return;
            if (order.value().order.deliveryDate)
                m_deliveryDate = localDay(*order.value().order.deliveryDate);
            // Assigned directly rather than through setNote, which would mark the freshly loaded
            // form as changed.
            m_note = order.value().order.notes.value_or(QString());
            setLinesFrom(order.value());
        }
    }
    m_loading = false;
    showRows();
}

// Replaces all lines and leaves stock, base unit and box size unset, so a line from an order shows
// no stock until its product is picked again. An order without items still yields one blank line,
// because the form keeps at least one row.
void OrderFormState::setLinesFrom(const OrderWithItems &order)
{
    m_lines.clear();
    for (const db::OrderItem &item : order.items) {
        OrderFormLine line;
        line.name = item.productName;
        line.quantityText = storedNumber(item.quantity);
        line.priceText = priceFieldText(item.unitPrice);
        line.productId = item.productId;
        line.unit = item.unit;
        m_lines.append(line);
    }
    if (m_lines.isEmpty())
        m_lines.append(OrderFormLine());
}

QCoro::Task<> OrderFormState::loadLastOrder()
{
    // Cleared before the wait, so the former dealer's order is not offered under the new one.
    m_lastOrder.reset();
    if (!m_dealer || session().businessId().isEmpty())
        co_return;
    QPointer<OrderFormState> self(this);
    auto task = m_repository->findOrderWithItems(session().businessId(), m_dealer->id);
    auto found = co_await task;
    if (!self)
        co_return;
    if (found.isSuccess() && found.value() && !found.value()->items.isEmpty())
        m_lastOrder = found.value();
    emit formChanged();
}

void OrderFormState::chooseDealer(const QVariant &customer)
{
    const QString id = customer.toMap().value(QStringLiteral("id")).toString();
    if (id.isEmpty() || dealerLocked())
        return;
    // The lambda captures nothing and gets its values as parameters: those are copied into the
    // coroutine, while captures would vanish with the temporary lambda at the first wait.
    startInBackground(
        [](QPointer<OrderFormState> self, QString id) -> QCoro::Task<> {
            auto take = self->takeDealer(id);
            co_await take;
            if (!self)
                co_return;
            self->m_dirty = true;
            auto last = self->loadLastOrder();
            co_await last;
        }(this, id),
        QStringLiteral("⚠️ Bayi seçilemedi: "));
}

// The picker runs from a week back to 180 days ahead. On 10 March 2025 that is 3 March to 6
// September. The clock's time is made local first, so that "today" is the user's day near
// midnight.
QDate OrderFormState::deliveryFirstDay() const
{
    return session().clock().now().toLocalTime().date().addDays(-7);
}

QDate OrderFormState::deliveryLastDay() const
{
    return session().clock().now().toLocalTime().date().addDays(180);
}

QDate OrderFormState::deliveryInitialDay() const
{
    return m_deliveryDate.isValid() ? m_deliveryDate : session().clock().now().toLocalTime().date();
}

void OrderFormState::setDeliveryDate(const QDate &day)
{
    if (!day.isValid())
        return;
    m_deliveryDate = day;
    m_dirty = true;
    emit formChanged();
}

void OrderFormState::clearDeliveryDate()
{
    m_deliveryDate = QDate();
    m_dirty = true;
    emit formChanged();
}

void OrderFormState::copyLastOrder()
{
    // copyFlow dereferences m_dealer, so it may not start without one. The m_loading check also
    // keeps a second copy from starting while one runs.
    if (!m_dealer || m_loading)
        return;
    startInBackground(copyFlow(), QStringLiteral("⚠️ Geçen sipariş alınamadı: "));
}

// Asks the repository again instead of using m_lastOrder, which is filled only for the offer. The
// lines are replaced only when an order with items is found; otherwise the typed ones stay.
// Dealer, note and delivery day are not touched in either case.
QCoro::Task<> OrderFormState::copyFlow()
{
    QPointer<OrderFormState> self(this);
    m_loading = true;
    emit formChanged();
    auto task = m_repository->findOrderWithItems(session().businessId(), m_dealer->id);
    auto found = co_await task;
    if (!self)
        co_return;
    m_loading = false;
    if (found.isSuccess() && found.value() && !found.value()->items.isEmpty()) {
        setLinesFrom(*found.value());
        m_dirty = true;
        showRows();
        showSuccess(translate(QStringLiteral("{0} kalem geçen siparişten alındı"),
            { int(found.value()->items.size()) }));
    } else {
        emit formChanged();
        showError(translate(QStringLiteral("Bu bayinin önceki siparişi yok")));
    }
}

// A blank row is no change to the order, since saving skips it, so m_dirty stays as it is.
void OrderFormState::addRow()
{
    m_lines.append(OrderFormLine());
    showRows();
}

void OrderFormState::removeRow(int row)
{
    // The last remaining row cannot be removed.
    if (row < 0 || row >= m_lines.size() || m_lines.size() < 2)
        return;
    m_lines.removeAt(row);
    m_dirty = true;
    showRows();
}

void OrderFormState::setRowName(int row, const QString &text)
{
    // Unchanged text returns early, so a field that merely writes back what it was given neither
    // marks the form as changed nor rebuilds the rows. Quantity and price do the same.
    if (row < 0 || row >= m_lines.size() || m_lines[row].name == text)
        return;
    m_lines[row].name = text;
    m_dirty = true;
    showRows();
}

void OrderFormState::setRowQuantity(int row, const QString &text)
{
    if (row < 0 || row >= m_lines.size() || m_lines[row].quantityText == text)
        return;
    m_lines[row].quantityText = text;
    m_dirty = true;
    showRows();
}

void OrderFormState::setRowPrice(int row, const QString &text)
{
    if (row < 0 || row >= m_lines.size() || m_lines[row].priceText == text)
        return;
    m_lines[row].priceText = text;
    m_dirty = true;
    showRows();
}

void OrderFormState::setRowUnit(int row, const QString &unit)
{
    if (row < 0 || row >= m_lines.size())
        return;
    m_lines[row].unit = unit;
    m_dirty = true;
    showRows();
}

void OrderFormState::pickProduct(int row, const QVariant &product)
{
    // Only the id is taken from the picked value; pickFlow reads the product itself from the
    // repository.
    const QString id = product.toMap().value(QStringLiteral("id")).toString();
    if (row < 0 || row >= m_lines.size() || id.isEmpty())
        return;
    startInBackground(pickFlow(row, id), QStringLiteral("⚠️ Ürün seçilemedi: "));
}

// Works in two steps: the product fills the line and is shown at once, then the dealer's last
// price follows if there is one. With a catalogue price of 100 and a last price of 92.50, an empty
// price field shows 100 first and then 92.50.
QCoro::Task<> OrderFormState::pickFlow(int row, QString productId)
{
    QPointer<OrderFormState> self(this);
    auto task = m_repository->product(productId);
    auto found = co_await task;
    // The row was in range when the product was picked, but rows may have been removed during the
    // wait, so the bound is checked again.
    if (!self || !found.isSuccess() || !found.value() || row >= m_lines.size())
        co_return;
    const db::Product &p = *found.value();
    OrderFormLine &line = m_lines[row];
    line.name = p.name;
    line.productId = p.id;
    line.unit = p.unit;
    line.baseUnit = p.unit;
    line.unitsPerBox = p.unitsPerBox;
    line.stock = p.stockQuantity;
    // Only empty fields are filled here; a quantity the user has already typed is kept.
    if (line.priceText.trimmed().isEmpty())
        line.priceText = priceFieldText(p.salePrice);
    if (line.quantityText.trimmed().isEmpty())
        line.quantityText = QStringLiteral("1");
    m_dirty = true;
    showRows();
    if (!m_dealer)
        co_return;
    // The dealer's own last price wins over the catalogue's.
    auto priceTask
        = m_repository->lastUnitPrice(session().businessId(), m_dealer->id, p.name.trimmed());
    const std::optional<double> last = co_await priceTask;
    if (!self || !last || row >= m_lines.size())
        co_return;
    // The line is looked up again by index: the reference taken above may dangle if m_lines
    // changed during the wait.
    m_lines[row].priceText = priceFieldText(*last);
    showRows();
}

void OrderFormState::save()
{
    if (m_saving)
        return;
    startInBackground(saveFlow(), QStringLiteral("⚠️ Sipariş kaydedilemedi: "));
}

// All checks run before m_saving is set, so each early return leaves the form ready for another
// try. The first faulty line ends the flow with a message naming its product where there is a
// name; nothing is written until every line has passed.
QCoro::Task<> OrderFormState::saveFlow()
{
    if (!m_dealer) {
        showError(translate(QStringLiteral("Bayi seçin")));
        co_return;
    }
    QVector<OrderLineInput> items;
    for (const OrderFormLine &line : m_lines) {
        if (line.isBlank())
            continue;
        const QString name = line.name.trimmed();
        if (name.isEmpty()) {
            showError(translate(QStringLiteral("Ürün adı boş olamaz")));
            co_return;
        }
        // An unreadable quantity becomes 0 and is refused by the same test as a typed 0.
        const double quantity = parseNumber(line.quantityText).value_or(0);
        if (!(quantity > 0)) {
            showError(translate(QStringLiteral("{0}: miktar 0 olamaz"), { name }));
            co_return;
        }
        // A unit price the money reader refuses is never guessed into ₺0,00 or a thousandth.
        if (!priceError(line.priceText).isEmpty()) {
            showError(translate(QStringLiteral("{0}: birim fiyat okunamadı"), { name }));
            co_return;
        }
        // A price that raises no error but has no value is saved as 0.
        items.append({ line.productId, name, quantity,
            roundToKurus(readMoneyInput(line.priceText).value_or(0)), line.unit });
    }
    if (items.isEmpty()) {
        showError(translate(QStringLiteral("En az bir kalem girin")));
        co_return;
    }
    const QString business = session().businessId();
    if (business.isEmpty())
        co_return;
    QPointer<OrderFormState> self(this);
    m_saving = true;
    emit formChanged();
    // The id is made once and kept through a failure, so trying again sends the same order id
    // instead of a new one. Only createOrder uses it.
    if (!m_saveId)
        m_saveId = session().ids().newId();
    const QString note = m_note.trimmed();
    // A note of nothing but spaces is stored as no note.
    const std::optional<QString> notes
        = note.isEmpty() ? std::nullopt : std::optional<QString>(note);
    // The day is stored as local midnight; load turns it back into a day with localDay.
    const std::optional<QDateTime> delivery = m_deliveryDate.isValid()
        ? std::optional<QDateTime>(QDateTime(m_deliveryDate, QTime(0, 0), Qt::LocalTime))
        : std::nullopt;
    Result<> result = Success();
    if (m_orderId.isEmpty()) {
        NewOrder order;
        order.businessId = business;
        order.customerId = m_dealer->id;
        order.id = m_saveId;
        order.items = items;
        order.notes = notes;
        order.userId = session().ledgerWriterId().value_or(QString());
        order.deliveryDate = delivery;
        auto task = m_repository->createOrder(order);
        auto created = co_await task;
        if (created.isFailure())
            result = Failure(created.failure());
    } else {
        auto task = m_repository->updateOrder(delivery, items, notes, m_orderId);
        result = co_await task;
    }
    // The write has already been answered here; if the screen is gone, only the messages and the
    // closing are dropped.
    if (!self)
        co_return;
    if (result.isFailure()) {
        // Typed values, m_dirty and m_saveId all stay, so the user can correct the form or simply
        // save again.
        m_saving = false;
        emit formChanged();
        showError(failureMessage(result.failure(), QStringLiteral("Sipariş kaydedilemedi")));
        co_return;
    }
    // m_saving is left true on success, so a further save() does nothing while the screen closes.
    m_saveId.reset();
    m_dirty = false;
    showSuccess(translate(m_orderId.isEmpty() ? QStringLiteral("Sipariş kaydedildi")
                                              : QStringLiteral("Sipariş güncellendi")));
    emit closeRequested(true);
}

} // namespace kp

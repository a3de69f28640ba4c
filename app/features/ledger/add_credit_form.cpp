/*
 * Holds a credit sale while it is being entered and writes it to the ledger. start() reads the
 * counts, the product list and the route arguments in that order, and then shows the form or
 * passes on to quick entry. Edits change the lines or fields and end in publish(), which compares
 * a snapshot of the derived values with the last one and signals the differences. save() checks
 * the entries, writes the sale, then any payment made on the spot, and closes the form after the
 * post-save sheet. Flows that wait hold a lifetime token and stop once the form is gone.
 */
#include "features/ledger/add_credit_form.h"

#include "backend_client/settings_service.h"
#include "core/clock.h"
#include "core/exception_text.h"
#include "core/log.h"
#include "core/money.h"
#include "core/money_input_rules.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/customers/customer_directory.h"
#include "features/customers/customer_maps.h"
#include "features/customers/post_save_rules.h"
#include "features/ledger/ledger_postings.h"
#include "features/ledger/product_shelf.h"
#include "features/ledger/sale_input_builder.h"

namespace kp {

AddCreditForm::AddCreditForm(QObject *parent)
    : ScreenStateBase(parent)
    , m_products(new CreditProductListModel(this))
{
    // The business and its currency come from the session: the view and every money text
    // follow it.
    connect(this, &ScreenStateBase::sessionChanged, this, &AddCreditForm::publish);
    // The first snapshot is taken without signals; publish() needs it as the state to compare the
    // first change with.
    m_shown = computeShown();
}

void AddCreditForm::setCustomerId(const QString &id)
{
    if (id == m_customerIdArgument)
        return;
    // The id is only stored here. The customer is looked up in applyRouteArguments() during the
    // load that start() begins, so it has to be set before that.
    m_customerIdArgument = id;
    emit argumentsChanged();
}

void AddCreditForm::setBusinessIdArgument(const QString &id)
{
    if (id == m_businessIdArgument)
        return;
    m_businessIdArgument = id;
    emit argumentsChanged();
    publish();
}

void AddCreditForm::setRepeatLines(const QVariantList &lines)
{
    if (lines == m_repeatArgument)
        return;
    // The raw list is kept to recognise an unchanged argument; the parsed copy is what
    // applyRouteArguments() adds to the sale.
    m_repeatArgument = lines;
    m_repeatLines = repeatLinesFrom(lines);
    emit argumentsChanged();
}

void AddCreditForm::setStartWithScanner(bool on)
{
    if (on == m_startWithScanner)
        return;
    m_startWithScanner = on;
    emit argumentsChanged();
}

void AddCreditForm::setCanManageProducts(bool can)
{
    if (can == m_canManageProducts)
        return;
    m_canManageProducts = can;
    emit canManageProductsChanged();
}

AddCreditForm::Shown AddCreditForm::computeShown() const
{
    // The values are listed by position, in the order of the fields of Shown. A new derived value
    // needs a place here and a comparison in publish(), or the view is not told when it changes.
    return { view(), productsEmptyText(), selectedText(), totalText(), hasPaidNow(),
        remainingText(), dueDateText(), customerBalanceText(), canSave(), guardActive() };
}

void AddCreditForm::publish()
{
    const Shown now = computeShown();
    // The new snapshot is in place before the first signal, so a handler that leads back into
    // publish() compares with current values and does not announce the same change again.
    const Shown before = std::exchange(m_shown, now);
    if (now.view != before.view)
        emit viewChanged();
    if (now.productsEmptyText != before.productsEmptyText)
        emit productsEmptyTextChanged();
    if (now.selectedText != before.selectedText)
        emit lineCountChanged();
    if (now.totalText != before.totalText)
        emit totalChanged();
    if (now.hasPaidNow != before.hasPaidNow)
        emit hasPaidNowChanged();
    if (now.remainingText != before.remainingText)
        emit remainingTextChanged();
    if (now.dueDateText != before.dueDateText)
        emit dueDateChanged();
    if (now.customerBalanceText != before.customerBalanceText)
        emit customerChanged();
    if (now.canSave != before.canSave)
        emit canSaveChanged();
    if (now.guardActive != before.guardActive)
        emit guardActiveChanged();
}

void AddCreditForm::setCustomer(const QVariantMap &customer)
{
    if (customer == m_customer)
        return;
    m_customer = customer;
    // Signalled here because publish() watches only the balance text, and a customer with another
    // name but the same balance would go unnoticed.
    emit customerChanged();
    publish();
}

void AddCreditForm::setCustomerError(const QString &error)
{
    if (error == m_customerError)
        return;
    m_customerError = error;
    emit customerErrorChanged();
}

void AddCreditForm::setPaidNowError(const QString &error)
{
    if (error == m_paidNowError)
        return;
    m_paidNowError = error;
    emit paidNowErrorChanged();
}

void AddCreditForm::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    emit savingChanged();
    // canSave() depends on this flag, so the save button follows through publish().
    publish();
}

QString AddCreditForm::businessId() const
{
    return m_businessIdArgument.isEmpty() ? session().businessId() : m_businessIdArgument;
}

QString AddCreditForm::customerName() const
{
    return m_customer.value(QStringLiteral("name")).toString();
}

bool AddCreditForm::customerOwes() const
{
    return balanceSign(m_customer.value(QStringLiteral("balance")).toDouble()) > 0;
}

QString AddCreditForm::customerBalanceText() const
{
    return money(m_customer.value(QStringLiteral("balance")).toDouble());
}

AddCreditForm::View AddCreditForm::view() const
{
    // The order decides: without a business the counts mean nothing, and while loading they are
    // not yet known. After that, 0 customers and 0 products give NoCustomersNoProducts, 0
    // customers with products give NoCustomers, customers without products give Redirect, and only
    // a business with both gets the form.
    if (businessId().isEmpty())
        return NoBusiness;
    if (m_loading)
        return Loading;
    if (m_customerCount == 0)
        return m_productCount == 0 ? NoCustomersNoProducts : NoCustomers;
    if (m_productCount == 0)
        return Redirect;
    return Form;
}

double AddCreditForm::total() const
{
    double sum = 0;
    for (const auto &l : m_lines)
        sum += lineAmount(l.quantity, l.unitPrice);
    // Adding doubles leaves small residues, as 0.1 + 0.2 gives slightly more than 0.3; rounding
    // the sum keeps them out of the limit check and the comparison with the paid amount.
    return roundToKurus(sum);
}

QString AddCreditForm::selectedText() const
{
    return countText(QStringLiteral("{0} ürün seçildi"), m_lines.size());
}

QString AddCreditForm::productsEmptyText() const
{
    if (m_products->count() > 0)
        return {};
    return translate(m_searchText.isEmpty() ? QStringLiteral("Henüz ürün yok")
                                            : QStringLiteral("Ürün bulunamadı"));
}

QString AddCreditForm::paidNowRule(const QString &text, double total)
{
    // An empty field is allowed and means nothing was paid. The tests then run from unreadable
    // text through the money limit and negative values to the comparison with the total. With a
    // total of 100, a paid amount of 100 passes and 120 is refused; both sides are rounded first,
    // so a stray fraction cannot refuse a full payment.
    if (text.trimmed().isEmpty())
        return {};
    if (const QString refused = moneyInputError(text); !refused.isEmpty())
        return refused;
    const auto value = readMoneyInput(text);
    if (value && !isMoneyWithinLimit(*value))
        return moneyLimitError();
    if (!value || *value < 0)
        return translate(QStringLiteral("Geçerli bir tutar girin"));
    if (roundToKurus(*value) > roundToKurus(total))
        return translate(QStringLiteral("Toplam tutardan fazla olamaz"));
    return {};
}

double AddCreditForm::paidNow() const
{
    const auto value = readMoneyInput(m_paidNowText);
    // Unreadable, negative or oversized input counts as 0, which lets the remaining amount be
    // shown while the user is still typing. The save does not rely on this: saveSteps() runs
    // paidNowRule() first and stops on such input.
    return value && *value > 0 && isMoneyWithinLimit(*value) ? roundToKurus(*value) : 0;
}

bool AddCreditForm::linesWithinMoneyLimit() const
{
    // The unit price, the line amount and the total are tested separately, since each can pass
    // while the next fails: a price within the limit may exceed it once multiplied, and several
    // lines within it may exceed it together.
    for (const auto &l : m_lines)
        if (!isMoneyWithinLimit(l.unitPrice)
            || !isMoneyWithinLimit(lineAmount(l.quantity, l.unitPrice)))
            return false;
    return isMoneyWithinLimit(total());
}

void AddCreditForm::setPaidNowText(const QString &text)
{
    if (text == m_paidNowText)
        return;
    m_paidNowText = text;
    emit paidNowTextChanged();
    // Unreadable text is refused as it is typed; the other rules wait for the save.
    setPaidNowError(moneyInputError(text));
    publish();
}

QString AddCreditForm::remainingText() const
{
    // With a total of 250 and 100 paid, 150 remains. With 300 typed the line shows 0 instead of a
    // negative amount, and the save refuses the entry.
    return translate(
        QStringLiteral("Kalan veresiye: {0}"), { money(std::max(0.0, total() - paidNow())) });
}

void AddCreditForm::setPaymentMethod(const QString &method)
{
    // Any method other than "card" becomes "cash", so the payment is never written with an unknown
    // one.
    const QString accepted = method == QLatin1String("card") ? method : QStringLiteral("cash");
    if (accepted == m_paymentMethod)
        return;
    m_paymentMethod = accepted;
    emit paymentMethodChanged();
}

void AddCreditForm::setDueDate(const QDateTime &date)
{
    // Set even when the date is the same or is being cleared, because it tells presetDueDate()
    // that the user has decided. The preset itself goes through showDueDate() and leaves the flag
    // alone.
    m_dueDateChosen = true;
    showDueDate(date);
}

void AddCreditForm::showDueDate(const QDateTime &date)
{
    if (date == m_dueDate)
        return;
    m_dueDate = date;
    // dueDateChanged goes with the text, from publish(); a date that moves within one day
    // still announces the date.
    if (m_shown.dueDateText == dueDateText())
        emit dueDateChanged();
    publish();
}

void AddCreditForm::clearDueDate()
{
    // An invalid date stands for no due date. Going through setDueDate() makes the clearing count
    // as a choice, so a preset that arrives later does not bring a date back.
    setDueDate(QDateTime());
}

QDateTime AddCreditForm::dueDateFirstDay() const
{
    // The choice starts one day before today: on 10 March the first day is 9 March.
    return QDateTime(session().clock().now().date().addDays(-1), QTime(0, 0));
}

QDateTime AddCreditForm::dueDateLastDay() const
{
    return QDateTime(session().clock().now().date().addDays(730), QTime(0, 0));
}

QDateTime AddCreditForm::dueDatePickerStart() const
{
    const QDate day
        = m_dueDate.isValid() ? m_dueDate.date() : session().clock().now().date().addDays(30);
    return QDateTime(day, QTime(0, 0));
}

void AddCreditForm::pickDueDate(const QDateTime &picked)
{
    // Only the days are compared and both ends are allowed. The picked time is dropped and the
    // date is stored at midnight, while a day outside the range changes nothing.
    const QDate day = picked.date();
    if (!day.isValid() || day < dueDateFirstDay().date() || day > dueDateLastDay().date())
        return;
    setDueDate(QDateTime(day, QTime(0, 0)));
}

QString AddCreditForm::dueDateText() const
{
    if (!m_dueDate.isValid())
        return {};
    const QDate d = m_dueDate.date();
    // Day and month are written without leading zeros, so 5 March 2025 reads "5.3.2025".
    return QStringLiteral("%1.%2.%3").arg(d.day()).arg(d.month()).arg(d.year());
}

void AddCreditForm::setNote(const QString &note)
{
    if (note == m_note)
        return;
    m_note = note;
    emit noteChanged();
    publish();
}

bool AddCreditForm::canSave() const
{
    // Covers only what is plainly missing. Unreadable prices, limits and the paid amount leave the
    // button enabled and are answered with a message in saveSteps().
    return !m_customer.isEmpty() && !m_lines.isEmpty() && !m_saving;
}

bool AddCreditForm::guardActive() const
{
    // Once the credit is written the entries live in the ledger; the post-save sheet's answers
    // close the form without a question.
    if (m_written)
        return false;
    // A chosen customer or due date alone does not raise the question on leaving; only lines, a
    // paid amount or a note do, and blanks do not count.
    return !m_lines.isEmpty() || !m_paidNowText.trimmed().isEmpty() || !m_note.trimmed().isEmpty();
}

// ---- products and lines ----

CreditProductRow AddCreditForm::productRow(const db::Product &p) const
{
    // Joins a product with its sale line, if it has one. Without a line the row shows quantity 1
    // at the product's sale price, which are the values setSelected() starts a line with.
    const CreditFormLine *line = nullptr;
    for (const auto &l : m_lines)
        if (l.product.id == p.id)
            line = &l;
    CreditProductRow row;
    row.product = p;
    row.selected = line != nullptr;
    row.quantity = line ? line->quantity : 1;
    row.unitPrice = line ? line->unitPrice : p.salePrice;
    row.lineTotal = lineAmount(row.quantity, row.unitPrice);
    row.stockText
        = translate(QStringLiteral("Stok: {0} {1}"), { formatQuantity(p.stockQuantity), p.unit });
    // Only a selected product can be marked short: a stock of 3 with a quantity of 5 is marked.
    // The mark does not stop the save.
    row.stockShort = line && p.stockQuantity < row.quantity;
    row.priceText = money(p.salePrice);
    row.lineTotalText = money(row.lineTotal);
    return row;
}

void AddCreditForm::refreshProductRow(const QString &productId)
{
    // A line can belong to a product outside the current search result. It has no row to refresh,
    // but the line stays in the sale.
    const int index = m_products->indexOf(productId);
    if (index >= 0)
        m_products->updateRow(index, productRow(m_products->rows()[index].product));
}

void AddCreditForm::putLine(const db::Product &product, double quantity, double unitPrice)
{
    // Keeps at most one line per product: an existing line is changed in place and a new one is
    // added only when none is found. Other methods rely on this when they stop at the first match.
    for (auto &l : m_lines) {
        if (l.product.id == product.id) {
            l.quantity = quantity;
            l.unitPrice = unitPrice;
            refreshProductRow(product.id);
            publish();
            return;
        }
    }
    m_lines.append({ product, quantity, unitPrice });
    refreshProductRow(product.id);
    publish();
}

void AddCreditForm::setSelected(const QString &productId, bool selected)
{
    if (!selected) {
        for (int i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].product.id == productId) {
                // The loop is left right after the removal, as the indexes behind this one have
                // shifted.
                m_lines.removeAt(i);
                refreshProductRow(productId);
                publish();
                return;
            }
        }
        return;
    }
    // The product's data comes from the listed row, so a product that is not in the list cannot be
    // selected here.
    const int index = m_products->indexOf(productId);
    if (index < 0)
        return;
    for (const auto &l : m_lines)
        if (l.product.id == productId)
            return;
    // Taken as a copy, because putLine() rewrites the very row the product is read from.
    const db::Product p = m_products->rows()[index].product;
    putLine(p, 1, p.salePrice);
}

void AddCreditForm::setQuantity(const QString &productId, double quantity)
{
    // The negated test also refuses NaN, which a plain comparison with zero or less would let
    // through. Removing a line is the job of setSelected().
    if (!(quantity > 0))
        return;
    for (const auto &l : m_lines)
        if (l.product.id == productId)
            return putLine(l.product, quantity, l.unitPrice);
}

void AddCreditForm::setUnitPriceText(const QString &productId, const QString &text)
{
    // A price that does not read keeps the line's last price and holds the save back, so the
    // sale is never written at a price the owner did not mean.
    if (!moneyInputError(text).isEmpty())
        m_unreadablePrices.insert(productId);
    else
        m_unreadablePrices.remove(productId);
    const auto price = readMoneyInput(text);
    if (!price)
        return;
    for (const auto &l : m_lines)
        if (l.product.id == productId)
            return putLine(l.product, l.quantity, *price);
}

void AddCreditForm::clearLines()
{
    // The rows are rebuilt after the list is emptied, since productRow() looks the lines up; the
    // copy remembers which rows need it.
    const auto old = m_lines;
    m_lines.clear();
    for (const auto &l : old)
        refreshProductRow(l.product.id);
    publish();
}

void AddCreditForm::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit searchTextChanged();
    // The text for an empty list depends on whether a search is set, so it is announced before the
    // new result arrives.
    publish();
    loadProducts();
}

// ---- loading ----

void AddCreditForm::start()
{
    if (m_started)
        return;
    m_started = true;
    // The scanner, the due date preset and the loads are not awaited. Each runs up to its first
    // wait and they then go on side by side, so none may count on another having finished.
    if (m_startWithScanner)
        scanBarcode();
    presetDueDate();
    loadStart();
}

QCoro::Task<> AddCreditForm::presetDueDate()
{
    const auto life = alive();
    // The stored days always give a number (30 when nothing readable is stored).
    QCoro::Task<int> reading = SettingsService::instance().defaultDueDays();
    const int days = co_await reading;
    if (life.expired())
        co_return;
    // A due date the user chose or cleared while the setting was read stands; 0 days means
    // credit sales carry no due date unless the user gives one.
    if (!m_dueDateChosen && days > 0)
        showDueDate(session().clock().now().addDays(days));
}

QCoro::Task<> AddCreditForm::loadStart()
{
    const auto life = alive();
    if (businessId().isEmpty())
        co_return;
    // The order matters: the counts decide the view, and the route arguments may set the customer
    // that a redirect passes on. The loading state ends only after all three, so the view does not
    // switch to an empty state or a half-filled form in between.
    co_await loadCounts();
    if (life.expired())
        co_return;
    co_await loadProducts();
    if (life.expired())
        co_return;
    co_await applyRouteArguments();
    if (life.expired())
        co_return;
    m_loading = false;
    publish();
    redirectIfNoProducts();
}

void AddCreditForm::redirectIfNoProducts()
{
    // Only while the business has no product at all: a credit without product lines is quick
    // entry's job. Once a product exists the form stays, whatever the first read said.
    if (view() != Redirect || m_redirectDone)
        return;
    // Set before the call is queued, so a later load or a closed page cannot send the user away a
    // second time.
    m_redirectDone = true;
    const QString id = m_customer.value(QStringLiteral("id")).toString();
    // A customer held by the form goes before the one named in the route argument.
    const QString target = id.isEmpty() ? m_customerIdArgument : id;
    const QVariant argument = target.isEmpty() ? QVariant() : QVariant(target);
    // After the current frame, and only while the form lives: the loads above may have
    // finished before the navigator completed showing this screen, and a page cannot be
    // replaced while it is still being pushed.
    QMetaObject::invokeMethod(
        this,
        [this, argument] { emit replaceRoute(QStringLiteral("/transactions/quick"), argument); },
        Qt::QueuedConnection);
}

QCoro::Task<> AddCreditForm::loadCounts()
{
    const auto life = alive();
    CustomerDirectory *customers = session().customers();
    ProductShelf *shelf = session().products();
    if (!customers || !shelf)
        co_return;
    CustomerPageQuery all;
    all.businessId = businessId();
    auto customerTask = customers->summary(all);
    const auto customerCount = co_await customerTask;
    if (life.expired())
        co_return;
    auto productTask = shelf->hasProducts(businessId());
    const auto productCount = co_await productTask;
    if (life.expired())
        co_return;
    m_customerCount = customerCount.isSuccess() ? customerCount.value().count : 0;
    // Works as a flag here: 1 stands for at least one product, not for how many there are.
    m_productCount = productCount.isSuccess() && productCount.value() ? 1 : 0;
}

QCoro::Task<> AddCreditForm::loadProducts()
{
    const auto life = alive();
    ProductShelf *shelf = session().products();
    if (!shelf || businessId().isEmpty())
        co_return;
    // A search started later makes earlier ones stale. Typing "a" and then "ab" gives numbers 1
    // and 2, and the answer to 1 is dropped even if it comes last. A failed search leaves the list
    // as it was.
    const quint64 serial = ++m_productSerial;
    auto task = shelf->search(businessId(), m_searchText, kProductLimit);
    const auto result = co_await task;
    if (life.expired() || serial != m_productSerial || result.isFailure())
        co_return;
    QVector<CreditProductRow> rows;
    for (const auto &p : result.value())
        rows.append(productRow(p));
    // The rows were built with productRow(), so products already in the sale keep their selection,
    // quantity and price in the new result.
    m_products->setRows(std::move(rows));
    publish();
}

QCoro::Task<> AddCreditForm::applyRouteArguments()
{
    const auto life = alive();
    CustomerDirectory *customers = session().customers();
    if (customers && !m_customerIdArgument.isEmpty()) {
        auto task = customers->customer(m_customerIdArgument);
        const auto found = co_await task;
        if (life.expired())
            co_return;
        const auto c = found.valueOrNull();
        // A customer of another business or a deleted one is passed over, and the form opens with
        // no customer chosen.
        if (c && c->businessId == businessId() && !c->deletedAt)
            setCustomer(customerToMap(*c));
    }
    ProductShelf *shelf = session().products();
    if (!shelf || m_repeatLines.isEmpty())
        co_return;
    QStringList ids;
    for (const RepeatLine &line : m_repeatLines)
        ids.append(line.productId);
    auto task = shelf->byIds(businessId(), ids);
    const auto found = co_await task;
    if (life.expired())
        co_return;
    int missing = 0;
    for (const RepeatLine &line : m_repeatLines) {
        const db::Product *product = nullptr;
        if (found.isSuccess())
            for (const auto &p : found.value())
                if (p.id == line.productId)
                    product = &p;
        if (!product) {
            ++missing;
            continue;
        }
        // The quantity is repeated but the price is today's: 3 pieces once sold at 10 come back as
        // 3 at 12 if the product now costs 12.
        putLine(*product, line.quantity, product->salePrice);
    }
    if (missing > 0)
        showError(countText(QStringLiteral("{0} ürün artık mevcut değil ve eklenmedi"), missing));
}

// ---- customer ----

void AddCreditForm::chooseCustomer()
{
    chooseCustomerFlow();
}

QCoro::Task<> AddCreditForm::chooseCustomerFlow()
{
    const auto life = alive();
    auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("customerPicker") } });
    const QVariant answer = co_await ask;
    // A picker closed without a choice gives no id, and the customer chosen before stays.
    if (life.expired() || answer.toMap().value(QStringLiteral("id")).toString().isEmpty())
        co_return;
    setCustomer(answer.toMap());
    setCustomerError({});
}

void AddCreditForm::newCustomer()
{
    newCustomerFlow();
}

QCoro::Task<> AddCreditForm::newCustomerFlow()
{
    const auto life = alive();
    auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("customerForm") } });
    const QVariant answer = co_await ask;
    if (life.expired())
        co_return;
    // Read again even when the answer holds no customer; publish() and the redirect below work
    // from these counts.
    co_await loadCounts();
    if (life.expired())
        co_return;
    const QVariantMap returned = answer.toMap();
    if (!returned.value(QStringLiteral("id")).toString().isEmpty()) {
        setCustomer(returned);
        setCustomerError({});
    }
    // The counts moved with the new customer: the empty states give way to the form, or to
    // quick entry when there is still no product.
    publish();
    redirectIfNoProducts();
}

// ---- a new product ----

void AddCreditForm::newProduct()
{
    emit navigate(QStringLiteral("/products/add"), QVariant());
}

void AddCreditForm::routeClosed(const QString &route, const QVariant &result)
{
    pageClosed(route, result);
}

// The arguments are taken by value: the coroutine continues after its caller has returned, when
// references passed to routeClosed() may no longer be valid.
QCoro::Task<> AddCreditForm::pageClosed(QString route, QVariant result)
{
    if (route != QLatin1String("/products/add"))
        co_return;
    const auto life = alive();
    // The counts are renewed for a dismissed page too, because the redirect below must judge by
    // the present state of the business.
    co_await loadCounts();
    if (life.expired())
        co_return;
    // The add form answers the new product's id; dismissed, it answers nothing.
    const QString productId
        = result.typeId() == QMetaType::QString ? result.toString().trimmed() : QString();
    if (!productId.isEmpty())
        co_await addReturnedProduct(productId);
    if (life.expired())
        co_return;
    publish();
    redirectIfNoProducts();
}

QCoro::Task<> AddCreditForm::addReturnedProduct(QString productId)
{
    const auto life = alive();
    ProductShelf *shelf = session().products();
    if (!shelf)
        co_return;
    auto task = shelf->byIds(businessId(), { productId });
    const auto found = co_await task;
    if (life.expired() || found.isFailure() || found.value().isEmpty())
        co_return;
    const db::Product product = found.value().first();
    // The new product may not match the current search, so it is put at the top of the list, where
    // its line can be seen and edited.
    if (m_products->indexOf(product.id) < 0)
        m_products->prepend(productRow(product));
    // A product that already has a line keeps its quantity and price.
    for (const auto &l : m_lines)
        if (l.product.id == product.id)
            co_return;
    putLine(product, 1, product.salePrice);
}

// ---- barcode ----

void AddCreditForm::scanBarcode()
{
    scanFlow();
}

QCoro::Task<> AddCreditForm::scanFlow()
{
    const auto life = alive();
    auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("barcodeScanner") },
        { QStringLiteral("title"), translate(QStringLiteral("Ürün barkodu")) } });
    const QVariant code = co_await ask;
    if (life.expired() || code.toString().isEmpty())
        co_return;
    co_await applyBarcodeFlow(code.toString());
}

void AddCreditForm::applyBarcode(const QString &code)
{
    applyBarcodeFlow(code);
}

QCoro::Task<> AddCreditForm::applyBarcodeFlow(QString code)
{
    const auto life = alive();
    ProductShelf *shelf = session().products();
    if (!shelf)
        co_return;
    auto task = shelf->byBarcode(businessId(), code);
    const auto found = co_await task;
    if (life.expired())
        co_return;
    const auto product = found.valueOrNull();
    if (!product) {
        // The unknown code becomes the search text. It is set directly because setSearchText()
        // would start a load of its own, whereas this flow awaits the load and shows the message
        // after it.
        if (code != m_searchText) {
            m_searchText = code;
            emit searchTextChanged();
        }
        co_await loadProducts();
        if (!life.expired())
            showError(translate(QStringLiteral("Bu barkodla kayıtlı ürün bulunamadı")));
        co_return;
    }
    for (const auto &l : m_lines) {
        if (l.product.id == product->id) {
            // Scanning the same product again adds one piece: a quantity of 2 becomes 3, and a
            // unit price changed by the user is kept.
            putLine(l.product, l.quantity + 1, l.unitPrice);
            showSuccess(translate(QStringLiteral("{0} eklendi"), { product->name }));
            co_return;
        }
    }
    // The row is added before the line, so that putLine() finds it and can show it as selected.
    if (m_products->indexOf(product->id) < 0) {
        m_products->prepend(productRow(*product));
        publish();
    }
    putLine(*product, 1, product->salePrice);
    showSuccess(translate(QStringLiteral("{0} eklendi"), { product->name }));
}

// ---- save ----

void AddCreditForm::save()
{
    // A second press while a save is running is ignored, as it would start a parallel write.
    if (m_saving)
        return;
    saveFlow();
}

QCoro::Task<> AddCreditForm::saveFlow()
{
    const auto life = alive();
    setSaving(true);
    // Whatever is thrown in the steps ends here, so the saving flag is cleared and the form can be
    // used again.
    try {
        auto steps = saveSteps();
        co_await steps;
    } catch (...) {
        logError(QStringLiteral("Veresiye kaydedilemedi"), exceptionText());
    }
    if (life.expired())
        co_return;
    setSaving(false);
}

QCoro::Task<bool> AddCreditForm::saveSteps()
{
    const auto life = alive();
    // All checks come before the first write, so a refused save leaves the ledger untouched. Each
    // one tells the user what is wrong and stops, beginning with what is missing and ending with
    // the session.
    if (m_customer.isEmpty()) {
        setCustomerError(translate(QStringLiteral("Lütfen bir müşteri seçin")));
        showError(m_customerError);
        co_return false;
    }
    if (m_lines.isEmpty()) {
        showError(translate(QStringLiteral("Lütfen en az bir ürün ekleyin")));
        co_return false;
    }
    for (const auto &l : m_lines)
        if (m_unreadablePrices.contains(l.product.id)) {
            showError(translate(QStringLiteral("{0}: birim fiyat okunamadı"), { l.product.name }));
            co_return false;
        }
    const double totalAmount = total();
    if (!linesWithinMoneyLimit()) {
        showError(moneyLimitError());
        co_return false;
    }
    // The result is stored as the field's error and then tested, so a corrected amount also clears
    // an earlier message.
    setPaidNowError(paidNowRule(m_paidNowText, totalAmount));
    if (!m_paidNowError.isEmpty())
        co_return false;
    const QString business = session().businessId();
    LedgerPostings *ledger = session().ledger();
    if (business.isEmpty() || !ledger) {
        showError(translate(QStringLiteral("İşletme seçilmedi")));
        co_return false;
    }
    const auto userId = session().ledgerWriterId();
    if (!userId) {
        showError(translate(QStringLiteral("Oturum bilgisi alınamadı")));
        co_return false;
    }
    // Read before the first wait, like the total, so typing in the form while the sale is being
    // written does not change the payment that follows.
    const double paid = paidNow();
    // One id for the life of the form: a repeated press after a failure never writes twice.
    if (m_pendingSaleId.isEmpty())
        m_pendingSaleId = session().ids().newId();
    const QString customerId = m_customer.value(QStringLiteral("id")).toString();
    const SaleInputBuilder build({ business, customerId, *userId });
    QVector<SaleLineInput> lines;
    // The name and unit are copied into the request with the quantity and the price entered in the
    // form, which may differ from the product's sale price.
    for (const auto &l : m_lines)
        lines.append({ l.product.id, l.product.name, l.quantity, l.unitPrice, l.product.unit });
    CreditSaleInput request = build.creditSale(lines, SaleInputBuilder::note(m_note));
    // Gives the request the id kept by the form, which stays the same after a failure.
    request.saleId = m_pendingSaleId;
    if (m_dueDate.isValid())
        request.dueDate = m_dueDate;
    auto creditTask = ledger->createCreditSale(request);
    const auto credit = co_await creditTask;
    if (life.expired())
        co_return false;
    if (credit.isFailure()) {
        const QString message = credit.failure().message();
        showError(message.isEmpty() ? translate(QStringLiteral("İşlem kaydedilemedi")) : message);
        co_return false;
    }
    // Set as soon as the sale is written and before the payment, because from here on leaving the
    // form loses nothing the guard protects, even if the payment fails.
    m_written = true;
    publish();
    // The payment is a separate posting. If it fails the sale stands, the user is told to take the
    // payment again, and the flow continues to the sheet.
    if (paid > 0) {
        const PaymentInput payment = build.payment(
            paid, m_paymentMethod, translate(QStringLiteral("Veresiye anında peşin ödeme")));
        auto paymentTask = ledger->createPayment(payment);
        const auto paidResult = co_await paymentTask;
        if (life.expired())
            co_return false;
        if (paidResult.isFailure())
            showError(translate(
                QStringLiteral("Veresiye kaydedildi ancak peşin ödeme işlenemedi. Ödemeyi "
                               "müşteri detayından tekrar alabilirsiniz.")));
    }
    const double newBalance
        = roundToKurus(m_customer.value(QStringLiteral("balance")).toDouble() + totalAmount - paid);
    const QString phone = m_customer.value(QStringLiteral("phone")).toString();
    auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("postSave") },
        { QStringLiteral("title"), translate(QStringLiteral("Veresiye kaydedildi")) },
        { QStringLiteral("customerName"), m_customer.value(QStringLiteral("name")) },
        { QStringLiteral("customerId"), customerId },
        { QStringLiteral("phone"), phone.isEmpty() ? QVariant() : QVariant(phone) },
        { QStringLiteral("amount"), totalAmount }, { QStringLiteral("newBalance"), newBalance },
        { QStringLiteral("saleId"), m_pendingSaleId } });
    const QVariant action = co_await ask;
    if (life.expired())
        co_return true;
    m_pendingSaleId.clear();
    // The form asks to be closed before the next page is requested; a sheet answer without a route
    // only closes it.
    emit closeRequested(true);
    if (const auto next = afterSaveRoute(action.toString(), customerId))
        emit navigate(next->route, next->argument);
    co_return true;
}

} // namespace kp

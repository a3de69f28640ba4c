/*
 * Backs the counter screen: it owns one CashRegisterController, turns the cart and status into
 * display texts, and runs the dialogs, the checkout and the day's figures around it. open() has to
 * come first, since without a controller the cart getters answer as for an empty cart. The
 * controller's changed signal leads to publishCart, which refreshes the row model and the labels.
 * The dialog flows share m_dialogOpen, so a second one does not start over the first, and
 * coroutines that wait test an alive() token before they touch members again.
 */
#include "features/finance/cash_register_state.h"
#include "features/finance/register_repository.h"

#include "core/date_helpers.h"
#include "core/money.h"
#include "core/money_input_rules.h"
#include "core/number_format.h"
#include "core/signal_wait.h"
#include "core/translation_service.h"
#include "features/auth/guest_mode_service.h"
#include "features/ledger/day_sales_line.h"
#include "features/ledger/transaction_repository.h"
#include "features/products/product_repository.h"

#include "database/record_statements.h"

#include <cmath>

namespace kp {

namespace {

constexpr double kMaxQuantity = 999999;

/// "3" for a whole quantity, else in the language's form ("1,5" in Turkish).
QString quantityButtonText(double q)
{
    return formatQuantity(q);
}

} // namespace

// One unknown code's form while it is on screen. onUnknownBarcode creates it and waits;
// saveNewProduct and cancelNewProduct act on it and end it through finishNewProduct, after which
// the waiting coroutine takes the result and frees it.
struct CashRegisterState::NewProductSheet
{
    QString code;
    // None when the source had nothing for the code; the form then starts without a name and
    // price.
    std::optional<ProductSuggestion> suggestion;
    QString error;
    bool saving = false;
    /// The answer the waiting lookup receives when the sheet closes.
    std::optional<CartProduct> result;
    // Separate from result because a cancelled form also ends, with no product.
    bool done = false;
};

CashRegisterState::CashRegisterState(QObject *parent)
    : ScreenStateBase(parent)
    , m_cart(new RegisterCartListModel(this))
{
    // Row texts hold formatted money and translated units, so they are built again when the
    // session changes and not just when the cart does.
    connect(this, &ScreenStateBase::sessionChanged, this, &CashRegisterState::publishCart);
}

CashRegisterState::~CashRegisterState()
{
    // Disposes the controller before the QObject base deletes it as a child, so it no longer emits
    // changed into a state that is being torn down.
    close();
}

void CashRegisterState::setSuggestionSource(std::shared_ptr<ProductSuggestionSource> source)
{
    m_suggestions = std::move(source);
}

db::DatabaseHandle CashRegisterState::database() const
{
    return session().database() ? db::DatabaseHandle(session().database()) : db::DatabaseHandle();
}

QString CashRegisterState::registerUserId() const
{
    // m_currentUser, when set, takes the place of the session's own answer. An empty result means
    // that nobody may sell here, and open() then builds no session.
    const QString signedIn = m_currentUser ? m_currentUser() : session().signedInUserId();
    if (!signedIn.isEmpty())
        return signedIn;
    // Without an account the account-less user sells on the business it owns.
    return session().businessOwnerId() == GuestModeService::guestUserId
        ? GuestModeService::guestUserId
        : QString();
}

void CashRegisterState::open()
{
    // Opening twice would build a second controller and lose the cart held by the first.
    if (m_opened)
        return;
    m_opened = true;
    std::optional<RegisterSession> registerSession;
    const QString businessId = session().businessId();
    const QString userId = registerUserId();
    // Without a business or a user the controller is still created, but with no session: scans
    // then answer with a message to sign in, and no sale can be recorded.
    if (!businessId.isEmpty() && !userId.isEmpty()) {
        // The callbacks hold a QPointer and the business id as it was at opening. If this object
        // is gone or the business has changed, the comparison fails and recordSale refuses.
        QPointer<CashRegisterState> self(this);
        registerSession = RegisterSession { businessId, userId,
            [self, businessId] { return self && self->session().businessId() == businessId; },
            [self]() -> std::optional<QString> {
                if (!self)
                    return std::nullopt;
                const QString now = self->registerUserId();
                return now.isEmpty() ? std::nullopt : std::optional<QString>(now);
            },
            database(), &session().clock(), &session().ids(),
            [self] { return self && self->sellFromVan(); } };
    }
    m_controller = new CashRegisterController(registerSession, this);
    m_controller->setUnknownBarcodeHandler(
        [this](QString code) { return onUnknownBarcode(std::move(code)); });
    connect(m_controller, &CashRegisterController::changed, this, &CashRegisterState::publishCart);
    // The connection above reports later changes, so the empty cart and first labels have to be
    // published once by hand.
    publishCart();
    loadToday();
    loadVanDay();
}

void CashRegisterState::setSellFromVan(bool v)
{
    if (m_sellFromVan == v)
        return;
    m_sellFromVan = v;
    emit vanChanged();
}

QCoro::Task<> CashRegisterState::loadVanDay()
{
    const QString businessId = session().businessId();
    const QString userId = registerUserId();
    if (businessId.isEmpty() || userId.isEmpty())
        co_return;
    const auto life = alive();
    const RegisterRepository repository(database(), session().clock(), session().ids());
    auto task = repository.hasOpenVanDay(businessId, userId);
    const auto open = co_await task;
    if (life.expired())
        co_return;
    // A failed read counts as no open van day, so the van choice is not offered on a guess.
    const bool now = open.isSuccess() && open.value();
    if (now == m_vanDayOpen)
        co_return;
    m_vanDayOpen = now;
    emit vanChanged();
}

// ---- the day at this counter ----

QCoro::Task<> CashRegisterState::loadToday()
{
    const QString businessId = session().businessId();
    if (businessId.isEmpty())
        co_return;
    const auto life = alive();
    const QDate today = session().clock().now().toLocalTime().date();
    // Built from the same clock and user as the register, so the figures and the sales they count
    // agree on what today is.
    TransactionRepository sales(database(), session().clock(), session().ids());
    // The day's sales are counted as the home counts them (every cash and credit record), so
    // both say the same; the cash and card split is this counter's own.
    const DayRange day = dayRange(session().clock().now().toLocalTime());
    auto readTotals = sales.periodTotals(businessId, day.start, day.end);
    const Result<PeriodTotals> totals = co_await readTotals;
    if (life.expired())
        co_return;
    // A failed read falls back to empty totals, and the cash and card split below is still tried.
    m_todayTotals = totals.valueOrNull().value_or(PeriodTotals {});
    SalesQuery query;
    query.businessId = businessId;
    // No row limit: the split is summed here row by row, so a cut-off list would give too little
    // on a busy day.
    query.limit = std::nullopt;
    query.from = QDateTime(today, QTime(0, 0));
    // The end is exclusive at the next midnight, so a sale at 23:59:59 counts today and one at
    // 00:00 tomorrow does not.
    query.toExclusive = QDateTime(today.addDays(1), QTime(0, 0));
    query.saleType = QStringLiteral("cash");
    query.excludeCancelled = true;
    auto read = sales.getSales(query);
    const auto result = co_await read;
    if (life.expired() || result.isFailure())
        co_return;
    // Reset after the read has succeeded, so a failed read keeps the earlier split. Starting from
    // zero matters because this runs again after each recorded sale.
    m_todayCash = 0;
    m_todayCard = 0;
    for (const db::Sale &sale : result.value())
        (TransactionRepository::isCardPayment(sale.paymentMethod) ? m_todayCard : m_todayCash)
            += sale.totalAmount;
    emit todayChanged();
}

QString CashRegisterState::todayText() const
{
    return translate(QStringLiteral("Bugün: {0}"), { daySalesLine(m_todayTotals, currency()) });
}

QString CashRegisterState::todaySplitText() const
{
    return translate(
        QStringLiteral("Nakit {0} · Kart {1}"), { money(m_todayCash), money(m_todayCard) });
}

QCoro::Task<> CashRegisterState::loadStockNotice(QVector<CartLine> sold)
{
    const auto life = alive();
    QStringList ids;
    // Ids are copied out first so that the database job captures plain values and does not reach
    // into this object while it runs.
    for (const CartLine &line : sold)
        ids << line.product.productId;
    auto task = database().job(
        [ids](db::SqliteConnection &c) {
            QVector<db::Product> rows;
            for (const QString &id : ids) {
                // A product whose row is not found is left out of the notice; the others are still
                // reported.
                if (auto row = db::findRecordById<db::Product>(c, id))
                    rows.append(*row);
            }
            return rows;
        },
        { AppFailure(
            translate(QStringLiteral("Ürün okunamadı")), QStringLiteral("stock_read_failed")) });
    const auto result = co_await task;
    if (life.expired() || result.isFailure())
        co_return;
    // One line per product, in cart order. With 2 in stock and 5 sold the count reads -3 and gets
    // the wording that asks for a recount; 0 still gets the ordinary remaining-stock wording.
    QStringList lines;
    // A sale beyond the counted stock is allowed at the counter, and said in so many words.
    for (const db::Product &p : result.value())
        lines << translate(p.stockQuantity < 0
                ? QStringLiteral("{0} · stok eksiye düştü: {1} {2}, sayımı güncelleyin")
                : QStringLiteral("{0} · kalan stok {1} {2}"),
            { p.name, formatQuantity(p.stockQuantity), translate(p.unit) });
    m_stockNotice = lines.join(QLatin1Char('\n'));
    emit todayChanged();
}

void CashRegisterState::close()
{
    if (m_closed)
        return;
    // Guards against a second run, since the screen may call close() before the destructor does.
    // Flows that resume later test m_closed and stay quiet.
    m_closed = true;
    if (m_controller)
        m_controller->dispose();
}

// ---- what the screen shows ----

QString CashRegisterState::title() const
{
    return translate(QStringLiteral("Kasa · {0}"), { session().businessName() });
}

void CashRegisterState::publishCart()
{
    // Rebuilt from the controller each time, never edited in place. Two units at 12.50 give a row
    // with 25.00 as its amount and 12.50 with the unit beneath it.
    QVector<RegisterCartRow> rows;
    if (m_controller) {
        for (const CartLine &line : m_controller->lines()) {
            rows.append({ line.product.productId, line.product.name,
                money(line.product.salePrice * line.quantity),
                money(line.product.salePrice) + QStringLiteral(" / ")
                    + translate(line.product.unit),
                quantityButtonText(line.quantity) });
        }
    }
    m_cart->updateRows(std::move(rows));
    // The label and the change depend on the controller's state and total, so they are announced
    // together with the cart.
    emit cartChanged();
    emit checkoutLabelChanged();
    emit tenderedChanged();
}

void CashRegisterState::setTenderedText(const QString &text)
{
    if (text == m_tenderedText)
        return;
    m_tenderedText = text;
    emit tenderedChanged();
}

std::optional<double> CashRegisterState::changeDue() const
{
    // An empty, unreadable or zero amount gives no answer at all, which is different from a change
    // of 0 for exact cash.
    const std::optional<double> tendered = readMoneyInput(m_tenderedText);
    if (!tendered || !(*tendered > 0) || !m_controller)
        return std::nullopt;
    // Rounded before and after the subtraction to keep binary noise out: three at 0.10 add up to
    // 0.30000000000000004, and 0.30 tendered must not look short. With a total of 149.90, 200
    // gives 50.10 and 100 gives -49.90.
    return roundToKurus(*tendered - roundToKurus(m_controller->total()));
}

QString CashRegisterState::changeText() const
{
    const auto change = changeDue();
    if (!change)
        return {};
    // The shortfall is negated for display, so -49.90 reads as 49.90 missing.
    return *change >= 0 ? translate(QStringLiteral("Para üstü: {0}"), { money(*change) })
                        : translate(QStringLiteral("Eksik: {0}"), { money(-*change) });
}

bool CashRegisterState::changeShort() const
{
    const auto change = changeDue();
    return change && *change < 0;
}

int CashRegisterState::lineCount() const
{
    return m_controller ? int(m_controller->lines().size()) : 0;
}

QString CashRegisterState::kindsText() const
{
    return translate(QStringLiteral("{0} çeşit ürün"), { lineCount() });
}

QString CashRegisterState::totalText() const
{
    return money(m_controller ? m_controller->total() : 0);
}

bool CashRegisterState::canComplete() const
{
    return m_controller && m_controller->canComplete();
}

bool CashRegisterState::idle() const
{
    return m_controller && m_controller->idle();
}

bool CashRegisterState::submitting() const
{
    return m_controller && m_controller->submitting();
}

QString CashRegisterState::statusText() const
{
    if (!m_controller)
        return {};
    // While codes are being handled the controller's last message may belong to an earlier code,
    // so the progress text covers it. statusIsError applies the same test so that this text is not
    // coloured as an error.
    if (m_controller->pendingLookups() > 0)
        return translate(QStringLiteral("Barkodlar işleniyor…"));
    return m_controller->message();
}

bool CashRegisterState::statusIsError() const
{
    return m_controller && m_controller->pendingLookups() == 0 && m_controller->messageIsError();
}

bool CashRegisterState::hasUnsavedWork() const
{
    // Queued scans and a sale in progress count as well as cart lines, since leaving then would
    // lose them or hide their outcome.
    return m_controller && (!m_controller->lines().isEmpty() || !m_controller->idle());
}

QString CashRegisterState::checkoutLabel() const
{
    // The order matters: recording covers the other labels, and credit comes before the payment
    // method because the method does not name a credit sale.
    if (submitting())
        return translate(QStringLiteral("Kaydediliyor…"));
    if (m_creditMode)
        return translate(QStringLiteral("Veresiyeye kaydet"));
    if (m_paymentMethod == QLatin1String("card"))
        return translate(QStringLiteral("Kredi kartı satışını tamamla"));
    return translate(QStringLiteral("Nakit satışı tamamla"));
}

// ---- checkout choices ----

void CashRegisterState::setCreditMode(bool on)
{
    // The choices are locked while a sale is recorded or codes are looked up. A customer already
    // chosen stays when the mode is switched.
    if (on == m_creditMode || !idle())
        return;
    m_creditMode = on;
    emit choicesChanged();
    emit checkoutLabelChanged();
    returnFocus();
}

void CashRegisterState::setPaymentMethod(const QString &method)
{
    // Values other than "card" become "cash", so the stored method is one of these two.
    const QString m = method == QLatin1String("card") ? method : QStringLiteral("cash");
    if (m == m_paymentMethod || !idle())
        return;
    m_paymentMethod = m;
    emit choicesChanged();
    emit checkoutLabelChanged();
    returnFocus();
}

QString CashRegisterState::customerText() const
{
    if (m_customer)
        return m_customer->name;
    return m_creditMode ? translate(QStringLiteral("Müşteri seç · zorunlu"))
                        : translate(QStringLiteral("Müşteri seç · isteğe bağlı"));
}

QString CashRegisterState::dueDateText() const
{
    if (!m_dueDate)
        return translate(QStringLiteral("Vade ekle · isteğe bağlı"));
    return translate(QStringLiteral("Vade: {0}.{1}.{2}"),
        { m_dueDate->day(), m_dueDate->month(), m_dueDate->year() });
}

QDateTime CashRegisterState::dueDateFirst() const
{
    // The range starts yesterday and dueDateLast ends it 730 days ahead. With today at 10 March,
    // the first choice is 9 March.
    return QDateTime(session().clock().now().toLocalTime().date().addDays(-1), QTime(0, 0));
}

QDateTime CashRegisterState::dueDateLast() const
{
    return QDateTime(session().clock().now().toLocalTime().date().addDays(730), QTime(0, 0));
}

QDateTime CashRegisterState::dueDateInitial() const
{
    return QDateTime(m_dueDate.value_or(session().clock().now().toLocalTime().date()), QTime(0, 0));
}

void CashRegisterState::setDueDate(const QDateTime &picked)
{
    // Converted to local time before the date is taken, as a picker value in UTC could otherwise
    // fall on the neighbouring day. A date outside the range is ignored and the earlier one stays.
    const QDate date = picked.toLocalTime().date();
    if (date.isValid() && date >= dueDateFirst().date() && date <= dueDateLast().date()) {
        m_dueDate = date;
        emit choicesChanged();
    }
    returnFocus();
}

void CashRegisterState::clearCustomer()
{
    if (!idle() || !m_customer)
        return;
    m_customer.reset();
    emit choicesChanged();
    returnFocus();
}

void CashRegisterState::setDialogOpen(bool open)
{
    if (open == m_dialogOpen)
        return;
    m_dialogOpen = open;
    emit dialogOpenChanged();
    // Focus goes back on closing alone; the flag is already down by then, otherwise returnFocus
    // would refuse.
    if (!open)
        returnFocus();
}

void CashRegisterState::setCanManageProducts(bool can)
{
    if (can == m_canManageProducts)
        return;
    m_canManageProducts = can;
    emit canManageProductsChanged();
}

void CashRegisterState::returnFocus()
{
    // The reader types like a keyboard, so its codes land in whatever has focus. Focus is
    // therefore returned after most actions, but not taken from an open dialog or during a
    // recording.
    if (!m_closed && !submitting() && !m_dialogOpen)
        emit focusScanField();
}

void CashRegisterState::resetChoices()
{
    // Back to an anonymous cash sale, so the next customer does not inherit the last one's name,
    // due date or tendered money.
    m_customer.reset();
    m_creditMode = false;
    m_paymentMethod = QStringLiteral("cash");
    m_dueDate.reset();
    m_tenderedText.clear();
    emit choicesChanged();
    emit checkoutLabelChanged();
    emit tenderedChanged();
}

// ---- actions ----

void CashRegisterState::submitBarcode(const QString &text)
{
    if (m_controller) {
        // The coroutine starts at the call and runs on by itself after the task object is dropped.
        // Its results come back through the controller's signals.
        auto run = m_controller->submitTypedBarcode(text);
        Q_UNUSED(run)
    }
    returnFocus();
}

void CashRegisterState::checkout()
{
    checkoutFlow();
}

QCoro::Task<> CashRegisterState::checkoutFlow()
{
    if (!canComplete() || m_dialogOpen)
        co_return;
    // Credit without a customer opens the choice and stops there; checkout has to be pressed
    // again, so a sale is not written straight from picking a name.
    if (m_creditMode && !m_customer) {
        auto choose = chooseCustomerFlow();
        co_await choose;
        co_return;
    }
    const auto life = alive();
    // Copied before the wait, because resetChoices clears the members while the notice below still
    // needs the mode and the customer.
    const bool credit = m_creditMode;
    const std::optional<SelectedCustomer> customer = m_customer;
    // Taken now because completeSale empties the cart on success, and loadStockNotice needs the
    // products that were sold.
    const QVector<CartLine> sold = m_controller->lines();
    const bool fromVan = sellFromVan();
    auto record = m_controller->completeSale(credit, customer, m_dueDate, m_paymentMethod);
    const bool saved = co_await record;
    // A sale finished after closing is still recorded; just its notices and resets are dropped.
    if (life.expired() || m_closed)
        co_return;
    if (saved) {
        resetChoices();
        ++m_salesRecorded;
        emit salesRecordedChanged();
        if (credit) {
            m_creditNotice
                = translate(QStringLiteral("{0} adına veresiye yazıldı."), { customer->name });
            // Kept beside the text so that openNoticeCustomer can lead to this customer after the
            // choice has been reset. A cash or card sale empties both.
            m_noticeCustomerId = customer->id;
            showSuccess(m_creditNotice);
        } else {
            m_creditNotice.clear();
            m_noticeCustomerId.clear();
            showSuccess(translate(QStringLiteral("Satış kaydedildi.")));
        }
        emit creditNoticeChanged();
        loadToday();
        // The shop's stock did not move for a sale from the van.
        if (fromVan) {
            m_stockNotice.clear();
            emit todayChanged();
        } else {
            loadStockNotice(sold);
        }
    }
    // A refused van sale may mean the van day closed meanwhile.
    loadVanDay();
    returnFocus();
}

void CashRegisterState::openNoticeCustomer()
{
    if (m_noticeCustomerId.isEmpty())
        return;
    emit navigate(QStringLiteral("/customers/detail"),
        QVariantMap { { QStringLiteral("customerId"), m_noticeCustomerId } });
}

void CashRegisterState::chooseCustomer()
{
    chooseCustomerFlow();
}

QCoro::Task<> CashRegisterState::chooseCustomerFlow()
{
    // The cart must be idle, since the customer belongs to the sale and should not change while it
    // is being recorded.
    if (!idle() || m_dialogOpen)
        co_return;
    const auto life = alive();
    setDialogOpen(true);
    auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("customerPicker") } });
    const QVariant answer = co_await ask;
    if (life.expired())
        co_return;
    const QVariantMap chosen = answer.toMap();
    const QString id = chosen.value(QStringLiteral("id")).toString();
    // A dismissed dialog answers without an id, and the customer chosen before stays.
    if (!id.isEmpty()) {
        m_customer = SelectedCustomer { id, chosen.value(QStringLiteral("name")).toString() };
        emit choicesChanged();
    }
    setDialogOpen(false);
}

void CashRegisterState::newCustomer()
{
    newCustomerFlow();
}

QCoro::Task<> CashRegisterState::newCustomerFlow()
{
    if (!idle() || m_dialogOpen)
        co_return;
    const auto life = alive();
    setDialogOpen(true);
    auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("customerForm") } });
    co_await ask;
    if (life.expired())
        co_return;
    // The flag is lowered by hand instead of through setDialogOpen(false), which would send focus
    // to the scan field between two dialogs. It has to be down, or chooseCustomerFlow would return
    // at once.
    m_dialogOpen = false;
    emit dialogOpenChanged();
    // The new customer is picked in the customer choice, where it now stands.
    auto choose = chooseCustomerFlow();
    co_await choose;
}

void CashRegisterState::askClearCart()
{
    clearCartFlow();
}

QCoro::Task<> CashRegisterState::clearCartFlow()
{
    // An empty cart asks nothing, so the user is not made to confirm a step without effect.
    if (!idle() || m_dialogOpen || lineCount() == 0)
        co_return;
    const auto life = alive();
    setDialogOpen(true);
    auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("confirm") },
        { QStringLiteral("title"), translate(QStringLiteral("Sepet boşaltılsın mı?")) },
        { QStringLiteral("message"),
            translate(QStringLiteral("Henüz kaydedilmeyen ürünler sepetten kaldırılacak.")) },
        { QStringLiteral("confirmLabel"), translate(QStringLiteral("Sepeti boşalt")) },
        { QStringLiteral("cancelLabel"), translate(QStringLiteral("Vazgeç")) } });
    const QVariant answer = co_await ask;
    if (life.expired())
        co_return;
    // The customer goes with the cart, while payment method, credit mode and due date stay as
    // chosen.
    if (answer.toBool()) {
        m_controller->clearCart();
        m_customer.reset();
        emit choicesChanged();
    }
    setDialogOpen(false);
}

void CashRegisterState::pickProduct()
{
    pickProductFlow();
}

QCoro::Task<> CashRegisterState::pickProductFlow()
{
    if (!idle() || m_dialogOpen)
        co_return;
    const auto life = alive();
    setDialogOpen(true);
    auto ask = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("productPicker") },
        { QStringLiteral("title"), translate(QStringLiteral("Ürün seç")) } });
    const QVariant answer = co_await ask;
    if (life.expired())
        co_return;
    // Lowered without returning focus, which waits until the product has been added at the end of
    // the flow.
    m_dialogOpen = false;
    emit dialogOpenChanged();
    const QVariantMap chosen = answer.toMap();
    const QString id = chosen.value(QStringLiteral("id")).toString();
    if (!id.isEmpty() && m_controller) {
        // addFromPicker turns back when the register is no longer idle, for example when a code
        // was submitted while the picker was open.
        m_controller->addFromPicker({ id, chosen.value(QStringLiteral("name")).toString(),
            chosen.value(QStringLiteral("barcode")).toString(),
            chosen.value(QStringLiteral("salePrice")).toDouble(),
            chosen.value(QStringLiteral("unit")).toString() });
    }
    returnFocus();
}

// ---- cart lines ----

std::optional<CartLine> CashRegisterState::lineOf(const QString &productId) const
{
    if (!m_controller)
        return std::nullopt;
    // Gives a copy, so callers change a line through setLineQuantity and not through this answer.
    for (const CartLine &line : m_controller->lines()) {
        if (line.product.productId == productId)
            return line;
    }
    return std::nullopt;
}

void CashRegisterState::increase(const QString &productId)
{
    // Capped so that a step from 999999 stays there; without the cap the controller would refuse
    // 1000000 with an error message.
    if (const auto line = lineOf(productId))
        m_controller->setLineQuantity(productId, std::min(line->quantity + 1, kMaxQuantity));
    returnFocus();
}

void CashRegisterState::decrease(const QString &productId)
{
    // Stops at 0, which removes the line: 2.5 becomes 1.5, while 0.5 would be -0.5 and becomes 0.
    if (const auto line = lineOf(productId))
        m_controller->setLineQuantity(productId, std::max(line->quantity - 1, 0.0));
    returnFocus();
}

void CashRegisterState::remove(const QString &productId)
{
    if (lineOf(productId))
        m_controller->setLineQuantity(productId, 0);
    returnFocus();
}

QString CashRegisterState::quantityTitle(const QString &productId) const
{
    const auto line = lineOf(productId);
    return line ? line->product.name + QStringLiteral(" · ") + translate(line->product.unit)
                : QString();
}

QString CashRegisterState::quantityFieldText(const QString &productId) const
{
    const auto line = lineOf(productId);
    if (!line)
        return {};
    // Fixed notation avoids an exponent in the edit field. Trailing zeros are then cut: 1.5 goes
    // from "1.500000" to "1.5", and 3 from "3.000000" to "3.0", where the loop stops.
    QString plain = QString::number(line->quantity, 'f', 6);
    while (plain.endsWith(QLatin1Char('0')) && !plain.endsWith(QStringLiteral(".0")))
        plain.chop(1);
    // The point is changed last, because the loop above looks for ".0", and the user edits with
    // the language's own separator.
    return plain.replace(QLatin1Char('.'), decimalSeparator());
}

QString CashRegisterState::applyQuantity(const QString &productId, const QString &text)
{
    // The answer is the error text for the dialog, and empty means accepted. The range is tested
    // here as well as in the controller so that the dialog can stay open with its own message.
    const std::optional<double> quantity = readQuantityText(text);
    if (!quantity || !std::isfinite(*quantity) || *quantity < 0 || *quantity > kMaxQuantity)
        return translate(QStringLiteral("0 ile 999999 arasında bir miktar girin"));
    if (m_controller)
        m_controller->setLineQuantity(productId, *quantity);
    return {};
}

// ---- unknown codes and the new-product sheet ----

QCoro::Task<std::optional<CartProduct>> CashRegisterState::onUnknownBarcode(QString code)
{
    // Answering none makes the controller report the code as not found and go on, so a second form
    // does not cover the dialog already open.
    if (m_closed || m_dialogOpen)
        co_return std::nullopt;
    const auto life = alive();
    setDialogOpen(true);
    std::optional<CartProduct> added;
    // A user who may not manage products gets no form, and the code ends as not found.
    if (m_canManageProducts) {
        // The shared source serves when none was set through setSuggestionSource.
        auto source = m_suggestions ? m_suggestions : ProductSuggestionSource::instance();
        auto ask = source->suggestByBarcode(code);
        const BarcodeSuggestion suggestion = co_await ask;
        // The screen may have closed during the lookup, and a form created now would wait for an
        // answer that nobody can give.
        if (life.expired() || m_closed)
            co_return std::nullopt;
        m_newProduct = std::make_unique<NewProductSheet>();
        m_newProduct->code = code;
        m_newProduct->suggestion = suggestion.suggestion;
        emit newProductChanged();
        // newProductChanged also fires for an error or the start of saving, so each wake-up has to
        // look at done before going on.
        while (m_newProduct && !m_newProduct->done) {
            auto closed = nextSignal(this, &CashRegisterState::newProductChanged);
            co_await closed;
            if (life.expired())
                co_return std::nullopt;
        }
        // Taken before the reset, which frees the form together with its result.
        if (m_newProduct)
            added = m_newProduct->result;
        // Freed before the signal, so the getters answer as closed when the screen reads them
        // again.
        m_newProduct.reset();
        emit newProductChanged();
    }
    setDialogOpen(false);
    co_return added;
}

bool CashRegisterState::newProductOpen() const
{
    // Turns false as soon as the form is finished, even before the waiting coroutine has freed it.
    return m_newProduct && !m_newProduct->done;
}

QString CashRegisterState::newProductTitle() const
{
    return m_newProduct && m_newProduct->suggestion
        ? translate(QStringLiteral("Hazır listede bulundu"))
        : translate(QStringLiteral("Yeni ürün"));
}

QString CashRegisterState::newProductLead() const
{
    return m_newProduct && m_newProduct->suggestion
        ? translate(QStringLiteral("Satış fiyatını yazın; ürün listenize eklenir ve sepete düşer."))
        : translate(QStringLiteral("Bu barkod listenizde yok. Adını ve fiyatını yazın; ürün "
                                   "listenize eklenir ve sepete düşer."));
}

QString CashRegisterState::newProductCode() const
{
    return m_newProduct ? m_newProduct->code : QString();
}

QString CashRegisterState::newProductName() const
{
    return m_newProduct && m_newProduct->suggestion ? m_newProduct->suggestion->name : QString();
}

QString CashRegisterState::newProductPrice() const
{
    if (!m_newProduct || !m_newProduct->suggestion)
        return {};
    // A missing or zero hint leaves the field empty, so the user has to type a price and not
    // overwrite a 0.
    const double hint = m_newProduct->suggestion->priceHint.value_or(0);
    return hint > 0 ? formatAmountPlain(hint) : QString();
}

bool CashRegisterState::newProductFocusPrice() const
{
    return m_newProduct && m_newProduct->suggestion.has_value();
}

QString CashRegisterState::newProductError() const
{
    return m_newProduct ? m_newProduct->error : QString();
}

bool CashRegisterState::newProductSaving() const
{
    return m_newProduct && m_newProduct->saving;
}

void CashRegisterState::saveNewProduct(
    const QString &name, const QString &priceText, const QString &stockText)
{
    // A second press while saving would create the product twice.
    if (!m_newProduct || m_newProduct->saving || m_newProduct->done)
        return;
    const QString trimmed = name.trimmed();
    // An unreadable price becomes 0 and is caught by the price test below. Stock differs: blank
    // means 0, but unreadable text is an error.
    const double price = readMoneyInput(priceText).value_or(0);
    const std::optional<double> stock
        = stockText.trimmed().isEmpty() ? std::optional<double>(0) : readQuantityText(stockText);
    if (!stock || *stock > kMaxQuantity) {
        m_newProduct->error = translate(QStringLiteral("0 ile 999999 arasında bir miktar girin"));
        emit newProductChanged();
        return;
    }
    if (trimmed.isEmpty() || !(price > 0) || !isMoneyWithinLimit(price)) {
        // The limit is named first, since a price that is too high would otherwise be reported as
        // missing.
        m_newProduct->error = !isMoneyWithinLimit(price)
            ? moneyLimitError()
            : translate(QStringLiteral("Ürün adını ve satış fiyatını girin."));
        emit newProductChanged();
        return;
    }
    saveNewProductFlow(trimmed, roundToKurus(price), *stock);
}

QCoro::Task<> CashRegisterState::saveNewProductFlow(QString name, double price, double stock)
{
    const QString businessId = session().businessId();
    const QString userId = registerUserId();
    if (businessId.isEmpty() || userId.isEmpty())
        co_return;
    const auto life = alive();
    // Raised before the wait: from here both another save and a cancel are refused until the
    // answer is in.
    m_newProduct->saving = true;
    m_newProduct->error.clear();
    emit newProductChanged();
    // The suggested unit is trimmed and put in lower case; when it is missing or blank the product
    // is counted in "adet".
    QString unit = m_newProduct->suggestion && m_newProduct->suggestion->unit
        ? m_newProduct->suggestion->unit->trimmed().toLower()
        : QString();
    if (unit.isEmpty())
        unit = QStringLiteral("adet");

    ProductRepository products(database(), session().clock(), session().ids());
    NewProduct product;
    product.businessId = businessId;
    product.userId = userId;
    product.name = name;
    product.salePrice = price;
    product.unit = unit;
    // Saved with the scanned code, so the next scan finds the product in the list and asks
    // nothing.
    product.barcode = m_newProduct->code;
    product.stockQuantity = stock;
    auto create = products.createProduct(product);
    const Result<QString> created = co_await create;
    if (life.expired() || !m_newProduct)
        co_return;
    std::optional<CartProduct> added;
    if (created.isSuccess()) {
        // Read back so that the cart line carries the product as stored and not as typed.
        auto read = products.getProductById(created.value());
        const auto readBack = co_await read;
        if (life.expired() || !m_newProduct)
            co_return;
        if (readBack.isSuccess() && readBack.value())
            added = CartProduct::fromProduct(*readBack.value());
    }
    // The form stays open with saving lowered, so the user can correct the entry or cancel. The
    // writer's own message is preferred, with a general text when there is none.
    if (!added) {
        m_newProduct->saving = false;
        m_newProduct->error = created.isFailure() && !created.failure().message().isEmpty()
            ? created.failure().message()
            : translate(QStringLiteral("Ürün eklenemedi"));
        emit newProductChanged();
        co_return;
    }
    finishNewProduct(added);
}

void CashRegisterState::cancelNewProduct()
{
    // A cancel during saving is ignored, because the product may already be written and the
    // waiting lookup should still receive it.
    if (m_newProduct && !m_newProduct->saving)
        finishNewProduct(std::nullopt);
}

void CashRegisterState::finishNewProduct(std::optional<CartProduct> product)
{
    if (!m_newProduct || m_newProduct->done)
        return;
    // Result and done are set before the signal, since it wakes onUnknownBarcode, which reads
    // both. The guard above keeps a second finish from replacing the first answer.
    m_newProduct->result = std::move(product);
    m_newProduct->done = true;
    emit newProductChanged();
}

} // namespace kp

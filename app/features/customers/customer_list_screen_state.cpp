/*
 * Runs the customer list: search, type and order become a query, pages of it go into the list
 * model, and a separate summary feeds the count and total cards. A new list goes through loadPage,
 * whose fetch brings the summary with the first page; a write to the tables goes through
 * reloadLoaded, which keeps the rows held. A capped summary is followed by a full count in the
 * background. m_summaryGeneration numbers the summary reads so that a late answer is dropped, and
 * after a wait the coroutines check that the screen still exists before touching it.
 */
#include "features/customers/customer_list_screen_state.h"

#include "core/background_task.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/money.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/customers/customer_payments.h"
#include "features/customers/customer_search.h"

#include <QLocale>
#include <QPointer>

#include <cmath>
#include <utility>

namespace kp {

CustomerListScreenState::CustomerListScreenState(QObject *parent)
    : ScreenStateBase(parent)
    , m_rows(new CustomerListModel(this))
{
    m_rows->setFetch([this](int offset, int limit) -> QCoro::Task<Result<QList<db::Customer>>> {
        // A new list's first page brings its summary along: the rows and the count card change
        // in one step, never the new rows beside the count of the list before.
        const bool withSummary = std::exchange(m_summaryWithPage, false);
        // Read before the wait and compared after it, which shows whether the list was replaced
        // while the page was being read.
        const quint64 generation = m_rows->generation();
        CustomerDirectory *directory = session().customers();
        if (!directory)
            co_return Failure(AppFailure(QStringLiteral("no customer directory")));
        QPointer<CustomerListScreenState> self(this);
        auto task = directory->page(query(offset, limit));
        Result<QList<db::Customer>> page = co_await task;
        // A list replaced meanwhile (a later keystroke) would throw its summary away: it is not
        // counted, so the database thread goes on to the next list's page.
        if (!self || !withSummary || page.isFailure() || generation != self->m_rows->generation())
            co_return page;
        auto summary = directory->summary(summaryQuery());
        const Result<CustomerSummary> counted = co_await summary;
        // A failed count does not fail the page: m_pageSummary stays unset and loadPage reads the
        // summary by itself.
        if (self && counted.isSuccess())
            m_pageSummary = std::pair { generation, counted.value() };
        co_return page;
    });
    m_rows->setMoneyFormat([this](double amount) { return money(amount); });
    for (auto changed : { &PagedListModel::countChanged, &PagedListModel::stateChanged })
        connect(m_rows, changed, this, &CustomerListScreenState::listViewChanged);
    // An empty list reads as NoResult or NoCustomers depending on the search text, so a changed
    // search changes the view too.
    connect(this, &CustomerListScreenState::searchQueryChanged, this,
        &CustomerListScreenState::listViewChanged);
    reloadOnTableChanges(
        { QStringLiteral("customers"), QStringLiteral("sales"), QStringLiteral("payments") },
        [this] {
            // A load already running is left alone; a second one is not started over it.
            if (!m_rows->loading())
                startInBackground(
                    reloadLoaded(), QStringLiteral("⚠️ Müşteri listesi yenilenemedi: "));
        });
    connect(this, &ScreenStateBase::sessionChanged, this, &CustomerListScreenState::summaryChanged);
}

// A search still waiting for its delay is dropped with the screen.
CustomerListScreenState::~CustomerListScreenState()
{
    if (m_searchTimer)
        session().clock().cancel(*m_searchTimer);
}

QString CustomerListScreenState::title() const
{
    return translate(
        session().wholesale() ? QStringLiteral("Bayiler") : QStringLiteral("Müşteriler"));
}

QString CustomerListScreenState::countLabel() const
{
    return translate(
        session().wholesale() ? QStringLiteral("BAYİ SAYISI") : QStringLiteral("MÜŞTERİ SAYISI"));
}

QString CustomerListScreenState::receivableText() const
{
    // A capped total covers just the matches counted so far, so it would pass for a real but too
    // small sum.
    return m_summary.capped ? QStringLiteral("…") : money(m_summary.receivableTotal);
}

QString CustomerListScreenState::countText() const
{
    const QString count = groupThousands(QString::number(m_summary.count));
    return m_summary.capped ? count + QLatin1Char('+') : count;
}

bool CustomerListScreenState::showFileImport() const
{
    const QString user = session().signedInUserId();
    // The empty check matters when nobody is signed in: an empty user id would equal an empty
    // owner id and show the import.
    return !user.isEmpty() && user == session().businessOwnerId();
}

CustomerListScreenState::ListView CustomerListScreenState::listView() const
{
    const PagedListModel::State state = m_rows->state();
    // Rows on screen win over the state: while a further page loads or after it fails, the list
    // stays instead of giving way to placeholders or the error. Before the first load the area is
    // simply an empty list.
    if (m_rows->count() > 0 || state == PagedListModel::Initial)
        return List;
    if (state == PagedListModel::Loading)
        return Placeholders;
    if (state == PagedListModel::Failed)
        return Error;
    return m_search.isEmpty() ? NoCustomers : NoResult;
}

// The position of a label is its CustomerOrder value, as chooseSort casts the index straight to
// the enum. A new order has to be added at the same place in both.
QStringList CustomerListScreenState::sortLabels() const
{
    return { translate(QStringLiteral("İsim (A-Z)")), translate(QStringLiteral("İsim (Z-A)")),
        translate(QStringLiteral("Bakiye (Düşük-Yüksek)")),
        translate(QStringLiteral("Bakiye (Yüksek-Düşük)")), translate(QStringLiteral("En Yeni")),
        translate(QStringLiteral("En Eski")) };
}

CustomerPageQuery CustomerListScreenState::query(int offset, int limit) const
{
    CustomerPageQuery q;
    q.businessId = session().businessId();
    q.search = m_search;
    q.typeFilter = m_typeFilter;
    q.order = m_order;
    q.offset = offset;
    q.limit = limit;
    return q;
}

// Without a real search the count runs uncapped. With one it stops at kCountCap, and
// countEveryMatch finishes the work.
CustomerPageQuery CustomerListScreenState::summaryQuery() const
{
    CustomerPageQuery q = query(0, kPageSize);
    if (!isBlankCustomerSearch(m_search))
        q.countCap = kCountCap;
    return q;
}

bool CustomerListScreenState::canLoad() const
{
    return !session().businessId().isEmpty() && session().customers();
}

void CustomerListScreenState::reload()
{
    startInBackground(loadPage(true), QStringLiteral("⚠️ Müşteri listesi yüklenemedi: "));
}

void CustomerListScreenState::loadMore()
{
    // Scrolling near the end can ask many times; the loading check keeps one page from being
    // requested twice.
    if (!m_rows->loading() && m_rows->hasMore() && canLoad())
        startInBackground(
            loadPage(false), QStringLiteral("⚠️ Müşteri listesi yüklenemedi: "));
}

// Each change cancels the waiting timer and starts a new one: keys at 0, 100 and 250 ms give one
// reload at 550 ms. Until then m_search keeps the old text, so a page loaded meanwhile still
// belongs to the list shown.
void CustomerListScreenState::typeSearch(const QString &text)
{
    Clock &clock = session().clock();
    if (m_searchTimer)
        clock.cancel(*m_searchTimer);
    m_pendingSearch = text;
    QPointer<CustomerListScreenState> self(this);
    m_searchTimer = clock.schedule(kSearchDelayMs, [self] {
        if (!self)
            return;
        // The timer has fired, so its id is forgotten before anything else can try to cancel it.
        self->m_searchTimer.reset();
        if (self->m_search != self->m_pendingSearch) {
            self->m_search = self->m_pendingSearch;
            emit self->searchQueryChanged();
        }
        self->reload();
    });
}

void CustomerListScreenState::chooseType(const QString &type)
{
    if (m_typeFilter != type) {
        m_typeFilter = type;
        emit typeFilterChanged();
    }
    reload();
}

void CustomerListScreenState::chooseSort(int index)
{
    if (index < 0 || index > int(CustomerOrder::oldest))
        return;
    // The signal is sent on a real change, but choosing the same order again still reloads the
    // list.
    if (m_order != CustomerOrder(index)) {
        m_order = CustomerOrder(index);
        emit sortIndexChanged();
    }
    reload();
}

QCoro::Task<> CustomerListScreenState::loadPage(bool refresh)
{
    if (!canLoad())
        co_return;
    const auto life = alive();
    // A new search, filter or order: a summary still on its way is of the list before it.
    if (refresh) {
        // Raising the number also makes stillWanted false for a full count in progress, so it can
        // stop early.
        ++m_summaryGeneration;
        m_summaryWithPage = true;
    }
    auto load = m_rows->loadPage(refresh);
    // The fetch takes the flag while loadPage is being called, before the first wait. Clearing it
    // here covers a call that started no fetch; otherwise a later page would read a summary it
    // does not need.
    m_summaryWithPage = false;
    const bool landed = co_await load;
    // The count and total are of the search, filter and order, not of a page: a further page
    // leaves them as they are.
    if (!landed || !refresh || life.expired())
        co_return;
    // Taken out as it is read, so one summary cannot be shown for two lists.
    const std::optional<std::pair<quint64, CustomerSummary>> brought
        = std::exchange(m_pageSummary, std::nullopt);
    // No summary came along, or it was read under another list generation: it is read now, after
    // the rows.
    if (!brought || brought->first != m_rows->generation()) {
        co_await refreshSummary(false);
        co_return;
    }
    const quint64 asked = ++m_summaryGeneration;
    showSummary(brought->second);
    if (m_summary.capped)
        co_await countEveryMatch(asked, m_summary);
}

// Reads the rows already loaded again, so the user keeps their place in the list. A failure is
// just logged, since the user did not ask for this reload, and the cards then keep their figures.
QCoro::Task<> CustomerListScreenState::reloadLoaded()
{
    if (!canLoad())
        co_return;
    const auto life = alive();
    auto reload = m_rows->reloadShown();
    const std::optional<QString> failure = co_await reload;
    if (life.expired())
        co_return;
    if (failure) {
        logLine(QStringLiteral("⚠️ Müşteri otomatik tazeleme hatası: ") + *failure);
        co_return;
    }
    co_await refreshSummary(true);
}

QCoro::Task<> CustomerListScreenState::refreshSummary(bool sameList)
{
    const auto life = alive();
    CustomerDirectory *directory = session().customers();
    if (!directory)
        co_return;
    const quint64 asked = ++m_summaryGeneration;
    auto task = directory->summary(summaryQuery());
    const auto result = co_await task;
    // The newest read wins: if this one is number 7 and another has since made the counter 8, its
    // answer is dropped. A failed read leaves the cards as they were.
    if (life.expired() || asked != m_summaryGeneration || result.isFailure())
        co_return;
    // The same list read again after a write keeps its exact count and total on the cards
    // while they are counted anew: they never fall back to a capped count and "…".
    const CustomerSummary read = result.value();
    if (!(sameList && read.capped && !m_summary.capped))
        showSummary(read);
    // The capped read is passed on rather than m_summary, which may still hold the exact figures
    // of before; the full count must go on from where this read stopped.
    if (read.capped)
        co_await countEveryMatch(asked, read);
}

// Runs under its caller's number instead of taking a new one, so whatever outdates the capped
// summary outdates this count too. If it fails, the figures on the cards stay.
QCoro::Task<> CustomerListScreenState::countEveryMatch(quint64 asked, CustomerSummary capped)
{
    const auto life = alive();
    CustomerDirectory *directory = session().customers();
    if (!directory)
        co_return;
    QPointer<CustomerListScreenState> self(this);
    // Built by query, not summaryQuery, so that no cap is set this time.
    CustomerPageQuery q = query(0, kPageSize);
    // A newer search, filter or reload makes this count pointless: it stops between its parts.
    q.stillWanted = [self, asked] { return self && self->m_summaryGeneration == asked; };
    // The matches the capped count read are not counted again.
    q.goOnFrom = capped;
    auto task = directory->summary(q);
    const auto result = co_await task;
    if (life.expired() || asked != m_summaryGeneration || result.isFailure())
        co_return;
    showSummary(result.value());
}

// Both the cards and the list's length are set here, which keeps the two in agreement. With 1000
// capped matches the card reads "1.000+" and the length stays unknown; with 1234 exact ones both
// say 1234.
void CustomerListScreenState::showSummary(const CustomerSummary &summary)
{
    m_summary = summary;
    emit summaryChanged();
    // The window benchmark tells a search's final look by it (no figure, no text of the search).
    if (!summary.capped)
        logLine(QStringLiteral("🔎 Müşteri listesi sayıldı"));
    // The list is as long as the matches counted, so its scroll bar stands for all of them; a
    // capped count is no length yet.
    m_rows->setKnownTotal(summary.capped ? std::nullopt : std::optional<int>(summary.count));
}

QString CustomerListScreenState::debtLine(int row) const
{
    const db::Customer *customer = m_rows->rowAt(row);
    const double b = customer ? customer->balance : 0.0;
    switch (balanceSign(b)) {
    case 1:
        return translate(QStringLiteral("Mevcut Borç: {0}"), { money(b) });
    case -1:
        // The wording already says credit, so the sign is turned: a balance of -40 is written as
        // 40.
        return translate(QStringLiteral("Mevcut Alacak: {0}"), { money(-b) });
    default:
        return {};
    }
}

void CustomerListScreenState::takePayment(int row)
{
    // The flow gets its own copy of the customer, because the list may reload while the dialogs
    // are open and the row number could then mean somebody else.
    if (const db::Customer *customer = m_rows->rowAt(row))
        startInBackground(paymentFlow(CustomerRow::of(*customer)),
            QStringLiteral("Müşteri listesinden ödeme alınamadı: "));
}

QCoro::Task<> CustomerListScreenState::paymentFlow(CustomerRow customer)
{
    const auto life = alive();
    const double balance = customer.balance;
    const QString name = customer.name;
    // Having no debt does not stop the flow; the notice comes before the amount is asked, so the
    // user knows it will count as an advance.
    if (balanceSign(balance) <= 0)
        showSuccess(translate(
            QStringLiteral("{0} borcu yok — girilen tutar avans olarak kaydedilecek."), { name }));
    auto amountQuestion
        = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("quickPayment") },
            { QStringLiteral("customerName"), name }, { QStringLiteral("balance"), balance } });
    const QVariant amount = co_await amountQuestion;
    // A null answer ends the flow before anything is written; the same holds for the method below.
    if (life.expired() || amount.isNull())
        co_return;
    auto methodQuestion
        = prompts()->ask({ { QStringLiteral("kind"), QStringLiteral("paymentMethod") } });
    const QVariant method = co_await methodQuestion;
    if (life.expired() || method.isNull())
        co_return;
    co_await receivePayment(customer.id, amount.toDouble(), method.toString());
}

// The arguments are taken by value, so the coroutine keeps its own copies across the waits.
QCoro::Task<> CustomerListScreenState::receivePayment(
    QString customerId, double amount, QString method)
{
    const auto life = alive();
    const QString businessId = session().businessId();
    // The account-less user takes payments too: rows are written under the guest user.
    const auto userId = session().customerWriterId();
    CustomerPayments *payments = session().payments();
    // Checked before the request is built: a payment needs a business, a user to write it under
    // and the payment service.
    if (businessId.isEmpty() || !userId || !payments) {
        showError(translate(QStringLiteral("Ödeme alınamadı: oturum veya işletme seçimi eksik")));
        co_return;
    }
    CustomerPaymentRequest request;
    request.businessId = businessId;
    request.customerId = customerId;
    request.userId = *userId;
    request.amount = amount;
    request.paymentMethod = method;
    auto task = payments->takePayment(request);
    const auto result = co_await task;
    if (life.expired())
        co_return;
    if (result.isFailure()) {
        const QString message = result.failure().message();
        // The failure's own message is preferred; the general text stands in when it is empty.
        showError(
            message.isEmpty() ? translate(QStringLiteral("Ödeme işlemi başarısız")) : message);
        co_return;
    }
    showSuccess(translate(QStringLiteral("{0} ödeme alındı"), { money(amount) }));
    // The rows and the summary are read again in place, so the new balance and total show without
    // a jump to the first page.
    co_await reloadLoaded();
}

void CustomerListScreenState::openQuickCredit(int row)
{
    if (const db::Customer *customer = m_rows->rowAt(row))
        emit navigate(QStringLiteral("/transactions/quick"), customer->id);
}

void CustomerListScreenState::openHistory(int row)
{
    // The history route gets the name along with the id, while the quick credit and detail routes
    // get the bare id. A row that is no longer there opens nothing.
    if (const db::Customer *customer = m_rows->rowAt(row))
        emit navigate(QStringLiteral("/transactions"),
            QVariantMap { { QStringLiteral("customerId"), customer->id },
                { QStringLiteral("customerName"), customer->name } });
}

void CustomerListScreenState::openDetail(int row)
{
    if (const db::Customer *customer = m_rows->rowAt(row))
        emit navigate(QStringLiteral("/customers/detail"), customer->id);
}

void CustomerListScreenState::addCustomer()
{
    emit navigate(QStringLiteral("/customers/add"), QVariant());
}

} // namespace kp

/*
 * Gathers one day's route stops, orders, sales and van lines into members and serves them to QML
 * as ready texts, numbers and rows. start(), setDay(), reload() and the return from the van count
 * all end in load(), which reads step by step, fills the members in one go and emits
 * contentChanged. Sales and orders are kept unfiltered; the getters apply the viewer's rights on
 * each call, so a change of session or team only needs viewChanged. The constructor passes
 * contentChanged on as viewChanged, so load() emits just the first.
 */
#include "features/field/day_end_state.h"

#include "core/background_task.h"
#include "core/log.h"
#include "core/number_format.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/business/team_service.h"
#include "features/field/route_repository.h"
#include "features/field/van_stock_repository.h"
#include "features/ledger/transaction_repository.h"
#include "features/orders/order_repository.h"
#include "features/orders/order_status.h"
#include "features/orders/order_texts.h"

#include "database/app_database.h"
#include "database/helpers/table_helpers.h"

#include <cmath>

namespace kp {

namespace {

/// A van line counts as empty within this much of 0 (sums of decimal quantities drift).
constexpr double kEmptyVanLine = 0.001;

QString lineName(const QString &name, const QString &unit)
{
    return name + QStringLiteral(" (") + unit + QLatin1Char(')');
}

// Adds up the stored order totals, not the item lines; an empty list gives 0.
double totalOf(const QVector<OrderWithItems> &orders)
{
    double sum = 0;
    for (const OrderWithItems &o : orders)
        sum += o.order.totalAmount;
    return sum;
}

} // namespace

DayEndState::DayEndState(QObject *parent)
    : ScreenStateBase(parent)
    , m_routes(RouteRepository::instance())
    , m_orders(OrderRepository::instance())
    , m_salesRepository(TransactionRepository::instance())
    , m_vans(VanStockRepository::instance())
{
    // Set before the first load, which copies m_day: a default QDate is invalid.
    m_day = today();
    connect(this, &DayEndState::contentChanged, this, &DayEndState::viewChanged);
    connect(this, &ScreenStateBase::sessionChanged, this, &DayEndState::viewChanged);
    // viewer() and manager() read the session live, so a change of its inputs is announced without
    // reading the repositories again.
    for (auto changed : LedgerScreenSession::inputSignals())
        connect(&session(), changed, this, &DayEndState::viewChanged);
    watchTeam();
}

// A running load() keeps its own copies of the old pointers, so a swap counts from the next load.
// All four must be non-null, since load() calls through them unchecked.
void DayEndState::setRepositories(std::shared_ptr<RouteRepository> routes,
    std::shared_ptr<OrderRepository> orders, std::shared_ptr<TransactionRepository> sales,
    std::shared_ptr<VanStockRepository> vans)
{
    m_routes = std::move(routes);
    m_orders = std::move(orders);
    m_salesRepository = std::move(sales);
    m_vans = std::move(vans);
}

// From here on this team replaces TeamService in teamSize() and memberRows(). It affects derived
// values only, so nothing is loaded again.
void DayEndState::setTeam(DayEndTeam team)
{
    m_team = std::move(team);
    emit viewChanged();
}

void DayEndState::watchTeam()
{
    StateHolders &holders = StateHolders::instance();
    if (!holders.isCreated(QStringLiteral("TeamService")))
        return;
    auto &team = holders.get<TeamService>();
    connect(&team, &TeamService::teamChanged, this, &DayEndState::viewChanged);
    connect(&team, &TeamService::isOwnerOrAdminChanged, this, &DayEndState::viewChanged);
}

int DayEndState::teamSize() const
{
    // A set team without a size function counts as 0 and does not fall back to TeamService;
    // showMembers() is then false.
    if (m_team)
        return m_team->size ? m_team->size() : 0;
    StateHolders &holders = StateHolders::instance();
    if (!holders.isCreated(QStringLiteral("TeamService")))
        return 0;
    return int(holders.get<TeamService>().members().size());
}

QDate DayEndState::today() const
{
    // The conversion comes before the date is taken: at UTC+3, 22:30 UTC on 4 March is already 5
    // March.
    return session().clock().now().toLocalTime().date();
}

// A signed-in id wins over guest mode.
std::optional<QString> DayEndState::viewer() const
{
    const QString signedIn = session().signedInUserId();
    if (!signedIn.isEmpty())
        return signedIn;
    if (session().guestMode())
        return QString::fromLatin1(kGuestUserId);
    return std::nullopt;
}

QString DayEndState::title() const
{
    return manager() ? translate(QStringLiteral("Gün Sonu"))
                     : translate(QStringLiteral("Gün Sonu · Sizin gününüz"));
}

QString DayEndState::dayText() const
{
    return formatWeekdayDate(m_day);
}

QString DayEndState::routeLine() const
{
    // load() leaves m_route unset both when the stops could not be read and when the day has none.
    if (!m_route)
        return {};
    return translate(
        QStringLiteral("{0} duraktan {1}'ine uğrandı"), { m_route->total, m_route->visited });
}

QString DayEndState::noSaleText() const
{
    if (!m_route || m_route->noSale <= 0)
        return {};
    return translate(QStringLiteral("{0} almadı"), { m_route->noSale });
}

QString DayEndState::skippedText() const
{
    if (!m_route || m_route->skipped <= 0)
        return {};
    return translate(QStringLiteral("{0} atlandı"), { m_route->skipped });
}

QString DayEndState::openText() const
{
    if (!m_route)
        return {};
    // Stops without an outcome yet: 12 in total with 9 done leave 3, and 0 or less gives no text.
    const int open = m_route->total - m_route->done();
    if (open <= 0)
        return {};
    return translate(QStringLiteral("{0} durak açık kaldı"), { open });
}

QVector<db::Sale> DayEndState::sales() const
{
    // m_sales covers the whole business, so the rights must be applied here before a figure is
    // built from it.
    return visibleSales(m_sales, manager(), viewer());
}

QVector<OrderWithItems> DayEndState::delivered() const
{
    // The deliveries are judged by the sales already filtered for the viewer, so a change to
    // sales() also changes which deliveries show.
    return visibleDeliveredOrders(m_delivered, manager(), sales());
}

QVector<OrderWithItems> DayEndState::undelivered() const
{
    // m_assignees maps a customer id to its assigned user; it is empty when the customers could
    // not be read.
    return visibleUndeliveredOrders(m_undelivered, manager(), viewer(), m_assignees);
}

DayEndFigures DayEndState::figures() const
{
    return dayEndFigures(sales(), viewer());
}

QString DayEndState::tillText() const
{
    return money(figures().tillTotal());
}

QString DayEndState::cashText() const
{
    return money(figures().cash);
}

QString DayEndState::cardText() const
{
    return money(figures().card);
}

// memberRows() asks this too, so the rows are empty whenever the box is hidden.
bool DayEndState::showMembers() const
{
    return manager() && teamSize() > 1 && !sales().isEmpty();
}

QVariantList DayEndState::memberRows() const
{
    QVariantList out;
    if (!showMembers())
        return out;
    const QString self = viewer().value_or(QString());
    for (const MemberCollection &m : memberCollections(sales())) {
        std::optional<QString> name;
        // Without a name from the chosen source the row stays, labelled as a departed user, so its
        // money is not lost from the list.
        if (m_team) {
            if (m_team->name)
                name = m_team->name(m.userId, self);
        } else if (StateHolders::instance().isCreated(QStringLiteral("TeamService"))) {
            name = StateHolders::instance().get<TeamService>().memberDisplayName(m.userId, self);
        }
        // Credit is named only when above 0 and stays out of the total: cash 300, card 200 and
        // credit 50 give a total of 500.
        QString detail = translate(QStringLiteral("Nakit {0} · Kredi kartı {1}{2}"),
            { money(m.cash), money(m.card),
                m.credit > 0 ? translate(QStringLiteral(" · Veresiye ")) + money(m.credit)
                             : QString() });
        out << QVariantMap { { QStringLiteral("userId"), m.userId },
            { QStringLiteral("name"),
                name.value_or(translate(QStringLiteral("Ayrılmış kullanıcı"))) },
            { QStringLiteral("total"), money(m.collected()) },
            { QStringLiteral("detail"), detail } };
    }
    return out;
}

QString DayEndState::handoverLabel() const
{
    return handoverButtonLabel(teamSize(), cashToHandOver(), currency());
}

QString DayEndState::deliveredTotalText() const
{
    return money(totalOf(delivered()));
}

QString DayEndState::creditText() const
{
    return money(figures().creditWritten);
}

QVariantList DayEndState::vanRows() const
{
    QVariantList out;
    for (const VanStockLine &line : m_vanLines) {
        const double remaining = line.remaining();
        // The absolute value drops drift on both sides of 0, such as 0.0005 or -0.0005, while a
        // real shortfall such as -2 keeps its row.
        if (std::abs(remaining) <= kEmptyVanLine)
            continue;
        out << QVariantMap { { QStringLiteral("quantity"), formatShareQuantity(remaining) },
            { QStringLiteral("name"), lineName(line.productName, line.unit) } };
    }
    return out;
}

QString DayEndState::undeliveredLine() const
{
    // Filtered once, so the count and the amount describe the same list.
    const QVector<OrderWithItems> orders = undelivered();
    return translate(QStringLiteral("{0} sipariş · {1} — bu mallar hâlâ araçta olmalı."),
        { int(orders.size()), money(totalOf(orders)) });
}

QVariantList DayEndState::undeliveredRows() const
{
    QVariantList out;
    for (const OrderLineTotal &line : aggregateOrderLines(undelivered()))
        out << QVariantMap { { QStringLiteral("quantity"), formatShareQuantity(line.quantity) },
            { QStringLiteral("name"), lineName(line.productName, line.unit) } };
    return out;
}

void DayEndState::start()
{
    reload();
}

// Does not stop a load already running; load() sorts out overlapping ones by m_generation.
void DayEndState::reload()
{
    startInBackground(load(), QStringLiteral("⚠️ Gün sonu okunamadı: "));
}

void DayEndState::setDay(const QDate &day)
{
    if (!day.isValid())
        return;
    // The same range as firstPickable() and lastPickable(). With today 31 March 2024 it starts on
    // 1 January: 20 December becomes 1 January and 2 April becomes 31 March.
    const QDate last = today();
    const QDate first = last.addDays(-90);
    m_day = std::clamp(day, first, last);
    reload();
}

void DayEndState::pickDay(const QDateTime &picked)
{
    if (!picked.isValid())
        return;
    // A local midnight may arrive as UTC, at UTC+3 as 21:00 of the day before, so it is made local
    // before its date is taken.
    setDay(picked.toLocalTime().date());
}

void DayEndState::openRouteDay()
{
    emit navigate(QStringLiteral("/orders/route-day"), QVariant());
}

void DayEndState::openHandover()
{
    // Hands over the plain number, not the money text, together with the chosen day's local
    // midnight.
    emit navigate(QStringLiteral("/orders/cash-handover"),
        QVariantMap { { QStringLiteral("tutar"), cashToHandOver() },
            { QStringLiteral("gun"), m_day.startOfDay() } });
}

void DayEndState::openVanCount()
{
    emit navigate(QStringLiteral("/orders/van-stock"), QVariant());
}

void DayEndState::routeClosed(const QString &route, const QVariant &)
{
    // Must stay equal to the route openVanCount() navigates to; the return from another screen
    // changes nothing here.
    if (route == u"/orders/van-stock")
        reload();
}

// Reads one part after another into locals and touches the members only at the end, so the screen
// never mixes the parts of two days. A failed part becomes empty and does not stop the rest.
QCoro::Task<> DayEndState::load()
{
    const QString businessId = session().businessId();
    if (businessId.isEmpty()) {
        // Nothing to read: the boxes show their empty state instead of a ring that never ends.
        if (m_loading) {
            m_loading = false;
            emit contentChanged();
        }
        co_return;
    }
    const std::weak_ptr<int> alive = this->alive();
    const quint64 generation = ++m_generation;
    if (!m_loading) {
        m_loading = true;
        emit contentChanged();
    }
    // The day, the ids, the repositories and the database handle are copied before the first wait:
    // the user may pick another day meanwhile, and all reads of one load must speak of the same
    // one.
    const QDate day = m_day;
    // Decides only whose route stops are read; the rights on sales and orders are applied later,
    // in the getters.
    const bool managerView = manager();
    const QString signedIn = session().signedInUserId();
    // With nobody signed in the van is looked up under the owner's id, not under the guest id that
    // viewer() may give.
    const QString vanUser = signedIn.isEmpty() ? session().businessOwnerId() : signedIn;
    std::shared_ptr<RouteRepository> routes = m_routes;
    std::shared_ptr<OrderRepository> ordersRepository = m_orders;
    std::shared_ptr<TransactionRepository> salesRepository = m_salesRepository;
    std::shared_ptr<VanStockRepository> vans = m_vans;
    const db::DatabaseHandle database
        = session().database() ? db::DatabaseHandle(session().database()) : db::DatabaseHandle();

    // Every wait may outlive the screen: nothing of this holder is touched before the token
    // says it still exists.
    QCoro::Task<Result<QVector<RouteStop>>> stopping = routes->routeStops(
        businessId, day, managerView ? std::nullopt : std::optional<QString>(signedIn));
    const Result<QVector<RouteStop>> stops = co_await stopping;
    if (alive.expired())
        co_return;
    // Asks for the orders of the whole business; the loop below picks those of the day.
    QCoro::Task<Result<QVector<db::Order>>> ordering = ordersRepository->queryOrders(businessId);
    const Result<QVector<db::Order>> orders = co_await ordering;
    if (alive.expired())
        co_return;
    // The job captures only the business id by value, so it does not depend on this object.
    // Customers who are not active are missing from the map.
    auto customers = database.job([businessId](db::SqliteConnection &c) {
        QHash<QString, std::optional<QString>> out;
        for (const db::Customer &customer : db::activeCustomersOfBusiness(c, businessId))
            out.insert(customer.id, customer.assignedUserId);
        return out;
    });
    const Result<QHash<QString, std::optional<QString>>> assignees = co_await customers;
    if (alive.expired())
        co_return;

    QVector<OrderWithItems> delivered;
    QVector<OrderWithItems> undelivered;
    if (orders.isSuccess())
        for (const db::Order &order : orders.value()) {
            const OrderStatus status = parseOrderStatus(order.status);
            // A delivered order belongs to the day it was delivered, not the day it was due: due
            // on 4 March and delivered on the 5th, it shows as delivered on the 5th and not at all
            // on the 4th.
            const bool deliveredToday = status == OrderStatus::delivered && order.deliveredAt
                && localDay(*order.deliveredAt) == day;
            // These statuses exclude delivered, so an order never lands in both lists; one without
            // a delivery date is in neither.
            const bool dueToday = (status == OrderStatus::draft || status == OrderStatus::ready
                                      || status == OrderStatus::shipped)
                && order.deliveryDate && localDay(*order.deliveryDate) == day;
            if (!deliveredToday && !dueToday)
                continue;
            // The items are read only after the day check, as each order costs a read of its own.
            QCoro::Task<Result<OrderWithItems>> reading
                = ordersRepository->getOrderWithItems(order.id);
            const Result<OrderWithItems> full = co_await reading;
            if (alive.expired())
                co_return;
            // One unreadable order is left out; the others still count.
            if (full.isFailure())
                continue;
            (deliveredToday ? delivered : undelivered) << full.value();
        }

    SalesQuery query;
    query.businessId = businessId;
    // The till figures are sums, so a cut-off list would make them too low.
    query.limit = std::nullopt;
    // A half-open range from midnight to the next midnight: a sale at 00:00 on 6 March is not part
    // of the 5th. Stepping by calendar day, not 24 hours, also fits days when the clocks change.
    query.from = day.startOfDay();
    query.toExclusive = day.addDays(1).startOfDay();
    query.excludeCancelled = true;
    QCoro::Task<Result<QVector<db::Sale>>> selling = salesRepository->getSales(query);
    const Result<QVector<db::Sale>> sales = co_await selling;
    if (alive.expired())
        co_return;

    // The lookup takes no date, so the van part shows the van day open now, whichever day is
    // chosen.
    QCoro::Task<Result<std::optional<db::VanDay>>> opening
        = vans->getOpenVanDay(businessId, vanUser);
    const Result<std::optional<db::VanDay>> vanDay = co_await opening;
    if (alive.expired())
        co_return;
    // A failed read and no open van day both give false, which also guards the access to the id
    // below.
    const bool vanOpen = vanDay.isSuccess() && vanDay.value().has_value();
    QVector<VanStockLine> lines;
    if (vanOpen) {
        QCoro::Task<Result<QVector<VanStockLine>>> stocking = vans->vanStock(vanDay.value()->id);
        const Result<QVector<VanStockLine>> stock = co_await stocking;
        if (alive.expired())
            co_return;
        if (stock.isSuccess())
            lines = stock.value();
    }
    // With load 4 for one day still reading when load 5 starts, load 4 finds 5 here and leaves
    // without clearing m_loading; load 5 does that.
    if (generation != m_generation)
        co_return;

    // Cleared first, as the failed reads below also become empty values: otherwise the figures of
    // the previous day would stay under the new one.
    m_route.reset();
    if (stops.isSuccess() && !stops.value().isEmpty())
        m_route = summarizeRouteVisits(stops.value());
    m_sales = sales.isSuccess() ? sales.value() : QVector<db::Sale> {};
    m_delivered = delivered;
    m_undelivered = undelivered;
    m_assignees
        = assignees.isSuccess() ? assignees.value() : QHash<QString, std::optional<QString>> {};
    m_vanOpen = vanOpen;
    m_vanLines = lines;
    m_loading = false;
    // Comes after the last member is set, because listeners may read the getters during the
    // signal.
    emit contentChanged();
}

} // namespace kp

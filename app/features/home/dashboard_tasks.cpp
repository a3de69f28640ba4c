/*
 * Builds two dashboard lists: pending tasks made from counts, and the first steps of a new
 * business. Counts come through replaceable source functions, whose defaults read a database
 * handle or ask the handover service. buildDashboardTasks picks the counts that suit the business
 * mode and the user's rights, and countedTask turns each into a task with its text and route, or
 * into nothing. Low stock arrives as a ready number from the caller and joins before the sort.
 * buildGettingStartedChecklist works mostly from numbers it is given, and may store a flag in the
 * preferences.
 */
#include "features/home/dashboard_tasks.h"

#include "core/number_format.h"
#include "core/preferences.h"
#include "core/translation_service.h"
#include "features/field/cash_handover_service.h"
#include "features/ledger/receivables_repository.h"
#include "features/orders/order_counts.h"

#include <algorithm>
#include <memory>

namespace kp {

namespace {

// An unknown role or missing rights counts as not a manager, so the tasks and the checklist kept
// for owners and admins stay away until both are present.
bool isManager(bool roleKnown, const std::optional<Yetkiler> &rights)
{
    return roleKnown && rights && rights->isOwnerOrAdmin();
}

/// The task of one kind from its count: none when the count fails, throws or is below 1.
QCoro::Task<std::optional<DashboardTask>> countedTask(
    DashboardCount count, PanelGorevTipi kind, QString businessId)
{
    std::optional<int> value;
    try {
        QCoro::Task<Result<int>> counting = count(businessId);
        const Result<int> result = co_await counting;
        if (result.isSuccess())
            value = result.value();
    } catch (...) {
        // A count that breaks drops only its own task.
    }
    if (!value || *value < 1)
        co_return std::nullopt;
    // The text carries the grouped number and the last field the raw one: 1250 open orders give
    // "1.250 sipariş teslim bekliyor", the route "/orders" and 1250.
    co_return DashboardTask { kind, panelGorevText(kind, *value), panelGorevRoute(kind), *value };
}

} // namespace

// The switch has no default, so a compiler can warn about a kind without a case. The last kind
// shares the final return, which is also what an unhandled value would get; panelGorevRoute and
// panelGorevText are built alike, so a new kind needs a case in all three.
QString toString(PanelGorevTipi kind)
{
    switch (kind) {
    case PanelGorevTipi::senkronCakismasi:
        return QStringLiteral("PanelGorevTipi.senkronCakismasi");
    case PanelGorevTipi::vadesiGecenTahsilat:
        return QStringLiteral("PanelGorevTipi.vadesiGecenTahsilat");
    case PanelGorevTipi::bekleyenSiparis:
        return QStringLiteral("PanelGorevTipi.bekleyenSiparis");
    case PanelGorevTipi::kritikStok:
        return QStringLiteral("PanelGorevTipi.kritikStok");
    case PanelGorevTipi::kasaTeslimiOnayi:
        break;
    }
    return QStringLiteral("PanelGorevTipi.kasaTeslimiOnayi");
}

QString panelGorevRoute(PanelGorevTipi kind)
{
    switch (kind) {
    case PanelGorevTipi::senkronCakismasi:
        return QStringLiteral("/sync-conflicts");
    case PanelGorevTipi::vadesiGecenTahsilat:
        return QStringLiteral("/transactions/receivables");
    case PanelGorevTipi::bekleyenSiparis:
        return QStringLiteral("/orders");
    case PanelGorevTipi::kritikStok:
        return QStringLiteral("/stock");
    case PanelGorevTipi::kasaTeslimiOnayi:
        break;
    }
    return QStringLiteral("/orders/cash-handover");
}

QString panelGorevText(PanelGorevTipi kind, int count)
{
    // A big ledger's counts read as the other figures do: "1.250", not "1250". Turkish says
    // "1 kayıt" and "2 kayıt" alike; the count of one has a text of its own, so a language
    // that says "1 record" and "2 records" can say both.
    const QString shown = groupThousands(QString::number(count));
    // Only a count of exactly 1 takes the text without a placeholder; any other number fills {0},
    // so 2 gives "2 kayıt incelemenizi bekliyor".
    const auto counted = [&](const QString &one, const QString &many) {
        return count == 1 ? translate(one) : translate(many, { shown });
    };
    switch (kind) {
    case PanelGorevTipi::senkronCakismasi:
        return counted(QStringLiteral("1 kayıt incelemenizi bekliyor"),
            QStringLiteral("{0} kayıt incelemenizi bekliyor"));
    case PanelGorevTipi::vadesiGecenTahsilat:
        return counted(QStringLiteral("1 müşteriden tahsilat bekleniyor"),
            QStringLiteral("{0} müşteriden tahsilat bekleniyor"));
    case PanelGorevTipi::bekleyenSiparis:
        return counted(QStringLiteral("1 sipariş teslim bekliyor"),
            QStringLiteral("{0} sipariş teslim bekliyor"));
    case PanelGorevTipi::kritikStok:
        return counted(
            QStringLiteral("1 ürün kritik stokta"), QStringLiteral("{0} ürün kritik stokta"));
    case PanelGorevTipi::kasaTeslimiOnayi:
        break;
    }
    return counted(QStringLiteral("1 kasa teslimi onay bekliyor"),
        QStringLiteral("{0} kasa teslimi onay bekliyor"));
}

// The clock is captured by reference and must outlive these sources and all their copies; the
// database handle is captured by value.
DashboardTaskSources DashboardTaskSources::defaults(db::DatabaseHandle database, Clock &clock)
{
    DashboardTaskSources s;
    // Each count of these sources supersedes the one before it (a refresh of the card).
    s.overdueCustomers
        = [database, &clock, latest = std::make_shared<quint64>(0)](QString businessId) {
              // Copies of the sources share this counter through the pointer, so passing them by
              // value keeps the numbering. If a first call takes 1 and a refresh takes 2, the
              // first call's check becomes 2 == 1 and fails, while the second's still holds.
              // Sources from another call of defaults count on their own.
              const quint64 mine = ++*latest;
              return countOverdueCustomers(
                  database, clock, businessId, [latest, mine] { return *latest == mine; });
          };
    s.openOrders = [database](QString businessId) { return countOpenOrders(database, businessId); };
    // This lambda is itself a coroutine, and captures would live in the closure rather than in the
    // coroutine frame. It captures nothing and takes the id by value, so it can outlast the
    // function object. The plain count is wrapped in Success to fit the common signature; a throw
    // is left to countedTask.
    s.pendingHandovers = [](QString businessId) -> QCoro::Task<Result<int>> {
        QCoro::Task<int> counting = pendingHandoverCount(businessId);
        const int count = co_await counting;
        co_return Success(count);
    };
    s.openConflicts
        = [database](QString businessId) { return countOpenConflicts(database, businessId); };
    return s;
}

// The clock must live until the read ends. A failure is passed on unchanged, which makes
// countedTask drop the task rather than show a zero.
QCoro::Task<Result<int>> countOverdueCustomers(db::DatabaseHandle database, Clock &clock,
    QString businessId, std::function<bool()> stillWanted)
{
    // The same ledger as every other count of the card: the handle the caller was given, never
    // the process-wide repository's. The repository lives in this frame for the whole read.
    const auto repository = std::make_shared<ReceivablesRepository>(database, clock);
    // The totals alone: the customers are counted, never read or put in order.
    auto reading = repository->overdueTotals(businessId, std::move(stillWanted));
    const Result<OverdueTotals> overdue = co_await reading;
    if (overdue.isFailure())
        co_return Failure(overdue.failure());
    co_return Success(overdue.value().customers);
}

// Conflicts are counted for everyone, overdue customers for managers, open orders in wholesale,
// and pending handovers only for managers in wholesale. Staff in a wholesale business thus start
// two counts, a manager there four. The sources come by value so they last across the awaits.
QCoro::Task<QVector<DashboardTask>> buildDashboardTasks(DashboardTaskSources sources,
    QString businessId, int lowStockCount, BusinessMode mode, bool roleKnown,
    std::optional<Yetkiler> rights)
{
    const bool manager = isManager(roleKnown, rights);
    const bool wholesale = mode == BusinessMode::wholesale;

    // Every count is started before any is awaited, so they run side by side.
    std::vector<QCoro::Task<std::optional<DashboardTask>>> pending;
    pending.push_back(
        countedTask(sources.openConflicts, PanelGorevTipi::senkronCakismasi, businessId));
    if (manager)
        pending.push_back(
            countedTask(sources.overdueCustomers, PanelGorevTipi::vadesiGecenTahsilat, businessId));
    if (wholesale)
        pending.push_back(
            countedTask(sources.openOrders, PanelGorevTipi::bekleyenSiparis, businessId));
    if (manager && wholesale)
        pending.push_back(
            countedTask(sources.pendingHandovers, PanelGorevTipi::kasaTeslimiOnayi, businessId));

    QVector<DashboardTask> tasks;
    for (auto &task : pending) {
        std::optional<DashboardTask> found = co_await task;
        if (found)
            tasks << *found;
    }
    if (lowStockCount > 0)
        tasks << DashboardTask { PanelGorevTipi::kritikStok,
            panelGorevText(PanelGorevTipi::kritikStok, lowStockCount),
            panelGorevRoute(PanelGorevTipi::kritikStok), lowStockCount };
    // The order shown is the declaration order of PanelGorevTipi, so moving an enumerator moves
    // its task on the card. The sort is needed because tasks were collected in the order their
    // counts were started, with low stock last.
    std::stable_sort(tasks.begin(), tasks.end(),
        [](const DashboardTask &a, const DashboardTask &b) { return int(a.kind) < int(b.kind); });
    co_return tasks;
}

QString toString(BaslangicAdimTipi kind)
{
    switch (kind) {
    case BaslangicAdimTipi::ilkMusteri:
        return QStringLiteral("BaslangicAdimTipi.ilkMusteri");
    case BaslangicAdimTipi::ilkSiparis:
        return QStringLiteral("BaslangicAdimTipi.ilkSiparis");
    case BaslangicAdimTipi::ilkKayit:
        return QStringLiteral("BaslangicAdimTipi.ilkKayit");
    case BaslangicAdimTipi::ilkUrun:
        break;
    }
    return QStringLiteral("BaslangicAdimTipi.ilkUrun");
}

ChecklistSources ChecklistSources::defaults(db::DatabaseHandle database)
{
    return { [database](QString businessId) { return countOrders(database, businessId); } };
}

QCoro::Task<GettingStartedChecklist> buildGettingStartedChecklist(ChecklistSources sources,
    QString businessId, bool hasRecords, BusinessMode mode, int customerCount, bool roleKnown,
    int productCount, std::optional<Yetkiler> rights, Preferences *preferences)
{
    if (!isManager(roleKnown, rights))
        co_return GettingStartedChecklist {};
    const bool wholesale = mode == BusinessMode::wholesale;
    bool ordersExist = false;
    // Orders are counted only where they can decide whether the list closes: without a customer it
    // stays open anyway, and with a customer and records it closes anyway. An empty orderCount
    // function is skipped, and ordersExist then stays false.
    if (wholesale && customerCount >= 1 && !hasRecords && sources.orderCount) {
        try {
            QCoro::Task<Result<int>> counting = sources.orderCount(businessId);
            const Result<int> orders = co_await counting;
            ordersExist = orders.isSuccess() && orders.value() > 0;
        } catch (...) {
            ordersExist = false; // an order count that breaks counts as no orders
        }
    }

    QVector<GettingStartedStep> steps;
    steps << GettingStartedStep { BaslangicAdimTipi::ilkMusteri,
        wholesale ? QStringLiteral("İlk bayini ekle") : QStringLiteral("İlk müşterini ekle"),
        customerCount > 0, true, QStringLiteral("/customers/add") };
    if (wholesale)
        steps << GettingStartedStep { BaslangicAdimTipi::ilkSiparis,
            QStringLiteral("İlk siparişini oluştur"), ordersExist, true,
            QStringLiteral("/orders/form") };
    else
        steps << GettingStartedStep { BaslangicAdimTipi::ilkKayit,
            QStringLiteral("İlk veresiye veya satışını kaydet"), hasRecords, true,
            QStringLiteral("/transactions/quick") };
    // The product step is the one optional step: it is listed, but an undone product neither keeps
    // the checklist open nor counts as required.
    steps << GettingStartedStep { BaslangicAdimTipi::ilkUrun, QStringLiteral("İlk ürününü ekle"),
        productCount > 0, false, QStringLiteral("/products/add") };

    // One customer plus a record or an order ends the checklist. A retail shop with 3 customers,
    // records and no product gets an empty list although its product step is undone.
    if (customerCount >= 1 && (hasRecords || ordersExist))
        co_return GettingStartedChecklist {};
    const bool requiredOpen = std::any_of(steps.begin(), steps.end(),
        [](const GettingStartedStep &s) { return s.required && !s.done; });
    // The flag remembers across runs that the list was once built with a required step open;
    // nothing here clears it. Null preferences skip the write, and the checklist is still
    // returned.
    if (requiredOpen && preferences)
        preferences->setValue(QString::fromLatin1(kChecklistShownKey), true);
    co_return GettingStartedChecklist { steps, true };
}

} // namespace kp

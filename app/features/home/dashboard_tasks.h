#pragma once

// The dashboard's pending-work list and its getting-started checklist. Both are built from
// counts the caller hands over as replaceable functions, so the rules are tested with fakes and
// the close-the-day screen builds the same list with the same functions.
//
// Tasks: sync conflicts for everyone; overdue customers for managers; undelivered orders in a
// wholesale business; critical stock whenever a product is at or below its minimum; handovers
// of others for managers of a wholesale business. A count that fails or is below 1 gives no
// task and leaves the others.

#include "core/clock.h"
#include "core/result.h"
#include "features/business/business_mode.h"
#include "features/business/team_role.h"

#include "database/database_handle.h"

#include <QString>
#include <QVector>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

class Preferences;

/// The kinds of pending work; the order is the list's order.
enum class PanelGorevTipi {
    senkronCakismasi, ///< sync conflicts waiting for review
    vadesiGecenTahsilat, ///< customers with overdue credit
    bekleyenSiparis, ///< orders not yet delivered
    kritikStok, ///< products at or below their minimum stock
    kasaTeslimiOnayi, ///< cash handovers of others waiting for a decision
};

/// "PanelGorevTipi." followed by the member name.
QString toString(PanelGorevTipi kind);
/// The route that resolves the kind ("/sync-conflicts", "/transactions/receivables", …).
QString panelGorevRoute(PanelGorevTipi kind);
/// The kind's text with the count filled in, translated ("{0} ürün kritik stokta").
QString panelGorevText(PanelGorevTipi kind, int count);

/// One entry of the pending-work list.
struct DashboardTask
{
    PanelGorevTipi kind = PanelGorevTipi::senkronCakismasi;
    /// Translated, with the count in it.
    QString text;
    QString route;
    /// The count the text carries (to make the text again in another language).
    int count = 0;
    bool operator==(const DashboardTask &) const = default;
};

/// A count of one business; a failure gives no task.
using DashboardCount = std::function<QCoro::Task<Result<int>>(QString businessId)>;

/// The counts behind the tasks. The program uses the defaults; tests replace them.
struct DashboardTaskSources
{
    DashboardCount overdueCustomers;
    DashboardCount openOrders;
    DashboardCount pendingHandovers;
    DashboardCount openConflicts;

    /// The ledger's counts through the handle (overdue days by the clock), the handovers from
    /// the backend.
    static DashboardTaskSources defaults(
        db::DatabaseHandle database = {}, Clock &clock = Clock::system());
};

/// The number of customers with overdue credit in the ledger behind the handle, as the
/// receivables list gives them. Once `stillWanted` (when given) says no, the count stops between
/// two of its jobs with a failure.
QCoro::Task<Result<int>> countOverdueCustomers(db::DatabaseHandle database, Clock &clock,
    QString businessId, std::function<bool()> stillWanted = {});

/// The tasks of a business, sorted by kind. `roleKnown` false or no rights count as staff.
QCoro::Task<QVector<DashboardTask>> buildDashboardTasks(DashboardTaskSources sources,
    QString businessId, int lowStockCount, BusinessMode mode, bool roleKnown,
    std::optional<Yetkiler> rights);

/// The steps of the getting-started checklist.
enum class BaslangicAdimTipi {
    ilkMusteri, ///< first customer (dealer in wholesale)
    ilkSiparis, ///< first order (wholesale)
    ilkKayit, ///< first credit sale or sale (retail)
    ilkUrun, ///< first product
};

/// "BaslangicAdimTipi." followed by the member name.
QString toString(BaslangicAdimTipi kind);

struct GettingStartedStep
{
    BaslangicAdimTipi kind = BaslangicAdimTipi::ilkMusteri;
    /// The Turkish text key ("İlk müşterini ekle"); translated where it is shown.
    QString title;
    bool done = false;
    /// An unrequired step is shown as optional.
    bool required = true;
    QString route;
    bool operator==(const GettingStartedStep &) const = default;
};

struct GettingStartedChecklist
{
    QVector<GettingStartedStep> steps;
    bool visible = false;
    bool operator==(const GettingStartedChecklist &) const = default;
};

/// The order count the checklist asks in a wholesale business.
struct ChecklistSources
{
    DashboardCount orderCount;

    static ChecklistSources defaults(db::DatabaseHandle database = {});
};

/// Stored once the checklist has been shown while a required step was open.
inline constexpr const char *kChecklistShownKey = "baslangic_kart_gorundu_v1";

/// The checklist of a manager whose business has hardly been used: visible while the business
/// has no customer, or neither a ledger row nor (wholesale) an order. Staff and an unknown
/// standing get the empty checklist. When the checklist is shown with a required step open,
/// "baslangic_kart_gorundu_v1" is stored in `preferences` (when given).
QCoro::Task<GettingStartedChecklist> buildGettingStartedChecklist(ChecklistSources sources,
    QString businessId, bool hasRecords, BusinessMode mode, int customerCount, bool roleKnown,
    int productCount, std::optional<Yetkiler> rights, Preferences *preferences = nullptr);

} // namespace kp

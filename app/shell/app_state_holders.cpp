// The app's creation steps for the nineteen shared state holders, in the holder order.
// Stand-ins of features not built yet carry the state their first lookup must show.

#include "core/preferences.h"
#include "core/sign_out_sync.h"
#include "core/state_holders.h"
#include "database/rows/records.h"
#include "features/auth/auth_controller.h"
#include "features/business/business_service.h"
#include "features/business/team_service.h"
#include "features/field/order_van_stock_adapter.h"
#include "features/field/van_register_adapter.h"
#include "features/finance/finance_state_holders.h"
#include "features/home/dashboard_controller.h"
#include "features/home/home_features_provider.h"
#include "features/ledger/ledger_state_holders.h"
#include "features/notes/notes_provider.h"
#include "features/orders/order_repository.h"
#include "features/products/product_state_holders.h"
#include "features/reports/reports_provider.h"
#include "features/search/search_provider.h"
#include "features/smart_entry/batch_upload_provider.h"
#include "features/smart_entry/ledger_photo_invoice_reader.h"
#include "features/smart_entry/smart_reading_provider.h"
#include "features/smart_entry/voice_credit_review_state.h"
#include "shell/day_close_task_adapter.h"
#include "shell/env_file.h"
#include "shell/locale_provider.h"
#include "shell/pending_state_holder.h"
#include "shell/routes/route_arguments.h"
#include "shell/settings_provider.h"
#include "sync/sign_out_sync_adapter.h"
#include "ui/theme_provider.h"

#include <QDateTime>
#include <QPointer>

namespace kp {

namespace {

QVariantMap listHolder(const QVariantMap &extra = {})
{
    QVariantMap m { { QStringLiteral("items"), QVariantList() },
        { QStringLiteral("sortBy"), QStringLiteral("name") }, { QStringLiteral("ascending"), true },
        { QStringLiteral("page"), 0 }, { QStringLiteral("hasMore"), true },
        { QStringLiteral("watcher"), QStringLiteral("idle") } };
    m.insert(extra);
    return m;
}

QVariantMap financeRange()
{
    const QDate today = QDate::currentDate();
    return { { QStringLiteral("rangeStart"), QDateTime(today.addDays(-30), QTime(0, 0)) },
        { QStringLiteral("rangeEnd"), QDateTime(today, QTime(23, 59, 59, 999)) },
        { QStringLiteral("incomes"), QVariantList() },
        { QStringLiteral("expenses"), QVariantList() },
        { QStringLiteral("supplierPayments"), QVariantList() },
        { QStringLiteral("categoryTotals"), QVariantMap() } };
}

QHash<QString, QVariantMap> pendingInitialStates()
{
    const QVariantList empty;
    return {
        { QStringLiteral("ProductProvider"), listHolder() },
        { QStringLiteral("CustomerNotifier"), listHolder() },
        { QStringLiteral("DashboardProvider"),
            { { QStringLiteral("summary"),
                  QVariantMap {
                      { QStringLiteral("counts"), 0 }, { QStringLiteral("sums"), 0.0 } } },
                { QStringLiteral("businessMode"), QStringLiteral("retail") } } },
        { QStringLiteral("TransactionNotifier"),
            { { QStringLiteral("items"), empty }, { QStringLiteral("hasMore"), true },
                { QStringLiteral("watcher"), QStringLiteral("idle") } } },
        { QStringLiteral("BatchUploadProvider"),
            { { QStringLiteral("sector"), QStringLiteral("bakkal") },
                { QStringLiteral("items"), empty } } },
        { QStringLiteral("StockProvider"),
            { { QStringLiteral("products"), empty }, { QStringLiteral("movements"), empty } } },
        { QStringLiteral("OrdersProvider"),
            { { QStringLiteral("loading"), false }, { QStringLiteral("orders"), empty },
                { QStringLiteral("statusFilter"),
                    QVariantList { QStringLiteral("draft"), QStringLiteral("ready"),
                        QStringLiteral("shipped") } } } },
        { QStringLiteral("FinanceProvider"), financeRange() },
    };
}

} // namespace

void registerAppStateHolders(StateHolders &holders)
{
    // An order delivery takes the goods out of the deliverer's open van day. Field sales sit
    // above orders, so the shell hands the orders code the van stock.
    OrderRepository::instance()->setVanStock(std::make_shared<OrderVanStockAdapter>());
    // A counter sale of a member with an open van day leaves the van, never the shop too.
    RegisterVanStock::setInstance(std::make_shared<VanRegisterAdapter>());
    // A cancelled sale from the van puts its goods back into the van, in the same transaction.
    SaleVanStock::setInstance(std::make_shared<VanSaleCancelAdapter>());
    // The label screen takes the product row itself.
    registerRouteArgumentKind(QMetaType::fromType<db::Product>(), QStringLiteral("Product"));
    registerRouteArgumentKind(
        QMetaType::fromType<VoiceParseResult>(), QStringLiteral("VoiceParseResult"));
    holders.setFactory(QStringLiteral("AuthController"), [](StateHolders &) {
        // The sign-out reaches the sync engine through this adapter, which finds the engine's
        // services when it is called.
        if (!SignOutSync::instance())
            SignOutSync::setInstance(std::make_shared<sync::SignOutSyncAdapter>());
        AuthController::Collaborators c = AuthController::defaultCollaborators();
        if (EnvFile::instance().isLoaded())
            c.phoneSignupDomain
                = EnvFile::instance().value(QStringLiteral("PHONE_SIGNUP_DOMAIN")).trimmed();
        // Every sign-in first finishes a wipe an earlier sign-out left pending.
        auto self = std::make_shared<QPointer<AuthController>>();
        c.finishSessionCleanup = [self]() -> QCoro::Task<bool> {
            if (!*self)
                co_return true;
            QCoro::Task<bool> finishing = (*self)->finishSessionCleanup();
            co_return co_await finishing;
        };
        auto *auth = new AuthController(c);
        *self = auth;
        return auth;
    });
    holders.setFactory(QStringLiteral("BusinessService"), [](StateHolders &) {
        return new BusinessService(BusinessService::defaultCollaborators());
    });
    const auto pending = pendingInitialStates();
    for (auto it = pending.begin(); it != pending.end(); ++it)
        holders.setFactory(it.key(), [name = it.key(), initial = it.value()](StateHolders &) {
            return new PendingStateHolder(name, initial);
        });
    // The photo reading's state outlives its screens: a reading goes on while the user leaves.
    holders.setFactory(QStringLiteral("SmartReadingProvider"),
        [](StateHolders &) { return new SmartReadingProvider(SmartReadingProvider::Reader {}); });
    registerProductStateHolders(holders);
    registerLedgerStateHolders(holders);
    registerFinanceStateHolders(holders);
    holders.setFactory(QStringLiteral("SettingsProvider"),
        [](StateHolders &) { return new SettingsProvider(Preferences::instance()); });
    holders.setFactory(QStringLiteral("LocaleProvider"), [](StateHolders &) {
        return new LocaleProvider(Preferences::instance(), &LocaleProvider::systemLanguageCode);
    });
    holders.setFactory(QStringLiteral("ThemeProvider"), [](StateHolders &) {
        return new ThemeProvider(Preferences::instance(), ThemeProvider::systemBrightness());
    });
    holders.setFactory(QStringLiteral("DashboardController"), [](StateHolders &) {
        return new DashboardController(DashboardController::defaultCollaborators());
    });
    holders.setFactory(QStringLiteral("TeamService"),
        [](StateHolders &) { return TeamService::createDefault().release(); });
    holders.setFactory(QStringLiteral("ReportsProvider"),
        [](StateHolders &) { return new ReportsProvider(db::DatabaseHandle {}); });
    // The close-the-day screen lists the dashboard's pending work.
    DayCloseTaskSource::setInstance(std::make_shared<DashboardTaskSourceAdapter>());
    // "/reports" takes the period it opens on.
    registerRouteArgumentKind(
        QMetaType::fromType<ReportPeriodArgument>(), QStringLiteral("ReportPeriod"));
    holders.setFactory(
        QStringLiteral("NotesProvider"), [](StateHolders &) { return new NotesProvider(); });
    holders.setFactory(
        QStringLiteral("SearchProvider"), [](StateHolders &) { return new SearchProvider(); });
    holders.setFactory(QStringLiteral("HomeFeaturesProvider"),
        [](StateHolders &) { return new HomeFeaturesProvider(nullptr); });
    // The goods receipt reads invoice photos through the smart-reading pipeline above it.
    InvoicePhotoReader::setInstance(std::make_shared<LedgerPhotoInvoiceReader>());
    holders.setFactory(QStringLiteral("BatchUploadProvider"),
        [](StateHolders &) { return new BatchUploadProvider(); });
}

} // namespace kp

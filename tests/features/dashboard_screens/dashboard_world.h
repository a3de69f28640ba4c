#pragma once

// A shop's ledger as the dashboard reads it, with the app's holders over it, for the dashboard
// screen's offscreen tests and its screenshots.

#include "core/analytics_service.h"
#include "core/preferences.h"
#include "core/state_holders.h"
#include "features/business/fake_rest_backend.h"
#include "features/business/fixed_team_repository.h"
#include "features/business/team_service.h"
#include "features/home/dashboard_controller.h"
#include "features/home/home_features_provider.h"
#include "features/ledger_screens/screen_fixture.h"
#include "support/await_task.h"

#include "database/app_database.h"

namespace kp::test {

/// A shop's ledger as the dashboard reads it, and the app's holders over it: the dashboard
/// figures on this ledger, the team standing from a fixed repository, the home features in
/// memory. Customers owe 250 and 1.200,50; one is owed 40; two products are low; three records
/// were written today by u1.
class DashboardWorld
{
public:
    /// With `data` false the shop is new: no customer, product or record.
    explicit DashboardWorld(bool data = true)
    {
        Preferences::setInstance(prefs);
        StateHolders &holders = StateHolders::instance();
        holders.dispose();
        holders.setFactory(QStringLiteral("TeamService"), [this](StateHolders &) {
            return new TeamService(repository, [this]() -> BackendClient & { return backend; });
        });
        holders.setFactory(QStringLiteral("HomeFeaturesProvider"), [this](StateHolders &) {
            return new HomeFeaturesProvider(
                prefs.get(), [this]() -> BackendClient & { return backend; }, &analytics);
        });
        holders.setFactory(QStringLiteral("DashboardController"), [this](StateHolders &) {
            DashboardController::Collaborators c = DashboardController::defaultCollaborators();
            c.database = f.ledger.handle();
            c.clock = &f.clock;
            c.taskSources = DashboardTaskSources::defaults(f.ledger.handle());
            c.checklistSources = ChecklistSources::defaults(f.ledger.handle());
            c.staffSources = StaffTodaySources::defaults(f.ledger.handle());
            // Today is the fixture's day, for the staff card as for every other figure.
            c.staffSources.recordCount = [this](QString businessId, QString userId) {
                return countTodayRecords(f.ledger.handle(), businessId, userId, f.clock.now());
            };
            c.preferences = prefs.get();
            c.panelMoney = [] { return false; };
            return new DashboardController(c);
        });

        if (!data)
            return;
        f.addCustomer("c1", "Ali Veli", 250, QStringLiteral("0532 111 22 33"));
        f.addCustomer("c2", "Ayşe Kaya", 0);
        f.addCustomer("c3", "Çarşı Şekerci", -40);
        f.addCustomer("c4", "Mehmet Bakkal", 1200.5);
        f.addProduct("p1", "Çay 1 kg", 180, 2);
        f.addProduct("p2", "Şeker 5 kg", 210, 0);
        f.addProduct("p3", "Ekmek", 10, 50);
        f.ledger.exec(QStringLiteral("UPDATE products SET min_stock_level = 5"));
        addSale("s1", "credit", 250, QStringLiteral("c1"), -3600);
        addSale("s2", "cash", 50, std::nullopt, -1800);
        addSale("s3", "payment", 100, QStringLiteral("c4"), -600);
    }

    ~DashboardWorld()
    {
        StateHolders::instance().reset();
        Preferences::setInstance(nullptr);
    }

    /// The user's standing in b1 and b1's mode, before the screen is made.
    void standAs(TeamRole role, bool wholesale)
    {
        f.session.setWholesale(wholesale);
        f.session.setOwnerOrAdmin(role != TeamRole::staff);
        f.ledger.exec(QStringLiteral("UPDATE businesses SET business_mode = ? WHERE id = 'b1'"),
            { wholesale ? QStringLiteral("wholesale") : QStringLiteral("retail") });
        repository->standings[QStringLiteral("b1")] = Yetkiler { role, false, false };
        test::awaitTask(StateHolders::instance().get<TeamService>().load(QStringLiteral("b1")));
    }

    void addSale(const char *id, const char *type, double amount, std::optional<QString> customer,
        qint64 secondsFromNow)
    {
        const QDateTime at = f.clock.now().addSecs(secondsFromNow);
        f.ledger.sync([=](db::SqliteConnection &c) {
            db::AppDatabase::insertSale(c,
                db::SalesCompanion::insert(QString::fromLatin1(id), QStringLiteral("u1"),
                    QStringLiteral("b1"), QStringLiteral("N-") + QString::fromLatin1(id),
                    QString::fromLatin1(type), amount, { .customerId = customer, .saleDate = at }));
        });
    }

    ScreenFixture f;
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::shared_ptr<FixedTeamRepository> repository = std::make_shared<FixedTeamRepository>();
    FakeRestBackend backend;
    AnalyticsService analytics;
};

} // namespace kp::test

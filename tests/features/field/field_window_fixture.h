#pragma once

// The field screens in a window over the field fixture's ledger: preferences in memory, fresh
// state holders, business "b1" with member "u1" (or the roles' user) signed in to the screens'
// session, the route repository over the ledger, no snack bar left over and the router at the home.
// A test sets the member's roles in its constructor; shoot() saves a picture when KP_SCREENSHOT_DIR
// names a folder.

#include "features/field/field_fixture.h"

#include "core/preferences.h"
#include "core/state_holders.h"
#include "features/field/route_repository.h"
#include "shell/routes/router.h"
#include "support/qml_harness.h"
#include "ui/ledger_screen_session.h"
#include "ui/snack_bars.h"

#include <QDir>
#include <QImage>

namespace kp::test {

class FieldWindowFixture : public FieldFixture
{
protected:
    /// What the signed-in member is in the screens' session.
    struct Roles
    {
        QString user = QStringLiteral("u1");
        bool wholesale = true;
        bool ownerOrAdmin = true;
    };

    void SetUp() override
    {
        Preferences::setInstance(std::make_shared<MemoryPreferences>());
        StateHolders::instance().reset();
        addBusiness(QStringLiteral("b1"));
        session.setBusinessId(QStringLiteral("b1"));
        session.setSignedInUserId(roles.user);
        session.setWholesale(roles.wholesale);
        session.setOwnerOrAdmin(roles.ownerOrAdmin);
        session.setClock(&clock);
        session.setIds(&ids);
        session.setDatabase(&ledger.database());
        LedgerScreenSession::setInstance(&session);
        RouteRepository::setInstance(repository);
        SnackBars::instance().dismiss();
        Router::instance().resetTo(QStringLiteral("/home"));
    }
    void TearDown() override
    {
        RouteRepository::setInstance(nullptr);
        LedgerScreenSession::setInstance(nullptr);
        StateHolders::instance().reset();
        Preferences::setInstance(nullptr);
    }

    /// "<name>_<width>x<height>.png" in KP_SCREENSHOT_DIR, when it names a folder.
    void shoot(QmlHarness &h, const QString &name, QSize size)
    {
        const QString dir = qEnvironmentVariable("KP_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        h.settle();
        const QImage image = h.grab();
        ASSERT_FALSE(image.isNull());
        ASSERT_TRUE(image.save(
            dir + QStringLiteral("/%1_%2x%3.png").arg(name).arg(size.width()).arg(size.height())));
    }

    Roles roles;
    LedgerScreenSession session { nullptr };
    std::shared_ptr<RouteRepository> repository
        = std::make_shared<RouteRepository>(accessor(), clock, zone, ids);
};

} // namespace kp::test

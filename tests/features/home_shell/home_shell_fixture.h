#pragma once

// A home shell over a scripted session (business, account), a real team service over fixed
// standings, real home features over in-memory preferences without a backend session, and
// analytics that record what they are handed. After-frame work and delayed work wait in lists
// that the test runs when it chooses.

#include "backend_client/backend_client.h"
#include "core/analytics_service.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "features/business/fixed_team_repository.h"
#include "features/business/team_service.h"
#include "features/home/home_features_provider.h"
#include "features/home/home_prompt_controller.h"
#include "features/home/home_prompt_ports.h"
#include "features/home/home_shell_session.h"
#include "features/home/home_shell_state.h"
#include "features/home/rating_prompt_service.h"
#include "ui/snack_bars.h"

#include "support/await_task.h"
#include "support/recording_analytics.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <memory>

namespace kp::test {

/// The session as a test scripts it.
class ScriptedShellSession : public HomeShellSession
{
public:
    std::optional<db::Business> currentBusiness() const override { return current; }
    int businessCount() const override { return count; }
    bool isAuthenticated() const override { return authenticated; }
    QString accountName() const override { return account; }
    bool needsBusinessName() const override { return needsName; }

    void setBusiness(const db::Business &business, int businesses)
    {
        current = business;
        count = businesses;
        emit changed();
    }
    void touch() { emit changed(); }

    std::optional<db::Business> current;
    int count = 0;
    bool authenticated = false;
    QString account;
    bool needsName = false;
};

using RecordingShellAnalytics = kp::test::RecordingAnalytics;

class HomeShellFixture : public ::testing::Test
{
protected:
    HomeShellFixture()
    {
        analytics.init(&recorder, nullptr);
        resetWorld();
    }

    /// A fresh team, home features and shell (the session and preferences stay).
    void resetWorld()
    {
        shell.reset();
        frames.clear();
        pendingLater.clear();
        ratingAsked = 0;
        teamRepository = std::make_shared<FixedTeamRepository>();
        team = std::make_unique<TeamService>(
            teamRepository, [this]() -> BackendClient & { return backend; });
        features = std::make_unique<HomeFeaturesProvider>(
            &prefs, [this]() -> BackendClient & { return backend; }, &analytics);
        session.current.reset();
        session.count = 0;
        HomeShellState::Collaborators c;
        c.session = [this]() -> HomeShellSession & { return session; };
        c.team = [this]() -> TeamService & { return *team; };
        c.features = [this]() -> HomeFeaturesProvider & { return *features; };
        c.prefs = [this]() -> Preferences & { return prefs; };
        c.analytics = &analytics;
        c.prompts = prompts.get();
        c.rating = rating.get();
        c.askForRating = [this] { ++ratingAsked; };
        c.afterFrame = [this](std::function<void()> work) { frames.append(std::move(work)); };
        c.later = [this](int ms, std::function<void()> work) {
            pendingLater.append({ ms, std::move(work) });
        };
        c.desktop = true;
        shell = std::make_unique<HomeShellState>(std::move(c), nullptr);
    }

    static db::Business business(const QString &id, const QString &owner, const QString &mode)
    {
        db::Business b;
        b.id = id;
        b.userId = owner;
        b.name = QStringLiteral("Dükkan ") + id;
        b.businessMode = mode;
        return b;
    }

    /// Runs the after-frame work queued so far, and what that work queues in turn.
    void runFrames()
    {
        while (!frames.isEmpty()) {
            auto work = frames.takeFirst();
            work();
        }
        settle();
    }
    /// Runs the delayed work as if its time had come.
    void runLater()
    {
        auto due = std::exchange(pendingLater, {});
        for (auto &[ms, work] : due)
            work();
    }
    /// Lets started loads (team, home features) finish.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    void settleTeam() { settle(); }

    void storeFeatures(const QString &businessId, const QStringList &names)
    {
        prefs.setValue(HomeFeaturesProvider::kListKeyPrefix + businessId, names);
        prefs.setValue(HomeFeaturesProvider::kChosenKeyPrefix + businessId, true);
    }

    UnconfiguredBackendClient backend;
    MemoryPreferences prefs;
    RecordingShellAnalytics recorder;
    AnalyticsService analytics;
    ScriptedShellSession session;
    std::shared_ptr<FixedTeamRepository> teamRepository;
    std::unique_ptr<TeamService> team;
    std::unique_ptr<HomeFeaturesProvider> features;
    FakeClock clock;
    std::unique_ptr<HomePromptController> prompts
        = std::make_unique<HomePromptController>([this]() -> Preferences & { return prefs; }, clock,
            std::make_shared<DesktopNotificationPermission>(), SnackBars::instance(), QString());
    std::unique_ptr<ReviewPromptService> rating = std::make_unique<ReviewPromptService>(
        [this]() -> Preferences & { return prefs; }, clock, nullptr, true);
    std::unique_ptr<HomeShellState> shell;
    QList<std::function<void()>> frames;
    QList<QPair<int, std::function<void()>>> pendingLater;
    int ratingAsked = 0;
};

} // namespace kp::test

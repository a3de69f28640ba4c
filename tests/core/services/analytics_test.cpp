#include "backend_client/diagnostics.h"
#include "backend_client/platform_record.h"
#include "core/analytics_service.h"
#include "core/meta_app_events.h"
#include "core/preferences.h"
#include "fake_backend.h"
#include "support/await_task.h"
#include "support/recording_analytics.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace kp;

namespace {

class MemoryFlags : public AnalyticsFlagStore
{
public:
    QCoro::Task<Result<std::optional<QString>>> read(QString key) override
    {
        if (failReads)
            co_return Failure(
                StorageFailure(QStringLiteral("Veri okunamadı"), QStringLiteral("read_failed")));
        if (!values.contains(key))
            co_return Success(std::optional<QString>());
        co_return Success(values.value(key));
    }
    QCoro::Task<Result<void>> write(QString key, QString value) override
    {
        values.insert(key, value);
        co_return Success();
    }
    QHash<QString, QString> values;
    bool failReads = false;
};

using RecordingApp = kp::test::RecordingAnalytics;

class RecordingProduct : public ProductAnalyticsBackend
{
public:
    void capture(const QString &event, const QVariantMap &properties) override
    {
        captured.append({ event, properties });
    }
    void screen(const QString &name, const QVariantMap &) override { screens << name; }
    void identify(const QString &id) override { identified << id; }
    void reset() override { ++resets; }
    void setEnabled(bool on) override { enabled = on; }

    QList<QPair<QString, QVariantMap>> captured;
    QStringList screens, identified;
    int resets = 0;
    bool enabled = true;
};

TEST(Analytics, OnTheDesktopCallsWaitAndNothingIsSent)
{
    MemoryFlags flags;
    AnalyticsService analytics(&flags);
    for (int i = 0; i < 25; ++i)
        analytics.logEvent(QStringLiteral("olay_%1").arg(i));
    EXPECT_EQ(analytics.pendingCount(), 20);
    EXPECT_FALSE(analytics.isStarted());

    // A first-time event still writes its flag and runs its callback, which does nothing while
    // Meta's client is missing.
    MetaAppEvents meta;
    meta.setEnabled(true);
    EXPECT_FALSE(meta.isEnabled());
    bool called = false;
    kp::test::awaitTask(analytics.logEventOnce("isletme_kuruldu", {}, [&]() -> QCoro::Task<void> {
        called = true;
        meta.logBusinessRegistered();
        co_return;
    }));
    EXPECT_TRUE(called);
    EXPECT_EQ(flags.values.value("analitik_birkez_isletme_kuruldu"), "1");
    EXPECT_EQ(analytics.pendingCount(), 20);
}

TEST(Analytics, KeysComeFromSettingsNotFromCode)
{
    MemoryPreferences prefs;
    EXPECT_FALSE(ProductAnalyticsSettings::fromPreferences(prefs).isConfigured());
    prefs.setValue("analytics/product_key", " key-from-settings ");
    const auto settings = ProductAnalyticsSettings::fromPreferences(prefs);
    EXPECT_EQ(settings.projectKey, "key-from-settings");
    EXPECT_EQ(settings.flushAt, 20);
    EXPECT_EQ(settings.maxBatchSize, 50);
}

TEST(Analytics, StartReplaysPendingCallsAndSetUserChecksTheCurrentUser)
{
    AnalyticsService analytics;
    RecordingApp app;
    RecordingProduct product;
    analytics.setUser("u1");
    analytics.setUser("u2");
    analytics.setBusinessProperties("retail", "market");
    analytics.logEvent("acildi", { { "business_type", "ozel" } });
    analytics.init(&app, &product);
    EXPECT_EQ(analytics.pendingCount(), 0);
    EXPECT_EQ(product.identified, QStringList { "u2" })
        << "the deferred identify of u1 does nothing";
    EXPECT_EQ(app.properties, (QStringList { "business_type=market", "business_mode=retail" }));
    ASSERT_EQ(product.captured.size(), 1);
    EXPECT_EQ(product.captured.first().second.value("business_type"), "ozel");
    EXPECT_EQ(product.captured.first().second.value("business_mode"), "retail");

    analytics.identify("u2");
    EXPECT_EQ(product.identified.size(), 1) << "the identified user is not sent again";
}

TEST(Analytics, ScreensCarryThePreviousOne)
{
    AnalyticsService analytics;
    RecordingApp app;
    analytics.init(&app, nullptr);
    analytics.trackScreen("home");
    analytics.trackScreen("customers");
    ASSERT_EQ(app.events.size(), 2);
    EXPECT_EQ(app.events.at(0).first, "uygulama_ekrani");
    EXPECT_EQ(app.events.at(0).second.value("onceki_ekran"), "yok");
    EXPECT_EQ(app.events.at(1).second.value("ekran"), "customers");
    EXPECT_EQ(app.events.at(1).second.value("onceki_ekran"), "home");
}

TEST(Analytics, OptedOutSendsNothingButResetStillClears)
{
    MemoryFlags flags;
    AnalyticsService analytics(&flags);
    RecordingApp app;
    RecordingProduct product;
    analytics.init(&app, &product);
    analytics.setUser("u1");
    analytics.setBusinessProperties("retail", "market");
    analytics.setOptOut(false);
    EXPECT_EQ(flags.values.value("analitik_kapali"), "1");
    EXPECT_FALSE(product.enabled);
    analytics.logEvent("x");
    analytics.trackScreen("home");
    analytics.setUser("u2");
    analytics.setBusinessProperties("wholesale", "other");
    EXPECT_TRUE(product.captured.isEmpty());
    EXPECT_TRUE(app.screens.isEmpty());
    EXPECT_EQ(product.identified, QStringList { "u1" });
    EXPECT_EQ(app.properties.size(), 2);
    analytics.reset();
    EXPECT_EQ(analytics.currentUser(), std::nullopt);
    EXPECT_EQ(analytics.identifiedUser(), std::nullopt);
    EXPECT_TRUE(analytics.sharedProperties().isEmpty());
    EXPECT_EQ(product.resets, 1);
}

TEST(Analytics, EventOnceSkipsAFlaggedOrUnreadableEvent)
{
    MemoryFlags flags;
    AnalyticsService analytics(&flags);
    RecordingApp app;
    analytics.init(&app, nullptr);
    flags.values.insert("analitik_birkez_ilk_islem", "1");
    bool called = false;
    auto onFirst = [&]() -> QCoro::Task<void> {
        called = true;
        co_return;
    };
    kp::test::awaitTask(analytics.logEventOnce("ilk_islem", {}, onFirst));
    flags.failReads = true;
    kp::test::awaitTask(analytics.logEventOnce("ilk_veresiye", {}, onFirst));
    EXPECT_FALSE(called);
    EXPECT_TRUE(app.events.isEmpty());
    EXPECT_FALSE(flags.values.contains("analitik_birkez_ilk_veresiye"));
}

TEST(PlatformRecord, OncePerUser)
{
    kp::test::FakeBackend backend;
    PlatformRecorder recorder;
    kp::test::awaitTask(recorder.record(backend));
    EXPECT_TRUE(backend.calls.isEmpty()) << "no session, nothing to record";
    backend.signIn("u1");
    kp::test::awaitTask(recorder.record(backend));
    kp::test::awaitTask(recorder.record(backend));
    ASSERT_EQ(backend.calls.size(), 1);
    EXPECT_EQ(backend.calls.first().first, "platform_kaydet");
    EXPECT_EQ(backend.calls.first().second.value("p_surum").toString(), "1.39.8+139");
    EXPECT_EQ(backend.calls.first().second.value("p_platform").toString(),
        PlatformRecorder::platformName());
    backend.signIn("u2");
    kp::test::awaitTask(recorder.record(backend));
    EXPECT_EQ(backend.calls.size(), 2);
}

class CountingDiagnostics : public DiagnosticsBackend
{
public:
    void setCrashCollectionEnabled(bool) override { ++starts; }
    void setPerformanceCollectionEnabled(bool on) override { performance = on; }
    void setCustomKey(const QString &key, const QString &value) override
    {
        keys << key + "=" + value;
    }
    void setUserIdentifier(const QString &id) override { userId = id; }
    void wrapErrorHandlers() override { }
    void onSignInChanged(std::function<void(const QString &)> handler) override
    {
        signIn = handler;
    }
    int starts = 0;
    bool performance = false;
    QStringList keys;
    QString userId;
    std::function<void(const QString &)> signIn;
};

TEST(Diagnostics, StartsOnceAndNeverOnTheDesktop)
{
    CountingDiagnostics client;
    Diagnostics desktop(true, &client);
    desktop.start(true, QStringLiteral("u1"));
    EXPECT_FALSE(desktop.isStarted());
    EXPECT_EQ(client.starts, 0);

    Diagnostics phone(false, &client);
    phone.start(true, QStringLiteral("u1"));
    phone.start(true, QStringLiteral("u1"));
    EXPECT_EQ(client.starts, 1);
    EXPECT_EQ(client.keys, QStringList { "surum=1.39.8+139" });
    EXPECT_EQ(client.userId, "u1");
    client.signIn(QString());
    EXPECT_EQ(client.userId, "");
}

} // namespace

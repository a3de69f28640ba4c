#pragma once

// The one door to product and app analytics. Features call the facade, never a back end. The
// back ends start only on phones and tablets: on the desktop the bootstrap never calls init,
// so calls are kept in a pending list of at most 20 (the rest dropped) and nothing is ever
// sent. The project key and host come from settings (empty means off), never from the code.

#include "core/result.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace kp {

class Preferences;

/// The phone's app-analytics client.
class AppAnalyticsBackend
{
public:
    virtual ~AppAnalyticsBackend() = default;
    virtual void logEvent(const QString &name, const QVariantMap &parameters) = 0;
    virtual void logScreenView(const QString &screenName, const QString &screenClass) = 0;
    virtual void setUserId(const std::optional<QString> &id) = 0;
    virtual void setUserProperty(const QString &name, const QString &value) = 0;
    virtual void setCollectionEnabled(bool enabled) = 0;
};

/// The product-analytics client.
class ProductAnalyticsBackend
{
public:
    virtual ~ProductAnalyticsBackend() = default;
    virtual void capture(const QString &event, const QVariantMap &properties) = 0;
    virtual void screen(const QString &name, const QVariantMap &properties) = 0;
    virtual void identify(const QString &id) = 0;
    virtual void reset() = 0;
    virtual void setEnabled(bool enabled) = 0;
};

/// Where the facade keeps its two flags ("analitik_kapali", "analitik_birkez_<event>"): the
/// secure store in the app.
class AnalyticsFlagStore
{
public:
    virtual ~AnalyticsFlagStore() = default;
    virtual QCoro::Task<Result<std::optional<QString>>> read(QString key) = 0;
    virtual QCoro::Task<Result<void>> write(QString key, QString value) = 0;
};

/// The product-analytics client's settings. Key and host are read from the preferences
/// ("analytics/product_key", "analytics/product_host"); an empty key means analytics is off.
struct ProductAnalyticsSettings
{
    QString projectKey;
    QString host;
    int flushAt = 20;
    int maxQueueSize = 1000;
    int maxBatchSize = 50;
    int flushIntervalSeconds = 30;
    bool sendFeatureFlagEvents = true;
    bool preloadFeatureFlags = false;
    bool captureApplicationLifecycleEvents = false;
    bool surveys = false;
    bool sessionReplay = false;
    bool debug = false;
    bool personProfilesIdentifiedOnly = true;
    bool gzip = true;

    bool isConfigured() const { return !projectKey.isEmpty(); }
    static ProductAnalyticsSettings fromPreferences(const Preferences &preferences);
};

class AnalyticsService
{
public:
    static constexpr int kMaxPending = 20;
    static inline const QString kOptOutKey = QStringLiteral("analitik_kapali");
    static inline const QString kOnceKeyPrefix = QStringLiteral("analitik_birkez_");

    explicit AnalyticsService(AnalyticsFlagStore *flags = nullptr);
    /// The process-wide facade.
    static AnalyticsService &instance();

    /// Phones only: takes the started back ends (either may be absent), marks the facade
    /// started and replays the pending calls when a back end is ready and the user has not
    /// opted out; the pending list is emptied either way.
    void init(AppAnalyticsBackend *app, ProductAnalyticsBackend *product);
    /// Reads the stored opt-out ("1" means opted out).
    QCoro::Task<void> readOptOut();

    void logEvent(const QString &name, const QVariantMap &parameters = {});
    /// Sends the event the first time only; the flag is written once the event was handed to
    /// logEvent (also when that only deferred it); then the on-first callback runs. An error of
    /// the callback reaches the caller, who starts this with startInBackground.
    QCoro::Task<void> logEventOnce(
        QString name, QVariantMap parameters = {}, std::function<QCoro::Task<void>()> onFirst = {});
    void trackScreen(const QString &screenName);
    void setUser(const QString &userId);
    void identify(const QString &userId);
    void reset();
    void setBusinessProperties(const QString &businessMode, const QString &businessType);
    /// The settings switch: stores the choice and switches the back ends.
    void setOptOut(bool analyticsEnabled);

    void setFlagStore(AnalyticsFlagStore *flags) { m_flags = flags; }
    /// The diagnostics' performance switch, called when analytics is switched.
    void setPerformanceSwitch(std::function<void(bool)> onSwitch)
    {
        m_perfSwitch = std::move(onSwitch);
    }

    bool isStarted() const { return m_started; }
    bool isOptedOut() const { return m_optedOut; }
    int pendingCount() const { return int(m_pending.size()); }
    std::optional<QString> currentUser() const { return m_currentUser; }
    std::optional<QString> identifiedUser() const { return m_identifiedUser; }
    QVariantMap sharedProperties() const { return m_shared; }
    std::optional<QString> lastScreen() const { return m_lastScreen; }

private:
    bool anyBackendReady() const { return m_app || m_product; }
    /// Keeps a call for the start; false when the facade has started.
    bool deferIfNotStarted(std::function<void()> call);

    AnalyticsFlagStore *m_flags;
    AppAnalyticsBackend *m_app = nullptr;
    ProductAnalyticsBackend *m_product = nullptr;
    bool m_optedOut = false;
    bool m_started = false;
    std::optional<QString> m_currentUser;
    std::optional<QString> m_identifiedUser;
    QVariantMap m_shared;
    QList<std::function<void()>> m_pending;
    std::optional<QString> m_lastScreen;
    std::function<void(bool)> m_perfSwitch;
};

/// The settings switch: AnalyticsService::instance().setOptOut(enabled).
void setAnalyticsOptOut(bool enabled);

} // namespace kp

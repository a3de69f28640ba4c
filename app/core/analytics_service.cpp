/*
 * Passes events, screens, the user's identity and segment properties to up to two back ends, and
 * keeps their errors away from the features that call it. Until init runs, calls wait as closures
 * in a short list; init then replays them through the same public methods, or drops them when the
 * user has opted out or no back end is present. The stored opt-out should therefore be read before
 * init. The current and the identified user are tracked apart, so an identity can be bound later.
 */
#include "core/analytics_service.h"

#include "core/exception_text.h"
#include "core/log.h"
#include "core/preferences.h"

#include <exception>

namespace kp {

namespace {

// Runs a back-end step; an error becomes one debug line and never reaches the caller.
void guarded(const QString &linePrefix, const std::function<void()> &step)
{
    try {
        step();
    } catch (...) {
        if (!linePrefix.isEmpty())
            logLine(linePrefix + exceptionText());
    }
}

} // namespace

ProductAnalyticsSettings ProductAnalyticsSettings::fromPreferences(const Preferences &preferences)
{
    ProductAnalyticsSettings s;
    // Trimming makes a key of blanks count as empty, so isConfigured answers false for it.
    s.projectKey = preferences.string(QStringLiteral("analytics/product_key")).trimmed();
    s.host = preferences.string(QStringLiteral("analytics/product_host")).trimmed();
    return s;
}

AnalyticsService::AnalyticsService(AnalyticsFlagStore *flags)
    : m_flags(flags)
{ }

AnalyticsService &AnalyticsService::instance()
{
    // Starts without a flag store: until setFlagStore is called, logEventOnce sends nothing and an
    // opt-out is not stored.
    static AnalyticsService service;
    return service;
}

bool AnalyticsService::deferIfNotStarted(std::function<void()> call)
{
    if (m_started)
        return false;
    // With 20 calls waiting, the 21st is dropped, but the answer is still true so that the caller
    // stops there.
    if (m_pending.size() < kMaxPending)
        m_pending.append(std::move(call));
    return true;
}

void AnalyticsService::init(AppAnalyticsBackend *app, ProductAnalyticsBackend *product)
{
    m_app = app;
    m_product = product;
    // Must be set before the replay: a replayed call asks deferIfNotStarted again and would
    // otherwise go back into the list instead of out.
    m_started = true;
    const QList<std::function<void()>> pending = std::exchange(m_pending, {});
    if (!anyBackendReady() || m_optedOut)
        return;
    for (const auto &call : pending)
        call();
}

QCoro::Task<void> AnalyticsService::readOptOut()
{
    if (!m_flags)
        co_return;
    QString key = kOptOutKey; // named: g++ 12 mishandles temporaries in co_await operands
    const auto stored = co_await m_flags->read(std::move(key));
    // Only a stored "1" opts out; a failed read, a missing value or other text leaves analytics
    // on.
    m_optedOut
        = stored.isSuccess() && stored.valueOrNull() && *stored.valueOrNull() == QLatin1String("1");
}

void AnalyticsService::logEvent(const QString &name, const QVariantMap &parameters)
{
    // The opt-out is tested first, so an opted-out user's events are not even queued.
    if (m_optedOut || deferIfNotStarted([this, name, parameters] { logEvent(name, parameters); })
        || !anyBackendReady())
        return;
    guarded(QStringLiteral("📊 Olay gönderilemedi (") + name + QStringLiteral("): "), [&] {
        if (m_app)
            m_app->logEvent(name, parameters);
        if (m_product) {
            QVariantMap properties = m_shared;
            // On a shared key the event's own value wins over the segment property.
            properties.insert(parameters);
            m_product->capture(name, properties);
        }
    });
}

QCoro::Task<void> AnalyticsService::logEventOnce(
    QString name, QVariantMap parameters, std::function<QCoro::Task<void>()> onFirst)
{
    if (m_optedOut || !m_flags)
        co_return;
    const QString key = kOnceKeyPrefix + name;
    QString readKey = key;
    const auto stored = co_await m_flags->read(std::move(readKey));
    // A flag that cannot be read counts as already sent: losing the event is preferred to
    // repeating it at each call.
    if (stored.isFailure() || stored.valueOrNull() == std::optional<QString>(QStringLiteral("1")))
        co_return;
    logEvent(name, parameters);
    if (onFirst)
        co_await onFirst();
    QString writeKey = key;
    QString one = QStringLiteral("1");
    co_await m_flags->write(std::move(writeKey), std::move(one));
}

void AnalyticsService::trackScreen(const QString &screenName)
{
    if (m_optedOut || deferIfNotStarted([this, screenName] { trackScreen(screenName); })
        || !anyBackendReady())
        return;
    guarded(QStringLiteral("📊 Ekran olayı gönderilemedi: "), [&] {
        // The last screen changes on sending, not on deferring, so replayed screens still name the
        // right predecessor. The first one reports "yok".
        const std::optional<QString> previous = std::exchange(m_lastScreen, screenName);
        if (m_app) {
            m_app->logScreenView(screenName, screenName);
            m_app->logEvent(QStringLiteral("uygulama_ekrani"),
                { { QStringLiteral("ekran"), screenName },
                    { QStringLiteral("onceki_ekran"), previous.value_or(QStringLiteral("yok")) } });
        }
        if (m_product)
            m_product->screen(screenName, m_shared);
    });
}

void AnalyticsService::setUser(const QString &userId)
{
    // Remembered even when opted out, so that setOptOut can identify the user once analytics is
    // switched on again.
    m_currentUser = userId;
    if (m_optedOut)
        return;
    if (m_started) {
        identify(userId);
        return;
    }
    deferIfNotStarted([this, userId] {
        // The user may have changed before the start: after setUser("a") and setUser("b"), the
        // replay skips "a" and identifies "b".
        if (m_currentUser == userId)
            identify(userId);
    });
}

void AnalyticsService::identify(const QString &userId)
{
    if (!anyBackendReady() || m_optedOut || m_currentUser != userId || m_identifiedUser == userId)
        return;
    guarded(QStringLiteral("📊 Kullanıcı kimliği bağlanamadı: "), [&] {
        if (m_app)
            m_app->setUserId(userId);
        if (m_product)
            m_product->identify(userId);
        // Set last, so a back end that throws leaves the user unidentified and a later call tries
        // again.
        m_identifiedUser = userId;
    });
}

void AnalyticsService::reset()
{
    m_currentUser.reset();
    m_identifiedUser.reset();
    m_shared.clear();
    if (!m_started)
        return;
    guarded(QStringLiteral("📊 Kullanıcı kimliği sıfırlanamadı: "), [&] {
        if (m_app)
            m_app->setUserId(std::nullopt);
        if (m_product)
            m_product->reset();
    });
}

void AnalyticsService::setBusinessProperties(
    const QString &businessMode, const QString &businessType)
{
    if (m_optedOut || deferIfNotStarted([this, businessMode, businessType] {
            setBusinessProperties(businessMode, businessType);
        })
        || !anyBackendReady())
        return;
    guarded(QStringLiteral("📊 Segment ayarlanamadı: "), [&] {
        if (m_app) {
            m_app->setUserProperty(QStringLiteral("business_type"), businessType);
            m_app->setUserProperty(QStringLiteral("business_mode"), businessMode);
        }
        m_shared.insert(QStringLiteral("business_type"), businessType);
        m_shared.insert(QStringLiteral("business_mode"), businessMode);
    });
}

void AnalyticsService::setOptOut(bool analyticsEnabled)
{
    m_optedOut = !analyticsEnabled;
    // The store and the value are parameters, which the coroutine copies into its frame; captures
    // would die with the lambda at the end of the statement, while the write may still be waiting.
    // The store must outlive that write.
    if (m_flags) {
        // The switch takes effect at once; the stored choice follows without being waited for.
        [](AnalyticsFlagStore *flags, QString value) -> QCoro::Task<void> {
            QString key = kOptOutKey;
            co_await flags->write(std::move(key), std::move(value));
        }(m_flags, analyticsEnabled ? QStringLiteral("0") : QStringLiteral("1"));
    }
    guarded(QString(), [&] {
        if (m_app)
            m_app->setCollectionEnabled(analyticsEnabled);
        if (m_product) {
            m_product->setEnabled(analyticsEnabled);
            // Catches up on a user who signed in while opted out; identify returns at once for one
            // already bound.
            if (analyticsEnabled && m_currentUser)
                identify(*m_currentUser);
        }
        if (m_perfSwitch)
            m_perfSwitch(analyticsEnabled);
    });
}

void setAnalyticsOptOut(bool enabled)
{
    // Despite the function's name, true switches analytics on and stores "0".
    AnalyticsService::instance().setOptOut(enabled);
}

} // namespace kp

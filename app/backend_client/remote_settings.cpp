/*
 * Looks up a setting by trying the answers of this run, then the backend, then the copy in the
 * preferences. RemoteSettings::read drives this: an answer from the backend updates both the cache
 * and the preferences, while a failure of any kind is logged and falls back to the stored copy
 * without touching either. The backend, preferences and clock are resolved through small accessors
 * at each use, so an override given to the constructor wins over the process-wide object.
 */
#include "backend_client/remote_settings.h"

#include "backend_client/backend_client.h"
#include "core/await_within.h"
#include "core/clock.h"
#include "core/exception_text.h"
#include "core/log.h"
#include "core/preferences.h"

#include <QJsonArray>
#include <QJsonObject>

namespace kp {

namespace {
const QString kTable = QStringLiteral("uygulama_ayarlari");
const QString kHttps = QStringLiteral("https://");

void logReadError(const QString &error)
{
    logLine(QStringLiteral("Yardım videosu linki okunamadı: ") + error);
}
} // namespace

RemoteSettings::RemoteSettings(BackendClient *backend, Preferences *prefs, Clock *clock)
    : m_backendOverride(backend)
    , m_prefsOverride(prefs)
    , m_clockOverride(clock)
{ }

BackendClient &RemoteSettings::backend() const
{
    return m_backendOverride ? *m_backendOverride : BackendClient::instance();
}

Preferences &RemoteSettings::prefs() const
{
    return m_prefsOverride ? *m_prefsOverride : Preferences::instance();
}

Clock &RemoteSettings::clock() const
{
    return m_clockOverride ? *m_clockOverride : Clock::system();
}

QString RemoteSettings::storedKey(const QString &key)
{
    return QStringLiteral("uygulama_ayari/") + key;
}

std::optional<QString> RemoteSettings::stored(const QString &key) const
{
    // The prefix is checked again on the way out, so a missing entry or a stored text that is not
    // an https link counts as none.
    const QString value = prefs().string(storedKey(key)).trimmed();
    if (!value.startsWith(kHttps))
        return std::nullopt;
    return value;
}

QCoro::Task<std::optional<QString>> RemoteSettings::read(QString key)
{
    // A key held with none is a hit too: the backend already said there is no usable value, and it
    // is not asked again in this run.
    if (const auto it = m_cache.constFind(key); it != m_cache.constEnd())
        co_return *it;
    // Returns without filling the cache, so the first read after a sign-in still reaches the
    // backend.
    if (!backend().isSignedIn())
        co_return stored(key);

    RestRequest request;
    request.table = kTable;
    request.columns = QStringLiteral("deger");
    request.filters = { RestFilter { QStringLiteral("anahtar"), QStringLiteral("eq"), key } };
    request.limit = 1;

    std::optional<Result<QJsonValue>> reply;
    try {
        QCoro::Task<Result<QJsonValue>> call = backend().rest(std::move(request));
        // Awaiting yields none when the time runs out, which is kept apart from a reply that
        // arrived but reports a failure.
        QCoro::Task<std::optional<Result<QJsonValue>>> bounded
            = awaitValueWithin(clock(), kTimeoutMs, std::move(call));
        reply = co_await std::move(bounded);
    } catch (...) {
        logReadError(exceptionText());
        co_return stored(key);
    }
    if (!reply) {
        logReadError(QStringLiteral("zaman aşımı (%1 ms)").arg(kTimeoutMs));
        co_return stored(key);
    }
    const Result<QJsonValue> &answer = *reply;
    if (!answer.isSuccess()) {
        logReadError(answer.failure().toString());
        co_return stored(key);
    }

    const QJsonValue rows = answer.value();
    if (!rows.isArray()) {
        logReadError(QStringLiteral("beklenmeyen yanıt"));
        co_return stored(key);
    }
    QJsonValue cell;
    // With no matching row the cell stays null. That counts as an answer, not as an error, and
    // leads to the removal below.
    if (!rows.toArray().isEmpty())
        cell = rows.toArray().first().toObject().value(QStringLiteral("deger"));
    if (!cell.isNull() && !cell.isUndefined() && !cell.isString()) {
        logReadError(QStringLiteral("beklenmeyen değer türü"));
        co_return stored(key);
    }

    // A null or missing cell becomes empty text here, fails the prefix check and ends as none.
    const QString text = cell.toString().trimmed();
    std::optional<QString> value;
    if (text.startsWith(kHttps))
        value = text;
    // The backend answered: its answer replaces the stored one, a removed or unsafe link too.
    if (value)
        prefs().setValue(storedKey(key), *value);
    else
        prefs().remove(storedKey(key));
    // Reached only after a well-formed answer; the error paths above return earlier, so the next
    // read tries the backend again.
    m_cache.insert(key, value);
    co_return value;
}

RemoteSettings &RemoteSettings::instance()
{
    static RemoteSettings settings;
    return settings;
}

QCoro::Task<std::optional<QString>> readRemoteAppSetting(QString key)
{
    QCoro::Task<std::optional<QString>> task = RemoteSettings::instance().read(std::move(key));
    co_return co_await std::move(task);
}

} // namespace kp

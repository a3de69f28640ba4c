/*
 * Three settings rows from the backend are compared with the running build's number to tell
 * whether the program is current, has a newer build or is too old to go on.
 * UpdateCheck::checkForUpdate() reads the rows, and decideUpdate() turns them into a result whose
 * link has passed validateDownloadUrl() or is the built-in page. UpdateGateState awaits that
 * result once, publishes it to QML through changed(), and hands the link to the opener when the
 * user asks for the download.
 */
#include "shell/update_check.h"

#include "backend_client/backend_client.h"
#include "core/app_version.h"
#include "core/await_within.h"
#include "core/background_task.h"
#include "core/clock.h"
#include "core/exception_text.h"
#include "core/log.h"
#include "core/platform.h"
#include "core/translation_service.h"
#include "features/business/team_invite_text.h"
#include "shell/env_file.h"
#include "ui/url_launcher.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

namespace kp {

namespace {

// Each key serves twice, in the request's filter and in the lookup of the reply, so it must match
// the table's text exactly.
const QString kNewestKey = QStringLiteral("windows_son_surum");
const QString kMinimumKey = QStringLiteral("windows_asgari_surum");
const QString kLinkKey = QStringLiteral("windows_indirme_url");

// Decimal text within the range of int, spaces around it allowed: " 139 " gives 139, while "",
// "1.5" and "3000000000" give none.
std::optional<int> wholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// A file that is not loaded reads like an unset key, and the callers keep their default for both.
QString envValue(const QString &key)
{
    EnvFile &env = EnvFile::instance();
    return env.isLoaded() ? env.value(key).trimmed() : QString();
}

} // namespace

UpdateDownloadSettings UpdateDownloadSettings::defaults()
{
    return { { kTeamJoinLinkHost, QStringLiteral("www.") + kTeamJoinLinkHost },
        QStringLiteral("https://") + kTeamJoinLinkHost + QStringLiteral("/kalvoren-plus/windows") };
}

// Hosts are settled before the page, since the page is checked against the new list. That list
// replaces the default hosts instead of adding to them: "Example.com, dl.example.com" allows just
// those two, in lower case. A page that is refused leaves the default one in place.
UpdateDownloadSettings UpdateDownloadSettings::fromEnvironment()
{
    UpdateDownloadSettings s = defaults();
    const QString hosts = envValue(QStringLiteral("UPDATE_DOWNLOAD_HOSTS"));
    if (!hosts.isEmpty()) {
        QStringList list;
        for (const QString &h : hosts.split(QLatin1Char(','), Qt::SkipEmptyParts))
            list << h.trimmed().toLower();
        s.allowedHosts = list;
    }
    const QString page = envValue(QStringLiteral("UPDATE_DOWNLOAD_PAGE"));
    // The built-in page must itself pass the rule it stands in for.
    if (!page.isEmpty() && validateDownloadUrl(page, s))
        s.builtInPage = page;
    return s;
}

std::optional<int> currentBuildNumber(const QString &versionText)
{
    const qsizetype plus = versionText.indexOf(QLatin1Char('+'));
    if (plus < 0)
        return std::nullopt;
    return wholeNumber(versionText.mid(plus + 1));
}

// Hosts must be equal as a whole: with "example.com" allowed, "dl.example.com" is refused. Strict
// parsing rejects a malformed address instead of repairing it, and QUrl answers port -1 when the
// address names none.
std::optional<QString> validateDownloadUrl(
    const std::optional<QString> &text, const UpdateDownloadSettings &settings)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QStringLiteral("https")
        || !url.userInfo().isEmpty())
        return std::nullopt;
    const QString host = url.host().toLower();
    bool allowed = false;
    for (const QString &h : settings.allowedHosts)
        allowed = allowed || h.toLower() == host;
    if (!allowed || (url.port() != -1 && url.port() != 443))
        return std::nullopt;
    return url.toString();
}

// The minimum is tested first, so it wins even when it lies above the newest. With minimum 140 and
// newest 150, build 139 is zorunlu, 140 is yeniSurumVar, and 150 is guncel without a link. A text
// that is no whole number switches its own test off.
UpdateCheckResult decideUpdate(const QString &minimumText, int build, const QString &linkText,
    const QString &newestText, const UpdateDownloadSettings &settings)
{
    const QString link = validateDownloadUrl(linkText, settings).value_or(settings.builtInPage);
    const std::optional<int> minimum = wholeNumber(minimumText);
    const std::optional<int> newest = wholeNumber(newestText);
    if (minimum && build < *minimum)
        return { GuncellemeDurumu::zorunlu, link };
    if (!newest || build >= *newest)
        return {};
    return { GuncellemeDurumu::yeniSurumVar, link };
}

// The pointers are not owned and must outlive the check. Null ones are resolved inside
// checkForUpdate(), not here.
UpdateCheck::UpdateCheck(BackendClient *backend, Clock *clock, std::optional<QString> versionText,
    std::optional<UpdateDownloadSettings> settings)
    : m_backend(backend)
    , m_clock(clock)
    , m_version(std::move(versionText))
    , m_settings(std::move(settings))
{ }

UpdateCheck &UpdateCheck::instance()
{
    static UpdateCheck check;
    return check;
}

QCoro::Task<UpdateCheckResult> UpdateCheck::checkForUpdate()
{
    if (!isDesktopPlatform())
        co_return UpdateCheckResult {};
    // A copy goes out: returning the kept value itself would hand it over to the caller.
    if (m_cache) {
        UpdateCheckResult kept = *m_cache;
        co_return kept;
    }
    // Without a build number there is nothing to compare, so no request is sent.
    const std::optional<int> build = currentBuildNumber(m_version.value_or(appVersionText()));
    if (!build)
        co_return UpdateCheckResult {};

    BackendClient &backend = m_backend ? *m_backend : BackendClient::instance();
    Clock &clock = m_clock ? *m_clock : Clock::system();
    RestRequest request;
    request.table = QStringLiteral("uygulama_ayarlari");
    request.columns = QStringLiteral("anahtar,deger");
    request.filters = { RestFilter { QStringLiteral("anahtar"), QStringLiteral("in"),
        QJsonArray { kNewestKey, kMinimumKey, kLinkKey } } };
    std::optional<Result<QJsonValue>> reply;
    try {
        QCoro::Task<Result<QJsonValue>> call = backend.rest(std::move(request));
        QCoro::Task<std::optional<Result<QJsonValue>>> bounded
            = awaitValueWithin(clock, kTimeoutMs, std::move(call));
        reply = co_await std::move(bounded);
    } catch (...) {
        logLine(QStringLiteral("Güncelleme denetimi yapılamadı: ") + exceptionText());
        co_return UpdateCheckResult {};
    }
    // An empty optional means the time ran out. Like a failed result or a value that is no array,
    // it returns before m_cache is set, which is what lets the next call ask again.
    if (!reply || !reply->isSuccess() || !reply->value().isArray())
        co_return UpdateCheckResult {};

    QHash<QString, QString> values;
    for (const QJsonValue &row : reply->value().toArray()) {
        const QJsonObject o = row.toObject();
        const QJsonValue key = o.value(QStringLiteral("anahtar"));
        const QJsonValue value = o.value(QStringLiteral("deger"));
        // A null or missing value passes and becomes empty text, which decideUpdate() treats as
        // not set. A number is skipped: "139" counts, a bare 139 does not.
        if (!key.isString() || !(value.isString() || value.isNull() || value.isUndefined()))
            continue;
        // A later row of the same key wins.
        values.insert(key.toString(), value.toString().trimmed());
    }
    const UpdateDownloadSettings settings
        = m_settings.value_or(UpdateDownloadSettings::fromEnvironment());
    UpdateCheckResult decided = decideUpdate(values.value(kMinimumKey), *build,
        values.value(kLinkKey), values.value(kNewestKey), settings);
    // Any array gets this far, so an empty one is also kept, as up to date.
    m_cache = decided;
    co_return decided;
}

// ---------------------------------------------------------------------------------------------

UpdateGateState::UpdateGateState(QObject *parent)
    : UpdateGateState([] { return UpdateCheck::instance().checkForUpdate(); },
        [](const QString &link) { return UrlLauncher::instance().open(link); }, parent)
{ }

UpdateGateState::UpdateGateState(Checker checker, Opener opener, QObject *parent)
    : QObject(parent)
    , m_checker(std::move(checker))
    , m_opener(std::move(opener))
{ }

QString UpdateGateState::kind() const
{
    switch (m_result.kind) {
    case GuncellemeDurumu::yeniSurumVar:
        return QStringLiteral("yeniSurumVar");
    case GuncellemeDurumu::zorunlu:
        return QStringLiteral("zorunlu");
    case GuncellemeDurumu::guncel:
        break;
    }
    return QStringLiteral("guncel");
}

void UpdateGateState::setDatabaseProblemMode(bool on)
{
    if (on == m_databaseProblemMode)
        return;
    m_databaseProblemMode = on;
    emit changed();
}

void UpdateGateState::start()
{
    if (m_started)
        return;
    // Set before the check begins and never taken back, so a failed check is not repeated by this
    // gate.
    m_started = true;
    // The check never fails by contract; anything raised anyway stays out of the event loop.
    startInBackground(run(), QStringLiteral("⚠️ Güncelleme denetimi: "));
}

QCoro::Task<void> UpdateGateState::run()
{
    // The gate can be destroyed while the check is waiting; after the await no member may be
    // touched until this pointer has been tested.
    QPointer<UpdateGateState> self(this);
    const UpdateCheckResult result = co_await m_checker();
    if (!self)
        co_return;
    m_result = result;
    emit changed();
}

void UpdateGateState::dismiss()
{
    if (m_dismissed)
        return;
    m_dismissed = true;
    emit changed();
}

// Empty text means either that there was no link or that the opener took it; only a refused link
// gives a message.
QString UpdateGateState::download()
{
    if (!m_result.downloadLink || m_result.downloadLink->isEmpty())
        return {};
    if (m_opener(*m_result.downloadLink))
        return {};
    // A press that opens nothing must not look like one that worked.
    return translate(QStringLiteral("Tarayıcı açılamadı. Yeni sürümü bu adresten indirin: {0}"),
        { *m_result.downloadLink });
}

} // namespace kp

/*
 * Keeps the feature groups switched on for the current business in memory, in the preferences and
 * in the user's backend row. loadForBusiness() starts from the preferences and then lets a list
 * found in the backend win; saveChosen() stores locally, notifies, and only then writes to the
 * backend. Backend failures are logged and leave the local choice in force. Both coroutines check
 * after a wait that the provider still exists, and the load also checks that its business is still
 * the current one.
 */
#include "features/home/home_features_provider.h"

#include "backend_client/backend_client.h"
#include "core/analytics_service.h"
#include "core/exception_text.h"
#include "core/log.h"
#include "core/preferences.h"

#include <QJsonArray>
#include <QMetaEnum>
#include <QPointer>

namespace kp {

namespace {

const QString kTable = QStringLiteral("user_settings");
const QString kColumn = QStringLiteral("home_features");
const QString kUserId = QStringLiteral("user_id");
const QString kReadErrorPrefix = QStringLiteral("Ana ekran tercihleri buluttan okunamadı: ");
const QString kWriteErrorPrefix = QStringLiteral("Ana ekran tercihleri buluta yazılamadı: ");

QStringList namesOf(const QList<AppFeaturePreference> &groups)
{
    QStringList names;
    for (const AppFeaturePreference g : groups)
        names.append(featureGroupName(g));
    return names;
}

// Appends the cause only when it converts to text: message "M" with cause "C" gives "M: C",
// without a cause just "M".
QString failureText(const AppException &failure)
{
    const QString cause = failure.cause().toString();
    return cause.isEmpty() ? failure.message() : failure.message() + QStringLiteral(": ") + cause;
}

} // namespace

QList<FeatureSetupPreset> allFeatureSetupPresets()
{
    using P = FeatureSetupPreset;
    return { P::credit, P::salesAndStock, P::ordersAndDelivery, P::incomeAndExpense, P::all };
}

// Uses the enum member's own identifier, which chosenEventFields() also reports, so renaming a
// member changes the reported value.
QString featureSetupPresetName(FeatureSetupPreset preset)
{
    return QString::fromLatin1(QMetaEnum::fromType<FeatureSetupPreset>().valueToKey(int(preset)));
}

QString toString(FeatureSetupPreset preset)
{
    return QStringLiteral("FeatureSetupPreset.") + featureSetupPresetName(preset);
}

QList<AppFeaturePreference> presetGroups(FeatureSetupPreset preset)
{
    using G = AppFeaturePreference;
    switch (preset) {
    case FeatureSetupPreset::credit:
        return { G::credit };
    case FeatureSetupPreset::salesAndStock:
        return { G::credit, G::stock, G::cashAndReports };
    case FeatureSetupPreset::ordersAndDelivery:
        return { G::credit, G::stock, G::orders };
    case FeatureSetupPreset::incomeAndExpense:
        return { G::credit, G::cashAndReports };
    case FeatureSetupPreset::all:
        return allFeatureGroups();
    }
    // Reached only by a value outside the enum; it falls back to credit, as applyNames() and
    // saveChosen() do for an empty list.
    return { G::credit };
}

HomeFeaturesProvider::HomeFeaturesProvider(Preferences *prefs,
    std::function<BackendClient &()> backend, AnalyticsService *analytics, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_backend(std::move(backend))
    , m_analytics(analytics)
    , m_enabled(allFeatureGroups())
{
    m_signals.track();
}

// Resolved at each call, so the shared instance is not touched when a store was handed in.
Preferences &HomeFeaturesProvider::prefs() const
{
    return m_prefs ? *m_prefs : Preferences::instance();
}

BackendClient &HomeFeaturesProvider::backend() const
{
    return m_backend ? m_backend() : BackendClient::instance();
}

AnalyticsService &HomeFeaturesProvider::analytics() const
{
    return m_analytics ? *m_analytics : AnalyticsService::instance();
}

QStringList HomeFeaturesProvider::enabledNames() const
{
    return namesOf(m_enabled);
}

// A target outside any group stays on whatever was chosen, and before a choice everything is on.
// After a choice of credit alone, a target of the stock group is off.
bool HomeFeaturesProvider::isTargetEnabled(NavHedef target) const
{
    const auto group = featureGroupOf(target);
    return !group || !m_chosen || m_enabled.contains(*group);
}

bool HomeFeaturesProvider::isTargetIndexEnabled(int target) const
{
    // The range is checked before the cast, so no number outside the known targets becomes a
    // NavHedef.
    if (target < 0 || target >= kNavHedefCount)
        return false;
    return isTargetEnabled(NavHedef(target));
}

void HomeFeaturesProvider::notify()
{
    m_signals.publish();
    emit changed();
}

// Walks the known groups rather than the given names, so unknown names and duplicates drop out and
// the order is that of allFeatureGroups(). A list with only unknown names ends as credit alone.
// Either way the business counts as having chosen.
void HomeFeaturesProvider::applyNames(const QStringList &names)
{
    QList<AppFeaturePreference> groups;
    for (const AppFeaturePreference g : allFeatureGroups())
        if (names.contains(featureGroupName(g)))
            groups.append(g);
    if (groups.isEmpty())
        groups = { AppFeaturePreference::credit };
    m_enabled = groups;
    m_chosen = true;
}

// loadForBusiness() needs both keys to accept a stored choice. The list goes first, so a store
// that throws on it does not get the flag set.
void HomeFeaturesProvider::writeLocal(
    const QString &businessId, const QList<AppFeaturePreference> &groups)
{
    prefs().setValue(kListKeyPrefix + businessId, namesOf(groups));
    prefs().setValue(kChosenKeyPrefix + businessId, true);
}

// An empty optional means there is no session; an empty object means a session with no row or no
// usable cell. loadForBusiness() relies on the difference: it sends a local choice up only when it
// gets an object.
QCoro::Task<Result<std::optional<QJsonObject>>> HomeFeaturesProvider::readRemote()
{
    BackendClient &client = backend();
    const auto session = client.currentSession();
    if (!session)
        co_return Success(std::optional<QJsonObject>());
    RestRequest request;
    request.table = kTable;
    request.columns = kColumn;
    request.filters = { RestFilter { kUserId, QStringLiteral("eq"), session->userId } };
    request.limit = 1;
    QCoro::Task<Result<QJsonValue>> call = client.rest(std::move(request));
    Result<QJsonValue> rows = co_await std::move(call);
    if (rows.isFailure())
        co_return Failure(rows.failure());
    const QJsonArray array = rows.value().toArray();
    const QJsonValue cell
        = array.isEmpty() ? QJsonValue() : array.first().toObject().value(kColumn);
    co_return Success(
        std::optional<QJsonObject>(cell.isObject() ? cell.toObject() : QJsonObject()));
}

// The column holds one object for all of the user's businesses, so a write has to merge: {"a":
// [...]} plus a save for "b" becomes {"a": [...], "b": [...]}. A caller that has just read the
// object passes it as `current` and saves the second read. Without a session nothing is sent and
// the result is still a success.
QCoro::Task<Result<>> HomeFeaturesProvider::writeRemote(
    QString businessId, QStringList names, std::optional<QJsonObject> current)
{
    BackendClient &client = backend();
    const auto session = client.currentSession();
    if (!session)
        co_return Success();
    QJsonObject map;
    if (current) {
        map = *current;
    } else {
        QCoro::Task<Result<std::optional<QJsonObject>>> reading = readRemote();
        Result<std::optional<QJsonObject>> read = co_await std::move(reading);
        // Going on with an empty map here would overwrite the entries of the user's other
        // businesses.
        if (read.isFailure())
            co_return Failure(read.failure());
        map = read.value().value_or(QJsonObject());
    }
    map.insert(businessId, QJsonArray::fromStringList(names));
    RestRequest request;
    request.method = RestRequest::Method::Upsert;
    request.table = kTable;
    // The conflict key makes the upsert update the user's existing row instead of adding another.
    request.onConflict = kUserId;
    request.body = QJsonObject { { kUserId, session->userId }, { kColumn, map } };
    QCoro::Task<Result<QJsonValue>> call = client.rest(std::move(request));
    Result<QJsonValue> written = co_await std::move(call);
    if (written.isFailure())
        co_return Failure(written.failure());
    co_return Success();
}

QCoro::Task<void> HomeFeaturesProvider::loadForBusiness(QString businessId)
{
    // A repeated call for the current business does nothing, even while its first load is still
    // waiting.
    if (m_businessId == businessId)
        co_return;
    // Set before the first wait, so an older load that resumes later finds another id and gives
    // up.
    m_businessId = businessId;
    notify();

    const bool storedChosen = prefs().value(kChosenKeyPrefix + businessId, false).toBool();
    const QVariant storedList = prefs().value(kListKeyPrefix + businessId);
    // Resets both fields, so the choice of the business shown before does not carry over to one
    // without a stored choice.
    if (!storedChosen || !storedList.isValid()) {
        m_enabled = allFeatureGroups();
        m_chosen = false;
    } else {
        applyNames(storedList.toStringList());
    }

    QPointer<HomeFeaturesProvider> self(this);
    try {
        QCoro::Task<Result<std::optional<QJsonObject>>> reading = readRemote();
        Result<std::optional<QJsonObject>> remote = co_await std::move(reading);
        if (!self)
            co_return;
        if (m_businessId != businessId) {
            co_return; // a later load has taken over; its own notification follows
        }
        if (remote.isFailure()) {
            logLine(kReadErrorPrefix + failureText(remote.failure()));
        } else if (const auto &map = remote.value(); map && map->value(businessId).isArray()) {
            QStringList names;
            for (const QJsonValue &v : map->value(businessId).toArray())
                names.append(v.toString());
            // The backend's list replaces the local one. What is written back is m_enabled,
            // already filtered by applyNames(), not the raw names.
            applyNames(names);
            writeLocal(businessId, m_enabled);
        } else if (storedChosen && map) {
            // The choice is stored here but the backend has no list for this business, as after a
            // choice made without a session. Passing the map just read keeps the other businesses'
            // entries.
            QCoro::Task<Result<>> writing = writeRemote(businessId, enabledNames(), *map);
            Result<> written = co_await std::move(writing);
            if (!self)
                co_return;
            if (written.isFailure())
                logLine(kReadErrorPrefix + failureText(written.failure()));
        }
    } catch (...) {
        if (!self)
            co_return;
        logLine(kReadErrorPrefix + exceptionText());
    }
    // Runs after a failed read too, so listeners hear that the load has settled on the local
    // values.
    notify();
}

QCoro::Task<void> HomeFeaturesProvider::saveChosen(QString businessId,
    QList<AppFeaturePreference> groups, std::optional<FeatureSetupPreset> preset, QString source)
{
    // Drops repeats and keeps the first position: stock, credit, stock becomes stock, credit.
    QList<AppFeaturePreference> set;
    for (const AppFeaturePreference g : groups)
        if (!set.contains(g))
            set.append(g);
    if (set.isEmpty())
        set = { AppFeaturePreference::credit };

    // Stands outside the try and ahead of the fields: if the store throws, memory is unchanged and
    // no listener is told of a choice that was not kept.
    writeLocal(businessId, set);
    m_businessId = businessId;
    m_enabled = set;
    m_chosen = true;
    notify();

    QPointer<HomeFeaturesProvider> self(this);
    try {
        // With no map at hand, std::nullopt makes writeRemote() read the current one first.
        QCoro::Task<Result<>> writing = writeRemote(businessId, namesOf(set), std::nullopt);
        Result<> written = co_await std::move(writing);
        if (!self)
            co_return;
        if (written.isFailure())
            logLine(kWriteErrorPrefix + failureText(written.failure()));
    } catch (...) {
        if (!self)
            co_return;
        logLine(kWriteErrorPrefix + exceptionText());
    }
    // Logged whether or not the backend took the write, since the choice already holds locally.
    analytics().logEvent(kChosenEvent, chosenEventFields(set, preset, source));
}

// Groups become 1 or 0. For credit and stock without a preset, secim_sayisi is 2, veresiye and
// stok are 1, the other groups 0, and hazir_secim is left out.
QVariantMap HomeFeaturesProvider::chosenEventFields(const QList<AppFeaturePreference> &groups,
    const std::optional<FeatureSetupPreset> &preset, const QString &source)
{
    using G = AppFeaturePreference;
    const auto flag = [&](G g) { return groups.contains(g) ? 1 : 0; };
    QVariantMap fields { { QStringLiteral("secim_sayisi"), int(groups.size()) },
        { QStringLiteral("veresiye"), flag(G::credit) }, { QStringLiteral("stok"), flag(G::stock) },
        { QStringLiteral("tedarikci"), flag(G::suppliers) },
        { QStringLiteral("kasa_rapor"), flag(G::cashAndReports) },
        { QStringLiteral("siparis"), flag(G::orders) },
        { QStringLiteral("secim_kaynagi"), source } };
    if (preset)
        fields.insert(QStringLiteral("hazir_secim"), featureSetupPresetName(*preset));
    return fields;
}

} // namespace kp

/*
 * Tests the provider that keeps which groups of features a business shows on its home, on the
 * device and in a per-user cloud row. A load prefers the cloud entry and copies it to the device,
 * or pushes a device choice the cloud lacks; a save writes both and reports an analytics event.
 * The fixture joins in-memory preferences, a one-row fake table and a recording analytics sink, so
 * each test can compare all three with what the provider holds. A gate in the fake backend holds
 * answers back to test overlapping loads.
 */
#include "backend_client/backend_client.h"
#include "core/analytics_service.h"
#include "core/preferences.h"
#include "features/home/home_features_provider.h"

#include "support/await_task.h"
#include "support/log_capture.h"
#include "support/qstring_printing.h"
#include "support/recording_analytics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

namespace kp {
namespace {

using G = AppFeaturePreference;
using P = FeatureSetupPreset;

/// Holds a backend answer until the test opens it.
class Gate : public QObject
{
    Q_OBJECT
public:
    // Resumes the calls waiting at this moment; a call that starts waiting afterwards needs
    // another open().
    void open() { emit opened(); }
Q_SIGNALS:
    void opened();
};

/// A `user_settings` table in memory: one row per user, read and upserted through REST.
class SettingsTableBackend : public BackendClient
{
public:
    bool isConfigured() const override { return true; }
    std::optional<BackendSession> currentSession() const override
    {
        if (!signedIn)
            return std::nullopt;
        return BackendSession { QStringLiteral("u1"), {}, {}, {}, true };
    }
    // Every remote procedure fails, so only the REST table can give the provider an answer.
    QCoro::Task<Result<QJsonValue>> rpc(QString, QJsonObject) override
    {
        co_return Failure(RemoteFailure(QStringLiteral("no procedures")));
    }
    QCoro::Task<Result<QJsonValue>> rest(RestRequest request) override
    {
        // Logged before any waiting or failing, so the counts include requests that are held or
        // refused.
        requests.append(request);
        // Looked at once, on arrival: clearing `held` later does not free a waiting call, only
        // gate.open() does.
        if (held) {
            auto waiting = qCoro(&gate, &Gate::opened);
            co_await std::move(waiting);
        }
        if (fail)
            co_return Failure(RemoteFailure(QStringLiteral("SocketException: no network")));
        if (request.method == RestRequest::Method::Upsert) {
            // The whole cell is replaced, not merged. A writer that sends only its own business
            // wipes the entries of the others, which the push test relies on to notice a missing
            // merge.
            row = request.body.toObject().value(QStringLiteral("home_features"));
            co_return Success(QJsonValue(QJsonArray { request.body }));
        }
        QJsonArray rows;
        // A user without a row gets an empty list, which is a successful answer and not a failure.
        if (!row.isUndefined())
            rows.append(QJsonObject { { QStringLiteral("home_features"), row } });
        co_return Success(QJsonValue(rows));
    }

    int count(RestRequest::Method method) const
    {
        return int(std::count_if(requests.begin(), requests.end(),
            [&](const RestRequest &r) { return r.method == method; }));
    }
    QByteArray rowJson() const
    {
        // QJsonObject keeps its keys sorted, so the text does not depend on the order of insertion
        // and can be compared as a whole.
        return QJsonDocument(row.toObject()).toJson(QJsonDocument::Compact);
    }

    bool signedIn = true;
    bool fail = false;
    bool held = false;
    Gate gate;
    /// The user's "home_features" cell; undefined while the user has no row.
    QJsonValue row = QJsonValue::Undefined;
    QList<RestRequest> requests;
};

using kp::test::RecordingAnalytics;

class HomeFeaturesProviderTest : public ::testing::Test
{
protected:
    HomeFeaturesProviderTest() { analytics.init(&recorder, nullptr); }

    void load(const QString &id) { test::awaitTask(features.loadForBusiness(id)); }
    void save(const QString &id, QList<G> groups, std::optional<P> preset, const QString &source)
    {
        test::awaitTask(features.saveChosen(id, std::move(groups), preset, source));
    }
    // Writes both keys, because a list without the chosen flag is not taken as a choice.
    void storeLocal(const QString &id, const QStringList &names)
    {
        prefs.setValue(HomeFeaturesProvider::kListKeyPrefix + id, names);
        prefs.setValue(HomeFeaturesProvider::kChosenKeyPrefix + id, true);
    }
    QStringList storedNames(const QString &id) const
    {
        return prefs.value(HomeFeaturesProvider::kListKeyPrefix + id).toStringList();
    }

    MemoryPreferences prefs;
    SettingsTableBackend backend;
    RecordingAnalytics recorder;
    AnalyticsService analytics;
    // Declared last and so destroyed first, while the preferences, backend and analytics it refers
    // to still exist.
    HomeFeaturesProvider features { &prefs, [this]() -> BackendClient & { return backend; },
        &analytics };
};

TEST_F(HomeFeaturesProviderTest, SavedChoiceIsStoredHeldAndReported)
{
    struct Case
    {
        const char *name;
        QList<G> groups;
        std::optional<P> preset;
        const char *source;
        QStringList stored;
        QVariantMap event;
    };
    // Builds the expected event: the number of groups, a 1 or 0 for each group, and the source.
    // Credit, stock and cash with reports chosen by preset give fields(3, 1, 1, 0, 1, 0,
    // "preset").
    const auto fields = [](int count, int v, int s, int t, int k, int o, const char *source) {
        return QVariantMap { { QStringLiteral("secim_sayisi"), count },
            { QStringLiteral("veresiye"), v }, { QStringLiteral("stok"), s },
            { QStringLiteral("tedarikci"), t }, { QStringLiteral("kasa_rapor"), k },
            { QStringLiteral("siparis"), o },
            { QStringLiteral("secim_kaynagi"), QString::fromUtf8(source) } };
    };
    QVariantMap presetEvent = fields(3, 1, 1, 0, 1, 0, "preset");
    // Only a choice made by preset carries this entry. Whole maps are compared, so a manual choice
    // that sent it would fail.
    presetEvent.insert(QStringLiteral("hazir_secim"), QStringLiteral("salesAndStock"));
    const Case cases[] = {
        { "the sales-and-stock preset", presetGroups(P::salesAndStock), P::salesAndStock, "preset",
            { "credit", "stock", "cashAndReports" }, presetEvent },
        { "an empty manual choice keeps the credit ledger", {}, std::nullopt, "manual",
            { "credit" }, fields(1, 1, 0, 0, 0, 0, "manual") },
        { "a manual choice keeps the order it was given in", { G::orders, G::credit }, std::nullopt,
            "manual", { "orders", "credit" }, fields(2, 1, 0, 0, 0, 1, "manual") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The provider and recorder serve all the cases, so the events of the case before are
        // dropped.
        recorder.events.clear();
        int notified = 0;
        const auto connection
            = QObject::connect(&features, &HomeFeaturesProvider::changed, [&] { ++notified; });
        save(QStringLiteral("b1"), c.groups, c.preset, QString::fromUtf8(c.source));
        // The handler refers to `notified`, which ends with this pass, so it must be cut off
        // before the next save emits.
        QObject::disconnect(connection);

        EXPECT_EQ(storedNames(QStringLiteral("b1")), c.stored);
        // The key is spelled out instead of built from the constant, so a change of prefix, which
        // would orphan stored choices, fails here.
        EXPECT_TRUE(prefs.value(QStringLiteral("home_features_chosen_v1_b1")).toBool());
        EXPECT_EQ(features.businessIdText(), QStringLiteral("b1"));
        EXPECT_TRUE(features.isChosen());
        EXPECT_EQ(features.enabledNames(), c.stored);
        // List, flag and business change together, but listeners are told once.
        EXPECT_EQ(notified, 1);
        ASSERT_EQ(recorder.events.size(), 1);
        EXPECT_EQ(recorder.events[0].first, QStringLiteral("ana_ekran_ozellikleri_secildi"));
        EXPECT_EQ(recorder.events[0].second, c.event);
        // The cloud row maps the business to the same names.
        EXPECT_EQ(backend.row.toObject().value(QStringLiteral("b1")).toVariant().toStringList(),
            c.stored);
    }
}

TEST_F(HomeFeaturesProviderTest, TargetsOfSwitchedOffGroupsAreDisabledOnlyOnceChosen)
{
    // The expected state when only credit is chosen. NavHedef::kasa stays enabled although the
    // cash and reports group is off, while NavHedef::raporlar goes with it.
    const QList<QPair<NavHedef, bool>> table = { { NavHedef::stokYonetimi, false },
        { NavHedef::malim, false }, { NavHedef::veresiye, true }, { NavHedef::tahsilat, true },
        { NavHedef::ayarlar, true }, { NavHedef::kasa, true }, { NavHedef::raporlar, false },
        { NavHedef::rotaGunu, false } };
    load(QStringLiteral("b1"));
    EXPECT_FALSE(features.isChosen());
    // Before a choice is made every target is open, even those the table marks as disabled.
    for (const auto &[target, _] : table)
        EXPECT_TRUE(features.isTargetEnabled(target)) << toString(target).toStdString();

    save(QStringLiteral("b1"), { G::credit }, std::nullopt, QStringLiteral("manual"));
    for (const auto &[target, enabled] : table) {
        EXPECT_EQ(features.isTargetEnabled(target), enabled) << toString(target).toStdString();
        EXPECT_EQ(features.isTargetIndexEnabled(int(target)), enabled);
    }
    // An index below the first target or one past the last counts as disabled.
    EXPECT_FALSE(features.isTargetIndexEnabled(-1));
    EXPECT_FALSE(features.isTargetIndexEnabled(kNavHedefCount));
}

TEST_F(HomeFeaturesProviderTest, LoadReadsTheDeviceChoice)
{
    struct Case
    {
        const char *name;
        std::optional<QStringList> stored; // none: never customised
        bool chosenFlag;
        bool chosen;
        QStringList enabled;
    };
    const QStringList all = { QStringLiteral("credit"), QStringLiteral("stock"),
        QStringLiteral("suppliers"), QStringLiteral("cashAndReports"), QStringLiteral("orders") };
    // Loading puts names in the fixed order, so "orders, credit" becomes "credit, orders". Unknown
    // names are dropped, and when nothing is left the credit ledger remains.
    const Case cases[] = {
        { "never customised", std::nullopt, false, false, all },
        { "a list without the chosen flag does not count", QStringList { "stock" }, false, false,
            all },
        { "stored names come back in the fixed order", QStringList { "orders", "credit" }, true,
            true, { "credit", "orders" } },
        { "unknown names leave the credit ledger", QStringList { "kasa", "" }, true, true,
            { "credit" } },
    };
    // Signed out, so the device alone decides the result.
    backend.signedIn = false;
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new id for each case (b1 to b4), since loading the business already held does nothing
        // and nothing stored may carry over.
        const QString id = QStringLiteral("b%1").arg(++n);
        if (c.stored)
            prefs.setValue(HomeFeaturesProvider::kListKeyPrefix + id, *c.stored);
        if (c.chosenFlag)
            prefs.setValue(HomeFeaturesProvider::kChosenKeyPrefix + id, true);
        load(id);
        EXPECT_EQ(features.businessIdText(), id);
        EXPECT_EQ(features.isChosen(), c.chosen);
        EXPECT_EQ(features.enabledNames(), c.enabled);
    }
}

TEST_F(HomeFeaturesProviderTest, AccountLessUseNeverCallsTheBackend)
{
    backend.signedIn = false;
    storeLocal(QStringLiteral("b1"), { QStringLiteral("stock") });
    load(QStringLiteral("b1"));
    // The preset and the groups disagree on purpose: the groups are what gets stored. A choice
    // that is not empty is also kept without credit being added.
    save(QStringLiteral("b2"), { G::orders }, P::credit, QStringLiteral("preset"));
    // Returns to b1 after b2 was saved, so its list is read from the device again and must be
    // untouched.
    load(QStringLiteral("b1"));
    EXPECT_TRUE(backend.requests.isEmpty());
    EXPECT_EQ(features.enabledNames(), QStringList { QStringLiteral("stock") });
    EXPECT_EQ(storedNames(QStringLiteral("b2")), QStringList { QStringLiteral("orders") });
}

TEST_F(HomeFeaturesProviderTest, CloudEntryWinsAndIsWrittenToTheDevice)
{
    // Given out of the fixed order, so the checks below show that both the held list and the
    // device copy are put in order.
    backend.row = QJsonObject { { QStringLiteral("b1"),
        QJsonArray { QStringLiteral("orders"), QStringLiteral("stock") } } };
    load(QStringLiteral("b1"));
    EXPECT_TRUE(features.isChosen());
    EXPECT_EQ(features.enabledNames(),
        (QStringList { QStringLiteral("stock"), QStringLiteral("orders") }));
    EXPECT_EQ(storedNames(QStringLiteral("b1")),
        (QStringList { QStringLiteral("stock"), QStringLiteral("orders") }));
    EXPECT_TRUE(prefs.value(QStringLiteral("home_features_chosen_v1_b1")).toBool());
    // The cloud already has this entry, so writing the device copy must not cause a write back.
    EXPECT_EQ(backend.count(RestRequest::Method::Upsert), 0);

    // The read asks for one column of the signed-in user's own row, and for one row at most.
    const RestRequest &read = backend.requests.first();
    EXPECT_EQ(read.method, RestRequest::Method::Select);
    EXPECT_EQ(read.table, QStringLiteral("user_settings"));
    EXPECT_EQ(read.columns, QStringLiteral("home_features"));
    ASSERT_EQ(read.filters.size(), 1);
    EXPECT_EQ(read.filters[0].column, QStringLiteral("user_id"));
    EXPECT_EQ(read.filters[0].value.toString(), QStringLiteral("u1"));
    EXPECT_EQ(read.limit, 1);
}

TEST_F(HomeFeaturesProviderTest, DeviceChoiceIsPushedToTheCloudAtTheNextLoad)
{
    // Chosen while signed out; the cloud knows only another business of the user.
    storeLocal(QStringLiteral("b1"), { QStringLiteral("credit"), QStringLiteral("orders") });
    backend.row
        = QJsonObject { { QStringLiteral("other"), QJsonArray { QStringLiteral("stock") } } };
    load(QStringLiteral("b1"));

    // Asserted because the lines below take the last request to be this write.
    ASSERT_EQ(backend.count(RestRequest::Method::Upsert), 1);
    EXPECT_EQ(backend.count(RestRequest::Method::Select), 1); // the map read is reused
    const RestRequest &write = backend.requests.last();
    EXPECT_EQ(write.table, QStringLiteral("user_settings"));
    // The conflict column makes the upsert update the user's existing row instead of adding a
    // second one.
    EXPECT_EQ(write.onConflict, QStringLiteral("user_id"));
    EXPECT_EQ(
        write.body.toObject().value(QStringLiteral("user_id")).toString(), QStringLiteral("u1"));
    // The entry of the other business must survive the push, as the fake table replaces the whole
    // cell.
    EXPECT_EQ(backend.rowJson(), QByteArray(R"({"b1":["credit","orders"],"other":["stock"]})"));
    EXPECT_EQ(features.enabledNames(),
        (QStringList { QStringLiteral("credit"), QStringLiteral("orders") }));

    // Never customised: nothing is pushed.
    load(QStringLiteral("b2"));
    EXPECT_EQ(backend.count(RestRequest::Method::Upsert), 1);
    EXPECT_FALSE(features.isChosen());
}

TEST_F(HomeFeaturesProviderTest, LaterLoadWinsOverAnEarlierOne)
{
    backend.row = QJsonObject { { QStringLiteral("a"), QJsonArray { QStringLiteral("stock") } },
        { QStringLiteral("b"), QJsonArray { QStringLiteral("orders") } } };
    // Makes both reads wait, so the two loads overlap.
    backend.held = true;
    QCoro::Task<void> first = features.loadForBusiness(QStringLiteral("a"));
    QCoro::Task<void> second = features.loadForBusiness(QStringLiteral("b"));
    // Both loads ran up to their read without being awaited, so the second began before the first
    // had an answer.
    EXPECT_EQ(backend.requests.size(), 2);
    // Lowered before the gate opens, so a request made after the answers would not wait for a
    // signal that never comes.
    backend.held = false;
    backend.gate.open(); // both answers arrive, the earlier load's first
    test::awaitTask(std::move(first));
    test::awaitTask(std::move(second));

    EXPECT_EQ(features.businessIdText(), QStringLiteral("b"));
    EXPECT_EQ(features.enabledNames(), QStringList { QStringLiteral("orders") });
    // The overtaken load wrote nothing to the device either.
    EXPECT_FALSE(prefs.contains(QStringLiteral("home_features_v1_a")));
    EXPECT_EQ(storedNames(QStringLiteral("b")), QStringList { QStringLiteral("orders") });
}

TEST_F(HomeFeaturesProviderTest, LoadingTheHeldBusinessAgainDoesNothing)
{
    load(QStringLiteral("b1"));
    // The first load may ask the backend, so the count is taken after it and must not grow.
    const auto asked = backend.requests.size();
    int notified = 0;
    // Connected after the first load, so only a signal from the repeated one would be counted.
    QObject::connect(&features, &HomeFeaturesProvider::changed, [&] { ++notified; });
    load(QStringLiteral("b1"));
    EXPECT_EQ(backend.requests.size(), asked);
    EXPECT_EQ(notified, 0);
}

TEST_F(HomeFeaturesProviderTest, BackendFailuresKeepTheLocalChoiceAndAreLogged)
{
    test::LogCapture log;
    // Refuses reads and writes alike, so the load and the save below each meet a failure.
    backend.fail = true;
    storeLocal(QStringLiteral("b1"), { QStringLiteral("stock") });
    load(QStringLiteral("b1"));
    EXPECT_EQ(features.enabledNames(), QStringList { QStringLiteral("stock") });
    EXPECT_TRUE(log.contains(QStringLiteral("Ana ekran tercihleri buluttan okunamadı: ")));

    // The choice is held and stored on the device even though the cloud write fails.
    save(QStringLiteral("b1"), { G::orders }, std::nullopt, QStringLiteral("manual"));
    EXPECT_EQ(features.enabledNames(), QStringList { QStringLiteral("orders") });
    EXPECT_EQ(storedNames(QStringLiteral("b1")), QStringList { QStringLiteral("orders") });
    EXPECT_TRUE(log.contains(QStringLiteral("Ana ekran tercihleri buluta yazılamadı: ")));
    ASSERT_EQ(recorder.events.size(), 1); // the choice was made; the event still goes out
}

TEST(FeatureSetupPresets, GroupsOfEachPreset)
{
    // Every preset includes credit, and the lists are compared in order as well as in content.
    const QList<QPair<P, QList<G>>> table = { { P::credit, { G::credit } },
        { P::salesAndStock, { G::credit, G::stock, G::cashAndReports } },
        { P::ordersAndDelivery, { G::credit, G::stock, G::orders } },
        { P::incomeAndExpense, { G::credit, G::cashAndReports } },
        { P::all, { G::credit, G::stock, G::suppliers, G::cashAndReports, G::orders } } };
    for (const auto &[preset, groups] : table)
        EXPECT_EQ(presetGroups(preset), groups) << toString(preset).toStdString();
    // A preset added without a row in the table makes the sizes differ and fails here.
    EXPECT_EQ(allFeatureSetupPresets().size(), table.size());
    EXPECT_EQ(
        toString(P::ordersAndDelivery), QStringLiteral("FeatureSetupPreset.ordersAndDelivery"));
}

} // namespace
} // namespace kp

#include "home_features_provider_test.moc"

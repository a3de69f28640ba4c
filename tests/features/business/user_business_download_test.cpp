// The download of the user's businesses and own memberships into the ledger.

#include "database/rows/business.h"
#include "features/business/fake_rest_backend.h"
#include "features/business/user_business_download.h"
#include "support/await_task.h"
#include "support/test_ledger.h"

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;

namespace {

QJsonObject serverBusiness(const QString &id, const QString &updatedAt, const QString &name = u"Sunucu"_qs)
{
    return {{u"id"_qs, id},           {u"user_id"_qs, u"u1"_qs},
            {u"name"_qs, name},       {u"updated_at"_qs, updatedAt},
            {u"created_at"_qs, updatedAt}};
}

class Download : public ::testing::Test
{
protected:
    Download() { backend.signIn(u"u1"_qs); }

    void addLocal(const QString &id, qint64 updatedAt, bool needsSync)
    {
        ledger.sync([&](db::SqliteConnection &c) {
            c.execute(u"INSERT INTO businesses (id, user_id, name, updated_at, needs_sync) "
                      "VALUES (?, 'u1', 'Yerel', ?, ?)"_qs,
                      {id, updatedAt, needsSync});
        });
    }
    db::Business row(const QString &id)
    {
        return ledger.sync([&](db::SqliteConnection &c) { return *db::findRecordById<db::Business>(c, id); });
    }
    QStringList fetch() { return awaitTask(download.fetchUserBusinesses()); }

    kp::test::TestLedger ledger;
    kp::test::FakeRestBackend backend;
    FakeClock clock;
    UserBusinessDownload download { ledger.handle(),
        [this]() -> BackendClient & { return backend; }, clock };
};

} // namespace

TEST_F(Download, NewBusinessesArriveWithDefaultsAndWithoutUploadMark)
{
    QJsonObject bare = serverBusiness(u"b2"_qs, u"2025-03-01T10:00:00.000Z"_qs);
    bare.insert(u"business_mode"_qs, QJsonValue::Null);
    backend.tables[u"businesses"_qs] = {serverBusiness(u"b1"_qs, u"2025-01-01T10:00:00Z"_qs), bare};
    EXPECT_EQ(fetch(), QStringList({u"b1"_qs, u"b2"_qs}));
    const db::Business b2 = row(u"b2"_qs);
    EXPECT_FALSE(b2.needsSync);
    EXPECT_EQ(b2.businessMode, u"retail");
    EXPECT_EQ(b2.currency, u"TRY");
    EXPECT_TRUE(b2.isActive);
    EXPECT_EQ(b2.updatedAt, QDateTime::fromString(u"2025-03-01T10:00:00Z"_qs, Qt::ISODate));
    EXPECT_EQ(b2.lastSyncedAt, clock.now());
}

TEST_F(Download, ServerRowWinsOnlyWhenNewer)
{
    const QDateTime server = QDateTime::fromString(u"2025-02-01T00:00:00Z"_qs, Qt::ISODate);
    addLocal(u"older"_qs, server.toSecsSinceEpoch() - 1, true);
    addLocal(u"newer"_qs, server.toSecsSinceEpoch() + 1, false);
    backend.tables[u"businesses"_qs] = {serverBusiness(u"older"_qs, server.toString(Qt::ISODate)),
                                        serverBusiness(u"newer"_qs, server.toString(Qt::ISODate))};
    fetch();
    EXPECT_EQ(row(u"older"_qs).name, u"Sunucu"); // even while it waited for upload
    EXPECT_FALSE(row(u"older"_qs).needsSync);
    EXPECT_EQ(row(u"newer"_qs).name, u"Yerel");
}

TEST_F(Download, BrokenRowOrBackendGivesAnEmptyListAndKeepsEarlierRows)
{
    QJsonObject broken = serverBusiness(u"b2"_qs, u"not a time"_qs);
    backend.tables[u"businesses"_qs] = {serverBusiness(u"b1"_qs, u"2025-01-01T10:00:00Z"_qs), broken};
    EXPECT_TRUE(fetch().isEmpty());
    EXPECT_EQ(ledger.count(u"SELECT COUNT(*) FROM businesses"_qs), 1);

    backend.failRest = true;
    EXPECT_TRUE(fetch().isEmpty());
    backend.failRest = false;
    backend.signOut();
    EXPECT_TRUE(fetch().isEmpty());
}

TEST_F(Download, MembershipsOfReturnedBusinessesFollowTheBackend)
{
    addLocal(u"b1"_qs, 0, false);
    addLocal(u"b2"_qs, 0, false);
    addLocal(u"elsewhere"_qs, 0, false);
    ledger.sync([](db::SqliteConnection &c) {
        c.exec(u"INSERT INTO business_members (id, business_id, user_id, role) VALUES "
               "('old-id', 'b1', 'u1', 'staff'), ('gone', 'b2', 'u1', 'staff'), "
               "('kept', 'elsewhere', 'u1', 'staff'), ('other-user', 'b2', 'u2', 'staff')"_qs);
    });
    backend.tables[u"businesses"_qs] = {serverBusiness(u"b1"_qs, u"2025-01-01T10:00:00Z"_qs),
                                        serverBusiness(u"b2"_qs, u"2025-01-01T10:00:00Z"_qs)};
    backend.tables[u"business_members"_qs] = {QJsonObject{{u"id"_qs, u"new-id"_qs},
                                                          {u"business_id"_qs, u"b1"_qs},
                                                          {u"user_id"_qs, u"u1"_qs},
                                                          {u"role"_qs, u"admin"_qs},
                                                          {u"urun_yetkisi"_qs, true},
                                                          {u"rapor_yetkisi"_qs, u"true"_qs},
                                                          {u"created_at"_qs, u"2025-01-01T10:00:00Z"_qs}}};
    fetch();
    const auto members = ledger.sync([](db::SqliteConnection &c) {
        QStringList out;
        for (const db::Row &r : c.query(u"SELECT id, role, urun_yetkisi, rapor_yetkisi FROM "
                                         "business_members ORDER BY id"_qs))
            out << QStringList{r.at(0).toString(), r.at(1).toString(), r.at(2).toString(),
                               r.at(3).toString()}
                            .join(u'/');
        return out;
    });
    // A right counts only when it is the boolean true.
    EXPECT_EQ(members, QStringList({u"kept/staff/0/0"_qs, u"new-id/admin/1/0"_qs,
                                    u"other-user/staff/0/0"_qs}));
}

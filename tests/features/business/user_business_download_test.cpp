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

// Runs the download of a user's businesses against a fake REST backend, then reads the test ledger
// back to see which rows were written, replaced or removed. A test puts JSON rows into
// backend.tables, seeds competing local rows with addLocal, and calls fetch, which waits for the
// task and hands back the ids. Server rows are named "Sunucu" by default and seeded ones "Yerel",
// so the name read back through row tells which side won. Every seeded business belongs to u1, the
// user the fixture signs in.
QJsonObject serverBusiness(
    const QString &id, const QString &updatedAt, const QString &name = QStringLiteral("Sunucu"))
{
    return { { QStringLiteral("id"), id }, { QStringLiteral("user_id"), QStringLiteral("u1") },
        { QStringLiteral("name"), name }, { QStringLiteral("updated_at"), updatedAt },
        { QStringLiteral("created_at"), updatedAt } };
}

class Download : public ::testing::Test
{
protected:
    // The body runs after all members are built, so backend is ready here although it is declared
    // further down.
    Download() { backend.signIn(QStringLiteral("u1")); }

    // The ledger keeps updated_at as whole seconds since the epoch, while the server sends ISO
    // text. needsSync true stands for a local edit still waiting for upload.
    void addLocal(const QString &id, qint64 updatedAt, bool needsSync)
    {
        ledger.sync([&](db::SqliteConnection &c) {
            c.execute(
                QStringLiteral("INSERT INTO businesses (id, user_id, name, updated_at, needs_sync) "
                               "VALUES (?, 'u1', 'Yerel', ?, ?)"),
                { id, updatedAt, needsSync });
        });
    }
    // The lookup result is dereferenced unchecked, so the id must already be in the ledger.
    db::Business row(const QString &id)
    {
        return ledger.sync(
            [&](db::SqliteConnection &c) { return *db::findRecordById<db::Business>(c, id); });
    }
    QStringList fetch() { return awaitTask(download.fetchUserBusinesses()); }

    kp::test::TestLedger ledger;
    kp::test::FakeRestBackend backend;
    FakeClock clock;
    // Must stay the last member: it is built from the ledger handle, the backend callable and the
    // clock, and is destroyed before them.
    UserBusinessDownload download { ledger.handle(),
        [this]() -> BackendClient & { return backend; }, clock };
};

} // namespace

TEST_F(Download, NewBusinessesArriveWithDefaultsAndWithoutUploadMark)
{
    // Covers both ways a value can be missing: business_mode is an explicit null, while currency
    // and the active flag are absent altogether. Both must end in the defaults.
    QJsonObject bare
        = serverBusiness(QStringLiteral("b2"), QStringLiteral("2025-03-01T10:00:00.000Z"));
    bare.insert(QStringLiteral("business_mode"), QJsonValue::Null);
    backend.tables[QStringLiteral("businesses")]
        = { serverBusiness(QStringLiteral("b1"), QStringLiteral("2025-01-01T10:00:00Z")), bare };
    EXPECT_EQ(fetch(), QStringList({ QStringLiteral("b1"), QStringLiteral("b2") }));
    const db::Business b2 = row(QStringLiteral("b2"));
    EXPECT_FALSE(b2.needsSync);
    EXPECT_EQ(b2.businessMode, u"retail");
    EXPECT_EQ(b2.currency, u"TRY");
    EXPECT_TRUE(b2.isActive);
    // The server text carries ".000" and the expected text does not; both name the same instant,
    // so they compare equal.
    EXPECT_EQ(
        b2.updatedAt, QDateTime::fromString(QStringLiteral("2025-03-01T10:00:00Z"), Qt::ISODate));
    EXPECT_EQ(b2.lastSyncedAt, clock.now());
}

TEST_F(Download, ServerRowWinsOnlyWhenNewer)
{
    const QDateTime server
        = QDateTime::fromString(QStringLiteral("2025-02-01T00:00:00Z"), Qt::ISODate);
    // One second to either side of the server time, the smallest gap the stored column can hold.
    // The upload mark is set on the row that loses, so the time alone decides.
    addLocal(QStringLiteral("older"), server.toSecsSinceEpoch() - 1, true);
    addLocal(QStringLiteral("newer"), server.toSecsSinceEpoch() + 1, false);
    backend.tables[QStringLiteral("businesses")]
        = { serverBusiness(QStringLiteral("older"), server.toString(Qt::ISODate)),
              serverBusiness(QStringLiteral("newer"), server.toString(Qt::ISODate)) };
    fetch();
    EXPECT_EQ(row(QStringLiteral("older")).name, u"Sunucu"); // even while it waited for upload
    EXPECT_FALSE(row(QStringLiteral("older")).needsSync);
    EXPECT_EQ(row(QStringLiteral("newer")).name, u"Yerel");
}

TEST_F(Download, BrokenRowOrBackendGivesAnEmptyListAndKeepsEarlierRows)
{
    // The good row comes before the broken one. b1 stays written although the returned list is
    // empty, so an empty list does not mean that the ledger is unchanged.
    QJsonObject broken = serverBusiness(QStringLiteral("b2"), QStringLiteral("not a time"));
    backend.tables[QStringLiteral("businesses")]
        = { serverBusiness(QStringLiteral("b1"), QStringLiteral("2025-01-01T10:00:00Z")), broken };
    EXPECT_TRUE(fetch().isEmpty());
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM businesses")), 1);

    backend.failRest = true;
    EXPECT_TRUE(fetch().isEmpty());
    // Reset first, so that the signed-out case is tested on its own and not hidden behind the REST
    // failure.
    backend.failRest = false;
    backend.signOut();
    EXPECT_TRUE(fetch().isEmpty());
}

TEST_F(Download, MembershipsOfReturnedBusinessesFollowTheBackend)
{
    addLocal(QStringLiteral("b1"), 0, false);
    addLocal(QStringLiteral("b2"), 0, false);
    addLocal(QStringLiteral("elsewhere"), 0, false);
    // Each membership has its own fate. old-id gives way to new-id for the same business and user,
    // and gone is removed because the backend lists no membership in b2. kept survives because its
    // business was not returned, and other-user because it belongs to u2.
    ledger.sync([](db::SqliteConnection &c) {
        c.exec(QStringLiteral(
            "INSERT INTO business_members (id, business_id, user_id, role) VALUES "
            "('old-id', 'b1', 'u1', 'staff'), ('gone', 'b2', 'u1', 'staff'), "
            "('kept', 'elsewhere', 'u1', 'staff'), ('other-user', 'b2', 'u2', 'staff')"));
    });
    backend.tables[QStringLiteral("businesses")]
        = { serverBusiness(QStringLiteral("b1"), QStringLiteral("2025-01-01T10:00:00Z")),
              serverBusiness(QStringLiteral("b2"), QStringLiteral("2025-01-01T10:00:00Z")) };
    backend.tables[QStringLiteral("business_members")]
        = { QJsonObject { { QStringLiteral("id"), QStringLiteral("new-id") },
            { QStringLiteral("business_id"), QStringLiteral("b1") },
            { QStringLiteral("user_id"), QStringLiteral("u1") },
            { QStringLiteral("role"), QStringLiteral("admin") },
            { QStringLiteral("urun_yetkisi"), true },
            { QStringLiteral("rapor_yetkisi"), QStringLiteral("true") },
            { QStringLiteral("created_at"), QStringLiteral("2025-01-01T10:00:00Z") } } };
    fetch();
    // Sorting by id fixes the order of the joined lines, and the two rights read back as 0 or 1.
    const auto members = ledger.sync([](db::SqliteConnection &c) {
        QStringList out;
        for (const db::Row &r :
            c.query(QStringLiteral("SELECT id, role, urun_yetkisi, rapor_yetkisi FROM "
                                   "business_members ORDER BY id")))
            out << QStringList { r.at(0).toString(), r.at(1).toString(), r.at(2).toString(),
                r.at(3).toString() }
                       .join(u'/');
        return out;
    });
    // A right counts only when it is the boolean true.
    EXPECT_EQ(members,
        QStringList({ QStringLiteral("kept/staff/0/0"), QStringLiteral("new-id/admin/1/0"),
            QStringLiteral("other-user/staff/0/0") }));
}

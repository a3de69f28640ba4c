// The server decides at each upload whether an edit saw the version it replaces: an edit made
// from the stored version follows it, the same computer's write from the same base follows it,
// and any other edit is concurrent with the stored row, which is kept unless the edit is the
// later one (edit time, then base version, then computer). A kept row is left as it was, its
// version too, a deletion the losing edit carries aside.

#include "backend_fixture.h"

#include <QJsonArray>

using namespace kpb;
using namespace kpb::test;

namespace {

const QString kLow = QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9");
const QString kHigh = QStringLiteral("f0a1b2c3d4e5f60718293a4b5c6d7e8f");

/// An edit of customer c1 as a computer uploads it.
QJsonObject edit(const QString &name, const QString &at, const QJsonValue &base,
    const QString &device, const QJsonValue &deletedAt = QJsonValue())
{
    return row({ { "id", "c1" }, { "user_id", "owner" }, { "business_id", "B" }, { "name", name },
        { "updated_at", at }, { "created_at", "2025-01-31T09:00:00.000Z" },
        { "deleted_at", deletedAt }, { "base_version", base }, { "device_id", device } });
}

} // namespace

TEST_F(BackendTest, AnUploadedEditIsWeighedAgainstTheVersionItWasMadeFrom)
{
    seedShop("B", "owner", "staff");
    const QByteArray owner = tokenFor("owner");
    struct Case
    {
        const char *name;
        /// The second edit's time, base (true: the first edit's version) and computer.
        const char *at;
        bool madeFromStored;
        QString device;
        bool deletes;
        /// The name the server holds after the second edit, and whether it is deleted.
        const char *kept;
        bool deleted;
    };
    const Case cases[] = {
        { "made from the stored version, an earlier clock", "2025-01-31T09:59:00.000Z", true, kLow,
            false, "İkinci", false },
        { "concurrent and later", "2025-01-31T10:00:01.000Z", false, kLow, false, "İkinci", false },
        { "concurrent and earlier", "2025-01-31T09:59:59.000Z", false, kLow, false, "Birinci",
            false },
        { "concurrent, same second, greater computer", "2025-01-31T10:00:00.000Z", false, kHigh,
            false, "İkinci", false },
        { "concurrent, same second, lesser computer", "2025-01-31T10:00:00.000Z", false, kLow,
            false, "Birinci", false },
        { "concurrent and earlier, a deletion", "2025-01-31T09:59:59.000Z", false, kLow, true,
            "Birinci", true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().run("DELETE FROM customers");
        // A first version from computer "5…", then the first edit of it, from that version.
        const Response created = upsert("customers",
            edit("İlk", "2025-01-31T09:00:00.000Z", QJsonValue(), QStringLiteral("5") + kLow),
            owner);
        ASSERT_EQ(created.status, 201) << created.body.constData();
        const QString v1 = created.rows()[0].toObject().value("server_updated_at").toString();
        const Response first = upsert("customers",
            edit("Birinci", "2025-01-31T10:00:00.000Z", v1, QStringLiteral("5") + kLow), owner);
        ASSERT_EQ(first.status, 201) << first.body.constData();
        const QString v2 = first.rows()[0].toObject().value("server_updated_at").toString();
        ASSERT_NE(v1, v2);

        const Response second = upsert("customers",
            edit("İkinci", QLatin1String(c.at), c.madeFromStored ? v2 : v1, c.device,
                c.deletes ? QJsonValue("2025-01-31T09:59:59.000Z") : QJsonValue()),
            owner);
        ASSERT_EQ(second.status, 201) << second.body.constData();
        const QJsonObject answered = second.rows()[0].toObject();
        EXPECT_EQ(answered.value("name").toString(), QString::fromUtf8(c.kept));
        EXPECT_EQ(!answered.value("deleted_at").isNull(), c.deleted);
        const bool written = QString::fromUtf8(c.kept) == QStringLiteral("İkinci");
        // The answer names the writer of the row that stands; a kept row keeps its version
        // unless a deletion landed on it, merged into a version of no computer's own.
        if (!written && c.deleted)
            EXPECT_TRUE(answered.value("device_id").isNull()) << second.body.constData();
        else
            EXPECT_EQ(answered.value("device_id").toString(),
                written ? c.device : QStringLiteral("5") + kLow);
        if (!written && !c.deleted)
            EXPECT_EQ(answered.value("server_updated_at").toString(), v2);
        else
            EXPECT_GT(answered.value("server_updated_at").toString(), v2);
        EXPECT_EQ(dump("customers").first().toObject().value("name").toString(),
            QString::fromUtf8(c.kept));
    }
}

TEST_F(BackendTest, TheSameEditSentAgainIsTakenAndKeepsItsVersion)
{
    seedShop("B", "owner", "staff");
    const QByteArray owner = tokenFor("owner");
    const Response created
        = upsert("customers", edit("İlk", "2025-01-31T09:00:00.000Z", QJsonValue(), kLow), owner);
    ASSERT_EQ(created.status, 201) << created.body.constData();
    const QString v1 = created.rows()[0].toObject().value("server_updated_at").toString();
    const QJsonObject mine = edit("Birinci", "2025-01-31T10:00:00.000Z", v1, kLow);
    const Response first = upsert("customers", mine, owner);
    ASSERT_EQ(first.status, 201) << first.body.constData();
    const QJsonObject taken = first.rows()[0].toObject();
    // Its answer was lost: the computer sends it again, made from the same version.
    const Response again = upsert("customers", mine, owner);
    ASSERT_EQ(again.status, 201) << again.body.constData();
    const QJsonObject retaken = again.rows()[0].toObject();
    EXPECT_EQ(retaken.value("name").toString(), "Birinci");
    EXPECT_EQ(retaken.value("device_id").toString(), kLow);
    EXPECT_EQ(retaken.value("base_version").toString(), taken.value("base_version").toString());
    EXPECT_EQ(
        retaken.value("server_updated_at").toString(), taken.value("server_updated_at").toString());
}

TEST_F(BackendTest, ARowNamesTheEditsAConcurrentEditWroteOverUnseenAndCarriesThem)
{
    seedShop("B", "owner", "staff");
    const QByteArray owner = tokenFor("owner");
    const QString a = QStringLiteral("a") + kLow, b = QStringLiteral("b") + kLow,
                  c = QStringLiteral("c") + kLow;
    const auto version = [](const Response &r) {
        return r.rows()[0].toObject().value("server_updated_at").toString();
    };
    // A computer cannot name edits itself: what it sends is replaced by the stored list.
    QJsonObject made = edit("İlk", "2025-01-31T09:00:00.000Z", QJsonValue(), a);
    made.insert("superseded_edits", QJsonArray { QJsonObject { { "version", "x" } } });
    const Response created = upsert("customers", made, owner);
    ASSERT_EQ(created.status, 201) << created.body.constData();
    EXPECT_TRUE(created.rows()[0].toObject().value("superseded_edits").isNull());
    const QString v1 = version(created);

    // a's edit is taken; b's later one, made from the version before, writes over it.
    const Response first
        = upsert("customers", edit("Birinci", "2025-01-31T10:00:00.000Z", v1, a), owner);
    const QString v2 = version(first);
    const Response second
        = upsert("customers", edit("İkinci", "2025-01-31T10:05:00.000Z", v1, b), owner);
    ASSERT_EQ(second.rows()[0].toObject().value("name").toString(), "İkinci");
    const QString v3 = version(second);
    const QJsonArray named = second.rows()[0].toObject().value("superseded_edits").toArray();
    ASSERT_EQ(named.size(), 1);
    const QJsonObject entry = named[0].toObject();
    EXPECT_EQ(entry.value("device").toString(), a);
    EXPECT_EQ(entry.value("by").toString(), b);
    // The times read back as the same instants the rows named.
    const auto instant = [](const QJsonValue &v) {
        return QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    };
    EXPECT_EQ(instant(entry.value("version")), instant(v2));
    EXPECT_EQ(instant(entry.value("base")), instant(v1));

    // c edits from b's version: the row still names a's lost edit, whatever c sends.
    QJsonObject followed = edit("Üçüncü", "2025-01-31T10:06:00.000Z", v3, c);
    followed.insert("superseded_edits", QJsonValue());
    const Response third = upsert("customers", followed, owner);
    ASSERT_EQ(third.rows()[0].toObject().value("name").toString(), "Üçüncü");
    EXPECT_EQ(third.rows()[0].toObject().value("superseded_edits").toArray(), named);
    // An edit that follows the stored version, or loses to it, adds nothing.
    const Response late
        = upsert("customers", edit("Geç", "2025-01-31T09:30:00.000Z", v1, a), owner);
    EXPECT_EQ(late.rows()[0].toObject().value("name").toString(), "Üçüncü");
    EXPECT_EQ(late.rows()[0].toObject().value("superseded_edits").toArray(), named);
}

// Multi-row merge upserts: one request, one transaction, the row rules checked for every row,
// the rows taken answered, and a refused batch that names the row at fault.

#include "backend_fixture.h"

using namespace kpb;
using namespace kpb::test;

namespace {

QJsonObject customer(const QString &id, const QString &business, const QString &name,
    const QString &updatedAt = QStringLiteral("2025-01-31T09:15:02.000Z"))
{
    // The default time lies between the two times the first test seeds, so a batch row is newer
    // than one stored row and older than the other.
    return row({ { "id", id }, { "user_id", "owner" }, { "business_id", business },
        { "name", name }, { "balance", 0 }, { "updated_at", updatedAt },
        { "created_at", updatedAt }, { "deleted_at", QJsonValue() } });
}

QJsonArray batchOf(int rows)
{
    QJsonArray batch;
    // The row at index i has the id "c" followed by i. The tests rely on this to find a row by its
    // place and to check the hint.
    for (int i = 0; i < rows; ++i)
        batch.append(
            customer(QStringLiteral("c%1").arg(i), "B", QStringLiteral("Müşteri %1").arg(i)));
    return batch;
}

} // namespace

TEST_F(BackendTest, ABatchUpsertTakesEveryRowInOneRequestAndAnswersThem)
{
    seedShop("B", "owner", "staff");
    const QByteArray owner = tokenFor("owner");
    // Two rows exist already: one older than the batch's version, one newer.
    seed("customers",
        { customer("c3", "B", "Eski", "2025-01-01T00:00:00.000Z"),
            customer("c7", "B", "Yeni sunucuda", "2025-06-01T00:00:00.000Z") });

    // c3 is stored with 1 January and c7 with 1 June, while the batch says 31 January: c3 is
    // overwritten and c7 stays as it was.
    const Response r = upsert("customers", batchOf(250), owner);
    ASSERT_EQ(r.status, 201) << r.body.constData();
    ASSERT_EQ(r.rows().size(), 250);
    QHash<QString, QJsonObject> answered;
    for (const QJsonValue &v : r.rows())
        answered.insert(v.toObject().value("id").toString(), v.toObject());
    // 250 different ids, so no row was answered twice in place of another.
    EXPECT_EQ(answered.size(), 250);
    EXPECT_EQ(answered.value("c3").value("name").toString(), QStringLiteral("Müşteri 3"));
    // The server kept its later version and answers it, so the client sees what it holds.
    EXPECT_EQ(answered.value("c7").value("name").toString(), QStringLiteral("Yeni sunucuda"));
    // The two seeded rows are among c0 to c249, so they were merged and not added to the count.
    EXPECT_EQ(dump("customers").size(), 250);
}

TEST_F(BackendTest, ARefusedBatchWritesNothingAndNamesTheRowAtFault)
{
    seedShop("B", "owner", "staff");
    // A shop of another owner, in which the token's user has no membership.
    seedShop("Other", "someone", "staff2");
    const QByteArray owner = tokenFor("owner");
    struct Case
    {
        const char *fault;
        int at;
        QJsonObject row;
        int status;
        const char *code;
    };
    // The faults sit in the middle, at the start and at the end of the batch. The codes are
    // PostgreSQL's own: 42501 for missing privilege, 23514 for a broken check and 22P02 for text
    // that cannot be read as the type.
    const QList<Case> cases {
        { "another shop's business", 137, customer("c137", "Other", "Başka"), 403, "42501" },
        { "a name over the limit", 0, customer("c0", "B", QString(201, QLatin1Char('a'))), 400,
            "23514" },
        { "a balance that is no number", 249,
            [] {
                QJsonObject o = customer("c249", "B", "Ali");
                o.insert("balance", "çok");
                return o;
            }(),
            400, "22P02" },
    };
    for (const Case &c : cases) {
        QJsonArray batch = batchOf(250);
        batch.replace(c.at, c.row);
        const Response r = upsert("customers", batch, owner);
        EXPECT_EQ(r.status, c.status) << c.fault << ' ' << r.body.constData();
        EXPECT_EQ(r.code(), QString::fromLatin1(c.code)) << c.fault;
        const QString hint = r.json.object().value("hint").toString();
        // One arg() fills both places marked %1, as index and id number are equal: 137 gives index
        // 137 and id "c137".
        EXPECT_TRUE(
            hint.startsWith(QStringLiteral("the row at index %1 of 250 (id \"c%1\")").arg(c.at)))
            << c.fault << ' ' << qPrintable(hint);
        // Zero also covers the 249 good rows, those before the bad one included.
        EXPECT_EQ(dump("customers").size(), 0) << c.fault << ": part of a refused batch written";

        // Without the row named, the rest goes through at once.
        batch.removeAt(c.at);
        const Response rest = upsert("customers", batch, owner);
        ASSERT_EQ(rest.status, 201) << c.fault << ' ' << rest.body.constData();
        EXPECT_EQ(rest.rows().size(), 249);
        // Empties the table for the next case, whose check for zero rows would otherwise count
        // these 249.
        ASSERT_TRUE(db().run("DELETE FROM customers"));
    }
}

// The REST and storage interfaces answer as the hosted API does, through real HTTP: query
// strings decoded as forms, counts and ranges, the row cap, column defaults on request, the
// error codes clients match on and the storage routes that are not served.

#include "backend_fixture.h"

#include <QJsonArray>

using namespace kpb;
using namespace kpb::test;

namespace {

// The user and business ids match the seedShop call each test makes, so a test using these rows
// must seed shop B with that owner. customer_type is left out on purpose of the row, and the
// column default test depends on its absence.
QJsonObject customer(const QString &id, const QString &name)
{
    return row({ { "id", id }, { "user_id", "owner" }, { "business_id", "B" }, { "name", name },
        { "updated_at", "2025-01-31T09:15:02.000Z" },
        { "created_at", "2025-01-31T09:15:02.000Z" } });
}

// Sorting makes the comparison independent of the order rows arrive in, so the expected lists must
// be written in ascending order.
QStringList idsOf(const Response &r)
{
    QStringList ids;
    for (const QJsonValue &v : r.rows())
        ids.append(v.toObject().value("id").toString());
    ids.sort();
    return ids;
}

} // namespace

// c1 and c2 differ only in a space against a plus, so a wrongly decoded filter returns the other
// row instead of merely finding nothing.
TEST_F(BackendTest, APlusInAQueryStringIsASpaceInEveryFilterForm)
{
    seedShop("B", "owner", "staff");
    seed("customers",
        { customer("c1", "A B"), customer("c2", "A+B"), customer("c3", "Ayşe Yılmaz") });
    const QByteArray owner = tokenFor("owner");
    struct Case
    {
        const char *query;
        QStringList ids;
    };
    // A bare + must become a space before the filter is parsed, while %2B survives as a literal
    // plus: eq.A+B looks for "A B" and finds c1, eq.A%2BB looks for "A+B" and finds c2. Quotes
    // (%22) do not protect a plus, so the quoted form also finds c1. In the like case the pattern
    // becomes "A " followed by the wildcard, which c2 does not match.
    const QList<Case> cases {
        { "name=eq.A+B", { "c1" } },
        { "name=eq.A%2BB", { "c2" } },
        { "name=eq.A%20B", { "c1" } },
        { "name=in.(A+B,Ay%C5%9Fe+Y%C4%B1lmaz)", { "c1", "c3" } },
        { "name=in.(%22A+B%22)", { "c1" } },
        { "or=(name.eq.A+B,name.eq.A%2BB)", { "c1", "c2" } },
        { "and=(name.eq.Ay%C5%9Fe+Y%C4%B1lmaz,id.eq.c3)", { "c3" } },
        { "name=like.A+*", { "c1" } },
    };
    for (const Case &c : cases) {
        const Response r = get(QStringLiteral("/rest/v1/customers?select=id&") + c.query, owner);
        // The assert ends the test at the first refused query, since an error body has no ids
        // worth comparing.
        ASSERT_EQ(r.status, 200) << c.query << ' ' << r.body.constData();
        EXPECT_EQ(idsOf(r), c.ids) << c.query;
    }
}

TEST_F(BackendTest, CountsAndRangesAnswerInContentRange)
{
    seedShop("B", "owner", "staff");
    seed("customers",
        { customer("c1", "Bir"), customer("c2", "İki"), customer("c3", "Üç"),
            customer("c4", "Dört") });
    const QByteArray owner = tokenFor("owner");
    struct Case
    {
        QByteArray method;
        const char *query;
        QByteArray prefer;
        int status;
        QByteArray range;
    };
    // Ranges are zero-based and inclusive, so offset=1 with limit=2 gives 1-2. With a count asked
    // for, the total follows the slash and the status is 206 when the window holds fewer rows than
    // that total. Without one the total is * and the status stays 200. An answer that carries no
    // rows, whether from an empty match or a HEAD, has * in place of the window.
    const QList<Case> cases {
        { "GET", "&limit=2", "count=exact", 206, "0-1/4" },
        { "GET", "", "count=exact", 200, "0-3/4" },
        { "GET", "&offset=1&limit=2", "count=exact", 206, "1-2/4" },
        { "GET", "&offset=1&limit=2", "", 200, "1-2/*" },
        { "GET", "&id=eq.none", "count=planned", 200, "*/0" },
        { "GET", "&limit=1", "count=estimated", 206, "0-0/4" },
        { "HEAD", "", "count=exact", 200, "*/4" },
        // A window that begins past the counted end cannot be given.
        { "GET", "&offset=9&limit=2", "count=exact", 416, "*/4" },
    };
    for (const Case &c : cases) {
        // order=id keeps the windows repeatable, and an empty prefer sends no Prefer header at all
        // instead of an empty one.
        const Response r = call(c.method,
            QStringLiteral("/rest/v1/customers?select=id&order=id") + c.query, {}, owner,
            c.prefer.isEmpty() ? QList<QPair<QByteArray, QByteArray>> {}
                               : QList<QPair<QByteArray, QByteArray>> { { "Prefer", c.prefer } });
        EXPECT_EQ(r.status, c.status) << c.method.constData() << c.query << r.body.constData();
        EXPECT_EQ(r.headers.value("content-range"), c.range)
            << c.method.constData() << c.query << ' ' << c.prefer.constData();
    }
    // The loop above compares only status and range, so the error code for a window past the end
    // is checked here, this time with an offset and no limit.
    const Response past = call(
        "GET", "/rest/v1/customers?select=id&offset=9", {}, owner, { { "Prefer", "count=exact" } });
    EXPECT_EQ(past.code(), QStringLiteral("PGRST103")) << past.body.constData();
    // Rows come as JSON only; a caller asking for CSV is told so, not handed JSON.
    const Response csv
        = call("GET", "/rest/v1/customers?select=id", {}, owner, { { "Accept", "text/csv" } });
    EXPECT_EQ(csv.status, 406);
    EXPECT_EQ(csv.code(), QStringLiteral("PGRST107"));
    // The older range form: a Range header in place of offset and limit.
    const Response ranged = call("GET", "/rest/v1/customers?select=id&order=id", {}, owner,
        { { "Range", "2-3" }, { "Range-Unit", "items" } });
    // Range 2-3 also counts from zero and includes both ends, so it picks the third and fourth
    // rows. No count was asked for, hence the * as total.
    EXPECT_EQ(idsOf(ranged), QStringList({ "c3", "c4" }));
    EXPECT_EQ(ranged.headers.value("content-range"), QByteArray("2-3/*"));
}

TEST_F(BackendTest, AReadAnswersAtMostAThousandRows)
{
    seedShop("B", "owner", "staff");
    // Padding to four digits makes text order equal numeric order, c0001 to c1005. Unpadded, c10
    // would sort before c2 and the offset check at the end would meet a different row.
    db().exec("INSERT INTO customers (id, user_id, business_id, name)"
              " SELECT 'c' || lpad(i::text, 4, '0'), 'owner', 'B', 'Müşteri ' || i"
              "   FROM generate_series(1, 1005) i");
    const QByteArray owner = tokenFor("owner");
    const Response all = call(
        "GET", "/rest/v1/customers?select=id&order=id", {}, owner, { { "Prefer", "count=exact" } });
    ASSERT_EQ(all.rows().size(), 1000);
    EXPECT_EQ(all.headers.value("content-range"), QByteArray("0-999/1005"));
    // The request sets no limit, yet the answer is partial because the cap cut 1005 rows to 1000.
    EXPECT_EQ(all.status, 206);
    // A limit above the cap is lowered to it, not refused.
    EXPECT_EQ(get("/rest/v1/customers?select=id&limit=5000", owner).rows().size(), 1000);
    // Skipping c0001 to c1000 leaves c1001 to c1005, so rows beyond the cap stay reachable by
    // paging.
    const Response rest = get("/rest/v1/customers?select=id&order=id&offset=1000", owner);
    ASSERT_EQ(rest.rows().size(), 5);
    EXPECT_EQ(rest.rows()[0].toObject().value("id").toString(), QStringLiteral("c1001"));
}

TEST_F(BackendTest, MissingDefaultGivesLeftOutKeysTheirColumnDefault)
{
    seedShop("B", "owner", "staff");
    const QByteArray owner = tokenFor("owner");
    // One row carries customer_type and the other lacks it, so a single insert has to handle both
    // a given value and a left-out key.
    QJsonObject withType = customer("c1", "Tüzel");
    withType.insert("customer_type", "corporate");
    const QJsonArray rows { withType, customer("c2", "Bireysel") };
    const QByteArray body = QJsonDocument(rows).toJson(QJsonDocument::Compact);

    // Without the preference a left-out key is written as null, which the column refuses.
    const Response plain = call("POST", "/rest/v1/customers", body, owner);
    // The refusal must cover the whole array: the first pass of the loop below posts the same ids
    // without merging and expects 201, so c1 may not remain from this attempt. 23502 is
    // PostgreSQL's not-null violation.
    EXPECT_EQ(plain.status, 400) << plain.body.constData();
    EXPECT_EQ(plain.code(), QStringLiteral("23502"));

    for (const QByteArray &prefer : { QByteArray("missing=default,return=representation"),
             QByteArray("resolution=merge-duplicates,missing=default,return=representation") }) {
        // customer_type is named in columns although c2 has no such key, which is exactly the gap
        // the default has to fill.
        const Response r = call("POST", "/rest/v1/customers?columns=id,name,customer_type", body,
            owner, { { "Prefer", prefer } });
        ASSERT_EQ(r.status, 201) << prefer.constData() << r.body.constData();
        EXPECT_EQ(r.rows().size(), 2);
        // The checks by index rely on the dump listing c1 before c2.
        const QJsonArray stored = dump("customers");
        ASSERT_EQ(stored.size(), 2);
        EXPECT_EQ(stored[0].toObject().value("customer_type").toString(), "corporate");
        EXPECT_EQ(stored[1].toObject().value("customer_type").toString(), "individual");
        // Clearing both rows makes the merge-duplicates pass insert afresh. Had they stayed, it
        // would meet rows that already hold "individual", and the check would prove nothing about
        // defaults.
        db().exec("DELETE FROM customers WHERE id IN ('c1', 'c2')");
    }
}

TEST_F(BackendTest, AnUnknownColumnInABodyIsPgrst204)
{
    seedShop("B", "owner", "staff");
    const QByteArray owner = tokenFor("owner");
    // Apart from nickname the object is an ordinary customer, so the unknown key is what the
    // refusal must name.
    QJsonObject bad = customer("c1", "Ayşe");
    bad.insert("nickname", "A");
    const Response insert = call(
        "POST", "/rest/v1/customers", QJsonDocument(bad).toJson(QJsonDocument::Compact), owner);
    EXPECT_EQ(insert.status, 400);
    EXPECT_EQ(insert.code(), QStringLiteral("PGRST204"));
    EXPECT_TRUE(insert.json.object().value("message").toString().contains("nickname"));
    // The insert was refused, so no c1 exists here; the error has to come from checking the body's
    // keys, not from changing a row.
    const Response update
        = call("PATCH", "/rest/v1/customers?id=eq.c1", R"({"nickname":"A"})", owner);
    EXPECT_EQ(update.code(), QStringLiteral("PGRST204"));
    // A filter naming an unknown column stays the database's own code, as the hosted API has it.
    EXPECT_EQ(get("/rest/v1/customers?nickname=eq.A", owner).code(), QStringLiteral("42703"));
}

TEST_F(BackendTest, StorageRoutesNotServedAnswerNoSuchRoute)
{
    seedShop("B", "owner", "staff");
    const QByteArray owner = tokenFor("owner");
    struct Case
    {
        QByteArray method;
        const char *path;
    };
    const QList<Case> cases {
        { "POST", "list/products" },
        { "POST", "sign/products/B/a.png" },
        { "GET", "sign/products/B/a.png" },
        { "POST", "move" },
        { "POST", "copy" },
        { "POST", "upload/sign/products/B/a.png" },
        { "POST", "public/products/B/a.png" },
    };
    // The owner's token goes with each request, so a 404 is not about missing sign-in. Comparing
    // the message as well tells an unserved route from a 404 for an object that does not exist.
    for (const Case &c : cases) {
        const Response r = call(
            c.method, QStringLiteral("/storage/v1/object/") + c.path, R"({"prefix":"B"})", owner);
        EXPECT_EQ(r.status, 404) << c.method.constData() << ' ' << c.path;
        EXPECT_EQ(r.json.object().value("message").toString(), QStringLiteral("no such route"))
            << c.path << ' ' << r.body.constData();
    }
}

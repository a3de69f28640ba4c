// The client's REST, procedure and function calls against a real gateway: every filter form the
// app uses, values that could break a filter's syntax, writes, the two error shapes and the
// failure without a connection.

#include "client_fixture.h"

#include "core/result.h"
#include "support/await_task.h"

#include <QJsonArray>

using namespace kp;
using namespace kp::test;
using kpb::test::row;

namespace {

// Seeds one account, one business and four products through the fixture, signs a client in, and
// checks what its calls answer. The select helper turns a filter list into a products request, and
// ids makes the answer comparable. Writes are also checked through dump, which does not rely on
// the client's own answer. Faults are scripted with addFault before the call that has to meet
// them. The test without a connection uses the plain fixture, so it skips the seeding and the
// sign-in. kTricky packs a quote, comma, brackets, a backslash and URL separators into one name,
// so a single row exercises them together.
const QString kTricky = QStringLiteral("O\"Brien, (Ltd) [x] \\ a&b=c+d");

// Sorting makes the comparison independent of row order, which select does not request, so
// expected lists must be written in sorted order. A value that is not an array yields an empty
// list.
QStringList ids(const QJsonValue &rows)
{
    QStringList out;
    for (const QJsonValue &r : rows.toArray())
        out << r.toObject().value("id").toString();
    out.sort();
    return out;
}

} // namespace

class RestClientTest : public ClientTest
{
protected:
    // The account comes first because its id goes into the seeded rows, then the business that the
    // products name as "B", and last the sign-in. A fatal failure here keeps the test body from
    // running, so the tests may rely on m_client being signed in.
    void SetUp() override
    {
        ClientTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the seeding would go on after a failed start.
        if (HasFatalFailure())
            return;
        m_user = account("rest@example.com");
        ASSERT_FALSE(m_user.isEmpty());
        seed("businesses", { row({ { "id", "B" }, { "user_id", m_user }, { "name", "Dükkan" } }) });
        QJsonArray products;
        // The names of p2, p3 and p4 are pieces of kTricky, so a filter value cut at a comma or
        // bracket could select one of them instead of p1. The prices rise in steps of 5, which
        // puts 10 exactly on p2 and separates gt from gte and lt from lte.
        const QList<QPair<QString, QPair<QString, double>>> items {
            { "p1", { kTricky, 5 } },
            { "p2", { "O\"Brien", 10 } },
            { "p3", { "(Ltd) [x]", 15 } },
            { "p4", { "O\"Brien, (Ltd)", 20 } },
        };
        for (const auto &[id, v] : items)
            products.append(row({ { "id", id }, { "user_id", m_user }, { "business_id", "B" },
                { "name", v.first }, { "sale_price", v.second }, { "discount_price", v.second },
                { "purchase_price", 1 } }));
        seed("products", products);
        m_client = makeClient();
        const auto signedIn
            = awaitTask(m_client->signInWithPassword({ "rest@example.com", {} }, kPassword));
        ASSERT_TRUE(signedIn.isSuccess()) << qPrintable(signedIn.failure().toString());
    }

    // Filters in the list are combined with "and"; an empty list reads the table unfiltered.
    Result<QJsonValue> select(QList<RestFilter> filters)
    {
        RestRequest r;
        r.table = "products";
        r.columns = "id,name,sale_price";
        r.filters = std::move(filters);
        return awaitTask(m_client->rest(r));
    }

    QString m_user;
    // GoogleTest builds a new fixture object for each test, so neither the client nor its session
    // carries over from one test to the next.
    std::unique_ptr<HttpBackendClient> m_client;
};

// The cases only read, so they share the four seeded rows and their order does not matter.
TEST_F(RestClientTest, EveryFilterFormSelectsExactlyItsRows)
{
    struct Case
    {
        const char *name;
        QList<RestFilter> filters;
        QStringList expected;
    };
    // In "or holding and", the inner group keeps p2 because its name matches and 10 is below 11,
    // and the in filter adds p3. In "two filters", a price above 5 leaves p2, p3 and p4, and the
    // neq then removes p3. The is null case expects all four rows because the seed leaves
    // deleted_at out.
    const QList<Case> cases {
        { "eq with quote, comma, brackets", { { "name", "eq", kTricky } }, { "p1" } },
        { "neq", { { "name", "neq", kTricky } }, { "p2", "p3", "p4" } },
        { "gt", { { "sale_price", "gt", 10 } }, { "p3", "p4" } },
        { "gte", { { "sale_price", "gte", 10 } }, { "p2", "p3", "p4" } },
        { "lt", { { "sale_price", "lt", 10 } }, { "p1" } },
        { "lte", { { "sale_price", "lte", 10 } }, { "p1", "p2" } },
        { "in with the tricky value", { { "name", "in", QJsonArray { kTricky, "nothing" } } },
            { "p1" } },
        { "in with near misses", { { "name", "in", QJsonArray { "O\"Brien", "(Ltd) [x]" } } },
            { "p2", "p3" } },
        { "is null", { { "deleted_at", "is", QJsonValue() } }, { "p1", "p2", "p3", "p4" } },
        { "or with the tricky value",
            { restAnyOf({ { "name", "eq", kTricky }, { "sale_price", "gte", 20 } }) },
            { "p1", "p4" } },
        { "or holding and",
            { restAnyOf({ restAllOf({ { "name", "eq", "O\"Brien" }, { "sale_price", "lt", 11 } }),
                { "name", "in", QJsonArray { "(Ltd) [x]" } } }) },
            { "p2", "p3" } },
        { "two filters are both required",
            { { "sale_price", "gt", 5 }, { "name", "neq", "(Ltd) [x]" } }, { "p2", "p4" } },
    };
    for (const Case &c : cases) {
        const Result<QJsonValue> rows = select(c.filters);
        // A failed request has no rows to compare, so the test stops here with the case name. A
        // wrong selection below is merely recorded, and the remaining cases still run.
        ASSERT_TRUE(rows.isSuccess()) << c.name << ": " << qPrintable(rows.failure().toString());
        EXPECT_EQ(ids(rows.value()), c.expected) << c.name;
    }
}

TEST_F(RestClientTest, OrderNullsLastAndLimit)
{
    // p5 is the one row without a discount price. With it the table holds five products, the same
    // number as the first limit, so that limit cuts nothing off.
    seed("products",
        { row({ { "id", "p5" }, { "user_id", m_user }, { "business_id", "B" }, { "name", "Boş" },
            { "sale_price", 1 }, { "discount_price", QJsonValue() }, { "purchase_price", 1 } }) });
    RestRequest r;
    r.table = "products";
    r.columns = "id";
    r.orderBy = "discount_price";
    r.ascending = false;
    r.nullsLast = true;
    r.limit = 5;
    const auto all = awaitTask(m_client->rest(r));
    ASSERT_TRUE(all.isSuccess()) << qPrintable(all.failure().toString());
    // The ids are collected in the order received, because the ids helper would sort away the very
    // thing under test. Descending prices 20, 15, 10, 5 give p4 to p1, and the null comes last.
    QStringList order;
    for (const QJsonValue &v : all.value().toArray())
        order << v.toObject().value("id").toString();
    EXPECT_EQ(order, QStringList({ "p4", "p3", "p2", "p1", "p5" }));

    // With nulls first, p5 moves from the end to the front. It can appear among two rows only if
    // the backend sorts before it applies the limit.
    r.nullsLast = false;
    r.limit = 2;
    const auto firstTwo = awaitTask(m_client->rest(r));
    ASSERT_TRUE(firstTwo.isSuccess());
    EXPECT_EQ(firstTwo.value().toArray().size(), 2);
    EXPECT_EQ(firstTwo.value().toArray()[0].toObject().value("id").toString(), "p5");
}

// The steps build on each other: the upsert needs the inserted c1 to clash with, and the update
// and delete then work on that same row.
TEST_F(RestClientTest, WritesReturnTheirRows)
{
    RestRequest insert;
    insert.method = RestRequest::Method::Insert;
    insert.table = "customers";
    insert.body = row(
        { { "id", "c1" }, { "user_id", m_user }, { "business_id", "B" }, { "name", kTricky } });
    const auto inserted = awaitTask(m_client->rest(insert));
    ASSERT_TRUE(inserted.isSuccess()) << qPrintable(inserted.failure().toString());
    ASSERT_EQ(inserted.value().toArray().size(), 1);
    EXPECT_EQ(inserted.value().toArray()[0].toObject().value("name").toString(), kTricky);

    // The copy keeps the table name; method, conflict column and body are replaced. Since id "c1"
    // already exists, the upsert must overwrite that row, so the dump still holds one customer,
    // now named "Yeni".
    RestRequest upsert = insert;
    upsert.method = RestRequest::Method::Upsert;
    upsert.onConflict = "id";
    upsert.body = row(
        { { "id", "c1" }, { "user_id", m_user }, { "business_id", "B" }, { "name", "Yeni" } });
    const auto upserted = awaitTask(m_client->rest(upsert));
    ASSERT_TRUE(upserted.isSuccess()) << qPrintable(upserted.failure().toString());
    EXPECT_EQ(dump("customers").size(), 1);
    EXPECT_EQ(dump("customers")[0].toObject().value("name").toString(), "Yeni");

    RestRequest update;
    update.method = RestRequest::Method::Update;
    update.table = "customers";
    update.filters = { { "id", "eq", "c1" } };
    update.body = QJsonObject { { "name", "Güncel" } };
    const auto updated = awaitTask(m_client->rest(update));
    ASSERT_TRUE(updated.isSuccess()) << qPrintable(updated.failure().toString());
    EXPECT_EQ(updated.value().toArray()[0].toObject().value("name").toString(), "Güncel");

    RestRequest remove;
    remove.method = RestRequest::Method::Delete;
    remove.table = "customers";
    remove.filters = { { "id", "eq", "c1" } };
    const auto removed = awaitTask(m_client->rest(remove));
    ASSERT_TRUE(removed.isSuccess()) << qPrintable(removed.failure().toString());
    EXPECT_TRUE(dump("customers").isEmpty());
}

TEST_F(RestClientTest, RestErrorAndFunctionErrorAreToldApart)
{
    RestRequest insert;
    insert.method = RestRequest::Method::Insert;
    insert.table = "customers";
    insert.body = row({ { "id", "secret-id-77" }, { "user_id", m_user }, { "business_id", "B" },
        { "name", "A" } });
    // The same request is sent twice, and this first one has to succeed so that the next fails on
    // the repeated id and not for another reason.
    ASSERT_TRUE(awaitTask(m_client->rest(insert)).isSuccess());
    const auto duplicate = awaitTask(m_client->rest(insert));
    ASSERT_TRUE(duplicate.isFailure());
    EXPECT_EQ(duplicate.failure().kind(), FailureKind::Remote);
    EXPECT_EQ(duplicate.failure().code(), QString("23505"));
    EXPECT_FALSE(duplicate.failure().message().isEmpty());
    // The details name the clashing key; they stay out of the failure.
    EXPECT_FALSE(duplicate.failure().toString().contains("secret-id-77"));
    EXPECT_FALSE(duplicate.failure().cause().toString().contains("secret-id-77"));

    const auto unknownProcedure = awaitTask(m_client->rpc("yok_boyle_bir_islem", {}));
    ASSERT_TRUE(unknownProcedure.isFailure());
    EXPECT_EQ(unknownProcedure.failure().kind(), FailureKind::Remote);
    // The code is optional, and value_or turns a missing one into an empty text that fails the
    // prefix check. The prefix marks an error raised by the REST layer, unlike the database code
    // above.
    EXPECT_TRUE(unknownProcedure.failure().code().value_or("").startsWith("PGRST"));

    // A function's error status is an answer: status and details for the caller to read.
    const auto refused
        = awaitTask(m_client->invokeFunction("telefon-sifre-sifirla", QJsonArray {}));
    ASSERT_TRUE(refused.isSuccess()) << qPrintable(refused.failure().toString());
    EXPECT_EQ(refused.value().status, 400);
    EXPECT_FALSE(refused.value().isOk());
    EXPECT_EQ(refused.value().data.toObject().value("durum").toString(), "gecersiz_istek");

    // An unknown function name is also an answer: the result is a success that carries 404, so a
    // caller has to look at the status as well.
    const auto missing = awaitTask(m_client->invokeFunction("yok-boyle", QJsonObject {}));
    ASSERT_TRUE(missing.isSuccess());
    EXPECT_EQ(missing.value().status, 404);
    EXPECT_EQ(missing.value().data.toObject().value("code").toString(), "NOT_FOUND");
}

TEST_F(RestClientTest, ProcedureAnswersAreParsed)
{
    // A scripted procedure answer of each JSON shape reaches the caller as that shape.
    const QList<QJsonValue> answers { QJsonObject { { "durum", "tamam" } }, QJsonArray { 1, 2 },
        QJsonValue(42), QJsonValue("metin") };
    for (const QJsonValue &answer : answers) {
        // The scripted body is sent as given: scalars as their JSON text.
        const QJsonValue body = answer.isString() ? QJsonValue("\"metin\"")
            : answer.isDouble()                   ? QJsonValue("42")
                                                  : answer;
        // A fault without a times entry serves one call, so each round scripts its own.
        addFault({ { "target", "rpc:urun_onerisi_barkod" }, { "status", 200 }, { "body", body } });
        const auto r = awaitTask(m_client->rpc("urun_onerisi_barkod", { { "p_barkod", "1" } }));
        ASSERT_TRUE(r.isSuccess()) << qPrintable(r.failure().toString());
        // QJsonValue compares type as well as value, so the number 42 would not equal the text
        // "42". For the string, the quotes sent in the body must be gone.
        EXPECT_EQ(r.value(), answer);
    }
}

TEST_F(ClientTest, NoConnectionIsTheOfflineFailure)
{
    auto client = makeClient(refusedPortUrl());
    // Bounds each call to five seconds in case the refusal does not come at once.
    client->setRequestTimeoutMs(5000);
    RestRequest r;
    r.table = "products";
    // Each lambda is called on the spot, so the four calls run one after another and the list
    // holds their failures. Sign-in is included because it must report a lost connection as
    // Offline, not as a refused login.
    const QList<AppException> failures {
        [&] { return awaitTask(client->rest(r)).failure(); }(),
        [&] { return awaitTask(client->rpc("x", {})).failure(); }(),
        [&] { return awaitTask(client->invokeFunction("x", QJsonObject {})).failure(); }(),
        [&] {
            return awaitTask(client->signInWithPassword({ "a@b.c", {} }, "p")).failure();
        }(),
    };
    for (const AppException &f : failures) {
        EXPECT_EQ(f.kind(), FailureKind::Offline) << qPrintable(f.toString());
        // The app's offline rule reads the error text.
        EXPECT_EQ(failureFromRemoteError("x", f.cause().toString(), "Çevrimdışı").kind(),
            FailureKind::Offline)
            << qPrintable(f.cause().toString());
    }
}

// The scripted drops must be used up by the first select; one left over would hit the second
// select, which has to succeed.
TEST_F(RestClientTest, AConnectionDroppedMidCallIsOfflineToo)
{
    // Qt sends a read once more on its own when the connection closes before any answer, so
    // both attempts are dropped.
    addFault({ { "target", "table:products" }, { "drop", true }, { "times", 2 } });
    const auto r = select({});
    ASSERT_TRUE(r.isFailure());
    EXPECT_EQ(r.failure().kind(), FailureKind::Offline);
    // The next call goes through again.
    EXPECT_TRUE(select({}).isSuccess());
}

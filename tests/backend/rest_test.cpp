// The REST interface through real HTTP over a real PostgreSQL: upserts, paging, row rules,
// error mapping, faults, the request log and bad input.

#include "backend_fixture.h"

#include <QJsonArray>
#include <QUrl>

using namespace kpb;
using namespace kpb::test;

namespace {

// The two timestamps are fixed and equal for every customer built here, so tests about order
// depend on the stamp the server sets, not on these values. A default QJsonValue is JSON null, so
// deleted_at is sent as an explicit null.
QJsonObject customer(
    const QString &id, const QString &business, const QString &user, const QString &name)
{
    return row({ { "id", id }, { "user_id", user }, { "business_id", business }, { "name", name },
        { "updated_at", "2025-01-31T09:15:02.000Z" }, { "created_at", "2025-01-31T09:15:02.000Z" },
        { "deleted_at", QJsonValue() } });
}

// The listed signs keep their plain form because they are the query's own syntax; quotes, spaces,
// colons, plus signs and non-ASCII letters are escaped. For example (id.eq."a b") becomes
// (id.eq.%22a%20b%22). The result is pure ASCII, so fromLatin1 loses nothing.
QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "=,()."));
}

} // namespace

TEST_F(BackendTest, MergeUpsertInsertsThenUpdatesTheSameRowAndRestampsAChange)
{
    seedShop("B", "owner", "staff");
    const QByteArray owner = tokenFor("owner");

    const Response first = upsert("customers", customer("c1", "B", "owner", "Ayşe"), owner);
    ASSERT_EQ(first.status, 201) << first.body.constData();
    ASSERT_EQ(first.rows().size(), 1);
    const QString firstStamp = first.rows()[0].toObject().value("server_updated_at").toString();
    EXPECT_FALSE(firstStamp.isEmpty());

    // Same id with a longer name, so the merge has to update the row. Insert and update both
    // answer 201, so the status cannot tell them apart; the changed name and the single row in the
    // dump do.
    const Response second = upsert("customers", customer("c1", "B", "owner", "Ayşe Yılmaz"), owner);
    ASSERT_EQ(second.status, 201) << second.body.constData();
    const QJsonObject updated = second.rows()[0].toObject();
    EXPECT_EQ(updated.value("name").toString(), QStringLiteral("Ayşe Yılmaz"));
    // The stamps are compared as text. That agrees with time order only while they share one
    // fixed-width layout with the largest unit first.
    EXPECT_GT(updated.value("server_updated_at").toString(), firstStamp);
    EXPECT_EQ(dump("customers").size(), 1);

    // The stamp is the server's own: a value a caller sends is overwritten. A write that
    // changes nothing keeps the row's version; one that changes it gets a new one.
    QJsonObject forged = customer("c1", "B", "owner", "Ayşe Yılmaz");
    // A year far beyond a real stamp makes a copied value show up: it would break the equality
    // below and, after the phone change, the upper bound.
    forged.insert("server_updated_at", "2999-01-01T00:00:00Z");
    const Response same = upsert("customers", forged, owner);
    ASSERT_EQ(same.status, 201) << same.body.constData();
    EXPECT_EQ(same.rows()[0].toObject().value("server_updated_at").toString(),
        updated.value("server_updated_at").toString());
    // The forged stamp is still in the body, so this write shows that a real change gets the
    // server's stamp too, not the caller's.
    forged.insert("phone", "05321112233");
    const Response third = upsert("customers", forged, owner);
    ASSERT_EQ(third.status, 201) << third.body.constData();
    const QString thirdStamp = third.rows()[0].toObject().value("server_updated_at").toString();
    EXPECT_GT(thirdStamp, updated.value("server_updated_at").toString());
    EXPECT_LT(thirdStamp, QStringLiteral("2999"));

    // Without the merge preference the same key is a conflict.
    const Response plain = call("POST", "/rest/v1/customers",
        QJsonDocument(customer("c1", "B", "owner", "X")).toJson(), owner);
    // 23505 is PostgreSQL's unique violation. The name checked next shows that the refused insert
    // did not touch the stored row.
    EXPECT_EQ(plain.status, 409);
    EXPECT_EQ(plain.code(), QStringLiteral("23505"));
    EXPECT_EQ(
        dump("customers")[0].toObject().value("name").toString(), QStringLiteral("Ayşe Yılmaz"));
}

TEST_F(BackendTest, KeysetPagesWithTheOrFormVisitEveryRowOnce)
{
    // Eight rows in pages of three: c0 to c2, then c3 to c5, then c6 and x. The last page holds
    // two rows, fewer than the limit, and ends the walk.
    seedShop("B", "owner", "staff");
    QJsonArray rows;
    for (int i = 0; i < 7; ++i)
        rows.append(customer(
            QStringLiteral("c%1").arg(i), "B", "owner", QStringLiteral("Müşteri %1").arg(i)));
    seed("customers", rows); // one transaction: stamps strictly increase row by row
    seed("customers", { customer("x", "B", "owner", "Later") });

    const QByteArray token = tokenFor("staff");
    QStringList seen;
    // Earlier than the stamps of the seeded rows, so the first page starts at the very beginning.
    QString cursor = "1970-01-01T00:00:00.000Z";
    QString lastId;
    // Three rounds are enough; the bound of ten keeps a cursor that fails to advance from looping
    // for ever.
    for (int page = 0; page < 10; ++page) {
        QString query = "/rest/v1/customers?select=id,server_updated_at&business_id=eq.B";
        // No id is known before the first page, so a plain lower bound will do. Later pages ask
        // for a later stamp, or the same stamp with a greater id. A stamp alone would repeat or
        // skip rows that share one across a page border.
        if (lastId.isEmpty())
            query += "&server_updated_at=gte." + encoded(cursor);
        else
            query += "&or="
                + encoded(QStringLiteral(
                    "(server_updated_at.gt.\"%1\",and(server_updated_at.eq.\"%1\",id.gt.\"%2\"))")
                              .arg(cursor, lastId));
        // The order must use the same two columns, in the same sequence, as the cursor condition.
        // Otherwise the last row of a page would not mark the point where the next one starts.
        query += "&order=server_updated_at.asc.nullslast,id.asc.nullslast&limit=3";
        const Response r = get(query, token);
        ASSERT_EQ(r.status, 200) << r.body.constData();
        for (const QJsonValue &v : r.rows())
            seen.append(v.toObject().value("id").toString());
        if (r.rows().size() < 3)
            break;
        const QJsonObject last = r.rows().last().toObject();
        // The stamp goes back as the text the server sent, without parsing, so no digits of its
        // precision are lost on the way to the next equality test.
        cursor = last.value("server_updated_at").toString();
        lastId = last.value("id").toString();
    }
    // Comparing the full list in order catches a skipped row, a repeated row and a wrong sequence
    // at once.
    EXPECT_EQ(seen, (QStringList { "c0", "c1", "c2", "c3", "c4", "c5", "c6", "x" }));
}

TEST_F(BackendTest, ProductCostsServeOwnersAndAdminsOnly)
{
    seedShop("B", "owner", "staff");
    seed("business_members",
        { row({ { "business_id", "B" }, { "user_id", "partner" }, { "role", "admin" } }) });
    struct Case
    {
        const char *user;
        int rows;
    };
    // Users without the right get 200 with an empty list, not an error: the row rules filter what
    // is read. The cost row and its price of 6 come from seedShop, as nothing in this test writes
    // a cost.
    for (const Case &c : { Case { "owner", 1 }, Case { "partner", 1 }, Case { "staff", 0 },
             Case { "stranger", 0 } }) {
        const Response r = get("/rest/v1/product_costs?business_id=eq.B", tokenFor(c.user));
        ASSERT_EQ(r.status, 200) << c.user << r.body.constData();
        ASSERT_EQ(r.rows().size(), c.rows) << c.user;
        if (c.rows == 1) {
            EXPECT_EQ(r.rows()[0].toObject().value("purchase_price").toDouble(), 6.0) << c.user;
        }
    }
}

TEST_F(BackendTest, StaffProductUpsertKeepsThePurchasePriceOwnerChangesIt)
{
    seedShop("B", "owner", "staff");
    // B-p1 is the product seedShop already stored, so this is an update. The price of 0 would wipe
    // out the stored 6 if a staff write were taken as sent.
    QJsonObject product = row({ { "id", "B-p1" }, { "user_id", "owner" }, { "business_id", "B" },
        { "name", "Çay 500 g" }, { "sale_price", 12 }, { "purchase_price", 0 } });
    const Response byStaff = upsert("products", product, tokenFor("staff"));
    ASSERT_EQ(byStaff.status, 201) << byStaff.body.constData();
    // Name and sale price come from the staff write while the purchase price stays at 6: the write
    // succeeds as a whole and just that column keeps its old value.
    QJsonObject stored = dump("products")[0].toObject();
    EXPECT_EQ(stored.value("name").toString(), QStringLiteral("Çay 500 g"));
    EXPECT_EQ(stored.value("sale_price").toDouble(), 12.0);
    EXPECT_EQ(stored.value("purchase_price").toDouble(), 6.0);

    product.insert("purchase_price", 7.5);
    ASSERT_EQ(upsert("products", product, tokenFor("owner")).status, 201);
    EXPECT_EQ(dump("products")[0].toObject().value("purchase_price").toDouble(), 7.5);
}

TEST_F(BackendTest, AForeignBusinessIsRefusedForWritesAndHiddenForReads)
{
    seedShop("B", "owner", "staff");
    // The caller is the owner of a second shop, with a valid token and rights of its own. The
    // refusals below therefore come from the rules on business B, not from a missing session.
    seedShop("C", "other", "otherstaff");
    seed("customers", { customer("cB", "B", "owner", "Ali") });
    const QByteArray stranger = tokenFor("other");

    const Response insert = upsert("customers", customer("new", "B", "other", "Sızma"), stranger);
    // The row carries the caller's own user_id, and that does not help: membership of the named
    // business decides. 42501 is PostgreSQL's code for insufficient privilege.
    EXPECT_EQ(insert.status, 403) << insert.body.constData();
    EXPECT_EQ(insert.code(), QStringLiteral("42501"));
    // Taking over an existing row by its id is refused the same way.
    const Response takeover
        = upsert("customers", customer("cB", "C", "other", "Ele geçir"), stranger);
    // The body names business C, where this caller may write, but the id belongs to a row of B.
    // The merge would have to update that hidden row, so checking just the new values would let it
    // through.
    EXPECT_EQ(takeover.status, 403) << takeover.body.constData();
    const Response patch = call("PATCH", "/rest/v1/customers?id=eq.cB", R"({"name":"X"})", stranger,
        { { "Prefer", "return=representation" } });
    // A hidden row does not match the filter, so the update touches nothing and succeeds with an
    // empty list. The Prefer header asks for the changed rows, which makes that emptiness visible.
    EXPECT_EQ(patch.status, 200);
    EXPECT_TRUE(patch.rows().isEmpty());
    const QJsonArray stored = dump("customers");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].toObject().value("name").toString(), QStringLiteral("Ali"));

    EXPECT_TRUE(get("/rest/v1/customers?business_id=eq.B", stranger).rows().isEmpty());
    EXPECT_TRUE(get("/rest/v1/businesses?id=eq.B", stranger).rows().isEmpty());
    // The same query finds the row for B's staff, so the empty answers above are the rules at work
    // and not a lack of data.
    EXPECT_EQ(get("/rest/v1/customers?business_id=eq.B", tokenFor("staff")).rows().size(), 1);
    // An anonymous caller sees nothing at all.
    const Response anon = get("/rest/v1/customers", {});
    EXPECT_EQ(anon.status, 200);
    EXPECT_TRUE(anon.rows().isEmpty());
}

TEST_F(BackendTest, InjectedFaultsAnswerAsToldThenTheTableServesAgain)
{
    seedShop("B", "owner", "staff");
    // No count is given, so the fault serves one call. The line break inside the raw string is
    // plain white space between JSON members.
    const Response added = call("POST", "/__control/faults",
        R"({"target":"table:customers","status":409,"code":"23503",
                                    "message":"insert or update violates foreign key constraint"})");
    ASSERT_EQ(added.status, 201) << added.body.constData();
    const QByteArray owner = tokenFor("owner");

    const Response faulted = upsert("customers", customer("c1", "B", "owner", "Ayşe"), owner);
    EXPECT_EQ(faulted.status, 409);
    EXPECT_EQ(faulted.code(), QStringLiteral("23503"));
    // The empty table shows that the faulted call was answered without carrying out the write.
    EXPECT_TRUE(dump("customers").isEmpty());

    EXPECT_EQ(upsert("customers", customer("c1", "B", "owner", "Ayşe"), owner).status, 201);

    // A dropped connection answers nothing (the client's own retries are dropped too); the
    // gateway goes on serving once the faults are cleared.
    ASSERT_EQ(
        call("POST", "/__control/faults", R"({"target":"rpc:hata_kaydet","drop":true,"times":5})")
            .status,
        201);
    // The connection closes without an HTTP answer, so there is no status to compare. Five drops
    // leave room for the client's own retries; those left over are deleted next, or they would hit
    // the following call.
    EXPECT_TRUE(
        call("POST", "/rest/v1/rpc/hata_kaydet", R"({"p_kayitlar":[]})", owner).networkError);
    ASSERT_EQ(call("DELETE", "/__control/faults").status, 200);
    EXPECT_EQ(
        call("POST", "/rest/v1/rpc/hata_kaydet", R"({"p_kayitlar":[{"e":"x"}]})", owner).status,
        200);

    // A delay alone holds the call back, then it is served normally; the log marks it.
    ASSERT_EQ(call("DELETE", "/__control/requests").status, 200);
    ASSERT_EQ(
        call("POST", "/__control/faults", R"({"target":"table:notes","delay_ms":300})").status,
        201);
    EXPECT_EQ(get("/rest/v1/notes?business_id=eq.B", owner).status, 200);
    const QJsonArray log = call("GET", "/__control/requests").rows();
    // The log was emptied before the delay fault was posted, yet it holds one entry, the notes
    // read: calls to the control routes are not recorded.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].toObject().value("faulted").toBool());
    EXPECT_GE(log[0].toObject().value("duration_ms").toInteger(), 300);
    // The delay fault was used up by that one read and has left the list.
    EXPECT_TRUE(call("GET", "/__control/faults").rows().isEmpty());
    // A malformed fault is refused.
    EXPECT_EQ(
        call("POST", "/__control/faults", R"({"target":"customers","status":409})").status, 400);

    // A real foreign-key failure maps the same way.
    const Response orphan = upsert("credits",
        row({ { "id", "k1" }, { "user_id", "owner" }, { "business_id", "B" },
            { "customer_id", "missing" }, { "total_amount", 5 } }),
        owner);
    // No customer has the id "missing", so the database itself raises this error. It gives the
    // same status and code as the fault at the top, so a client sees injected and real failures
    // alike.
    EXPECT_EQ(orphan.status, 409);
    EXPECT_EQ(orphan.code(), QStringLiteral("23503"));
}

TEST_F(BackendTest, TheRequestLogRecordsEveryCallWithItsCallerAndStatus)
{
    seedShop("B", "owner", "staff");
    ASSERT_EQ(call("DELETE", "/__control/requests").status, 200);
    get("/rest/v1/customers?business_id=eq.B", tokenFor("staff"));
    get("/rest/v1/no_such_table", tokenFor("staff"));
    const Response log = call("GET", "/__control/requests");
    ASSERT_EQ(log.status, 200);
    ASSERT_EQ(log.rows().size(), 2) << log.body.constData();
    // Entries come oldest first, so index 0 is the customers read and index 1 the unknown table.
    const QJsonObject first = log.rows()[0].toObject();
    EXPECT_EQ(first.value("method").toString(), QStringLiteral("GET"));
    // The path is logged without the query, and the query without its question mark. The user id
    // comes from the token's subject.
    EXPECT_EQ(first.value("path").toString(), QStringLiteral("/rest/v1/customers"));
    EXPECT_EQ(first.value("query").toString(), QStringLiteral("business_id=eq.B"));
    EXPECT_EQ(first.value("user_id").toString(), QStringLiteral("staff"));
    EXPECT_EQ(first.value("status").toInt(), 200);
    EXPECT_EQ(log.rows()[1].toObject().value("status").toInt(), 404);
    // The after parameter is exclusive: passing the last number seen returns just newer entries,
    // here none, so a reader can continue from where it stopped.
    const qint64 lastSeq = log.rows()[1].toObject().value("seq").toInteger();
    EXPECT_TRUE(
        call("GET", QStringLiteral("/__control/requests?after=%1").arg(lastSeq)).rows().isEmpty());
}

TEST_F(BackendTest, BadInputGetsAClearErrorWritesNothingAndTheGatewayKeepsServing)
{
    seedShop("B", "owner", "staff");
    const QByteArray owner = tokenFor("owner");
    // The token is well formed and claims to be the owner; just the signing key differs, so the
    // signature check alone has to refuse it.
    const QByteArray foreignToken
        = TokenKeys(QByteArray(48, 'z'))
              .sign(QJsonObject { { "sub", "owner" }, { "role", "authenticated" } });
    struct Case
    {
        const char *what;
        QByteArray method;
        QString path;
        QByteArray body;
        QByteArray token;
        int status;
        QString code;
    };
    // About 300 KiB of valid JSON, so the refusal is for size and not for syntax.
    const QByteArray big = "[{\"id\":\"" + QByteArray(300 * 1024, 'a') + "\"}]";
    // Apart from the two token cases, the cases use the owner's valid token, so a refusal comes
    // from the input and not from missing rights. Codes starting with PGRST have the PostgREST
    // form; the five-character ones are PostgreSQL SQLSTATE values, such as 22P02 for text that is
    // no number.
    const QList<Case> cases {
        { "malformed JSON", "POST", "/rest/v1/customers", "{\"id\": \"c1\",", owner, 400,
            "PGRST102" },
        { "body not an object", "POST", "/rest/v1/customers", "[1,2]", owner, 400, "PGRST102" },
        { "unknown table", "GET", "/rest/v1/musteriler", {}, owner, 404, "PGRST205" },
        { "unknown column in the body", "POST", "/rest/v1/customers",
            R"({"id":"c1","user_id":"owner","business_id":"B","name":"A","isim":"x"})", owner, 400,
            "PGRST204" },
        { "unknown column in a filter", "GET", "/rest/v1/customers?isim=eq.x", {}, owner, 400,
            "42703" },
        { "unknown column in select", "GET", "/rest/v1/customers?select=id,pg_sleep", {}, owner,
            400, "42703" },
        { "unknown operator", "GET", "/rest/v1/customers?name=sleep.1", {}, owner, 400,
            "PGRST100" },
        { "text where a number belongs", "POST", "/rest/v1/customers",
            R"({"id":"c1","user_id":"owner","business_id":"B","name":"A","balance":"çok"})", owner,
            400, "22P02" },
        { "a required column missing", "POST", "/rest/v1/customers",
            R"({"id":"c1","user_id":"owner","business_id":"B"})", owner, 400, "23502" },
        { "oversized body", "POST", "/rest/v1/customers", big, owner, 413, "PGRST413" },
        { "token signed with another secret", "GET", "/rest/v1/customers", {}, foreignToken, 401,
            "PGRST301" },
        { "expired token", "GET", "/rest/v1/customers", {}, tokenFor("owner", -10), 401,
            "PGRST301" },
        { "update without a filter", "PATCH", "/rest/v1/customers", R"({"name":"x"})", owner, 400,
            "PGRST106" },
        { "unknown procedure", "POST", "/rest/v1/rpc/drop_everything", "{}", owner, 404,
            "PGRST202" },
        { "unknown procedure parameter", "POST", "/rest/v1/rpc/ekip_davet_talep_et",
            R"({"p_kod":"A","x":1})", owner, 404, "PGRST202" },
    };
    // The checks are EXPECT rather than ASSERT, so one failing case does not hide the ones after
    // it.
    for (const Case &c : cases) {
        const Response r = call(c.method, c.path, c.body, c.token);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.constData();
        EXPECT_EQ(r.code(), c.code) << c.what;
        EXPECT_FALSE(r.json.object().value("message").toString().isEmpty()) << c.what;
    }
    EXPECT_TRUE(dump("customers").isEmpty());

    // Quotes, commas and parentheses in values are values, never syntax.
    seed("customers", { customer("q", "B", "owner", "Ali \"Usta\", (Kasap)") });
    // Inside the or form the value stands in double quotes, with its own quotes escaped by a
    // backslash, so its comma and parentheses do not end the condition. The second condition
    // matches nothing, so the one row comes from the first.
    const Response quoted = get(
        "/rest/v1/customers?or=" + encoded("(name.eq.\"Ali \\\"Usta\\\", (Kasap)\",id.eq.none)"),
        owner);
    ASSERT_EQ(quoted.status, 200) << quoted.body.constData();
    ASSERT_EQ(quoted.rows().size(), 1);
    // In a plain filter everything after "eq." is the value, so the quotes here are ordinary
    // characters and need no escaping.
    const Response literal
        = get("/rest/v1/customers?name=eq." + encoded("Ali \"Usta\", (Kasap)"), owner);
    EXPECT_EQ(literal.rows().size(), 1) << literal.body.constData();
    // Pasted into SQL this text would match every row; compared as a name it matches none.
    const Response injection = get("/rest/v1/customers?name=eq." + encoded("x' OR '1'='1"), owner);
    EXPECT_EQ(injection.status, 200);
    EXPECT_TRUE(injection.rows().isEmpty());
    // The quoted "a,b" is one list element, not two. It matches nothing, while q is found.
    const Response list = get("/rest/v1/customers?id=in." + encoded("(\"q\",\"a,b\")"), owner);
    EXPECT_EQ(list.rows().size(), 1) << list.body.constData();

    EXPECT_EQ(get("/rest/v1/customers?business_id=eq.B", owner).rows().size(), 1);
}

TEST_F(BackendTest, TheControlRoutesExistOnlyWhenEnabled)
{
    auto plain = startGateway(false);
    ASSERT_TRUE(plain);
    // The same path answers 200 on the fixture's own gateway below, so these 404s come from the
    // switch and not from a wrong address.
    EXPECT_EQ(call("GET", "/__control/requests", {}, {}, {}, plain.get()).status, 404);
    EXPECT_EQ(call("POST", "/__control/seed", "[]", {}, {}, plain.get()).status, 404);
    EXPECT_EQ(call("GET", "/__control/requests").status, 200);
}

TEST_F(BackendTest, TwoGatewaysOverOneDatabaseServeTheSameRows)
{
    seedShop("B", "owner", "staff");
    auto other = startGateway(false);
    ASSERT_TRUE(other);
    // The row goes in through the fixture's gateway and is read through the second one, so the
    // database is the one place where they can meet.
    ASSERT_EQ(
        upsert("customers", customer("c1", "B", "owner", "Ayşe"), tokenFor("owner")).status, 201);
    // Tokens carry over: both gateways verify with the same secret.
    const Response r
        = call("GET", "/rest/v1/customers?id=eq.c1", {}, tokenFor("staff"), {}, other.get());
    ASSERT_EQ(r.status, 200) << r.body.constData();
    ASSERT_EQ(r.rows().size(), 1);
    EXPECT_EQ(r.rows()[0].toObject().value("name").toString(), QStringLiteral("Ayşe"));
}

TEST_F(BackendTest, ProductsShowPurchasePricesToOwnersAndAdminsOnlyEvenThroughFilters)
{
    seedShop("B", "owner", "staff");
    seed("business_members",
        { row({ { "business_id", "B" }, { "user_id", "partner" }, { "role", "admin" } }) });
    struct Case
    {
        const char *user;
        bool seesPrice;
    };
    for (const Case &c :
        { Case { "owner", true }, Case { "partner", true }, Case { "staff", false } }) {
        const QByteArray token = tokenFor(c.user);
        const Response all = get("/rest/v1/products?business_id=eq.B", token);
        ASSERT_EQ(all.rows().size(), 1) << c.user << all.body.constData();
        const QJsonValue price = all.rows()[0].toObject().value("purchase_price");
        EXPECT_EQ(price.isNull(), !c.seesPrice) << c.user;
        EXPECT_EQ(price.toDouble(), c.seesPrice ? 6.0 : 0.0) << c.user;
        // A filter or an order on the price cannot be used to guess it.
        const Response probe
            = get("/rest/v1/products?purchase_price=gt.5&order=purchase_price.desc", token);
        ASSERT_EQ(probe.status, 200) << probe.body.constData();
        // The stored price is 6, so an unmasked filter would match and tell staff that the price
        // is above 5. With the mask the comparison is against null, which is not true, and no row
        // comes back.
        EXPECT_EQ(probe.rows().size(), c.seesPrice ? 1 : 0) << c.user;
        // Nor the rows a write returns.
        const Response written = upsert("products",
            row({ { "id", "B-p1" }, { "user_id", "owner" }, { "business_id", "B" },
                { "name", "Çay" }, { "sale_price", 10 } }),
            token);
        ASSERT_EQ(written.status, 201) << written.body.constData();
        // The body leaves the price out, so what comes back is what the server holds for the row,
        // and it must pass through the same mask as a read.
        EXPECT_EQ(written.rows()[0].toObject().value("purchase_price").isNull(), !c.seesPrice)
            << c.user;
    }
    EXPECT_EQ(dump("products")[0].toObject().value("purchase_price").toDouble(), 6.0);
}

TEST_F(BackendTest, ReceiptUnitPricesOfOthersAreHiddenFromStaffAndKeptOnTheirWrites)
{
    seedShop("B", "owner", "staff");
    auto movement = [](const char *id, const char *user, const char *type, QJsonValue price) {
        return row({ { "id", id }, { "user_id", user }, { "business_id", "B" },
            { "product_id", "B-p1" }, { "movement_type", type }, { "quantity", 10 },
            { "converted_quantity", 10 }, { "unit_price", price } });
    };
    // The three rows differ in direction and in who recorded them; the incoming type appears in
    // both upper and lower case, and the rule has to treat both alike.
    seed("stock_movements",
        { movement("in-owner", "owner", "IN", 6), movement("in-staff", "staff", "in", 7),
            movement("out-owner", "owner", "OUT", 10) });
    struct Case
    {
        const char *user;
        const char *id;
        bool seesPrice;
    };
    // Staff see the price of their own receipt and of an outgoing movement. The one hidden from
    // them is the receipt somebody else recorded; the owner sees both receipts.
    for (const Case &c : { Case { "owner", "in-owner", true }, Case { "owner", "in-staff", true },
             Case { "staff", "in-owner", false }, Case { "staff", "in-staff", true },
             Case { "staff", "out-owner", true } }) {
        const Response r
            = get(QStringLiteral("/rest/v1/stock_movements?id=eq.") + c.id, tokenFor(c.user));
        ASSERT_EQ(r.rows().size(), 1) << c.user << c.id << r.body.constData();
        EXPECT_EQ(r.rows()[0].toObject().value("unit_price").isNull(), !c.seesPrice)
            << c.user << " " << c.id;
    }
    // The staff device writes the row back without the price: the stored price stays.
    ASSERT_EQ(upsert("stock_movements", movement("in-owner", "owner", "IN", QJsonValue()),
                  tokenFor("staff"))
                  .status,
        201);
    // Read by SQL on the fixture's connection instead of through the REST interface, so the mask
    // cannot stand between the test and the stored value.
    auto stored = db().exec("SELECT unit_price FROM stock_movements WHERE id = 'in-owner'");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->rows(), 1);
    EXPECT_EQ(stored->text(0, 0), QStringLiteral("6"));
}

TEST_F(BackendTest, ADuplicateFaultCarriesTheCallOutTwiceAndAnswersTheSecondRun)
{
    seedShop("B", "owner", "staff");
    const QByteArray owner = tokenFor("owner");
    ASSERT_EQ(call("POST", "/__control/faults", R"({"target":"table:customers","duplicate":true})")
                  .status,
        201);
    // A plain insert sent twice: the first run wrote the row, so the second meets its key.
    const Response twice = call("POST", "/rest/v1/customers",
        QJsonDocument(customer("c1", "B", "owner", "Ayşe")).toJson(QJsonDocument::Compact), owner);
    // The answer is the second run's conflict; answering with the first run would give 201. The
    // single row shows that the first run was kept even though the caller sees an error.
    EXPECT_EQ(twice.status, 409) << twice.body.constData();
    EXPECT_EQ(dump("customers").size(), 1);
    // The fault was for one call: the next insert runs once.
    EXPECT_EQ(
        call("POST", "/rest/v1/customers",
            QJsonDocument(customer("c2", "B", "owner", "Veli")).toJson(QJsonDocument::Compact),
            owner)
            .status,
        201);
}

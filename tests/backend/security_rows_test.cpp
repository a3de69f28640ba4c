// What keeps one member's rows and one business's books apart beyond the row rules, through
// real HTTP: the author and the business of a row are the server's, a staff member never sets a
// cost, every reference points into the row's own business, and an account is always deleted.

#include "auth_client.h"

#include <QJsonArray>
#include <QSet>

using namespace kpb;
using namespace kpb::test;

namespace {

// The synced business tables, in an order in which each one's references are already made.
const QStringList kSyncedTables { "categories", "products", "customers", "sales", "sale_items",
    "orders", "order_items", "reminders", "van_days", "van_movements", "route_visits", "credits",
    "payments", "suppliers", "invoices", "stock_movements", "notes", "ocr_corrections",
    "supplier_payments", "daily_incomes", "expenses" };

QString rowId(const QString &table, const QString &business)
{
    return table + QLatin1Char('-') + business;
}

struct Reference
{
    QString table;
    QString column;
    QString target;
};

} // namespace

class SecurityRowsTest : public AuthFixture
{
protected:
    QString text(const QByteArray &sql)
    {
        const auto r = db().exec(sql);
        EXPECT_TRUE(r) << sql.constData();
        return r && r->rows() > 0 ? r->text(0, 0) : QStringLiteral("<none>");
    }

    /// Every reference column of the synced tables: the declared foreign keys into another
    /// business table, and those the backend lists without a declared key.
    QList<Reference> references()
    {
        QList<Reference> out;
        QSet<QString> seen;
        const auto declared = db().exec(
            "SELECT src.relname, a.attname, dst.relname FROM pg_constraint k"
            " JOIN pg_class src ON src.oid = k.conrelid JOIN pg_class dst ON dst.oid = k.confrelid"
            " JOIN pg_attribute a ON a.attrelid = k.conrelid AND a.attnum = k.conkey[1]"
            " WHERE k.contype = 'f' AND src.relnamespace = 'public'::regnamespace"
            " AND dst.relname <> 'businesses' AND src.relname = ANY ($1::text[])"
            " AND EXISTS (SELECT 1 FROM pg_attribute b WHERE b.attrelid = k.confrelid"
            "             AND b.attname = 'business_id')"
            " ORDER BY 1, 2",
            { "{" + kSyncedTables.join(',').toUtf8() + "}" });
        EXPECT_TRUE(declared);
        for (int i = 0; declared && i < declared->rows(); ++i) {
            out.append({ declared->text(i, 0), declared->text(i, 1), declared->text(i, 2) });
            seen.insert(declared->text(i, 0) + '.' + declared->text(i, 1));
        }
        // A reference kept as a plain id column.
        if (!seen.contains("route_visits.order_id"))
            out.append({ "route_visits", "order_id", "orders" });
        return out;
    }

    /// One row of every synced table in business, each reference filled with the row of the
    /// same business, written as the schema owner.
    void seedBooks(const QString &business, const QString &owner, const QList<Reference> &refs)
    {
        for (const QString &table : kSyncedTables) {
            const auto columns = db().exec(
                "SELECT column_name, data_type FROM information_schema.columns"
                " WHERE table_schema = 'public' AND table_name = $1 AND is_nullable = 'NO'"
                " AND column_default IS NULL ORDER BY ordinal_position",
                { table.toUtf8() });
            ASSERT_TRUE(columns);
            QJsonObject r { { "id", rowId(table, business) }, { "user_id", owner },
                { "business_id", business } };
            for (int i = 0; i < columns->rows(); ++i) {
                const QString name = columns->text(i, 0);
                const QString type = columns->text(i, 1);
                if (r.contains(name))
                    continue;
                if (type.startsWith("timestamp"))
                    r.insert(name, "2025-03-01T10:00:00Z");
                else if (type == "numeric" || type == "bigint" || type == "integer"
                    || type == "double precision")
                    r.insert(name, 1);
                else if (type == "boolean")
                    r.insert(name, false);
                else
                    r.insert(name, name + " " + business);
            }
            for (const Reference &ref : refs)
                if (ref.table == table)
                    r.insert(ref.column, rowId(ref.target, business));
            seed(table, { r });
            if (HasFatalFailure())
                return;
        }
    }
};

TEST_F(SecurityRowsTest, EveryReferenceOfEverySyncedTableStaysInsideItsBusiness)
{
    // The owner of A knows every row id of B (a former staff member of B does).
    seed("businesses",
        { row({ { "id", "A" }, { "user_id", "owner-a" }, { "name", "Dükkan A" } }),
            row({ { "id", "B" }, { "user_id", "owner-b" }, { "name", "Dükkan B" } }) });
    const QList<Reference> refs = references();
    ASSERT_GE(refs.size(), 20);
    seedBooks("A", "owner-a", refs);
    seedBooks("B", "owner-b", refs);
    ASSERT_FALSE(HasFatalFailure());
    const QByteArray ownerA = tokenFor("owner-a");

    for (const Reference &ref : refs) {
        SCOPED_TRACE(qPrintable(ref.table + '.' + ref.column + " -> " + ref.target));
        const QString path = "/rest/v1/" + ref.table + "?id=eq." + rowId(ref.table, "A");
        const Response foreign
            = call("PATCH", path, compact({ { ref.column, rowId(ref.target, "B") } }), ownerA,
                { { "Prefer", "return=representation" } });
        EXPECT_EQ(foreign.status, 409) << foreign.body.constData();
        EXPECT_EQ(foreign.code(), QStringLiteral("23503"));
        EXPECT_EQ(text("SELECT " + ref.column.toUtf8() + " FROM public." + ref.table.toUtf8()
                      + " WHERE id = '" + rowId(ref.table, "A").toUtf8() + "'"),
            rowId(ref.target, "A"));

        // The business's own row is still a good reference.
        const Response own
            = call("PATCH", path, compact({ { ref.column, rowId(ref.target, "A") } }), ownerA,
                { { "Prefer", "return=representation" } });
        EXPECT_EQ(own.status, 200) << own.body.constData();
        EXPECT_EQ(own.rows().size(), 1);
    }

    // A stock movement's document, named by type and id, is held to the same rule.
    for (const auto &[type, target] :
        QList<QPair<QString, QString>> { { "sale", "sales" }, { "invoice", "invoices" } }) {
        SCOPED_TRACE(qPrintable(type));
        const QString path = "/rest/v1/stock_movements?id=eq." + rowId("stock_movements", "A");
        const Response foreign = call("PATCH", path,
            compact({ { "reference_type", type }, { "reference_id", rowId(target, "B") } }),
            ownerA);
        EXPECT_EQ(foreign.status, 409) << foreign.body.constData();
        const Response own = call("PATCH", path,
            compact({ { "reference_type", type }, { "reference_id", rowId(target, "A") } }),
            ownerA);
        EXPECT_EQ(own.status, 204) << own.body.constData();
    }

    // A new row is held to the same rule: a credit of A on B's customer.
    const Response inserted = call("POST", "/rest/v1/credits",
        compact({ { "id", "forged" }, { "user_id", "owner-a" }, { "business_id", "A" },
            { "customer_id", rowId("customers", "B") }, { "total_amount", 50 } }),
        ownerA);
    EXPECT_EQ(inserted.status, 409) << inserted.body.constData();
    EXPECT_EQ(text("SELECT count(*) FROM credits WHERE id = 'forged'"), QStringLiteral("0"));
}

TEST_F(SecurityRowsTest, AMemberCannotTakeOverARowsAuthorNorMoveItToAnotherBusiness)
{
    seedShop("B", "owner", "staff");
    // The staff member runs a shop of their own too.
    seed("businesses", { row({ { "id", "S" }, { "user_id", "staff" }, { "name", "Kendi" } }) });
    seed("stock_movements",
        { row({ { "id", "in1" }, { "user_id", "owner" }, { "business_id", "B" },
            { "product_id", "B-p1" }, { "movement_type", "in" }, { "quantity", 10 },
            { "converted_quantity", 10 }, { "unit_price", 7 } }) });
    const QByteArray staff = tokenFor("staff");
    auto receiptPrice = [&] {
        const Response r = get("/rest/v1/stock_movements?select=unit_price&id=eq.in1", staff);
        EXPECT_EQ(r.status, 200) << r.body.constData();
        return r.rows().isEmpty() ? QJsonValue(QStringLiteral("<no row>"))
                                  : r.rows()[0].toObject().value("unit_price");
    };
    ASSERT_TRUE(receiptPrice().isNull());

    // Naming themselves the receipt's author, or turning the receipt into another movement,
    // changes neither and leaves the price masked.
    EXPECT_EQ(call("PATCH", "/rest/v1/stock_movements?id=eq.in1",
                  compact({ { "user_id", "staff" } }), staff)
                  .status,
        204);
    EXPECT_EQ(call("PATCH", "/rest/v1/stock_movements?id=eq.in1",
                  compact({ { "movement_type", "out" } }), staff)
                  .status,
        204);
    EXPECT_TRUE(receiptPrice().isNull());
    EXPECT_EQ(text("SELECT user_id || ' ' || movement_type || ' ' || unit_price::text"
                   " FROM stock_movements WHERE id = 'in1'"),
        QStringLiteral("owner in 7"));

    // A row written in another member's name is written in the writer's.
    const Response written = upsert("customers",
        row({ { "id", "c1" }, { "user_id", "owner" }, { "business_id", "B" }, { "name", "Ali" } }),
        staff);
    ASSERT_EQ(written.status, 201) << written.body.constData();
    EXPECT_EQ(text("SELECT user_id FROM customers WHERE id = 'c1'"), QStringLiteral("staff"));
    // ... and an upsert of someone else's row keeps its author.
    seed("customers",
        { row({ { "id", "c2" }, { "user_id", "owner" }, { "business_id", "B" },
            { "name", "Veli" } }) });
    ASSERT_EQ(upsert("customers",
                  row({ { "id", "c2" }, { "user_id", "staff" }, { "business_id", "B" },
                      { "name", "Veli Bey" } }),
                  staff)
                  .status,
        201);
    EXPECT_EQ(text("SELECT user_id || ' ' || name FROM customers WHERE id = 'c2'"),
        QStringLiteral("owner Veli Bey"));

    // Moving the owner's product into the staff member's own shop, where they would read its
    // cost as owner, is refused.
    const Response moved
        = call("PATCH", "/rest/v1/products?id=eq.B-p1", compact({ { "business_id", "S" } }), staff);
    EXPECT_EQ(moved.status, 403) << moved.body.constData();
    EXPECT_EQ(text("SELECT business_id || ' ' || purchase_price::text FROM products"
                   " WHERE id = 'B-p1'"),
        QStringLiteral("B 6"));
    const Response cost = get("/rest/v1/products?select=purchase_price&id=eq.B-p1", staff);
    ASSERT_EQ(cost.rows().size(), 1);
    EXPECT_TRUE(cost.rows()[0].toObject().value("purchase_price").isNull());
}

TEST_F(SecurityRowsTest, PurchasePricesOfNewProductsComeOnlyFromManagers)
{
    seedShop("B", "owner", "staff");
    seed("business_members",
        { row({ { "business_id", "B" }, { "user_id", "partner" }, { "role", "admin" } }) });
    struct Case
    {
        const char *user;
        const char *id;
        const char *stored;
    };
    for (const Case &c : { Case { "staff", "ps", "0" }, Case { "partner", "pp", "9" },
             Case { "owner", "po", "9" } }) {
        SCOPED_TRACE(c.user);
        const Response r = upsert("products",
            row({ { "id", c.id }, { "user_id", c.user }, { "business_id", "B" },
                { "name", "Şeker" }, { "sale_price", 12 }, { "purchase_price", 9 } }),
            tokenFor(c.user));
        ASSERT_EQ(r.status, 201) << r.body.constData();
        EXPECT_EQ(
            text(QByteArray("SELECT purchase_price::text FROM products WHERE id = '") + c.id + "'"),
            QString::fromLatin1(c.stored));
    }
}

TEST_F(SecurityRowsTest, AccountDeletionCompletesWhenAnotherBusinessRefersIntoTheBooks)
{
    const QJsonObject session = signedUpByEmail("kurban@example.com", "gizli-parola-1");
    const QString victim = session.value("user").toObject().value("id").toString();
    const QByteArray token = session.value("access_token").toString().toUtf8();
    seed("businesses",
        { row({ { "id", "V" }, { "user_id", victim }, { "name", "Kurban" } }),
            row({ { "id", "X" }, { "user_id", "intruder" }, { "name", "Başka" } }) });
    seed("customers",
        { row({ { "id", "vc" }, { "user_id", victim }, { "business_id", "V" },
              { "name", "Müşteri" } }),
            row({ { "id", "xc" }, { "user_id", "intruder" }, { "business_id", "X" },
                { "name", "Kendi" } }) });
    // Rows of X that point into V's books, as written before references were held inside
    // their business (the check is set aside to make them).
    ASSERT_TRUE(db().run("ALTER TABLE credits DISABLE TRIGGER USER;"
                         "ALTER TABLE sales DISABLE TRIGGER USER;"
                         "INSERT INTO credits (id, user_id, business_id, customer_id, total_amount)"
                         " VALUES ('xcredit', 'intruder', 'X', 'vc', 50);"
                         "INSERT INTO sales (id, user_id, business_id, customer_id, sale_number,"
                         " sale_type, total_amount) VALUES ('xsale', 'intruder', 'X', 'vc', '1',"
                         " 'cash', 5);"
                         "ALTER TABLE credits ENABLE TRIGGER USER;"
                         "ALTER TABLE sales ENABLE TRIGGER USER;"));
    seed("payments",
        { row({ { "id", "xpay" }, { "user_id", "intruder" }, { "business_id", "X" },
            { "credit_id", "xcredit" }, { "amount", 5 } }) });

    const RawResponse deletion = rawCall("POST", m_gateway->url() + "/functions/v1/delete-user", {},
        { { "apikey", m_gateway->anonKey() }, { "Authorization", "Bearer " + token } });
    EXPECT_EQ(deletion.status, 200) << deletion.body.constData();
    EXPECT_EQ(text("SELECT count(*) FROM kp_auth.users"), QStringLiteral("0"));
    EXPECT_EQ(text("SELECT count(*) FROM businesses WHERE id = 'V'"), QStringLiteral("0"));
    EXPECT_EQ(text("SELECT count(*) FROM customers WHERE business_id = 'V'"), QStringLiteral("0"));
    // X keeps its own rows; what could not stand without V's customer went with it.
    EXPECT_EQ(text("SELECT coalesce(customer_id, 'none') FROM sales WHERE id = 'xsale'"),
        QStringLiteral("none"));
    EXPECT_EQ(text("SELECT count(*) FROM credits"), QStringLiteral("0"));
    EXPECT_EQ(text("SELECT count(*) FROM payments"), QStringLiteral("0"));
    EXPECT_EQ(text("SELECT count(*) FROM customers WHERE id = 'xc'"), QStringLiteral("1"));
}

TEST_F(SecurityRowsTest, ASecondDecisionOnACashHandoverIsTheCallersConflict)
{
    seedShop("B", "owner", "staff");
    seed("cash_handovers",
        { row({ { "id", "h1" }, { "business_id", "B" }, { "user_id", "staff" }, { "amount", 120 },
            { "for_date", "2025-02-03" } }) });
    const QByteArray owner = tokenFor("owner");
    const Response first = call("PATCH", "/rest/v1/cash_handovers?id=eq.h1",
        R"({"confirmed_at":"2025-02-03T18:00:00Z"})", owner);
    ASSERT_EQ(first.status, 204) << first.body.constData();
    // Deciding it again, either way, is refused as a conflict with what the record already
    // says, in the error's own words, and changes nothing.
    for (const char *again : { R"({"rejected_at":"2025-02-03T19:00:00Z"})",
             R"({"confirmed_at":"2025-02-04T08:00:00Z"})" }) {
        const Response second = call("PATCH", "/rest/v1/cash_handovers?id=eq.h1", again, owner);
        EXPECT_EQ(second.status, 409) << second.body.constData();
        EXPECT_EQ(second.code(), QStringLiteral("55000"));
        EXPECT_TRUE(second.json.object().value("message").toString().contains("already decided"));
    }
    const QJsonObject stored = dump("cash_handovers").first().toObject();
    EXPECT_TRUE(stored.value("rejected_at").isNull());
    EXPECT_EQ(stored.value("confirmed_by").toString(), QStringLiteral("owner"));
}

TEST_F(SecurityRowsTest, StaffLearnNoUnitPriceFromAPurchaseInvoiceOrAReceiptWrittenLoosely)
{
    seedShop("B", "owner", "staff");
    seedShop("X", "other", "otherstaff");
    seed("invoices",
        { row({ { "id", "inv1" }, { "user_id", "owner" }, { "business_id", "B" },
              { "invoice_type", "purchase" }, { "total_amount", 420 }, { "tax_amount", 84 } }),
            row({ { "id", "inv2" }, { "user_id", "owner" }, { "business_id", "B" },
                { "invoice_type", "sale" }, { "total_amount", 90 }, { "tax_amount", 0 } }) });
    seed("stock_movements",
        { row({ { "id", "in1" }, { "user_id", "owner" }, { "business_id", "B" },
            { "product_id", "B-p1" }, { "invoice_id", "inv1" }, { "movement_type", " In " },
            { "quantity", 10 }, { "converted_quantity", 10 }, { "unit_price", 42 } }) });
    seed("sales",
        { row({ { "id", "xs" }, { "user_id", "other" }, { "business_id", "X" },
            { "sale_number", "1" }, { "sale_type", "cash" }, { "total_amount", 5 } }) });
    const QByteArray staff = tokenFor("staff");
    const QByteArray owner = tokenFor("owner");
    auto invoice = [&](const QByteArray &token, const char *id) {
        const Response r = get(
            QStringLiteral("/rest/v1/invoices?select=total_amount,tax_amount&id=eq.") + id, token);
        EXPECT_EQ(r.status, 200) << r.body.constData();
        return r.rows().isEmpty() ? QJsonObject() : r.rows()[0].toObject();
    };
    EXPECT_TRUE(invoice(staff, "inv1").value("total_amount").isNull());
    EXPECT_TRUE(invoice(staff, "inv1").value("tax_amount").isNull());
    EXPECT_EQ(invoice(staff, "inv2").value("total_amount").toDouble(), 90.0);
    EXPECT_EQ(invoice(owner, "inv1").value("total_amount").toDouble(), 420.0);
    // Nor by filtering on it.
    EXPECT_TRUE(get("/rest/v1/invoices?select=id&total_amount=eq.420", staff).rows().isEmpty());
    // A receipt whose type is written with spaces and in another case is still a receipt.
    EXPECT_TRUE(get("/rest/v1/stock_movements?select=unit_price&id=eq.in1", staff)
                    .rows()[0]
                    .toObject()
                    .value("unit_price")
                    .isNull());

    // Writing the invoice back, or turning it into a sale, keeps what is stored.
    EXPECT_EQ(call("PATCH", "/rest/v1/invoices?id=eq.inv1",
                  compact({ { "total_amount", 0 }, { "invoice_type", "sale" } }), staff)
                  .status,
        204);
    EXPECT_EQ(text("SELECT invoice_type || ' ' || total_amount::text || ' ' || tax_amount::text"
                   " FROM invoices WHERE id = 'inv1'"),
        QStringLiteral("purchase 420 84"));

    // A movement naming another business's sale is refused however its type is spelled.
    int n = 0;
    for (const char *type : { "sale", "Sale ", " sale", "SALE" }) {
        const Response r = call("POST", "/rest/v1/stock_movements",
            compact({ { "id", QStringLiteral("m-%1").arg(++n) }, { "business_id", "B" },
                { "product_id", "B-p1" }, { "movement_type", "out" }, { "quantity", 1 },
                { "converted_quantity", 1 }, { "reference_type", type },
                { "reference_id", "xs" } }),
            owner);
        EXPECT_EQ(r.status, 409) << type << ' ' << r.body.constData();
        EXPECT_EQ(r.code(), QStringLiteral("23503")) << type;
    }
}

// A product's stock on the server is the sum of its live movements, whatever a device sends
// in the product row: every write of a movement (new, soft-deleted, moved to another product,
// an older version the server does not take) moves it by what changed, and gives the product
// no new version.

#include "backend_fixture.h"

using namespace kpb;
using namespace kpb::test;

namespace {

QJsonObject movement(const QString &id, const QString &product, const QString &type,
    double quantity, const QString &updatedAt,
    const QJsonValue &deletedAt = QJsonValue(QJsonValue::Null))
{
    return row({ { "id", id }, { "user_id", "owner" }, { "business_id", "B" },
        { "product_id", product }, { "movement_type", type }, { "quantity", quantity },
        { "converted_quantity", quantity }, { "movement_date", updatedAt },
        { "created_at", updatedAt }, { "updated_at", updatedAt }, { "deleted_at", deletedAt } });
}

QJsonObject product(const QString &id, const QString &name, double stock, const QString &at)
{
    return row({ { "id", id }, { "user_id", "owner" }, { "business_id", "B" }, { "name", name },
        { "sale_price", 5 }, { "stock_quantity", stock }, { "updated_at", at } });
}

class DerivedStockTest : public BackendTest
{
protected:
    QJsonObject productRow(const QString &id)
    {
        return get(QStringLiteral("/rest/v1/products?id=eq.%1").arg(id), tokenFor("owner"))
            .json.array()
            .first()
            .toObject();
    }
    double stockOf(const QString &id)
    {
        return productRow(id).value("stock_quantity").toDouble(-1);
    }
};

} // namespace

TEST_F(DerivedStockTest, EveryMovementWrittenMovesTheStockByWhatChanged)
{
    seedShop("B", "owner", "staff");
    const QByteArray owner = tokenFor("owner");
    const Response made = upsert(
        "products", QJsonArray { product("p2", "Un", 77, "2025-01-01T09:00:00.000Z") }, owner);
    ASSERT_LT(made.status, 300) << made.body.constData();
    EXPECT_EQ(stockOf("p2"), 0) << "a new product starts from its movements";

    struct Step
    {
        const char *what;
        QJsonObject movement;
        double p1, p2;
    };
    const QString t1 = QStringLiteral("2025-02-01T09:00:00.000Z");
    const QString t2 = QStringLiteral("2025-02-01T10:00:00.000Z");
    const QJsonValue version = productRow("B-p1").value("server_updated_at");
    ASSERT_TRUE(version.isString());
    const Step steps[] = {
        { "in 10", movement("m1", "B-p1", "IN", 10, t1), 10, 0 },
        { "out 3", movement("m2", "B-p1", "OUT", 3, t1), 7, 0 },
        { "the same out again", movement("m2", "B-p1", "OUT", 3, t1), 7, 0 },
        { "the out moved to the other product", movement("m2", "p2", "OUT", 3, t2), 10, -3 },
        { "an older version of it is not taken", movement("m2", "B-p1", "OUT", 9, t1), 10, -3 },
        { "the in soft-deleted", movement("m1", "B-p1", "IN", 10, t2, t2), 0, -3 },
        { "an in of 4.5 for the other", movement("m3", "p2", "IN", 4.5, t1), 0, 1.5 },
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        const Response r = upsert("stock_movements", QJsonArray { s.movement }, owner);
        ASSERT_LT(r.status, 300) << r.body.constData();
        EXPECT_EQ(stockOf("B-p1"), s.p1);
        EXPECT_EQ(stockOf("p2"), s.p2);
        // The stock is no edit of the product: its version stays.
        EXPECT_EQ(productRow("B-p1").value("server_updated_at"), version);
    }

    // A product row sent with the stock its device holds changes its other columns only.
    const Response edit = upsert("products",
        QJsonArray { product("p2", "Un 5 kg", 500, "2025-03-01T09:00:00.000Z") }, owner);
    ASSERT_LT(edit.status, 300) << edit.body.constData();
    EXPECT_EQ(stockOf("p2"), 1.5);
    EXPECT_EQ(productRow("p2").value("name").toString(), QStringLiteral("Un 5 kg"));
}

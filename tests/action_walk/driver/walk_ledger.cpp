/*
 * Fills the open ledger with one linked set of sample records and later tells whether the main
 * ones are still live. Both entry points run their work on the database through runSync, and the
 * writing happens inside a single inTransaction call. Plain rows go through insertRow, while sales
 * and payments go through a LedgerWriter on the same connection. Parents are written before the
 * rows that point at them, and the ids collected on the way travel back in WalkRecords, which is
 * what walkRecordsLive takes as its input.
 */
#include "walk_ledger.h"

#include "core/clock.h"
#include "database/db_open_gate.h"
#include "database/sqlite_connection.h"
#include "features/ledger/ledger_writer.h"

#include <QDateTime>

namespace kp::walk {

namespace {

// Plain rows take their ids from the same system source that is handed to the LedgerWriter further
// down.
QString newId()
{
    return IdSource::system().newId();
}

/// One plain row: the columns and their values, bound with `?`.
void insertRow(db::SqliteConnection &c, const QString &table, const QVariantMap &row)
{
    // QVariantMap iterates in key order and keys() returns that same order, so the column list,
    // the marks and the bound values line up by position. A row with id and name becomes
    // "(id,name) VALUES (?,?)" with the id bound first.
    QStringList marks;
    QVariantList values;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        marks << QStringLiteral("?");
        values << it.value();
    }
    // Only the values are bound. The table and column names become part of the SQL text, so they
    // must be fixed names from the code, as they are at every call here.
    c.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, row.keys().join(u','), marks.join(u',')),
        values);
}

} // namespace

WalkRecords writeWalkRecords(int extraRows)
{
    // extraRows is captured by value, and the filled WalkRecords is passed out through both
    // lambdas as the result of the call.
    return db::requireDatabase().runSync([extraRows](db::SqliteConnection &c) {
        return db::inTransaction(c, [&] {
            WalkRecords r;
            // The oldest business that is not deleted owns everything written below. Column 0 is
            // its id and column 1 its user.
            const auto shop = c.query(QStringLiteral(
                "SELECT id, user_id FROM businesses WHERE deleted_at IS NULL ORDER BY created_at "
                "LIMIT 1"));
            // This check comes before the first insert, so a ledger without a business throws with
            // nothing written.
            if (shop.isEmpty())
                throw std::runtime_error("no shop in the ledger");
            r.businessId = shop.first().at(0).toString();
            r.userId = shop.first().at(1).toString();
            // Whole seconds since the epoch. All dates below are offsets from this one reading, so
            // they keep their distance from each other: the order is due 86400 s (one day) later,
            // the reminder 3600 s (one hour) later, and the van day opened one hour earlier.
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            const QVariantMap owned { { QStringLiteral("user_id"), r.userId },
                { QStringLiteral("business_id"), r.businessId } };
            // Takes the row by value and returns the completed copy. Insert replaces an existing
            // key, so the owner columns and the new id win over the same keys in the argument. A
            // table filled this way needs the columns id, user_id and business_id.
            auto with = [&](QVariantMap row) {
                for (auto it = owned.cbegin(); it != owned.cend(); ++it)
                    row.insert(it.key(), it.value());
                row.insert(QStringLiteral("id"), newId());
                return row;
            };

            // The completed map is kept in a variable because its generated id is needed again,
            // here as the product's category_id. Rows that nothing refers to are passed straight
            // to insertRow.
            QVariantMap category = with({ { QStringLiteral("name"), QStringLiteral("İçecek") } });
            insertRow(c, QStringLiteral("categories"), category);
            QVariantMap product = with({ { QStringLiteral("name"), QStringLiteral("Çay 1 kg") },
                { QStringLiteral("category_id"), category.value(QStringLiteral("id")) },
                { QStringLiteral("barcode"), QStringLiteral("8690000000017") },
                { QStringLiteral("sale_price"), 120.0 }, { QStringLiteral("purchase_price"), 90.0 },
                { QStringLiteral("stock_quantity"), 40.0 },
                { QStringLiteral("min_stock_level"), 5.0 } });
            insertRow(c, QStringLiteral("products"), product);
            r.productId = product.value(QStringLiteral("id")).toString();
            r.productBarcode = product.value(QStringLiteral("barcode")).toString();
            r.customerName = QStringLiteral("Ayşe Yılmaz");
            QVariantMap customer = with({ { QStringLiteral("name"), r.customerName },
                { QStringLiteral("phone"), QStringLiteral("05321234567") },
                { QStringLiteral("address"), QStringLiteral("Çarşı Mah. 12, İzmir") } });
            insertRow(c, QStringLiteral("customers"), customer);
            r.customerId = customer.value(QStringLiteral("id")).toString();

            // Shares the connection c, so its writes belong to the same inTransaction call as the
            // plain rows. The product and customer it refers to are already inserted at this
            // point.
            LedgerWriter writer(c, Clock::system(), IdSource::system());
            const SaleLineInput line { r.productId, QStringLiteral("Çay 1 kg"), 2, 120, {} };
            // Each call writes another sale with the same two lines: 2 at 120 and 3 at 10,
            // together 270. The second line carries a name but no product id.
            auto credit = [&] {
                return writer
                    .writeCreditSale({ .businessId = r.businessId,
                        .customerId = r.customerId,
                        .lines = { line, SaleLineInput { {}, QStringLiteral("Ekmek"), 3, 10, {} } },
                        .userId = r.userId,
                        .note = QStringLiteral("Haftalık alışveriş") })
                    .saleId;
            };
            auto payment = [&](double amount) {
                return writer.writePayment({ .businessId = r.businessId,
                    .customerId = r.customerId,
                    .paymentMethod = QStringLiteral("cash"),
                    .userId = r.userId,
                    .amount = amount });
            };
            // The sale of 270 comes before the payment of 100, and ledgerRows takes the ids in the
            // order of writing, which gives its oldest-first order.
            r.creditSaleId = credit();
            r.ledgerRows << r.creditSaleId;
            r.paymentSaleId = payment(100);
            r.ledgerRows << r.paymentSaleId;
            // Even turns write a credit sale, odd turns a payment of 20. With extraRows 3 that is
            // sale, payment, sale, so ledgerRows ends with 5 ids; with 0 or less it keeps the
            // first 2.
            for (int i = 0; i < extraRows; ++i)
                r.ledgerRows << (i % 2 == 0 ? credit() : payment(20));
            // This sale is given no customer, so its id stays out of ledgerRows.
            r.cashSaleId = writer
                               .writeCashSale({ .businessId = r.businessId,
                                   .lines = { line },
                                   .paymentMethod = QStringLiteral("card"),
                                   .userId = r.userId })
                               .saleId;

            // The total of 240 repeats the single item below, 2 at 120; the two rows are plain
            // inserts, so a change to one amount has to be made in the other by hand.
            QVariantMap order = with({ { QStringLiteral("customer_id"), r.customerId },
                { QStringLiteral("order_number"), QStringLiteral("SIP-1001") },
                { QStringLiteral("status"), QStringLiteral("ready") },
                { QStringLiteral("total_amount"), 240.0 },
                { QStringLiteral("delivery_date"), now + 86400 } });
            insertRow(c, QStringLiteral("orders"), order);
            r.orderId = order.value(QStringLiteral("id")).toString();
            insertRow(c, QStringLiteral("order_items"),
                with({ { QStringLiteral("order_id"), r.orderId },
                    { QStringLiteral("product_id"), r.productId },
                    { QStringLiteral("product_name"), QStringLiteral("Çay 1 kg") },
                    { QStringLiteral("quantity"), 2.0 }, { QStringLiteral("unit_price"), 120.0 },
                    { QStringLiteral("total_amount"), 240.0 } }));

            // The supplier goes in first because the payment and the invoice after it both carry
            // its id.
            QVariantMap supplier = with({ { QStringLiteral("name"), QStringLiteral("Ege Toptan") },
                { QStringLiteral("phone"), QStringLiteral("02321234567") } });
            insertRow(c, QStringLiteral("suppliers"), supplier);
            r.supplierId = supplier.value(QStringLiteral("id")).toString();
            insertRow(c, QStringLiteral("supplier_payments"),
                with({ { QStringLiteral("supplier_id"), r.supplierId },
                    { QStringLiteral("amount"), 500.0 } }));
            insertRow(c, QStringLiteral("invoices"),
                with({ { QStringLiteral("supplier_id"), r.supplierId },
                    { QStringLiteral("invoice_number"), QStringLiteral("EGE2026000001") },
                    { QStringLiteral("invoice_type"), QStringLiteral("purchase") },
                    { QStringLiteral("total_amount"), 1180.0 },
                    { QStringLiteral("tax_amount"), 180.0 } }));
            insertRow(c, QStringLiteral("expenses"),
                with({ { QStringLiteral("amount"), 350.0 },
                    { QStringLiteral("category"), QStringLiteral("Kira") },
                    { QStringLiteral("expense_date"), now } }));
            insertRow(c, QStringLiteral("daily_incomes"),
                with({ { QStringLiteral("amount"), 800.0 },
                    { QStringLiteral("income_date"), now } }));
            QVariantMap note = with({ { QStringLiteral("title"), QStringLiteral("Toptancıyı ara") },
                { QStringLiteral("content"), QStringLiteral("Salı günü çay siparişi") } });
            insertRow(c, QStringLiteral("notes"), note);
            r.noteId = note.value(QStringLiteral("id")).toString();
            insertRow(c, QStringLiteral("reminders"),
                with({ { QStringLiteral("customer_id"), r.customerId },
                    { QStringLiteral("title"), QStringLiteral("Ödeme hatırlat") },
                    { QStringLiteral("remind_at"), now + 3600 },
                    { QStringLiteral("notification_id"), 4242 } }));
            // Only the movement below needs the van day's id, so it is read from the map and not
            // kept in the result.
            QVariantMap vanDay = with({ { QStringLiteral("opened_at"), now - 3600 } });
            insertRow(c, QStringLiteral("van_days"), vanDay);
            insertRow(c, QStringLiteral("van_movements"),
                with({ { QStringLiteral("van_day_id"), vanDay.value(QStringLiteral("id")) },
                    { QStringLiteral("product_id"), r.productId },
                    { QStringLiteral("product_name"), QStringLiteral("Çay 1 kg") },
                    { QStringLiteral("quantity"), 10.0 },
                    { QStringLiteral("type"), QStringLiteral("load") } }));
            insertRow(c, QStringLiteral("route_visits"),
                with({ { QStringLiteral("customer_id"), r.customerId },
                    { QStringLiteral("visit_date"), now },
                    { QStringLiteral("outcome"), QStringLiteral("no_sale") } }));
            return r;
        });
    });
}

bool walkRecordsLive(const WalkRecords &records)
{
    try {
        return db::requireDatabase().runSync([records](db::SqliteConnection &c) {
            // True when exactly one undeleted row has the id. The extra condition is appended to
            // the WHERE clause as text, while the id is bound.
            const auto live = [&](const char *table, const QString &id, const char *extra = "") {
                return c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id = ? AND "
                                               "deleted_at IS NULL %2")
                                    .arg(QLatin1String(table), QLatin1String(extra)),
                            { id })
                           .toInt()
                    == 1;
            };
            // Payments are looked up in the sales table like credit sales. Cancelling leaves
            // deleted_at alone as a separate mark, hence the added status test; a NULL status
            // would fail it too, since the comparison is then not true. The first check that fails
            // ends the chain.
            return live("customers", records.customerId) && live("products", records.productId)
                && live("sales", records.creditSaleId, "AND status <> 'cancelled'")
                && live("sales", records.paymentSaleId, "AND status <> 'cancelled'")
                && live("orders", records.orderId) && live("suppliers", records.supplierId)
                && live("notes", records.noteId);
        });
    } catch (...) {
        // A ledger that cannot be opened or read gives the same answer as a missing record, so
        // false alone does not tell the two apart.
        return false;
    }
}

} // namespace kp::walk

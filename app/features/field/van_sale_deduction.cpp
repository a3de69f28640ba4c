/*
 * Moves sold goods out of the van's stock and a cancelled sale's goods back in, as rows of
 * van_movements. Each entry point runs its whole body inside deducting(), so a failure reaches the
 * caller as one readable error. Each first checks whether its work was done before: a delivery by
 * its order id, a counter sale and a cancellation by the exact text of the note they write. The
 * cancellation finds a counter sale's rows by that same note, so the note texts link the
 * functions.
 */
#include "features/field/van_sale_deduction.h"

#include "core/log.h"
#include "core/result.h"
#include "core/translation_service.h"
#include "features/field/van_stock_writer.h"

#include "database/database_handle.h"
#include "database/record_statements.h"

#include <exception>

namespace kp {

namespace {

bool delivered(double quantity)
{
    return quantity > 0; // also false for NaN: a line not handed over moves nothing
}

/// The name an order line is stored under when it names no product: its order item's.
QString orderItemName(db::SqliteConnection &c, const QString &businessId, const QString &orderId,
    const QString &orderItemId)
{
    // Item, order and business must all match, so an item id from another order raises instead of
    // lending its name.
    const QVariant name = c.scalar(
        QStringLiteral("SELECT product_name FROM order_items WHERE id = ? AND order_id = ? AND "
                       "business_id = ? AND deleted_at IS NULL"),
        { orderItemId, orderId, businessId });
    if (!name.isValid())
        throw AppFailure::notFound(translate(QStringLiteral("Sipariş kalemi")));
    return name.toString();
}

/// Runs a write of the van's stock; any error is logged after `logText` and raised as "Araç
/// stoğu güncellenemedi: {0}", so the caller's transaction rolls back with a reason a person
/// can read.
template <typename F>
void deducting(
    F &&write, const QString &logText = QStringLiteral("⚠️ Araç stoğundan düşülemedi: "))
{
    try {
        write();
    } catch (...) {
        // Reads the text of whatever was thrown, including the not-found failures raised inside
        // the write, which are wrapped like the rest.
        const QString reason = db::errorText(std::current_exception());
        logError(logText + reason);
        throw AppFailure(translate(QStringLiteral("Araç stoğu güncellenemedi: {0}"), { reason }));
    }
}

/// The note of a counter sale's "sale" rows: the sale's number, which is what a person reading
/// the van's history recognises.
QString counterSaleNote(bool credit, const QString &saleNumber)
{
    // Not translated, because the text is also a search key: deductForCashSaleIn() looks for it to
    // avoid a second deduction and returnCancelledSaleIn() to find the rows. Changing the wording
    // would cut off rows already stored.
    return (credit ? QStringLiteral("Veresiye satış ") : QStringLiteral("Nakit satış "))
        + saleNumber;
}

} // namespace

void deductForSaleIn(db::SqliteConnection &c, const QString &businessId, const QString &orderId,
    const QVector<VanSaleLine> &lines, const QString &userId, Clock &clock, IdSource &ids)
{
    deducting([&] {
        VanStockWriter writer(c, clock, ids);
        const std::optional<db::VanDay> day = writer.findOpenDay(businessId, userId);
        // Both cases leave normally, so the delivery around this call still commits.
        if (!day || writer.orderDeducted(businessId, orderId))
            return;
        QVector<VanLoadLine> out;
        for (const VanSaleLine &line : lines) {
            if (!delivered(line.quantity))
                continue;
            // A line carries either a product id or a name; the order item is read only when there
            // is no id.
            VanLoadLine van { std::nullopt, QString(), line.unit, line.quantity };
            if (!line.productId.isEmpty())
                van.productId = line.productId;
            else
                van.productName = orderItemName(c, businessId, orderId, line.orderItemId);
            out << van;
        }
        writer.writeMovement(*day, out, van_movement::sale, userId, { .orderId = orderId });
    });
}

void deductForCashSaleIn(db::SqliteConnection &c, const QString &businessId, const QString &saleId,
    const QVector<SaleLineInput> &lines, const QString &userId, Clock &clock, IdSource &ids)
{
    deducting([&] {
        VanStockWriter writer(c, clock, ids);
        const QVector<db::Row> sale
            = c.query(QStringLiteral("SELECT sale_number, sale_type FROM sales WHERE id = ? AND "
                                     "business_id = ? AND deleted_at IS NULL"),
                { saleId, businessId });
        // Checked before the van day, so a missing sale raises even for a user who has no van day
        // open.
        if (sale.isEmpty())
            throw AppFailure::notFound(translate(QStringLiteral("Satış")));
        const QVariant number = sale.first().at(0);
        // The kind of sale picks the note's wording, and the note must come out the same on a
        // repeated call for the check below to find it.
        const bool credit = sale.first().at(1).toString() == QLatin1String("credit");
        const std::optional<db::VanDay> day = writer.findOpenDay(businessId, userId);
        if (!day)
            return;
        // The sale's number in the notes ties the movements to the sale, as order_id does for
        // a delivery.
        const QString notes = counterSaleNote(credit, number.toString());
        const bool done = c.scalar(QStringLiteral("SELECT 1 FROM van_movements WHERE "
                                                  "business_id = ? AND type = 'sale' AND "
                                                  "notes = ? AND deleted_at IS NULL LIMIT 1"),
                               { businessId, notes })
                              .isValid();
        if (done)
            return;
        QVector<VanLoadLine> out;
        for (const SaleLineInput &line : lines) {
            // A line without a unit is counted in adet.
            if (delivered(line.quantity))
                out << VanLoadLine { line.productId, line.productName,
                    line.unit.value_or(QStringLiteral("adet")), line.quantity };
        }
        writer.writeMovement(*day, out, van_movement::sale, userId, { .notes = notes });
    });
}

void returnCancelledSaleIn(db::SqliteConnection &c, const db::Sale &sale,
    const std::optional<QString> &userId, Clock &clock, IdSource &ids)
{
    deducting(
        [&] {
            // Serves as the mark that the goods are back: for a sale numbered 15 the rows carry
            // "Satış iptali 15", and a second call finds them and stops.
            const QString notes = QStringLiteral("Satış iptali ") + sale.saleNumber;
            // Deleted rows do not count, so goods can be put back again once the earlier return
            // rows are marked deleted.
            const bool done = c.scalar(QStringLiteral("SELECT 1 FROM van_movements WHERE "
                                                      "business_id = ? AND type = 'return' AND "
                                                      "notes = ? AND deleted_at IS NULL LIMIT 1"),
                                   { sale.businessId, notes })
                                  .isValid();
            if (done)
                return;
            // The rows this sale took out of a day still open: a counter sale's by its note (cash
            // or credit, as it was written), a delivery's by the order the sale closed.
            const QVector<db::Row> sold = c.query(
                QStringLiteral(
                    "SELECT m.van_day_id, m.product_id, m.product_name, m.unit, m.quantity, "
                    "d.user_id FROM van_movements m JOIN van_days d ON d.id = m.van_day_id "
                    "WHERE m.business_id = ? AND m.type = 'sale' AND m.deleted_at IS NULL "
                    "AND d.status = 'open' AND d.deleted_at IS NULL AND (m.notes IN (?, ?) "
                    "OR m.order_id IN (SELECT id FROM orders WHERE sale_id = ? AND business_id = "
                    "?)) "
                    "ORDER BY m.rowid"),
                { sale.businessId, counterSaleNote(false, sale.saleNumber),
                    counterSaleNote(true, sale.saleNumber), sale.id, sale.businessId });
            // Taken once, so all rows of one cancellation share the same time.
            const QDateTime now = clock.now();
            for (const db::Row &row : sold) {
                // A NULL product id stays none rather than turning into an empty string, so a line
                // known only by name returns as one.
                std::optional<QString> productId;
                if (!row.at(1).isNull())
                    productId = row.at(1).toString();
                // Copies the sold row's unit and quantity unconverted: a sale row of 3 adet gives
                // a return row of 3 adet on the same van day, whatever the product's unit is
                // today. Column 5 is the day's user, taken when no userId is given.
                db::insertRecord(c,
                    db::VanMovementsCompanion::insert(ids.newId(),
                        userId.value_or(row.at(5).toString()), sale.businessId,
                        row.at(0).toString(), row.at(2).toString(), row.at(4).toDouble(),
                        van_movement::returned,
                        { .productId = productId,
                            .unit = row.at(3).toString(),
                            .notes = notes,
                            .needsSync = true,
                            .createdAt = now,
                            .updatedAt = now }));
            }
            // A sale that took nothing from an open van day ends here with no row and no log line.
            if (!sold.isEmpty())
                logLine(
                    QStringLiteral("🚚 İptal edilen satışın malı araca döndü: ") + sale.saleNumber);
        },
        QStringLiteral("⚠️ İptal edilen satışın malı araca geri yazılamadı: "));
}

} // namespace kp

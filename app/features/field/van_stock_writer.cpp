/*
 * Writes van movements and derives the van's stock from them. writeMovement normalises each line
 * and inserts it, a load of a product also lowering the shop's stock; stock groups the rows by
 * vanStockKey and adds them up; closeDay compares those sums with the evening count, writes
 * corrections, returns goods to the shop and marks the day closed. The methods share a connection,
 * so a read sees what was written before it in the same transaction. They raise without undoing
 * anything, so the caller's transaction must surround every write.
 */
#include "features/field/van_stock_writer.h"

#include "core/result.h"
#include "core/translation_service.h"
#include "features/products/product_repository.h"
#include "features/products/unit_conversion.h"

#include "database/record_statements.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace kp {

using db::SqliteConnection;

namespace {

const QString kNoOpenDay = QStringLiteral("no_open_van_day");

/// Two counts closer than this agree: a count typed with three decimals is not a difference.
constexpr double kCountTolerance = 0.001;

// An id that is present but empty counts as no product, so such a line is keyed and stored as
// goods known by name.
bool hasId(const std::optional<QString> &id)
{
    return id && !id->isEmpty();
}

/// Adds one movement to its stock line by its type; an unknown type is an adjustment.
void addMovement(VanStockLine &line, const QString &type, double quantity, const QString &notes)
{
    // For an adjustment the notes decide the sign: a quantity of 2 with "Sayım farkı (eksi)" adds
    // -2, with "Sayım farkı (fazla)" it adds 2. Changing the mark would make stored losses read as
    // gains.
    if (type == van_movement::load)
        line.loaded += quantity;
    else if (type == van_movement::sale)
        line.sold += quantity;
    else if (type == van_movement::returned)
        line.returned += quantity;
    else
        line.adjusted += notes.contains(van_movement::minusMark) ? -quantity : quantity;
}

/// The reference of the shop's stock movements a van day writes: its loads and its return.
const QString kVanLoadReference = QStringLiteral("van_load");
const QString kVanReturnReference = QStringLiteral("van_return");

} // namespace

QString vanStockKey(
    const std::optional<QString> &productId, const QString &productName, const QString &unit)
{
    // The unit is part of the key, so product "p1" gives separate lines for "p1|adet" and
    // "p1|koli". Counts must be keyed by this same function, or closeDay takes the line as
    // uncounted.
    const QString head = hasId(productId) ? *productId : productName.toLower();
    return head + QLatin1Char('|') + unit;
}

QString vanStockKey(const VanStockLine &line)
{
    return vanStockKey(line.productId, line.productName, line.unit);
}

VanStockWriter::VanStockWriter(SqliteConnection &connection, Clock &clock, IdSource &ids)
    : m_c(connection)
    , m_clock(clock)
    , m_ids(ids)
{ }

std::optional<db::VanDay> VanStockWriter::findOpenDay(
    const QString &businessId, const std::optional<QString> &userId)
{
    QString where = QStringLiteral("business_id = ? AND deleted_at IS NULL AND status = 'open'");
    QVariantList args { businessId };
    if (userId) {
        where += QStringLiteral(" AND user_id = ?");
        args << *userId;
    }
    // The row limit travels inside the ordering text; days with the same opened_at are settled by
    // the higher rowid.
    const QVector<db::VanDay> days = db::selectRecords<db::VanDay>(
        m_c, where, args, QStringLiteral("opened_at DESC, rowid DESC LIMIT 1"));
    if (days.isEmpty())
        return std::nullopt;
    return days.first();
}

db::VanDay VanStockWriter::requireOpenDay(
    const QString &businessId, const QString &userId, const QString &message)
{
    std::optional<db::VanDay> day = findOpenDay(businessId, userId);
    if (!day)
        throw AppFailure(message, kNoOpenDay);
    return *day;
}

QString VanStockWriter::openDay(const QString &businessId, const QString &userId)
{
    // The search covers this user only, so another member of the business may have a day open at
    // the same time.
    if (findOpenDay(businessId, userId))
        throw AppFailure(translate(QStringLiteral("Zaten açık bir araç günü var")),
            QStringLiteral("van_day_already_open"));
    const QString id = m_ids.newId();
    const QDateTime now = m_clock.now();
    db::insertRecord(m_c,
        db::VanDaysCompanion::insert(id, userId, businessId, now,
            { .status = QStringLiteral("open"),
                .needsSync = true,
                .createdAt = now,
                .updatedAt = now }));
    return id;
}

void VanStockWriter::writeMovement(const db::VanDay &day, const QVector<VanLoadLine> &lines,
    const QString &type, const QString &userId, const VanMovementMark &mark)
{
    const QDateTime now = m_clock.now();
    std::optional<QString> notes = mark.notes;
    // Without notes the result is just "(eksi)", as trimming drops the leading space.
    if (mark.negative)
        notes = (notes.value_or(QString()) + QLatin1Char(' ') + van_movement::minusMark).trimmed();

    for (VanLoadLine line : lines) {
        // Direction comes from the type and notes, so a negative quantity here would reverse the
        // movement's meaning.
        if (!std::isfinite(line.quantity) || !(line.quantity > 0))
            throw ValidationFailure(translate(QStringLiteral("Miktar sıfırdan büyük olmalı")));
        if (hasId(line.productId)) {
            const QVector<db::Product> found = db::selectRecords<db::Product>(m_c,
                QStringLiteral("id = ? AND business_id = ? AND deleted_at IS NULL"),
                { *line.productId, day.businessId });
            if (found.isEmpty())
                throw ValidationFailure(translate(QStringLiteral("Ürün bu işletmede bulunamadı")));
            const db::Product &product = found.first();
            // The conversion must read line.unit before it is overwritten below. Storing the
            // product's unit lets movements entered in different units meet under one key and be
            // summed.
            line.quantity
                = convertUnitQuantity(product.unit, line.unit, product.unitsPerBox, line.quantity);
            line.productName = product.name;
            line.unit = product.unit;
        } else {
            line.productId = std::nullopt;
        }
        db::insertRecord(m_c,
            db::VanMovementsCompanion::insert(m_ids.newId(), userId, day.businessId, day.id,
                line.productName, line.quantity, type,
                { .productId = line.productId,
                    .unit = line.unit,
                    .orderId = mark.orderId,
                    .notes = notes,
                    .needsSync = true,
                    .createdAt = now,
                    .updatedAt = now }));
        // The van is loaded from the shop: what goes into it leaves the shop's stock.
        if (type == van_movement::load && line.productId)
            ProductRepository::applyStockChange(m_c,
                { .productId = *line.productId,
                    .change = -line.quantity,
                    .note = QStringLiteral("Araca yüklendi"),
                    .referenceType = kVanLoadReference,
                    .referenceId = day.id,
                    .userId = userId },
                now, m_ids);
    }
}

bool VanStockWriter::loadedFromShop(const QString &vanDayId)
{
    // One live shop movement with the load reference is enough. A day loaded only with goods known
    // by name has none, because writeMovement changes the shop's stock just for products.
    return m_c
        .scalar(QStringLiteral("SELECT 1 FROM stock_movements WHERE reference_type = ? AND "
                               "reference_id = ? AND deleted_at IS NULL LIMIT 1"),
            { kVanLoadReference, vanDayId })
        .isValid();
}

QVector<VanStockLine> VanStockWriter::stock(const QString &vanDayId)
{
    QVector<VanStockLine> lines;
    QHash<QString, qsizetype> byKey;
    db::Statement rows(m_c,
        QStringLiteral("SELECT product_id, product_name, unit, quantity, type, notes "
                       "FROM van_movements WHERE van_day_id = ? AND deleted_at IS NULL "
                       "ORDER BY rowid"));
    rows.bindText(1, vanDayId);
    while (rows.step()) {
        std::optional<QString> productId;
        if (!rows.columnIsNull(0))
            productId = QString::fromUtf8(rows.columnUtf8(0));
        const QString name = QString::fromUtf8(rows.columnUtf8(1));
        const QString unit = QString::fromUtf8(rows.columnUtf8(2));
        const QString key = vanStockKey(productId, name, unit);
        auto at = byKey.constFind(key);
        // The first movement of a key fixes the line's name. A product renamed during the day
        // stays on one line under its earlier name, because the key holds its id. The index is
        // lines.size() before the append.
        if (at == byKey.constEnd()) {
            at = byKey.insert(key, lines.size());
            lines << VanStockLine { hasId(productId) ? productId : std::nullopt, name, unit };
        }
        addMovement(lines[*at], QString::fromUtf8(rows.columnUtf8(4)), rows.columnDouble(3),
            QString::fromUtf8(rows.columnUtf8(5)));
    }
    // Sorting makes the indexes in byKey stale, so it has to come after the last row is added.
    std::stable_sort(lines.begin(), lines.end(),
        [](const VanStockLine &a, const VanStockLine &b) { return a.remaining() > b.remaining(); });
    return lines;
}

VanDayCloseResult VanStockWriter::closeDay(
    const QString &businessId, const VanCounts &counts, const QString &userId)
{
    const db::VanDay day
        = requireOpenDay(businessId, userId, translate(QStringLiteral("Açık araç günü yok")));
    const QDateTime now = m_clock.now();
    VanDayCloseResult result { day.id, {}, {}, false };
    // A day loaded from the shop gives back what is on the van at its close; a day whose loads
    // took nothing from the shop (one loaded before this rule) gives nothing back.
    const bool fromShop = loadedFromShop(day.id);
    result.loadedFromShop = fromShop;
    const auto giveBack = [&](const VanStockLine &line, double quantity) {
        // Goods without a product have no product id to book the return on. The quantity test also
        // stops a remainder below zero, as when 5 were loaded and 6 sold.
        if (!fromShop || !line.productId || quantity < kCountTolerance)
            return;
        ProductRepository::applyStockChange(m_c,
            { .productId = *line.productId,
                .change = quantity,
                .note = QStringLiteral("Araçtan dükkâna döndü"),
                .referenceType = kVanReturnReference,
                .referenceId = day.id,
                .userId = userId },
            now, m_ids);
        result.backToShop << VanLoadLine { line.productId, line.productName, line.unit, quantity };
    };
    // The list is built once before the loop, so adjustment rows inserted below do not alter the
    // lines still to be visited.
    for (const VanStockLine &line : stock(day.id)) {
        const auto count = counts.constFind(vanStockKey(line));
        if (count == counts.constEnd()) {
            // An uncounted line is not taken as zero: its calculated remainder is what goes back,
            // and no difference is recorded.
            giveBack(line, line.remaining());
            continue;
        }
        const double counted = *count;
        if (!std::isfinite(counted) || counted < 0)
            throw ValidationFailure(translate(QStringLiteral("Sayım miktarı geçersiz")));
        // With 10 loaded, 4 sold and 1 returned, 7 are expected. A count of 5 differs by -2: a row
        // of 2 marked "(eksi)" brings the sum to 5, and 5 is the quantity given back. A count of
        // 6.9995 is within the tolerance and writes no row, but 6.9995 is still what is given
        // back.
        const double expected = line.remaining();
        const double difference = counted - expected;
        giveBack(line, counted);
        if (std::abs(difference) < kCountTolerance)
            continue;
        result.differences << CountDifference { line.productName, line.unit, expected, counted };
        db::insertRecord(m_c,
            db::VanMovementsCompanion::insert(m_ids.newId(), userId, businessId, day.id,
                line.productName, std::abs(difference), van_movement::adjust,
                { .productId = line.productId,
                    .unit = line.unit,
                    .notes = counted >= expected ? QStringLiteral("Sayım farkı (fazla)")
                                                 : QStringLiteral("Sayım farkı (eksi)"),
                    .needsSync = true,
                    .createdAt = now,
                    .updatedAt = now }));
    }
    // Once the status is "closed", findOpenDay no longer returns this day, so it cannot be closed
    // twice through closeDay.
    db::updateRecordById(m_c, day.id,
        db::VanDaysCompanion { .closedAt = now,
            .status = QStringLiteral("closed"),
            .notes = std::nullopt,
            .version = day.version + 1,
            .needsSync = true,
            .updatedAt = now });
    return result;
}

bool VanStockWriter::orderDeducted(const QString &businessId, const QString &orderId)
{
    // Rows with deleted_at set do not count, and a sale is found only if its movement was stored
    // with the order id.
    return m_c
        .scalar(QStringLiteral("SELECT 1 FROM van_movements WHERE business_id = ? AND "
                               "order_id = ? AND type = 'sale' AND deleted_at IS NULL LIMIT 1"),
            { businessId, orderId })
        .isValid();
}

} // namespace kp

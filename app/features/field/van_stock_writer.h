#pragma once

// The van's writes and reads on one connection, inside a transaction the caller holds. Every
// rule of the van's stock lives here once: which day is open, what a movement stores, how the
// stock is summed, and what closing with a count writes. VanStockRepository runs these as one
// transaction each; an order delivery or a cash sale runs the deduction inside its own
// transaction (van_sale_deduction.h), so its rows and the van's commit together.
//
//   inTransaction(c, [&] { VanStockWriter(c, clock, ids).writeMovement(day, lines, "load", user);
//   });
//
// Every method raises on failure, and the caller's transaction then rolls back everything.

#include "core/clock.h"
#include "features/field/van_stock_lines.h"

#include "database/rows/records.h"
#include "database/sqlite_connection.h"

#include <QString>
#include <QVector>

#include <optional>

namespace kp {

/// Movement types as stored.
namespace van_movement {
inline const QString load = QStringLiteral("load");
inline const QString sale = QStringLiteral("sale");
inline const QString returned = QStringLiteral("return");
inline const QString adjust = QStringLiteral("adjust");
/// Notes of an adjustment that takes goods out of the van.
inline const QString minusMark = QStringLiteral("(eksi)");
} // namespace van_movement

/// What a movement carries beside its lines.
struct VanMovementMark
{
    /// Only on "sale" rows of an order delivery.
    std::optional<QString> orderId {};
    std::optional<QString> notes {};
    /// Appends " (eksi)" to the notes: the goods leave the van as a loss.
    bool negative = false;
};

class VanStockWriter
{
public:
    VanStockWriter(db::SqliteConnection &connection, Clock &clock, IdSource &ids);

    /// The newest live open day of the business (of the user when one is given).
    std::optional<db::VanDay> findOpenDay(
        const QString &businessId, const std::optional<QString> &userId);
    /// The user's open day; raises AppFailure(message, "no_open_van_day") without one.
    db::VanDay requireOpenDay(
        const QString &businessId, const QString &userId, const QString &message);
    /// Opens a day for the user and answers its id; raises "Zaten açık bir araç günü var"
    /// ("van_day_already_open") while one is open.
    QString openDay(const QString &businessId, const QString &userId);

    /// One row per line, in line order, all with one write time. A line of a product is
    /// stored under the product's current name and unit, its quantity converted; a load of a
    /// product also takes the quantity out of the shop's stock (a stock movement "Araca
    /// yüklendi" referring to the day), since the van is loaded from the shop; raises
    /// "Miktar sıfırdan büyük olmalı" for a quantity not finite or not above 0, "Ürün bu
    /// işletmede bulunamadı" for a product not live in the day's business, and the unit
    /// conversion's own errors.
    void writeMovement(const db::VanDay &day, const QVector<VanLoadLine> &lines,
        const QString &type, const QString &userId, const VanMovementMark &mark = {});

    /// The day's stock lines, largest remaining first; equal remainders keep the order of
    /// their first movement.
    QVector<VanStockLine> stock(const QString &vanDayId);

    /// Counts the user's open day and closes it: one "adjust" per counted line that differs
    /// by 0.001 or more, so the stock then equals the count, and the day closed. What is on
    /// the van then (the count, else what should remain) goes back into the shop's stock
    /// ("Araçtan dükkâna döndü") when the day's loads came from the shop. Reads the
    /// stock inside the caller's transaction, so a sale written just before is counted too.
    /// Raises "Açık araç günü yok" ("no_open_van_day") without an open day, and "Sayım
    /// miktarı geçersiz" for a count not finite or below 0.
    VanDayCloseResult closeDay(
        const QString &businessId, const VanCounts &counts, const QString &userId);

    /// Whether a load of the day took goods out of the shop's stock.
    bool loadedFromShop(const QString &vanDayId);

    /// Whether a live "sale" movement of the business already deducts this order.
    bool orderDeducted(const QString &businessId, const QString &orderId);

private:
    db::SqliteConnection &m_c;
    Clock &m_clock;
    IdSource &m_ids;
};

} // namespace kp

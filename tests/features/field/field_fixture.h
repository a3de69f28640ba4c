#pragma once

// A ledger for the field tests: a business with dealers (visit days, route positions, members,
// shop positions), their visits, orders with items and products, in a fixed time zone three
// hours ahead of UTC, as in Turkey.

#include "features/ledger/ledger_fixture.h"

#include "database/rows/records.h"

#include <QTimeZone>

namespace kp::test {

class FieldFixture : public LedgerFixture
{
protected:
    /// A dealer of the business: its visit days, route position, responsible member and shop
    /// position as given.
    struct Dealer
    {
        QString id;
        QString name = QStringLiteral("Bayi");
        std::optional<QString> visitDays = QStringLiteral("1");
        qint64 routeOrder = 0;
        std::optional<QString> member = std::nullopt;
        std::optional<double> lat = std::nullopt;
        std::optional<double> lng = std::nullopt;
        bool active = true;
        bool deleted = false;
        QString business = QStringLiteral("b1");
    };

    void addDealer(const Dealer &d)
    {
        run([this, d](db::SqliteConnection &c) {
            db::AppDatabase::insertCustomer(c,
                db::CustomersCompanion::insert(d.id, QStringLiteral("u1"), d.business, d.name,
                    { .visitDays = d.visitDays,
                        .routeOrder = d.routeOrder,
                        .assignedUserId = d.member,
                        .latitude = d.lat,
                        .longitude = d.lng,
                        .isActive = d.active,
                        .deletedAt = d.deleted ? std::optional<QDateTime>(clock.now())
                                               : std::optional<QDateTime>() }));
            // A synced dealer from before the test's clock: an edit is never stamped earlier
            // than the version it was made from.
            c.execute(QStringLiteral("UPDATE customers SET updated_at = ?, needs_sync = 0 "
                                     "WHERE id = ?"),
                { clock.now().addDays(-1).toSecsSinceEpoch(), d.id });
        });
    }

    /// Local midnight of the date in the test's zone, as `visit_date` stores a day.
    qint64 midnight(const QDate &date) const
    {
        return QDateTime(date, QTime(0, 0), zone).toSecsSinceEpoch();
    }

    void addVisit(const QString &id, const QString &customer, const QDate &date,
        const QString &outcome, const QString &user = QStringLiteral("u1"),
        const QVariant &orderId = {}, const QString &business = QStringLiteral("b1"))
    {
        exec(QStringLiteral("INSERT INTO route_visits (id, user_id, business_id, customer_id, "
                            "visit_date, outcome, order_id) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            { id, user, business, customer, midnight(date), outcome, orderId });
    }

    /// An order of the customer; its items as (id, product id or none, name, quantity, unit).
    struct Item
    {
        QString id;
        QVariant productId;
        QString name;
        double quantity;
        QString unit = QStringLiteral("adet");
        bool deleted = false;
    };
    void addOrder(const QString &id, const QString &customer, const QVector<Item> &items,
        const QString &business = QStringLiteral("b1"))
    {
        exec(QStringLiteral("INSERT INTO orders (id, user_id, business_id, customer_id, "
                            "order_number, status) VALUES (?, 'u1', ?, ?, ?, 'ready')"),
            { id, business, customer, QStringLiteral("SIP-") + id });
        for (const Item &item : items) {
            exec(QStringLiteral("INSERT INTO order_items (id, user_id, business_id, order_id, "
                                "product_id, product_name, quantity, unit, unit_price, "
                                "total_amount, deleted_at) VALUES (?, 'u1', ?, ?, ?, ?, ?, ?, 10, "
                                "?, ?)"),
                { item.id, business, id, item.productId, item.name, item.quantity, item.unit,
                    item.quantity * 10, item.deleted ? QVariant(1) : QVariant() });
        }
    }

    /// Turkey's time, without daylight saving.
    QTimeZone zone { 3 * 3600 };
    /// Monday 17 March 2025; the fixed clock stands on the Thursday of that week.
    const QDate monday { 2025, 3, 17 };
};

} // namespace kp::test

#pragma once

// Shelf stock that arrives in packs: a shop counts goods in pieces ("adet") but receives them
// in boxes, cases or packets. One booking adds packs × pieces per pack to a product kept in
// pieces (an existing one, or a new one named here), stores the pack prices per piece and
// writes one incoming movement, all in one transaction. The movement's id is the caller's
// operation id, so a submission sent again after a lost answer books the goods once.
//
//   ShopStockService service(handle, clock, ids);
//   Result<QString> productId = co_await service.addStock(entry);

#include "core/clock.h"
#include "core/result.h"
#include "database/database_handle.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kp {

/// One pack booking.
struct ShopStockEntry
{
    QString businessId {};
    /// The product's name; for an existing product its stored name.
    QString productName {};
    /// The caller's id for this submission; also the movement's id.
    QString operationId {};
    /// The number of packs received.
    qint64 packs = 0;
    /// An existing product kept in "adet"; none: a new product named productName.
    std::optional<QString> productId {};
    /// The price of one pack; none keeps an existing product's price (0 on a new one).
    std::optional<double> packPurchasePrice {};
    std::optional<double> packSalePrice {};
    /// "adet", "kutu", "koli" or "paket".
    QString entryUnit = QStringLiteral("adet");
    /// Pieces in one pack; exactly 1 with "adet".
    qint64 piecesPerPack = 1;
    QString userId {};
};

class ShopStockService
{
public:
    /// The entry units in the order the screen offers them.
    static const QStringList &entryUnits();

    explicit ShopStockService(db::DatabaseHandle database = {}, Clock &clock = Clock::system(),
        IdSource &ids = IdSource::system());

    /// Books the packs and answers the product's id; an operation id already booked in this
    /// business answers its product and writes nothing. Refusals (message as shown under the
    /// form): "shop_stock_invalid", "shop_stock_product_exists", "shop_stock_product_invalid",
    /// "shop_stock_business_mismatch"; any other error "shop_stock_failed".
    QCoro::Task<Result<QString>> addStock(ShopStockEntry entry);

    /// Every undeleted product of the business (inactive ones too), in the database's order.
    /// Failure "shop_stock_load_failed" ("Stok yüklenemedi.").
    QCoro::Task<Result<QVector<db::Product>>> shelfProducts(QString businessId);

    /// The checks made before anything is read: a known unit, packs and pieces above 0, one
    /// piece per "adet", a name, and prices that are numbers not below 0. Throws the refusal.
    static void requireSoundEntry(const ShopStockEntry &entry);
    /// The movement's note: "Dükkan Stok: 3 koli × 12 adet".
    static QString movementNote(qint64 packs, const QString &entryUnit, qint64 piecesPerPack);

private:
    db::DatabaseHandle m_database;
    Clock &m_clock;
    IdSource &m_ids;
};

} // namespace kp

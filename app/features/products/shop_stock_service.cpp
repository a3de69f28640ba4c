/*
 * Books goods received in packs as stock counted in pieces. addStock checks the entry first, then
 * hands a copy of it to one database transaction, in which book either answers an earlier booking
 * with the same operation id or writes the product and its movement. Refusals are thrown as
 * AppFailure with a code of their own, and addStock turns those of the first check into a failed
 * Result itself.
 */
#include "features/products/shop_stock_service.h"

#include "core/money.h"
#include "core/translation_service.h"
#include "features/products/product_repository.h"
#include "features/products/stock_entry_service.h"
#include "ui/ledger_screen_session.h"

#include <cmath>

namespace kp {

using db::Product;
using db::SqliteConnection;

namespace {

const QString kPieces = QStringLiteral("adet");

// The codes the transaction is to pass on as they are. A new refusal thrown inside book has to be
// listed here too, or the caller gets the general "shop_stock_failed" in its place.
const QStringList kRefusals { QStringLiteral("shop_stock_invalid"),
    QStringLiteral("shop_stock_product_exists"), QStringLiteral("shop_stock_product_invalid"),
    QStringLiteral("shop_stock_business_mismatch") };

[[noreturn]] void refuse(const char *message, const char *code)
{
    throw AppFailure(translate(QString::fromUtf8(message)), QString::fromUtf8(code));
}

bool soundPrice(const std::optional<double> &price)
{
    return !price || (std::isfinite(*price) && *price >= 0 && isMoneyWithinLimit(*price));
}

/// A pack price per piece, rounded to the kuruş as every stored price is.
std::optional<double> perPiece(const std::optional<double> &packPrice, qint64 pieces)
{
    if (!packPrice)
        return std::nullopt;
    // A pack of 12 at 100.00 gives 8.33 a piece, so the product no longer tells the exact pack
    // price; the movement keeps that. requireSoundEntry has made sure that pieces is above 0.
    return roundToKurus(*packPrice / double(pieces));
}

/// The existing product to add to: of this business, live and kept in pieces.
Product requireShelfProduct(SqliteConnection &c, const ShopStockEntry &entry)
{
    // The lookup goes by id alone, so business, deletion and unit are all tested here. An inactive
    // product passes. The caller must have checked that productId is set.
    const std::optional<Product> found = ProductRepository::findProductById(c, *entry.productId);
    if (!found || found->businessId != entry.businessId || found->deletedAt
        || found->unit != kPieces)
        refuse("Bu işletmeden adet ile tutulan bir ürün seçin.", "shop_stock_product_invalid");
    return *found;
}

// Runs inside the transaction and relies on requireSoundEntry having passed: neither the
// multiplication nor the divisions below are guarded again.
QString book(SqliteConnection &c, const ShopStockEntry &entry, const QDateTime &now, IdSource &ids)
{
    // This must come before the name check further down: a repeated submission for a new product
    // would otherwise meet the product its first run created and be refused as a duplicate.
    if (const auto booked = db::findRecordById<db::StockMovement>(c, entry.operationId)) {
        if (booked->businessId != entry.businessId)
            refuse("İşletme uyuşmuyor.", "shop_stock_business_mismatch");
        return booked->productId;
    }
    const qint64 pieces = entry.packs * entry.piecesPerPack;
    // Rows written for the guest user are not marked for syncing.
    const bool needsSync = entry.userId != QLatin1String(kGuestUserId);
    const std::optional<double> purchase = perPiece(entry.packPurchasePrice, entry.piecesPerPack);
    const std::optional<double> sale = perPiece(entry.packSalePrice, entry.piecesPerPack);
    const QString productId = entry.productId ? requireShelfProduct(c, entry).id : ids.newId();
    // The movement keeps both views of the delivery: 3 cases of 12 are stored as quantity 3 in the
    // entry unit and convertedQuantity 36, with the price of a whole pack as given.
    const db::StockMovementsCompanion movement { .id = entry.operationId,
        .userId = entry.userId,
        .businessId = entry.businessId,
        .productId = productId,
        .movementType = QStringLiteral("IN"),
        .quantity = double(entry.packs),
        .unit = entry.entryUnit,
        .convertedQuantity = double(pieces),
        .unitPrice = entry.packPurchasePrice,
        .referenceType = std::optional<QString>(QStringLiteral("manual")),
        .referenceId = std::optional<QString>(entry.operationId),
        .notes = std::optional<QString>(
            ShopStockService::movementNote(entry.packs, entry.entryUnit, entry.piecesPerPack)),
        .movementDate = now,
        .needsSync = needsSync,
        .createdAt = now,
        .updatedAt = now };
    if (entry.productId) {
        // Read in the same transaction as the check in requireShelfProduct, so the row is there
        // and its stock is the figure to add to.
        const Product product = *ProductRepository::findProductById(c, productId);
        db::ProductsCompanion extra;
        extra.purchaseUnit = entry.entryUnit;
        // Only a price that was given is put into the update, so leaving the field blank does not
        // overwrite the stored one.
        if (purchase)
            extra.purchasePrice = *purchase;
        if (sale)
            extra.salePrice = *sale;
        // Pieces are their own pack: a piece entry leaves the product's case size alone.
        if (entry.entryUnit != kPieces)
            extra.unitsPerBox = entry.piecesPerPack;
        // The new total is passed, not the difference: 10 in stock plus 36 pieces is written as
        // 46.
        ProductRepository::writeStockAndMovement(
            c, productId, product.stockQuantity + double(pieces), extra, movement, now);
        return productId;
    }
    // The lookup also accepts names that contain one another, so a new "Süt 1L" is refused while
    // an active "Süt" exists.
    if (StockEntryService::findProductByName(c, entry.businessId, entry.productName))
        refuse("Bu ürün zaten var. Listeden mevcut ürünü seçin.", "shop_stock_product_exists");
    db::AppDatabase::insertProduct(c,
        db::ProductsCompanion { .id = productId,
            .userId = entry.userId,
            .businessId = entry.businessId,
            .name = entry.productName.trimmed(),
            .purchasePrice = purchase.value_or(0.0),
            .salePrice = sale.value_or(0.0),
            .stockQuantity = double(pieces),
            .unit = kPieces,
            .unitsPerBox = entry.piecesPerPack,
            .purchaseUnit = entry.entryUnit,
            .saleUnit = kPieces,
            .needsSync = needsSync,
            .createdAt = now,
            .updatedAt = now });
    // The product is inserted first, so the movement refers to a row that already exists.
    db::AppDatabase::insertStockMovement(c, movement);
    return productId;
}

} // namespace

const QStringList &ShopStockService::entryUnits()
{
    // The screen addresses these by index, and requireSoundEntry accepts no other unit.
    static const QStringList units { kPieces, QStringLiteral("kutu"), QStringLiteral("koli"),
        QStringLiteral("paket") };
    return units;
}

// The clock and the id source are kept as references and must outlive the service.
ShopStockService::ShopStockService(db::DatabaseHandle database, Clock &clock, IdSource &ids)
    : m_database(std::move(database))
    , m_clock(clock)
    , m_ids(ids)
{ }

void ShopStockService::requireSoundEntry(const ShopStockEntry &entry)
{
    // The tests run left to right, so piecesPerPack is known to be above 0 before the last one
    // divides by it. Dividing the limit instead of multiplying the counts keeps the test itself
    // from overflowing: with 12 pieces in a pack at most 91,625,968,981 packs pass.
    const bool sound = entryUnits().contains(entry.entryUnit) && entry.packs > 0
        && entry.piecesPerPack > 0 && (entry.entryUnit != kPieces || entry.piecesPerPack == 1)
        && !entry.productName.trimmed().isEmpty() && soundPrice(entry.packPurchasePrice)
        && soundPrice(entry.packSalePrice)
        && !entry.operationId.isEmpty()
        // A count so large that pieces overflow or leave the exact range of a REAL is a typo.
        && entry.packs <= (qint64(1) << 40) / entry.piecesPerPack;
    if (!sound)
        refuse("Ürün, miktar ve fiyatları kontrol edin.", "shop_stock_invalid");
}

QString ShopStockService::movementNote(qint64 packs, const QString &entryUnit, qint64 piecesPerPack)
{
    // The note is stored data and is not translated, so it reads the same in whatever language the
    // booking was made.
    return QStringLiteral("Dükkan Stok: %1 %2 × %3 adet")
        .arg(packs)
        .arg(entryUnit)
        .arg(piecesPerPack);
}

QCoro::Task<Result<QVector<Product>>> ShopStockService::shelfProducts(QString businessId)
{
    auto task = m_database.job(
        [businessId](SqliteConnection &c) {
            return db::selectRecords<Product>(
                c, QStringLiteral("business_id = ? AND deleted_at IS NULL"), { businessId });
        },
        { AppFailure(translate(QStringLiteral("Stok yüklenemedi.")),
            QStringLiteral("shop_stock_load_failed")) });
    co_return co_await task;
}

QCoro::Task<Result<QString>> ShopStockService::addStock(ShopStockEntry entry)
{
    try {
        // An unsound entry is answered here without opening a transaction.
        requireSoundEntry(entry);
    } catch (const AppFailure &refusal) {
        co_return Failure(refusal);
    }
    // The time is read once, so product and movement carry the same stamp. The job holds a pointer
    // to the id source, which has to stay alive until the job is done.
    auto work = [entry, now = m_clock.now(), ids = &m_ids](
                    SqliteConnection &c) { return book(c, entry, now, *ids); };
    auto task = m_database.transaction(std::move(work),
        { AppFailure(
              translate(QStringLiteral("Stok eklenemedi")), QStringLiteral("shop_stock_failed")),
            kRefusals });
    co_return co_await task;
}

} // namespace kp

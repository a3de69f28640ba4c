#pragma once

// The one place where products are read and written in the local ledger. Every asynchronous
// call runs one job on the database thread and answers a Result; none throws. The static
// functions take the connection, so other writers (the credit ledger, the goods receipt) run
// them inside their own transaction:
//
//   handle.transaction([=](SqliteConnection &c) {
//       ...                                       // the sale and its items
//       return ProductRepository::applyStockChange(c, {.productId = id, .change = -2,
//           .unit = "koli", .note = translate("Satış"), .referenceType = "sale",
//           .referenceId = saleId, .userId = userId}, now, ids);
//   });

#include "core/clock.h"
#include "core/result.h"
#include "database/app_database.h"
#include "database/database_handle.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace kp {

/// The orders of a product list; exactly one ordering term each.
enum class ProductSortOption {
    nameAsc,
    nameDesc,
    priceAsc,
    priceDesc,
    stockAsc,
    stockDesc,
    newest,
    oldest
};

/// A new product, already defaulted and cleaned by the caller (barcode, SKU and category id are
/// trimmed here).
struct NewProduct
{
    QString businessId {};
    QString userId {};
    QString name {};
    double salePrice = 0;
    QString unit = QStringLiteral("adet");
    qint64 unitsPerBox = 1;
    double taxRate = 18.0;
    double stockQuantity = 0;
    double minStockLevel = 0;
    std::optional<QString> barcode {};
    std::optional<QString> sku {};
    std::optional<QString> categoryId {};
    std::optional<QString> description {};
    std::optional<QString> imageUrl {};
};

/// One page request of a business's live, active products.
struct ProductQuery
{
    QString businessId {};
    /// Products of this category and of every active category with the same normalised name.
    std::optional<QString> categoryId {};
    ProductSortOption sort = ProductSortOption::nameAsc;
    /// Matched inside name, barcode and SKU, Turkish letters folded on both sides; "%" and "_"
    /// are literal characters.
    std::optional<QString> search {};
    /// None: every matching row.
    std::optional<int> limit {};
    int offset = 0;
};

/// An edit of a product. An optional value left out keeps its column; the image alone can be
/// removed (removeImage).
struct ProductUpdate
{
    QString productId {};
    QString name {};
    double salePrice = 0;
    /// None keeps the stored cost: only owners and admins see and write it, so an edit by a
    /// staff member never erases the cost the business keeps on the server.
    std::optional<double> purchasePrice {};
    double taxRate = 18.0;
    double stockQuantity = 0;
    double minStockLevel = 0;
    QString unit = QStringLiteral("adet");
    qint64 unitsPerBox = 1;
    std::optional<QString> barcode {};
    std::optional<QString> sku {};
    std::optional<QString> categoryId {};
    std::optional<QString> description {};
    std::optional<double> discountPrice {};
    std::optional<QString> imageUrl {};
    bool removeImage = false;
};

/// One change of a product's stock, booked together with its movement by applyStockChange.
struct StockChange
{
    QString productId {};
    /// Signed change, counted in `unit` when one is given, else in the product's own unit.
    double change = 0;
    /// The unit of the change; converted with convertUnitQuantity (throws UnitFormatError).
    std::optional<QString> unit {};
    /// The movement's notes ("Satış", "Satış iptali — mal geri geldi", ...).
    std::optional<QString> note {};
    /// "sale", "sale_cancel", "manual", "invoice", ...
    QString referenceType {};
    std::optional<QString> referenceId {};
    /// Written into the movement's user_id; empty: the product's own user_id.
    QString userId {};
};

/// What applyStockChange did.
struct StockChangeOutcome
{
    /// The product as it was before the change.
    db::Product before {};
    /// The change in the product's own unit.
    double convertedChange = 0;
    /// The new stock_quantity.
    double newStock = 0;
    /// The id of the movement written; none for a change of exactly 0.
    std::optional<QString> movementId {};
};

/// A stock change for a product id that has no row. Inside a ledger write it rolls the whole
/// write back.
class ProductNotFoundError : public std::runtime_error
{
public:
    ProductNotFoundError(const QString &productId, double change);
};

class ProductRepository
{
public:
    /// Works on the database the handle names (the open gate's by default).
    explicit ProductRepository(db::DatabaseHandle database = {}, Clock &clock = Clock::system(),
        IdSource &ids = IdSource::system());
    /// Works on the given database (none: every call fails with "not_initialized" as cause).
    ProductRepository(db::AppDatabase *database, Clock &clock, IdSource &ids);
    virtual ~ProductRepository() = default;

    /// The process-wide repository over the open gate's database, made on first use.
    static std::shared_ptr<ProductRepository> instance();
    /// Replaces the process-wide repository (tests); none makes the next instance() anew.
    static void setInstance(std::shared_ptr<ProductRepository> repository);

    /// The database now, or none while it is not open (for watching its tables).
    db::AppDatabase *database() const { return m_database.database(); }
    Clock &clock() const { return m_clock; }
    IdSource &ids() const { return m_ids; }

    // ---- asynchronous calls ----

    /// The product with this id, whatever its business or state; none when there is none.
    /// Failure "get_product_failed".
    virtual QCoro::Task<Result<std::optional<db::Product>>> getProductById(QString productId);
    /// Creates a product after the barcode and SKU tests of its business; the new id.
    /// Refusals "barcode_already_exists", "sku_already_exists"; failure "create_product_failed".
    QCoro::Task<Result<QString>> createProduct(NewProduct product);
    /// One page of a business's live, active products. Failure "get_products_failed".
    virtual QCoro::Task<Result<QVector<db::Product>>> getProducts(ProductQuery query);
    /// The live product (active or not) with exactly this barcode, or none. Failure
    /// "get_product_by_barcode_failed".
    virtual QCoro::Task<Result<std::optional<db::Product>>> getProductByBarcode(
        QString businessId, QString barcode);
    /// Edits a product; writes no movement. Failure "update_product_failed".
    QCoro::Task<Result<>> updateProduct(ProductUpdate update);
    /// Sets a product's stock and writes the movement of the difference, both or neither
    /// ("update_stock_failed"). userId goes into the movement (empty: the product's user_id).
    QCoro::Task<Result<>> updateStockQuantity(
        QString productId, double newQuantity, QString userId = {});
    /// Soft-deletes a product. Failure "delete_product_failed".
    QCoro::Task<Result<>> deleteProduct(QString productId);
    /// Sets the favourite mark. Failure "toggle_favorite_failed".
    QCoro::Task<Result<>> toggleFavorite(QString productId, bool favorite);
    /// The business's active categories by sort order. Failure "get_categories_failed".
    QCoro::Task<Result<QVector<db::Category>>> getCategories(QString businessId);
    /// The name of the category with this id whatever its deletion state (a product keeps
    /// showing a category that was only removed from the list), or none when no row has the id.
    /// Failure "get_categories_failed".
    QCoro::Task<Result<std::optional<QString>>> getCategoryName(QString categoryId);
    /// The id of the business's active category with this name (normalised), else of a new one
    /// at the end of the order. Failure "create_category_failed".
    QCoro::Task<Result<QString>> createCategory(QString businessId, QString userId, QString name);

    // ---- on the caller's connection (database thread) ----

    /// The product with this id, whatever its business, is_active or deleted_at.
    static std::optional<db::Product> findProductById(db::SqliteConnection &c, const QString &id);
    /// The first live product of the business whose barcode equals the text exactly.
    static std::optional<db::Product> findProductByBarcode(
        db::SqliteConnection &c, const QString &businessId, const QString &barcode);
    /// The business's active, undeleted categories by ascending sort_order.
    static QVector<db::Category> activeCategories(
        db::SqliteConnection &c, const QString &businessId);

    /// Adds a signed change to a product's stock and writes its movement ("OUT" for a negative
    /// change, else "IN"; quantities absolute and in the product's unit; unit price the sale
    /// price for "OUT", the purchase price for "IN"). The product row and the movement are
    /// written together or not at all (a savepoint inside the caller's transaction). Stock may
    /// go below zero. Throws ProductNotFoundError, UnitFormatError or DbError.
    static StockChangeOutcome applyStockChange(
        db::SqliteConnection &c, const StockChange &change, const QDateTime &now, IdSource &ids);

    /// Sets a product's stock to a new quantity and writes the "manual" movement of the
    /// difference ("Elle düzeltme: {0} → {1}"), together or not at all. False when there is no
    /// such product (nothing written). Throws DbError.
    static bool setStockQuantity(db::SqliteConnection &c, const QString &productId,
        double newQuantity, const QString &userId, const QDateTime &now, IdSource &ids);

    /// Writes a product's new stock and, when given, its movement, all or nothing: inside the
    /// caller's transaction, else in one of its own. The building block of every stock write.
    /// The stock is a figure of the movements (product_stock_rule.h): alone it is no edit of
    /// the product (needs_sync and updated_at stay); the columns present in `extra` are one,
    /// and mark the product for upload with them.
    static void writeStockAndMovement(db::SqliteConnection &c, const QString &productId,
        double newStock, const db::ProductsCompanion &extra,
        const std::optional<db::StockMovementsCompanion> &movement, const QDateTime &now);

private:
    db::DatabaseHandle m_database;
    Clock &m_clock;
    IdSource &m_ids;
};

/// The movement's user: the given user id, else the product's own user_id.
QString movementUserId(const QString &userId, const db::Product &product);

} // namespace kp

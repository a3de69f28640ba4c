/*
 * Reads and writes products, their categories and their stock movements in the local SQLite
 * ledger. The asynchronous methods copy their arguments into a job for the database handle and
 * give its answer back as a Result, while the static methods do the work on a connection passed
 * in, so other writers can use them inside their own transactions. Every stock figure written here
 * goes through writeStockAndMovement, reached from applyStockChange for a signed change or from
 * setStockQuantity for a counted total, so that stock and movement are stored together. The clock
 * and the id source are injected and supply the times and ids of the rows.
 */
#include "features/products/product_repository.h"

#include "database/list_statements.h"

#include "core/money.h"
#include "core/translation_service.h"
#include "database/database_handle.h"
#include "features/products/product_text.h"
#include "features/products/unit_conversion.h"

#include <QSet>

#include <cmath>

namespace kp {

using db::Product;
using db::ProductsCompanion;
using db::SqliteConnection;
using db::StockMovementsCompanion;

namespace {

// Products created under this user id start with needsSync off, see newProductRow.
const QString kGuestUserId = QStringLiteral("guest-local-user");

// Handed out by reference so that instance() and setInstance() change the same pointer. The
// function-local static is built on the first call, so it does not depend on the order in which
// globals are initialised.
std::shared_ptr<ProductRepository> &sharedInstance()
{
    static std::shared_ptr<ProductRepository> instance;
    return instance;
}

// Text of blanks only comes back as a present but empty string, not as none, so callers still have
// to test for empty.
std::optional<QString> trimmedOrNone(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return text->trimmed();
}

/// Whether a live product of the business already holds the value in the column (barcode or
/// sku; names from this file only).
bool liveValueTaken(
    SqliteConnection &c, const char *column, const QString &businessId, const QString &value)
{
    // Only the column name is put into the SQL text; the values are bound. Deleted rows do not
    // count, so the barcode of a deleted product can be used again, while an inactive product
    // still holds its own because is_active is not tested.
    const QString sql = QStringLiteral("SELECT 1 FROM products WHERE business_id = ? AND %1 = ? "
                                       "AND deleted_at IS NULL LIMIT 1")
                            .arg(QLatin1String(column));
    // The query selects the constant 1, so a valid scalar means a row was found and an invalid one
    // means none was.
    return c.scalar(sql, { businessId, value }).isValid();
}

/// Refuses a barcode or SKU that a live product of the business already has.
void refuseTakenValue(SqliteConnection &c, const char *column, const QString &businessId,
    const std::optional<QString> &value, const QString &message, const QString &code)
{
    // A missing or empty value is never a duplicate: any number of products may have no barcode or
    // SKU.
    if (value && !value->isEmpty() && liveValueTaken(c, column, businessId, *value))
        throw AppFailure(translate(message), code);
}

// Turns a category id with no row in the local ledger into none, so the product is saved without a
// category instead of pointing at a row that is not there.
std::optional<QString> existingCategoryId(SqliteConnection &c, const std::optional<QString> &id)
{
    if (!id || id->isEmpty())
        return std::nullopt;
    if (!db::findRecordById<db::Category>(c, *id))
        return std::nullopt;
    return id;
}

/// A price at or above the money limit: refused before anything is written, since a double that
/// large can no longer hold every kuruş of what the ledger would later write from it.
AppFailure moneyLimitFailure()
{
    return AppFailure(moneyLimitError(), QStringLiteral("amount_too_large"));
}

// Tells the error by its text, lower-cased first so that SQLite's "FOREIGN KEY constraint failed"
// matches. The second test is wide: a "UNIQUE constraint failed" passes it too, which
// insertNewProduct has to allow for.
bool isKeyOrConstraintError(const db::DbError &e)
{
    const QString text = e.message().toLower();
    return text.contains(QLatin1String("foreign key"))
        || text.contains(QLatin1String("constraint failed"));
}

// Stock is 0 here whatever the caller asked for; createProduct sets the wanted quantity afterwards
// through setStockQuantity, which needs the 0 as the starting point of the first movement. The
// purchase price starts at 0 as well, since NewProduct carries none.
ProductsCompanion newProductRow(const NewProduct &p, const QString &id,
    const std::optional<QString> &categoryId, const QDateTime &now)
{
    return ProductsCompanion {
        .id = id,
        .userId = p.userId,
        .businessId = p.businessId,
        .categoryId = categoryId,
        .name = p.name,
        .description = p.description,
        .barcode = trimmedOrNone(p.barcode),
        .sku = trimmedOrNone(p.sku),
        .purchasePrice = 0.0,
        .salePrice = p.salePrice,
        .discountPrice = std::optional<double>(),
        .taxRate = p.taxRate,
        .stockQuantity = 0.0,
        .minStockLevel = p.minStockLevel,
        .unit = p.unit,
        .unitsPerBox = p.unitsPerBox,
        .imageUrl = p.imageUrl,
        .isActive = true,
        .isFavorite = false,
        .needsSync = p.userId != kGuestUserId,
        .createdAt = now,
        .updatedAt = now,
    };
}

/// Inserts the new product; when its category makes the insert fail on a key or constraint,
/// once more without the category.
void insertNewProduct(SqliteConnection &c, ProductsCompanion row)
{
    // SQLite undoes only the failed statement on a constraint error, so the surrounding
    // transaction stays usable for a second attempt.
    try {
        db::AppDatabase::insertProduct(c, row);
    } catch (const db::DbError &e) {
        // Two levels are tested: whether the column is part of the row at all, and whether its
        // value is something other than NULL.
        const bool hasCategory = row.categoryId.isPresent() && row.categoryId.value().has_value();
        if (!hasCategory || !isKeyOrConstraintError(e))
            throw;
        // Sets the category to NULL. If the first failure was really a duplicate barcode or SKU,
        // the second insert fails in the same way and its error leaves this function for
        // createProduct to interpret.
        row.categoryId = std::optional<QString>();
        db::AppDatabase::insertProduct(c, row);
    }
}

/// The list's order, equal values by rowid in the order's own direction: the order a walk of
/// the order's index gives (its entries end with the rowid), so pages read by offset neither
/// repeat nor skip products of one price, stock or name. Stock ties go by name first, as the
/// home's low-stock list reads them.
QString orderTerm(ProductSortOption sort)
{
    // There is no default branch, so a compiler that warns about unhandled enum values can point
    // out a newly added order.
    switch (sort) {
    case ProductSortOption::nameAsc:
        return QStringLiteral("name COLLATE TURKCE ASC, rowid ASC");
    case ProductSortOption::nameDesc:
        return QStringLiteral("name COLLATE TURKCE DESC, rowid DESC");
    case ProductSortOption::priceAsc:
        return QStringLiteral("sale_price ASC, rowid ASC");
    case ProductSortOption::priceDesc:
        return QStringLiteral("sale_price DESC, rowid DESC");
    case ProductSortOption::stockAsc:
        return QStringLiteral("stock_quantity ASC, name ASC, rowid ASC");
    case ProductSortOption::stockDesc:
        return QStringLiteral("stock_quantity DESC, name DESC, rowid DESC");
    case ProductSortOption::newest:
        return QStringLiteral("created_at DESC, rowid DESC");
    case ProductSortOption::oldest:
        return QStringLiteral("created_at ASC, rowid ASC");
    }
    // Reached only by a value outside the enum, which is then listed by name.
    return QStringLiteral("name COLLATE TURKCE ASC, rowid ASC");
}

/// The category filter set: the given id and every active category of the business with the
/// same normalised name (names typed twice in different letter case count as one).
QStringList categoryFilterIds(SqliteConnection &c, const QString &businessId, const QString &id)
{
    // Only active categories are compared, so a deleted or inactive namesake adds nothing to the
    // filter.
    const QVector<db::Category> categories = ProductRepository::activeCategories(c, businessId);
    auto chosen = std::find_if(categories.cbegin(), categories.cend(),
        [&](const db::Category &category) { return category.id == id; });
    // The id is not among the active categories, so there is no name to compare; the filter is
    // then that one id, and products still pointing at it are found.
    if (chosen == categories.cend())
        return { id };
    const QString name = normalizeSearchText(chosen->name);
    QStringList ids;
    // The chosen category is in this list too and matches its own name, so the result holds at
    // least its id.
    for (const db::Category &category : categories) {
        if (normalizeSearchText(category.name) == name)
            ids << category.id;
    }
    return ids;
}

// One mark for each bound value: a count of 3 gives "?, ?, ?".
QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

/// The statement of a page of the product list, with the category filter's ids given.
db::ListStatement productPageStatement(const ProductQuery &q, const QStringList &categoryIds)
{
    // The arguments are bound by position, so each condition must add its marks and its values in
    // the same order: business, category ids, the search pattern three times, then limit and
    // offset. Changing the order of one side alone would bind values to the wrong marks.
    QString where = QStringLiteral("business_id = ? AND is_active = 1 AND deleted_at IS NULL");
    QVariantList args { q.businessId };
    if (!categoryIds.isEmpty()) {
        where += QStringLiteral(" AND category_id IN (%1)").arg(placeholders(categoryIds.size()));
        for (const QString &id : categoryIds)
            args << id;
    }
    if (q.search && !q.search->isEmpty()) {
        where += QStringLiteral(" AND (tr_fold(name) LIKE ? ESCAPE '\\' OR tr_fold(barcode) LIKE ? "
                                "ESCAPE '\\' OR tr_fold(sku) LIKE ? ESCAPE '\\')");
        // The search text is folded before it becomes a pattern, to match tr_fold on the columns.
        // The same pattern is bound three times, once each for name, barcode and SKU.
        const QString pattern = db::likeContains(db::turkishFold(*q.search));
        args << pattern << pattern << pattern;
    }
    QString sql = QStringLiteral("SELECT ") + Product::table().selectList()
        + QStringLiteral(" FROM products WHERE ") + where + QStringLiteral(" ORDER BY ")
        + orderTerm(q.sort);
    // The offset counts only together with a limit. With limit 20 and offset 40 the first 40 rows
    // are skipped and rows 41 to 60 are read, the third page.
    if (q.limit) {
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
        args << *q.limit << q.offset;
    }
    // The name stays empty for a query that is run; only the forms listed in
    // kProductListStatements are given one.
    return { {}, sql, args };
}

// Category ids are looked up here and passed on, so productPageStatement needs no connection and
// can also build the sample forms below.
QVector<Product> queryProducts(SqliteConnection &c, const ProductQuery &q)
{
    const db::ListStatement s = productPageStatement(q,
        q.categoryId && !q.categoryId->isEmpty() ? categoryFilterIds(c, q.businessId, *q.categoryId)
                                                 : QStringList());
    return db::mapRows<Product>(c.query(s.sql, s.args));
}

// The product list's pages in each order, with and without a category and a search.
const db::ListStatementFamily kProductListStatements(QStringLiteral("products.list"), [] {
    QVector<db::ListStatement> forms;
    // Walks the enum by number, so the values must stay contiguous with oldest last; an order
    // added after it would not be listed. The eight orders give two forms each, sixteen in all.
    for (int order = 0; order <= int(ProductSortOption::oldest); ++order) {
        ProductQuery q;
        q.businessId = QStringLiteral("b");
        q.sort = ProductSortOption(order);
        q.limit = 20;
        q.offset = 40;
        // The plain form is taken before the search is set on the query, because the same object
        // is then used for the filtered form.
        db::ListStatement plain = productPageStatement(q, {});
        plain.name = QString::number(order);
        forms << plain;
        q.search = QStringLiteral("çay");
        db::ListStatement filtered = productPageStatement(q, { QStringLiteral("k1") });
        filtered.name = QString::number(order) + QStringLiteral(" category search");
        forms << filtered;
    }
    return forms;
});

// Builds the columns of an edit. Those set at once are written on every edit, the optional ones
// below only when the update carries a value. The stock quantity is left out on purpose:
// updateProduct passes it to setStockQuantity, so that it gets its movement.
ProductsCompanion productEdit(const ProductUpdate &u, const QDateTime &now)
{
    ProductsCompanion row {
        .name = u.name,
        .salePrice = u.salePrice,
        .taxRate = u.taxRate,
        .minStockLevel = u.minStockLevel,
        .unit = u.unit,
        .unitsPerBox = u.unitsPerBox,
        .needsSync = true,
        .updatedAt = now,
    };
    if (u.purchasePrice)
        row.purchasePrice = *u.purchasePrice;
    if (u.categoryId)
        row.categoryId = u.categoryId;
    if (u.description)
        row.description = u.description;
    if (u.barcode)
        row.barcode = u.barcode;
    if (u.sku)
        row.sku = u.sku;
    if (u.discountPrice)
        row.discountPrice = u.discountPrice;
    // Removal wins when an update both removes the image and names a new one. It needs its own
    // flag because an absent imageUrl means that the stored one is kept.
    if (u.removeImage)
        row.imageUrl = std::optional<QString>();
    else if (u.imageUrl)
        row.imageUrl = u.imageUrl;
    return row;
}

// Must run before any stock arithmetic: NaN compares unequal to every number, so it would count as
// a change and be written both as a movement and as the stock.
void requireFinite(double quantity)
{
    if (!std::isfinite(quantity))
        throw UnitFormatError(translate(QStringLiteral("Geçersiz miktar")));
}

} // namespace

ProductNotFoundError::ProductNotFoundError(const QString &productId, double change)
    : std::runtime_error(
        QStringLiteral("Stok değişimi için ürün bulunamadı (productId=%1, değişim=%2)")
            .arg(productId)
            .arg(change)
            .toStdString())
{ }

// updateProduct passes an empty user id to setStockQuantity, so the movement of a form edit is
// booked on the product's own user through this fallback.
QString movementUserId(const QString &userId, const Product &product)
{
    return userId.isEmpty() ? product.userId : userId;
}

// The clock and the id source are kept as references and not owned, so both must outlive the
// repository and any job still running with them.
ProductRepository::ProductRepository(db::DatabaseHandle database, Clock &clock, IdSource &ids)
    : m_database(std::move(database))
    , m_clock(clock)
    , m_ids(ids)
{ }

ProductRepository::ProductRepository(db::AppDatabase *database, Clock &clock, IdSource &ids)
    : ProductRepository(db::DatabaseHandle(database), clock, ids)
{ }

std::shared_ptr<ProductRepository> ProductRepository::instance()
{
    if (!sharedInstance())
        sharedInstance() = std::make_shared<ProductRepository>();
    // Returns a copy of the pointer, so a caller who holds it keeps the old repository alive after
    // setInstance has put another in place.
    return sharedInstance();
}

void ProductRepository::setInstance(std::shared_ptr<ProductRepository> repository)
{
    sharedInstance() = std::move(repository);
}

// ---- asynchronous calls ----

QCoro::Task<Result<std::optional<Product>>> ProductRepository::getProductById(QString productId)
{
    // The id is captured by value because the job runs on the database thread, apart from this
    // coroutine's own variables.
    auto job = [productId](SqliteConnection &c) { return findProductById(c, productId); };
    auto task = m_database.job(std::move(job),
        { AppFailure(
            translate(QStringLiteral("Ürün bulunamadı")), QStringLiteral("get_product_failed")) });
    co_return co_await task;
}

QCoro::Task<Result<QString>> ProductRepository::createProduct(NewProduct product)
{
    // Tested before an id is drawn or a job is queued, so a refused price leaves no trace in the
    // ledger.
    if (!isMoneyWithinLimit(product.salePrice))
        co_return Failure(moneyLimitFailure());
    // The id and the time are fixed before the job starts, so the product row and its first
    // movement carry the same moment.
    const QString id = m_ids.newId();
    const QDateTime now = m_clock.now();
    // The pointer is to the id source itself, not to the repository; setStockQuantity draws the
    // movement's id from it inside the job.
    auto job = [product, id, now, ids = &m_ids](SqliteConnection &c) {
        const QString businessId = product.businessId;
        // The value is trimmed here exactly as newProductRow trims it, so what is tested is what
        // will be stored.
        refuseTakenValue(c, "barcode", businessId, trimmedOrNone(product.barcode),
            QStringLiteral("Bu barkod zaten kayıtlı"), QStringLiteral("barcode_already_exists"));
        refuseTakenValue(c, "sku", businessId, trimmedOrNone(product.sku),
            QStringLiteral("Bu SKU zaten kayıtlı"), QStringLiteral("sku_already_exists"));
        const auto categoryId = existingCategoryId(c, trimmedOrNone(product.categoryId));
        // The first stock is the movement from nothing to it, so every copy counts it the same.
        db::inTransaction(c, [&] {
            // The row has to exist first, since setStockQuantity reads it back and returns false
            // without writing when it finds none. An opening stock of 12 is then booked as an "IN"
            // movement of 12 from 0; an opening stock of 0 writes no movement.
            insertNewProduct(c, newProductRow(product, id, categoryId, now));
            setStockQuantity(c, id, product.stockQuantity, product.userId, now, *ids);
        });
        return id;
    };
    // Not translated: this one text is shown as it stands.
    auto task = m_database.job(std::move(job),
        { AppFailure(QStringLiteral("Ürün eklenirken bir hata oluştu"),
              QStringLiteral("create_product_failed")),
            { QStringLiteral("barcode_already_exists"), QStringLiteral("sku_already_exists") } });
    Result<QString> result = co_await task;
    // A uniqueness error that the two tests did not turn into a refusal arrives under the general
    // code, with the database's message as its cause. It is recognised by the word "unique" in
    // that message.
    if (result.isFailure() && result.failure().hasCode(QStringLiteral("create_product_failed"))
        && result.failure().cause().toString().toLower().contains(QLatin1String("unique"))) {
        // Only the text becomes more specific; the code and the cause stay, so callers that go by
        // the code see no difference.
        co_return Failure(AppFailure(
            translate(QStringLiteral("Bu ürün zaten kayıtlı (barkod/SKU çakışması olabilir)")),
            QStringLiteral("create_product_failed"), result.failure().cause()));
    }
    co_return result;
}

QCoro::Task<Result<QVector<Product>>> ProductRepository::getProducts(ProductQuery query)
{
    auto job = [query](SqliteConnection &c) { return queryProducts(c, query); };
    auto task = m_database.job(std::move(job),
        { AppFailure(translate(QStringLiteral("Ürünler yüklenirken bir hata oluştu")),
            QStringLiteral("get_products_failed")) });
    co_return co_await task;
}

QCoro::Task<Result<std::optional<Product>>> ProductRepository::getProductByBarcode(
    QString businessId, QString barcode)
{
    auto job = [businessId, barcode](
                   SqliteConnection &c) { return findProductByBarcode(c, businessId, barcode); };
    auto task = m_database.job(std::move(job),
        { AppFailure(translate(QStringLiteral("Ürün bulunamadı")),
            QStringLiteral("get_product_by_barcode_failed")) });
    co_return co_await task;
}

QCoro::Task<Result<>> ProductRepository::updateProduct(ProductUpdate update)
{
    // A price that was left out counts as 0 for this test, which keeps an edit without a purchase
    // or discount price from being refused over it.
    if (!isMoneyWithinLimit(update.salePrice)
        || !isMoneyWithinLimit(update.purchasePrice.value_or(0))
        || !isMoneyWithinLimit(update.discountPrice.value_or(0)))
        co_return Failure(moneyLimitFailure());
    auto job = [update, now = m_clock.now(), ids = &m_ids](SqliteConnection &c) {
        // A stock typed into the form is a count: it travels as the movement of the difference.
        db::inTransaction(c, [&] {
            // The edit and the stock share one transaction: a quantity that is not finite makes
            // setStockQuantity throw, and the edited columns are then rolled back with it. A stock
            // equal to the stored one adds no movement.
            db::updateRecordById(c, update.productId, productEdit(update, now));
            setStockQuantity(c, update.productId, update.stockQuantity, QString(), now, *ids);
        });
    };
    auto task = m_database.job(std::move(job),
        { AppFailure(translate(QStringLiteral("Ürün güncellenirken bir hata oluştu")),
            QStringLiteral("update_product_failed")) });
    co_return co_await task;
}

QCoro::Task<Result<>> ProductRepository::updateStockQuantity(
    QString productId, double newQuantity, QString userId)
{
    auto job
        = [productId, newQuantity, userId, now = m_clock.now(), ids = &m_ids](SqliteConnection &c) {
              setStockQuantity(c, productId, newQuantity, userId, now, *ids);
          };
    auto task = m_database.job(std::move(job),
        { AppFailure(translate(QStringLiteral("Stok güncellenirken bir hata oluştu")),
            QStringLiteral("update_stock_failed")) });
    co_return co_await task;
}

QCoro::Task<Result<>> ProductRepository::deleteProduct(QString productId)
{
    auto job = [productId, now = m_clock.now()](
                   SqliteConnection &c) { db::AppDatabase::softDeleteProduct(c, productId, now); };
    auto task = m_database.job(std::move(job),
        { AppFailure(translate(QStringLiteral("Ürün silinirken bir hata oluştu")),
            QStringLiteral("delete_product_failed")) });
    co_return co_await task;
}

QCoro::Task<Result<>> ProductRepository::toggleFavorite(QString productId, bool favorite)
{
    auto job = [productId, favorite, now = m_clock.now()](SqliteConnection &c) {
        // Only the columns named here are written, so a favourite mark set from an outdated list
        // does not overwrite other edits of the product.
        db::updateRecordById(c, productId,
            ProductsCompanion { .isFavorite = favorite, .needsSync = true, .updatedAt = now });
    };
    auto task = m_database.job(std::move(job),
        { AppFailure(translate(QStringLiteral("Favori durumu güncellenirken bir hata oluştu")),
            QStringLiteral("toggle_favorite_failed")) });
    co_return co_await task;
}

QCoro::Task<Result<QVector<db::Category>>> ProductRepository::getCategories(QString businessId)
{
    auto job = [businessId](SqliteConnection &c) { return activeCategories(c, businessId); };
    auto task = m_database.job(std::move(job),
        { AppFailure(translate(QStringLiteral("Kategoriler yüklenemedi")),
            QStringLiteral("get_categories_failed")) });
    co_return co_await task;
}

QCoro::Task<Result<std::optional<QString>>> ProductRepository::getCategoryName(QString categoryId)
{
    auto job = [categoryId](SqliteConnection &c) -> std::optional<QString> {
        const auto row = db::findRecordById<db::Category>(c, categoryId);
        // An unknown id is a successful answer holding none, not a failure.
        return row ? std::optional<QString>(row->name) : std::nullopt;
    };
    auto task = m_database.job(std::move(job),
        { AppFailure(translate(QStringLiteral("Kategoriler yüklenemedi")),
            QStringLiteral("get_categories_failed")) });
    co_return co_await task;
}

QCoro::Task<Result<QString>> ProductRepository::createCategory(
    QString businessId, QString userId, QString name)
{
    // The name is trimmed before it is compared or stored. The id is drawn up front and simply
    // goes unused when a category of that name is found.
    auto job = [businessId, userId, name = name.trimmed(), id = m_ids.newId(), now = m_clock.now()](
                   SqliteConnection &c) {
        const QVector<db::Category> categories = activeCategories(c, businessId);
        const QString wanted = normalizeSearchText(name);
        for (const db::Category &category : categories) {
            // Returning the existing id makes repeated calls with one name harmless: if "Çay" is
            // already active, asking for "çay" gives its id and inserts nothing.
            if (normalizeSearchText(category.name) == wanted)
                return category.id;
        }
        // The sort order is the number of active categories: with three of them numbered 0 to 2,
        // the new one gets 3 and comes last.
        db::AppDatabase::insertCategory(c,
            db::CategoriesCompanion { .id = id,
                .userId = userId,
                .businessId = businessId,
                .name = name,
                .sortOrder = qint64(categories.size()),
                .isActive = true,
                .version = 1,
                .needsSync = true,
                .createdAt = now,
                .updatedAt = now });
        return id;
    };
    auto task = m_database.job(std::move(job),
        { AppFailure(translate(QStringLiteral("Kategori eklenemedi")),
            QStringLiteral("create_category_failed")) });
    co_return co_await task;
}

// ---- on the caller's connection ----

std::optional<Product> ProductRepository::findProductById(SqliteConnection &c, const QString &id)
{
    return db::findRecordById<Product>(c, id);
}

std::optional<Product> ProductRepository::findProductByBarcode(
    SqliteConnection &c, const QString &businessId, const QString &barcode)
{
    // The LIMIT is part of the condition text, so no ordering can be added after it as
    // activeCategories does; SQL wants ORDER BY before LIMIT.
    const QVector<Product> rows = db::selectRecords<Product>(c,
        QStringLiteral("business_id = ? AND barcode = ? AND deleted_at IS NULL LIMIT 1"),
        { businessId, barcode });
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QVector<db::Category> ProductRepository::activeCategories(
    SqliteConnection &c, const QString &businessId)
{
    return db::selectRecords<db::Category>(c,
        QStringLiteral("business_id = ? AND is_active = 1 AND deleted_at IS NULL"), { businessId },
        QStringLiteral("sort_order ASC"));
}

// Reads the product, converts the change to its unit and writes the sum as the new stock. If a
// change converts to -24, a stock of 30 becomes 6 and the movement is "OUT" with quantity 24 at
// the sale price. The product is read before writeStockAndMovement opens any transaction, so call
// this inside one to keep the read and the write together.
StockChangeOutcome ProductRepository::applyStockChange(
    SqliteConnection &c, const StockChange &change, const QDateTime &now, IdSource &ids)
{
    requireFinite(change.change);
    const std::optional<Product> product = findProductById(c, change.productId);
    // Throws where setStockQuantity returns false: a sale line without its product has to stop the
    // whole write of the caller.
    if (!product)
        throw ProductNotFoundError(change.productId, change.change);
    const double converted = change.unit
        ? convertUnitQuantity(product->unit, *change.unit, product->unitsPerBox, change.change)
        : change.change;
    // Holds the product as read, so `before` still shows the old stock after the write.
    StockChangeOutcome outcome { *product, converted, product->stockQuantity + converted, {} };
    std::optional<StockMovementsCompanion> movement;
    // A change of 0 has nothing to book, so movementId stays none; the stock is still written,
    // with the value it already had.
    if (converted != 0) {
        const bool out = converted < 0;
        outcome.movementId = ids.newId();
        movement = StockMovementsCompanion {
            .id = *outcome.movementId,
            .userId = movementUserId(change.userId, *product),
            .businessId = product->businessId,
            .productId = product->id,
            .invoiceId = std::optional<QString>(),
            .movementType = out ? QStringLiteral("OUT") : QStringLiteral("IN"),
            .quantity = std::abs(converted),
            .unit = product->unit,
            .convertedQuantity = std::abs(converted),
            .unitPrice = std::optional<double>(out ? product->salePrice : product->purchasePrice),
            .referenceType = std::optional<QString>(change.referenceType),
            .referenceId = change.referenceId,
            .notes = change.note,
            .movementDate = now,
            .needsSync = true,
            .createdAt = now,
            .updatedAt = now,
        };
    }
    // No extra columns are passed, so the product itself is not marked for upload; the movement
    // carries its own needsSync.
    writeStockAndMovement(c, product->id, outcome.newStock, {}, movement, now);
    return outcome;
}

bool ProductRepository::setStockQuantity(SqliteConnection &c, const QString &productId,
    double newQuantity, const QString &userId, const QDateTime &now, IdSource &ids)
{
    requireFinite(newQuantity);
    // The stock is read inside the write's own transaction: another writer (a second program on
    // the same ledger) cannot change it between the read and the write, so the movement written
    // is always the difference from the stock it replaces.
    return db::inTransaction(c, [&] {
        const std::optional<Product> product = findProductById(c, productId);
        if (!product)
            return false;
        // The movement is derived from this stored figure: from 10 to 7 it is "OUT" with quantity
        // 3, from 7 to 10 "IN" with quantity 3.
        const double old = product->stockQuantity;
        std::optional<StockMovementsCompanion> movement;
        if (old != newQuantity) {
            const double difference = std::abs(newQuantity - old);
            // The note shows whole numbers while the quantity keeps its fraction: from 2.5 to 2
            // the note reads 3 → 2 and the movement holds 0.5. No unit price is set, because a
            // corrected count is neither a sale nor a purchase.
            movement = StockMovementsCompanion {
                .id = ids.newId(),
                .userId = movementUserId(userId, *product),
                .businessId = product->businessId,
                .productId = product->id,
                .invoiceId = std::optional<QString>(),
                .movementType = newQuantity >= old ? QStringLiteral("IN") : QStringLiteral("OUT"),
                .quantity = difference,
                .unit = product->unit,
                .convertedQuantity = difference,
                .unitPrice = std::optional<double>(),
                .referenceType = std::optional<QString>(QStringLiteral("manual")),
                .referenceId = std::optional<QString>(),
                .notes
                = std::optional<QString>(translate(QStringLiteral("Elle düzeltme: {0} → {1}"),
                    { qint64(std::llround(old)), qint64(std::llround(newQuantity)) })),
                .movementDate = now,
                .needsSync = true,
                .createdAt = now,
                .updatedAt = now,
            };
        }
        writeStockAndMovement(c, productId, newQuantity, {}, movement, now);
        return true;
    });
}

void ProductRepository::writeStockAndMovement(SqliteConnection &c, const QString &productId,
    double newStock, const ProductsCompanion &extra,
    const std::optional<StockMovementsCompanion> &movement, const QDateTime &now)
{
    ProductsCompanion changes = extra;
    // Must be tested before the stock is added below; with the stock among the columns the set
    // would never be empty, and every stock write would mark the product as edited.
    if (!extra.toColumns().isEmpty()) {
        changes.needsSync = true;
        changes.updatedAt = now;
    }
    // Set last, so newStock wins over a stock quantity that `extra` might carry.
    changes.stockQuantity = newStock;
    // Kept as a lambda so that the same two writes run either directly or wrapped in a transaction
    // of their own.
    auto write = [&] {
        db::updateRecordById(c, productId, changes);
        if (movement)
            db::AppDatabase::insertStockMovement(c, *movement);
    };
    // Inside the caller's transaction the pair is already all-or-nothing (a failure aborts the
    // caller's whole write), so a sale of many lines pays no savepoint per line.
    if (c.inTransaction())
        write();
    else
        db::inTransaction(c, write);
}

} // namespace kp

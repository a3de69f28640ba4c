#pragma once

// The global search's reads of products and sales, and the sale items of many sales. Typed text
// is compared in the app's one Turkish fold (search_fold, the customer search's rule: case,
// ı/i/İ/I, ş/s, ç/c, ğ/g, ö/o, ü/u and accents aside), through a GLOB pattern that spells the
// fold out letter by letter (containsGlob), so no row is folded; a typed "%", "_", "*" or "?" is
// a literal character, and every read is bounded so a keystroke costs alike on any ledger:
//   - products: the business's live, active products whose folded name, barcode or SKU contains
//     the text, by name, at most `limit`;
//   - sales: a sale whose number is the text (any age, through the number's index), then the
//     sales among the business's newest kSaleWindow whose number or note contains the text,
//     newest first, at most `limit` in all. Older sales are reached by their full number.
// All run on the caller's connection and raise on a database error.

#include "database/rows/records.h"
#include "database/sqlite_connection.h"

#include <QStringList>
#include <QVector>

namespace kp {

class SearchQueries
{
public:
    /// How many of the newest sales a contains-search reads.
    static constexpr int kSaleWindow = 10000;
    /// Sale ids bound in one query of fetchSaleItemsForSales.
    static constexpr int kIdChunk = 500;

    /// The GLOB pattern that finds the query inside a stored text under the fold: each folded
    /// letter becomes the class of every stored letter that folds to it ("sa" → "*[sSşŞ][aA…]*"),
    /// so the database compares in C without folding each row. Empty for a blank query.
    static QString containsGlob(const QString &query);

    static QVector<db::Product> searchProducts(
        db::SqliteConnection &c, const QString &businessId, const QString &query, int limit);
    static QVector<db::Sale> searchSales(
        db::SqliteConnection &c, const QString &businessId, const QString &query, int limit);
    /// The live items of these sales, kIdChunk ids per query, in the order the database
    /// answers them. No ids: nothing is read.
    static QVector<db::SaleItem> fetchSaleItemsForSales(
        db::SqliteConnection &c, const QStringList &saleIds);
};

} // namespace kp

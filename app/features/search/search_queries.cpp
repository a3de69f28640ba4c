#include "features/search/search_queries.h"

#include "database/record_statements.h"
#include "database/search_text.h"

namespace kp {

using db::SqliteConnection;

namespace {

/// The stored letters that fold to each folded letter beyond its own two cases: the Turkish
/// letters and the accented Latin ones a shop's names carry.
QString foldedAlternatives(QChar folded)
{
    switch (folded.unicode()) {
    case 'a':
        return QStringLiteral("âÂàÀáÁäÄ");
    case 'c':
        return QStringLiteral("çÇ");
    case 'e':
        return QStringLiteral("éÉèÈêÊëË");
    case 'g':
        return QStringLiteral("ğĞ");
    case 'i':
        return QStringLiteral("ıİîÎíÍìÌïÏ");
    case 'o':
        return QStringLiteral("öÖôÔóÓòÒ");
    case 's':
        return QStringLiteral("şŞ");
    case 'u':
        return QStringLiteral("üÜûÛúÚùÙ");
    default:
        return {};
    }
}

} // namespace

QString SearchQueries::containsGlob(const QString &query)
{
    const QString folded = db::searchFold(query);
    if (folded.isEmpty())
        return {};
    QString glob = QStringLiteral("*");
    for (const QChar ch : folded) {
        const QString forms = QString(ch) + ch.toUpper() + foldedAlternatives(ch);
        if (forms.size() == 1 || (forms.size() == 2 && forms[0] == forms[1])) {
            // A character GLOB reads as an operator is written as a class of itself.
            glob += (ch == QLatin1Char('*') || ch == QLatin1Char('?') || ch == QLatin1Char('['))
                ? QStringLiteral("[") + ch + QStringLiteral("]")
                : QString(ch);
            continue;
        }
        glob += QStringLiteral("[") + forms + QStringLiteral("]");
    }
    return glob + QStringLiteral("*");
}

QVector<db::Product> SearchQueries::searchProducts(
    SqliteConnection &c, const QString &businessId, const QString &query, int limit)
{
    const QString glob = containsGlob(query);
    if (glob.isEmpty())
        return {};
    return db::selectRecords<db::Product>(c,
        QStringLiteral("business_id = ? AND is_active = 1 AND deleted_at IS NULL AND "
                       "(name GLOB ? OR barcode GLOB ? OR sku GLOB ?)"),
        { businessId, glob, glob, glob, limit }, QStringLiteral("name LIMIT ?"));
}

QVector<db::Sale> SearchQueries::searchSales(
    SqliteConnection &c, const QString &businessId, const QString &query, int limit)
{
    const QString typed = query.trimmed();
    const QString glob = containsGlob(typed);
    if (glob.isEmpty())
        return {};
    // A whole sale number finds its sale at any age.
    QVector<db::Sale> found = db::selectRecords<db::Sale>(c,
        QStringLiteral("business_id = ? AND deleted_at IS NULL AND sale_number IN (?, ?)"),
        { businessId, typed, typed.toUpper(), limit }, QStringLiteral("sale_date DESC LIMIT ?"));
    const QVector<db::Sale> recent = db::selectRecords<db::Sale>(c,
        QStringLiteral("rowid IN (SELECT rowid FROM sales WHERE business_id = ? AND "
                       "deleted_at IS NULL ORDER BY sale_date DESC LIMIT ?) AND "
                       "(sale_number GLOB ? OR notes GLOB ?)"),
        { businessId, kSaleWindow, glob, glob, limit },
        QStringLiteral("sale_date DESC, rowid DESC LIMIT ?"));
    for (const db::Sale &s : recent) {
        if (found.size() >= limit)
            break;
        const bool known = std::any_of(
            found.cbegin(), found.cend(), [&](const db::Sale &f) { return f.id == s.id; });
        if (!known)
            found.append(s);
    }
    return found;
}

QVector<db::SaleItem> SearchQueries::fetchSaleItemsForSales(
    SqliteConnection &c, const QStringList &saleIds)
{
    QVector<db::SaleItem> items;
    for (qsizetype from = 0; from < saleIds.size(); from += kIdChunk) {
        const QStringList chunk = saleIds.mid(from, kIdChunk);
        QStringList marks;
        QVariantList args;
        for (const QString &id : chunk) {
            marks << QStringLiteral("?");
            args << id;
        }
        // Only "?" marks are joined into the text; the ids are bound.
        items += db::selectRecords<db::SaleItem>(c,
            QStringLiteral("sale_id IN (%1) AND deleted_at IS NULL")
                .arg(marks.join(QStringLiteral(", "))),
            args);
    }
    return items;
}

} // namespace kp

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

/// Every stored form of a folded character: itself, its capital and the letters that fold to it.
QString storedForms(QChar folded)
{
    return QString(folded) + folded.toUpper() + foldedAlternatives(folded);
}

/// "(col GLOB ?)" with a cheap test in front that the GLOB implies: the column holds one of the
/// stored forms of the query's character that has the fewest. A row without it is passed over
/// by a byte search or two, and only the rest meet the GLOB's letter classes. The values of
/// the "?" are appended to `args`.
QString containsTest(
    const QString &column, const QString &query, const QString &glob, QVariantList &args)
{
    const QString folded = db::searchFold(query);
    QString rarest;
    for (const QChar ch : folded) {
        // Half of a character beyond the BMP is no text of its own to look for.
        if (ch.isSurrogate())
            continue;
        QString forms;
        for (const QChar form : storedForms(ch))
            if (!forms.contains(form))
                forms += form;
        if (rarest.isEmpty() || forms.size() < rarest.size())
            rarest = forms;
    }
    if (rarest.isEmpty()) {
        args << glob;
        return QStringLiteral("(") + column + QStringLiteral(" GLOB ?)");
    }
    QStringList any;
    for (const QChar form : std::as_const(rarest)) {
        any << QStringLiteral("instr(%1, ?) > 0").arg(column);
        args << QString(form);
    }
    args << glob;
    return QStringLiteral("((") + any.join(QStringLiteral(" OR ")) + QStringLiteral(") AND ")
        + column + QStringLiteral(" GLOB ?)");
}

} // namespace

QString SearchQueries::containsGlob(const QString &query)
{
    const QString folded = db::searchFold(query);
    if (folded.isEmpty())
        return {};
    QString glob = QStringLiteral("*");
    for (const QChar ch : folded) {
        const QString forms = storedForms(ch);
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
    QVariantList args { businessId };
    QStringList tests;
    for (const QString &column :
        { QStringLiteral("name"), QStringLiteral("barcode"), QStringLiteral("sku") })
        tests << containsTest(column, query, glob, args);
    args << limit;
    return db::selectRecords<db::Product>(c,
        QStringLiteral("business_id = ? AND is_active = 1 AND deleted_at IS NULL AND (")
            + tests.join(QStringLiteral(" OR ")) + u')',
        args, QStringLiteral("name LIMIT ?"));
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
    // The window is walked newest first off the business's date index, each sale read once
    // and tested as it comes: the walk stops at the limit's last match, so a text that many
    // recent sales hold reads a few hundred rows, not the whole window. The window stays a
    // query of its own (its LIMIT and the outer WHERE keep SQLite from merging the two), which
    // hands its rows over in its order: newest first, a tie of dates by the later row first.
    const QVector<db::Sale> recent = db::mapRows<db::Sale>(c.query(QStringLiteral("SELECT ")
            + db::Sale::table().selectList()
            + QStringLiteral(" FROM (SELECT * FROM sales WHERE business_id = ? AND deleted_at IS "
                             "NULL ORDER BY sale_date DESC, rowid DESC LIMIT ?) WHERE "
                             "(sale_number GLOB ? OR notes GLOB ?) LIMIT ?"),
        { businessId, kSaleWindow, glob, glob, limit }));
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

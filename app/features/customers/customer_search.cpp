#include "features/customers/customer_search.h"

#include "database/search_text.h"
#include "database/sqlite_connection.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kp {

namespace {

/// Digits a phone search needs before it looks at numbers: fewer match half the book.
constexpr int kMinimumPhoneDigits = 3;

/// Whether the text can be a phone number or part of one: only digits, spaces and + - ( ) . /,
/// with at least the minimum of digits.
bool looksLikePhone(const QString &text)
{
    int digits = 0;
    for (const QChar c : text) {
        if (c.isDigit() && c.unicode() < 128)
            ++digits;
        else if (!c.isSpace() && !QStringLiteral("+-()./").contains(c))
            return false;
    }
    return digits >= kMinimumPhoneDigits;
}

/// The LIKE pattern a phone search puts on phone_key(phone), or none when the text is no phone.
std::optional<QString> phonePattern(const QString &typed)
{
    if (!looksLikePhone(typed))
        return std::nullopt;
    const db::PhoneDigits query = db::phoneDigits(typed);
    if (query.digits.isEmpty())
        return std::nullopt;
    // Digits need no escaping; a removed prefix anchors them to the number's start.
    return query.prefixRemoved ? query.digits + QLatin1Char('%') : db::likeContains(query.digits);
}

/// "rowid IN (…" with the rows of the customers whose search keys meet `keyTest` (over the keys
/// as k), left open for more tests of k. The matches are given as the customers' rowids: the
/// list's and the totals' indexes carry the rowid, so each customer they walk is tested on the
/// index entry itself, and only a matching customer's row is ever read.
QString matchingRows(const QString &keyTest)
{
    return QStringLiteral("rowid IN (SELECT c.rowid FROM customer_search_keys AS k JOIN "
                          "customers AS c ON c.id = k.customer_id WHERE ")
        + keyTest;
}

} // namespace

bool isBlankCustomerSearch(const QString &typed)
{
    return db::searchFold(typed).isEmpty();
}

namespace {

/// The typed text's tests of one key row (as k) and the gram queries that give the candidates
/// for them; no gram queries for a text too short for grams (every key is then a candidate).
struct KeyTests
{
    QString test;
    QVariantList args;
    QStringList gramQueries;
};

KeyTests keyTests(const QString &typed, const QString &folded)
{
    // The folded name, e-mail and company of every customer are stored in its search keys
    // (one text, the fields apart), so the search folds the typed text once and no row, and
    // looks for it as a plain substring (instr: every typed character, "%" and "_" too, is
    // literal, and no pattern is interpreted per row).
    KeyTests t { QStringLiteral("instr(k.text_key, ?) > 0"), { folded }, {} };
    const std::optional<QString> phone = phonePattern(typed);
    if (phone) {
        t.test += QStringLiteral(" OR k.phone_key LIKE ? ESCAPE '\\'");
        t.args << *phone;
    }
    // Only key rows holding every gram of the text (or of the phone digits) can hold the text.
    const QStringList textGrams = db::searchGramTokens(folded);
    const QStringList phoneGrams
        = phone ? db::searchGramTokens(db::phoneDigits(typed).digits) : QStringList();
    if (textGrams.isEmpty() || (phone && phoneGrams.isEmpty()))
        return t;
    const auto gramQuery = [](const QString &column, const QStringList &grams) {
        return column + QLatin1Char(':') + grams.join(QLatin1Char(' ') + column + QLatin1Char(':'));
    };
    t.gramQueries << gramQuery(QStringLiteral("text_key"), textGrams);
    if (phone)
        t.gramQueries << gramQuery(QStringLiteral("phone_key"), phoneGrams);
    return t;
}

/// "SELECT docid … UNION ALL SELECT docid …": the key rows the gram index gives for the queries.
QString gramCandidates(qsizetype queries)
{
    QStringList parts;
    for (qsizetype i = 0; i < queries; ++i)
        parts << QStringLiteral(
            "SELECT docid FROM customer_search_grams WHERE customer_search_grams MATCH ?");
    return parts.join(QStringLiteral(" UNION ALL "));
}

} // namespace

std::optional<SqlCondition> customerSearchKeyCondition(const QString &typed)
{
    const QString folded = db::searchFold(typed);
    if (folded.isEmpty())
        return std::nullopt;
    const KeyTests t = keyTests(typed, folded);
    if (t.gramQueries.isEmpty())
        return SqlCondition { QStringLiteral("(") + t.test + QStringLiteral(")"), t.args };
    // The candidates the gram index gives, and the few key rows written since its last
    // catch-up, are all that is tested.
    QVariantList args;
    for (const QString &query : t.gramQueries)
        args << query;
    return SqlCondition { QStringLiteral("(k.key_id IN (") + gramCandidates(t.gramQueries.size())
            + QStringLiteral(") OR k.key_id > (SELECT upto FROM customer_search_grams_upto)) AND (")
            + t.test + QStringLiteral(")"),
        args + t.args };
}

std::optional<SqlCondition> selectFoundSearchKeys(const QString &typed, const QString &columns,
    const QString &joins, const SqlCondition &where, std::optional<SearchKeyRange> range)
{
    const QString folded = db::searchFold(typed);
    if (folded.isEmpty())
        return std::nullopt;
    const KeyTests t = keyTests(typed, folded);
    const auto part = [&](const QString &from, const QString &reach, const QVariantList &reachArgs,
                          const QString &rangeColumn) {
        SqlCondition p { QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + from
                + QLatin1Char(' ') + joins + QStringLiteral(" WHERE ") + reach
                + QStringLiteral(" AND (") + t.test + QStringLiteral(") AND ") + where.sql,
            reachArgs + t.args + where.args };
        if (range) {
            p.sql += QStringLiteral(" AND %1 > ? AND %1 <= ?").arg(rangeColumn);
            p.args << range->after << range->upto;
        }
        return p;
    };
    const QString keys = QStringLiteral("customer_search_keys AS k");
    const QString keyId = QStringLiteral("k.key_id");
    if (t.gramQueries.size() != 1) {
        // No grams (every key is tested), or a phone text with two gram queries whose
        // candidates are gathered into one set.
        const std::optional<SqlCondition> reach = customerSearchKeyCondition(typed);
        return part(keys, reach->sql, reach->args, keyId);
    }
    const SqlCondition indexed
        = part(QStringLiteral("customer_search_grams AS g JOIN customer_search_keys AS k ON "
                              "k.key_id = g.docid"),
            QStringLiteral("g.customer_search_grams MATCH ?"), { t.gramQueries.first() },
            QStringLiteral("g.docid"));
    const SqlCondition unindexed = part(keys,
        QStringLiteral("k.key_id > (SELECT upto FROM customer_search_grams_upto)"), {}, keyId);
    return SqlCondition { indexed.sql + QStringLiteral(" UNION ALL ") + unindexed.sql,
        indexed.args + unindexed.args };
}

SqlCondition customerSearchCondition(const QString &typed, CustomerMatchReach reach)
{
    const std::optional<SqlCondition> keys = customerSearchKeyCondition(typed);
    if (!keys)
        return { QStringLiteral("1"), {} };
    if (reach == CustomerMatchReach::eachCustomer) {
        // One look at the customer's own key row (by its unique customer_id) per customer met.
        const KeyTests t = keyTests(typed, db::searchFold(typed));
        return { QStringLiteral("EXISTS (SELECT 1 FROM customer_search_keys AS k WHERE "
                                "k.customer_id = customers.id AND (")
                + t.test + QStringLiteral("))"),
            t.args };
    }
    if (reach == CustomerMatchReach::gatheredSet)
        // "+": the rowid term is no way into the table, so the walk of the statement's index
        // stays, and tests each entry against the gathered set.
        return { u'+' + matchingRows(keys->sql) + u')', keys->args };
    return { matchingRows(keys->sql) + u')', keys->args };
}

std::optional<qint64> customerSearchGramCandidates(
    db::SqliteConnection &c, const QString &typed, qint64 bound)
{
    const QString folded = db::searchFold(typed);
    if (folded.isEmpty())
        return std::nullopt;
    const KeyTests t = keyTests(typed, folded);
    if (t.gramQueries.isEmpty())
        return std::nullopt;
    QVariantList args;
    for (const QString &query : t.gramQueries)
        args << query;
    args << bound;
    const qint64 candidates
        = c.scalar(QStringLiteral("SELECT COUNT(*) FROM (") + gramCandidates(t.gramQueries.size())
                   + QStringLiteral(" LIMIT ?)"),
               args)
              .toLongLong();
    const qint64 unindexed
        = c.scalar(
               QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM customer_search_keys WHERE "
                              "key_id > (SELECT upto FROM customer_search_grams_upto) LIMIT ?)"),
               { bound })
              .toLongLong();
    return candidates + unindexed;
}

bool customerSearchFindsFew(db::SqliteConnection &c, const QString &typed)
{
    const QString folded = db::searchFold(typed);
    if (folded.isEmpty())
        return false;
    if (const std::optional<qint64> candidates
        = customerSearchGramCandidates(c, typed, kFewSearchCandidates))
        return *candidates < kFewSearchCandidates;
    // Too short for grams: the keys themselves are read, up to the bound. A text most
    // customers hold stops at once; a rare one reads them all (as its gathering would).
    const KeyTests t = keyTests(typed, folded);
    const qint64 matches = c.scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM "
                                                   "customer_search_keys AS k WHERE ")
                                    + t.test + QStringLiteral(" LIMIT ?)"),
                                t.args + QVariantList { kFewSearchCandidates })
                               .toLongLong();
    return matches < kFewSearchCandidates;
}

std::optional<SqlCondition> customerSearchNameOrderStatement(
    const QString &typed, const QString &businessId, NameOrderReach reach)
{
    const QString folded = db::searchFold(typed);
    if (folded.isEmpty())
        return std::nullopt;
    if (reach == NameOrderReach::gatherCandidates) {
        // The candidates straight off the gram index (and the keys it does not hold yet), each
        // key read by its id; the caller puts them in order.
        const SqlCondition onBusiness { QStringLiteral("k.business_id = ?"), { businessId } };
        const std::optional<SqlCondition> found = selectFoundSearchKeys(
            typed, QStringLiteral("k.sort_key, k.customer_id"), QString(), onBusiness);
        if (found)
            return found;
    }
    // The keys in the order of their sort keys, straight off their index, which holds every
    // column the business's and the text's own tests read: no collation call, no customers
    // row, no sort, and no gram candidates to gather first (the walk stops at the page's end).
    const KeyTests t = keyTests(typed, folded);
    return SqlCondition { QStringLiteral("SELECT k.sort_key, k.customer_id FROM "
                                         "customer_search_keys AS k WHERE k.business_id = ? AND (")
            + t.test + QStringLiteral(") ORDER BY k.sort_key"),
        QVariantList { businessId } + t.args };
}

std::optional<QVector<qint64>> customerSearchPageInNameOrder(db::SqliteConnection &c,
    const QString &typed, const QString &businessId, const SqlCondition &onCustomer, int limit,
    int offset, NameOrderReach reach)
{
    const std::optional<SqlCondition> statement
        = customerSearchNameOrderStatement(typed, businessId, reach);
    if (!statement)
        return std::nullopt;
    struct Match
    {
        QByteArray sortKey;
        QByteArray customerId;
    };
    struct Shown
    {
        QByteArray sortKey;
        qint64 rowid;
    };
    db::Statement customer(
        c, QStringLiteral("SELECT rowid FROM customers WHERE id = ? AND ") + onCustomer.sql);
    // The rowid of the match's customer when the list shows it.
    const auto shownRowid = [&](const Match &m) -> std::optional<qint64> {
        customer.bindAll(QVariantList { QString::fromUtf8(m.customerId) } + onCustomer.args);
        std::optional<qint64> rowid;
        if (customer.step())
            rowid = customer.columnInt64(0);
        customer.reset();
        return rowid;
    };
    const std::size_t wanted = std::size_t(std::max(0, offset)) + std::size_t(std::max(0, limit));
    std::vector<Match> matches;
    std::vector<Shown> shown;
    bool inOrder = reach == NameOrderReach::walkOrder;
    {
        db::Statement read(c, statement->sql);
        read.bindAll(statement->args);
        while (read.step()) {
            // A key without its sort key answers none: the caller reads the page another way
            // rather than a wrong one.
            if (read.columnIsNull(0))
                return std::nullopt;
            Match m { read.columnUtf8(0).toByteArray(), read.columnUtf8(1).toByteArray() };
            if (inOrder && !matches.empty() && m.sortKey < matches.back().sortKey)
                inOrder = false; // not read off the index: every match is gathered and sorted
            if (inOrder) {
                // Customers of one name (one sort key) stand together but in no known order:
                // every one of the last name is taken, then all are put in rowid order.
                if (shown.size() >= wanted && m.sortKey != shown.back().sortKey)
                    break;
                if (const std::optional<qint64> rowid = shownRowid(m))
                    shown.push_back({ m.sortKey, *rowid });
            }
            matches.push_back(std::move(m));
        }
    }
    if (!inOrder) {
        // Only the start of the order is sorted; more of it while the customers it holds do not
        // fill the page (passive, deleted, another type's).
        shown.clear();
        std::size_t sorted = 0;
        for (std::size_t at = 0; at < matches.size(); ++at) {
            if (at == sorted) {
                sorted = std::min(matches.size(), std::max<std::size_t>(64, at * 4));
                std::partial_sort(matches.begin() + qsizetype(at),
                    matches.begin() + qsizetype(sorted), matches.end(),
                    [](const Match &a, const Match &b) { return a.sortKey < b.sortKey; });
            }
            if (shown.size() >= wanted && matches[at].sortKey != shown.back().sortKey)
                break;
            if (const std::optional<qint64> rowid = shownRowid(matches[at]))
                shown.push_back({ matches[at].sortKey, *rowid });
        }
    }
    std::sort(shown.begin(), shown.end(), [](const Shown &a, const Shown &b) {
        return a.sortKey != b.sortKey ? a.sortKey < b.sortKey : a.rowid < b.rowid;
    });
    QVector<qint64> page;
    for (std::size_t i = std::size_t(std::max(0, offset)); i < std::min(shown.size(), wanted); ++i)
        page.append(shown[i].rowid);
    return page;
}

SqlCondition customerSameNameCondition(const QString &name)
{
    return { matchingRows(QStringLiteral("k.name_key = ?")) + QLatin1Char(')'),
        { db::searchFold(name) } };
}

SqlCondition customerSamePhoneCondition(const QString &phone)
{
    const QString key = db::phoneKey(phone);
    if (key.isEmpty())
        return { QStringLiteral("0"), {} };
    return { matchingRows(QStringLiteral("k.phone_key = ?")) + QLatin1Char(')'), { key } };
}

} // namespace kp

#include "features/customers/customer_search.h"

#include "database/customer_search_keys.h"
#include "database/search_text.h"
#include "database/sqlite_connection.h"

#include <algorithm>
#include <memory>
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
    // The candidates the gram index gives, and the few key rows not placed in it yet, are all
    // that is tested.
    QVariantList args;
    for (const QString &query : t.gramQueries)
        args << query;
    return SqlCondition { QStringLiteral("(k.place IN (") + gramCandidates(t.gramQueries.size())
            + QStringLiteral(") OR k.place IS NULL) AND (") + t.test + QStringLiteral(")"),
        args + t.args };
}

std::optional<SqlCondition> selectFoundSearchKeys(const QString &typed, const QString &columns,
    const QString &joins, const SqlCondition &where, const FoundKeysReach &reach)
{
    const QString folded = db::searchFold(typed);
    if (folded.isEmpty())
        return std::nullopt;
    const KeyTests t = keyTests(typed, folded);
    const auto part = [&](const QString &from, const QString &how, const QVariantList &howArgs) {
        return SqlCondition { QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + from
                + QLatin1Char(' ') + joins + QStringLiteral(" WHERE ") + how
                + QStringLiteral(" AND (") + t.test + QStringLiteral(") AND ") + where.sql,
            howArgs + t.args + where.args };
    };
    const QString keys = QStringLiteral("customer_search_keys AS k");
    if (reach.keys) {
        // A range of key rows, each tested by itself: the index is not read at all.
        QString how = QStringLiteral("k.key_id > ? AND k.key_id <= ?");
        QVariantList howArgs { reach.keys->after, reach.keys->upto };
        if (reach.placedAfter) {
            how += QStringLiteral(" AND k.place > ?");
            howArgs << *reach.placedAfter;
        }
        return part(keys, how, howArgs);
    }
    // The keys not placed yet come first, then the candidates in their places' order. The
    // joins keep their order (CROSS JOIN) and name the index of the places: a ledger's
    // statistics of its first days must not turn them into a walk of the keys.
    const QString byPlace
        = QStringLiteral("customer_search_keys AS k INDEXED BY idx_customer_search_places");
    const SqlCondition unplaced = part(byPlace, QStringLiteral("k.place IS NULL"), {});
    const QString limit
        = reach.limit ? QStringLiteral(" LIMIT ") + QString::number(*reach.limit) : QString();
    SqlCondition placed;
    const QVariantList within
        = reach.places ? QVariantList { reach.places->after, reach.places->upto } : QVariantList {};
    if (t.gramQueries.size() == 1) {
        placed = part(QStringLiteral("customer_search_grams AS g CROSS JOIN ") + byPlace
                + QStringLiteral(" ON k.place = g.docid"),
            QStringLiteral("g.customer_search_grams MATCH ?")
                + (reach.places ? QStringLiteral(" AND g.docid > ? AND g.docid <= ?") : QString()),
            QVariantList { t.gramQueries.first() } + within);
        placed.sql += QStringLiteral(" ORDER BY g.docid");
    } else {
        // A phone text: the candidates of its text and of its digits gathered into one set.
        QVariantList queries;
        for (const QString &query : t.gramQueries)
            queries << query;
        placed = part(byPlace,
            QStringLiteral("k.place IN (") + gramCandidates(t.gramQueries.size()) + u')'
                + (reach.places ? QStringLiteral(" AND k.place > ? AND k.place <= ?") : QString()),
            queries + within);
        placed.sql += QStringLiteral(" ORDER BY k.place");
    }
    if (reach.places)
        return placed;
    return SqlCondition { unplaced.sql + QStringLiteral(" UNION ALL SELECT * FROM (") + placed.sql
            + limit + u')',
        unplaced.args + placed.args };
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
        = c.scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM customer_search_keys "
                                  "INDEXED BY idx_customer_search_places WHERE place IS NULL "
                                  "LIMIT ?)"),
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

namespace {

/// The gram index's candidates for one gram query, in the order of their places.
QString gramListSql()
{
    return QStringLiteral("SELECT docid FROM customer_search_grams WHERE customer_search_grams "
                          "MATCH ? ORDER BY docid");
}

/// The key at a place (?) when it is the business's (?) and passes the text's tests.
QString keyAtPlaceSql(const KeyTests &t)
{
    return QStringLiteral("SELECT k.sort_key, k.customer_id FROM customer_search_keys AS k WHERE "
                          "k.place = ? AND k.business_id = ? AND (")
        + t.test + u')';
}

/// The rowid of a key's customer (?) when the customer passes `onCustomer`.
QString customerOfKeySql(const SqlCondition &onCustomer)
{
    return QStringLiteral("SELECT rowid FROM customers WHERE id = ? AND ") + onCustomer.sql;
}

} // namespace

QVector<SqlCondition> customerSearchPageStatements(
    const QString &typed, const QString &businessId, const SqlCondition &onCustomer)
{
    const QString folded = db::searchFold(typed);
    if (folded.isEmpty())
        return {};
    const KeyTests t = keyTests(typed, folded);
    QVector<SqlCondition> statements;
    for (const QString &query : t.gramQueries)
        statements.append({ gramListSql(), { query } });
    statements.append({ keyAtPlaceSql(t), QVariantList { 1, businessId } + t.args });
    statements.append(
        { customerOfKeySql(onCustomer), QVariantList { QStringLiteral("c") } + onCustomer.args });
    return statements;
}

std::optional<QVector<qint64>> customerSearchPageInNameOrder(db::SqliteConnection &c,
    const QString &typed, const QString &businessId, const SqlCondition &onCustomer, int limit,
    int offset)
{
    const QString folded = db::searchFold(typed);
    if (folded.isEmpty())
        return std::nullopt;
    // A key without a place is in no candidate list: the caller reads the page another way
    // rather than a wrong one.
    if (!db::customerSearchKeysAllPlaced(c))
        return std::nullopt;
    const KeyTests t = keyTests(typed, folded);
    // One list of candidates per gram query, each in the order of the places; a phone text's two
    // are merged as they are read.
    std::vector<std::unique_ptr<db::Statement>> lists;
    std::vector<std::optional<qint64>> heads;
    for (const QString &query : t.gramQueries) {
        auto list = std::make_unique<db::Statement>(c, gramListSql());
        list->bindText(1, query);
        heads.push_back(list->step() ? std::optional<qint64>(list->columnInt64(0)) : std::nullopt);
        lists.push_back(std::move(list));
    }
    const auto nextCandidate = [&]() -> std::optional<qint64> {
        std::optional<qint64> least;
        for (const std::optional<qint64> &head : heads) {
            if (head && (!least || *head < *least))
                least = head;
        }
        for (std::size_t i = 0; least && i < lists.size(); ++i) {
            // A place both lists hold is one candidate.
            while (heads[i] && *heads[i] == *least)
                heads[i] = lists[i]->step() ? std::optional<qint64>(lists[i]->columnInt64(0))
                                            : std::nullopt;
        }
        return least;
    };
    db::Statement key(c, keyAtPlaceSql(t));
    db::Statement customer(c, customerOfKeySql(onCustomer));
    struct Shown
    {
        QByteArray sortKey;
        qint64 rowid;
    };
    const std::size_t wanted = std::size_t(std::max(0, offset)) + std::size_t(std::max(0, limit));
    std::vector<Shown> shown;
    while (const std::optional<qint64> place = nextCandidate()) {
        key.bindAll(QVariantList { *place, businessId } + t.args);
        if (key.step()) {
            const QByteArray sortKey = key.columnUtf8(0).toByteArray();
            // Customers of one name stand together in no known order among themselves: every
            // one of the last name is taken, then all are put in rowid order.
            if (shown.size() >= wanted && sortKey != shown.back().sortKey) {
                key.reset();
                break;
            }
            customer.bindAll(QVariantList { key.column(1) } + onCustomer.args);
            if (customer.step())
                shown.push_back({ sortKey, customer.columnInt64(0) });
            customer.reset();
        }
        key.reset();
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

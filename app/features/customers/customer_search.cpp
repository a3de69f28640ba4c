#include "features/customers/customer_search.h"

#include "database/search_text.h"
#include "database/sqlite_connection.h"

#include <optional>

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

SqlCondition customerSearchCondition(const QString &typed)
{
    const QString folded = db::searchFold(typed);
    if (folded.isEmpty())
        return { QStringLiteral("1"), {} };
    // The folded name, e-mail and company of every customer are stored in its search keys
    // (one text, the fields apart), so the search folds the typed text once and no row, and
    // looks for it as a plain substring (instr: every typed character, "%" and "_" too, is
    // literal, and no pattern is interpreted per row).
    QString test = QStringLiteral("instr(k.text_key, ?) > 0");
    QVariantList testArgs { folded };
    const std::optional<QString> phone = phonePattern(typed);
    if (phone) {
        test += QStringLiteral(" OR k.phone_key LIKE ? ESCAPE '\\'");
        testArgs << *phone;
    }
    // Only key rows holding every gram of the text (or of the phone digits) can hold the text,
    // so those the gram index gives, and the few written since its last catch-up, are all that
    // is tested. A text too short for grams tests every key.
    const QStringList textGrams = db::searchGramTokens(folded);
    const QStringList phoneGrams
        = phone ? db::searchGramTokens(db::phoneDigits(typed).digits) : QStringList();
    if (textGrams.isEmpty() || (phone && phoneGrams.isEmpty())) {
        SqlCondition c { matchingRows(test), testArgs };
        c.sql += QLatin1Char(')');
        return c;
    }
    const auto gramQuery = [](const QString &column, const QStringList &grams) {
        return column + QLatin1Char(':') + grams.join(QLatin1Char(' ') + column + QLatin1Char(':'));
    };
    QString candidates = QStringLiteral(
        "SELECT docid FROM customer_search_grams WHERE customer_search_grams MATCH ?");
    QVariantList args { gramQuery(QStringLiteral("text_key"), textGrams) };
    if (phone) {
        candidates += QStringLiteral(" UNION ALL SELECT docid FROM customer_search_grams WHERE "
                                     "customer_search_grams MATCH ?");
        args << gramQuery(QStringLiteral("phone_key"), phoneGrams);
    }
    SqlCondition c { matchingRows(QStringLiteral("(k.key_id IN (") + candidates
                         + QStringLiteral(") OR k.key_id > (SELECT upto FROM "
                                          "customer_search_grams_upto)) AND (")
                         + test + QStringLiteral("))")),
        args + testArgs };
    return c;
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

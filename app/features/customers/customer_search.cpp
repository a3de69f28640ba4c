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
    SqlCondition c { matchingRows(QStringLiteral("instr(k.text_key, ?) > 0")), { folded } };
    if (const auto phone = phonePattern(typed)) {
        c.sql += QStringLiteral(" OR k.phone_key LIKE ? ESCAPE '\\'");
        c.args << *phone;
    }
    c.sql += QLatin1Char(')');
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

#pragma once

// The one rule by which typed text finds customers, as SQL for the customers table. The list,
// its totals, both pickers and the add form's duplicate check all build their WHERE from here,
// so a customer one of them finds, every other finds too.
//
//   const SqlCondition match = customerSearchCondition(typed);
//   c.query("SELECT * FROM customers WHERE business_id = ? AND " + match.sql, {id} + match.args);

#include <QString>
#include <QVariantList>
#include <QVector>

#include <optional>

namespace kp::db {
class SqliteConnection;
}

namespace kp {

/// A piece of a WHERE clause over the customers table and the values of its "?" in order.
struct SqlCondition
{
    QString sql;
    QVariantList args;
};

/// Whether the typed text asks for no filter at all (empty or only white space).
bool isBlankCustomerSearch(const QString &typed);

/// How a statement over the customers reaches those a search finds. Either way the same
/// customers are found; what differs is what is read.
enum class CustomerMatchReach {
    /// The matches are gathered first (from the gram index's candidates when the text has grams)
    /// and the statement takes them as a set of rows: for counting every match, and for a page
    /// of a search that finds few.
    gathered,
    /// Each customer the statement's own walk of its index meets is tested by its key: for a
    /// page of a search that finds many, which stops after the page without gathering them all.
    eachCustomer,
    /// The matches are gathered first, and each customer the statement's walk of its index
    /// meets is tested against them on the index entry alone: for a page of a search that finds
    /// many, but few where the list's order starts (every "Şahin" of a book in name order).
    gatheredSet,
};

/// Customers the typed text finds: their name, e-mail or company name contains the text with
/// case, Turkish letters and runs of spaces aside ("ıs", "ISIK" and "ısık" find "Işık Bakkal");
/// and, when the text is a phone number or part of one with at least three digits, their phone
/// contains those digits, spaces, dashes and parentheses aside. A text starting with "0" or
/// "+90" matches numbers from their start ("0532" finds "+90 532 …", not "… 0532 …"). A typed
/// "%" or "_" is a literal character. A blank text matches every customer ("1"). The condition
/// stands in a statement over "customers" (eachCustomer refers to that name).
SqlCondition customerSearchCondition(
    const QString &typed, CustomerMatchReach reach = CustomerMatchReach::gathered);

/// The same rule over the search keys alone, as "k" (customer_search_keys AS k), for statements
/// that join the keys to the customers themselves; none for a blank text.
std::optional<SqlCondition> customerSearchKeyCondition(const QString &typed);

/// A range of search keys by number: above `after`, up to `upto`.
struct SearchKeyRange
{
    qint64 after = 0;
    qint64 upto = 0;
};

/// Which of the keys a text finds selectFoundSearchKeys reads, and how.
struct FoundKeysReach
{
    /// None: the gram index's candidates in the order of their places (after the keys not placed
    /// yet), so a statement that stops after a few rows reads only those. A range: the key rows
    /// of the range, each tested by itself, the index not read.
    std::optional<SearchKeyRange> keys {};
    /// With a range: only keys placed after this place (those up to it were counted already).
    std::optional<qint64> placedAfter {};
    /// Without a range: at most this many of the candidates that pass.
    std::optional<int> limit {};
    /// Without a range of keys: only the candidates placed in this range (above `after`, up to
    /// `upto`), and no key without a place (for a reading that knows every key has one).
    std::optional<SearchKeyRange> places {};
};

/// "SELECT <columns> FROM <the search keys the text finds, as k> <joins> WHERE <the search's
/// tests> AND <where>", with the values of where's "?" after the search's own: every key the
/// text finds once, reached as `reach` says. The columns of the two parts are those given (the
/// keys not placed yet UNION ALL the placed ones), so name every column. None for a blank text.
std::optional<SqlCondition> selectFoundSearchKeys(const QString &typed, const QString &columns,
    const QString &joins, const SqlCondition &where, const FoundKeysReach &reach = {});

/// Up to this many candidates a search finds few: its page is read from its matches and put in
/// order, instead of walking the list's index for them.
inline constexpr int kFewSearchCandidates = 1000;

/// The number of the gram index's candidates for the text (the key rows not placed in it yet
/// counted too), read only up to `bound`; none for a blank text. Call it inside the statement's
/// transaction.
std::optional<qint64> customerSearchGramCandidates(
    db::SqliteConnection &c, const QString &typed, qint64 bound);

/// Whether the gram index gives fewer than kFewSearchCandidates candidates for the text (the key
/// rows not placed in it yet counted too); false for a blank one. Reads the index (or the keys)
/// only up to that bound; call it inside the statement's transaction.
bool customerSearchFindsFew(db::SqliteConnection &c, const QString &typed);

/// The rowids of a page of the customers a text finds, in the list's name order (names in the
/// "TURKCE" order, equal names by rowid), read off the gram index in the order of the keys'
/// places, which is their names' order: a candidate is looked up among the keys by its place
/// and tested there (the business, the text), and a matching key's customer is tested by
/// `onCustomer` (its columns unqualified: business, active flag, type); the reading stops once
/// the page is full and the last name's customers are all in. So a text with no match, one
/// whose matches sort last or one that most customers hold reads about as much as its page.
/// None for a blank text, or when a key has no place yet (call catchUpCustomerSearchGrams
/// first, in the same transaction).
std::optional<QVector<qint64>> customerSearchPageInNameOrder(db::SqliteConnection &c,
    const QString &typed, const QString &businessId, const SqlCondition &onCustomer, int limit,
    int offset);

/// The statements customerSearchPageInNameOrder reads with, with sample values (for the list
/// statements' registry): each gram query's candidates, the key at a place, the key's customer.
QVector<SqlCondition> customerSearchPageStatements(
    const QString &typed, const QString &businessId, const SqlCondition &onCustomer);

/// Customers whose name is the given one under the same folding (a whole-name match).
SqlCondition customerSameNameCondition(const QString &name);

/// Customers whose phone is the same number, whatever its prefix and separators; a text
/// without digits matches none ("0").
SqlCondition customerSamePhoneCondition(const QString &phone);

} // namespace kp

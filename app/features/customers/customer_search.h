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

/// "SELECT <columns> FROM <the search keys the text finds, as k> <joins> WHERE <the search's
/// tests> AND <where>", with the values of where's "?" after the search's own: every key the
/// text finds once, optionally only those of a range. The gram index's candidates are walked
/// straight off the index, so a statement that stops after a few rows (a capped count) reads
/// only those; the keys written since its last catch-up are added to them (UNION ALL). None for
/// a blank text.
std::optional<SqlCondition> selectFoundSearchKeys(const QString &typed, const QString &columns,
    const QString &joins, const SqlCondition &where, std::optional<SearchKeyRange> range = {});

/// Up to this many candidates a search finds few: its page is read from its matches and put in
/// order, instead of walking the list's index for them.
inline constexpr int kFewSearchCandidates = 1000;

/// Up to this many candidates a page in name order is read from the gram index's candidates and
/// put in order by their sort keys, instead of walking the keys in name order: a text whose
/// matches sort last ("zey" in a book of mostly other names) or are rare would walk nearly every
/// key before its page.
inline constexpr int kGatherSortCandidates = 20000;

/// The number of the gram index's candidates for the text (the key rows it does not hold yet
/// counted too), read only up to `bound`; none for a text too short for grams or blank. Call it
/// inside the statement's transaction.
std::optional<qint64> customerSearchGramCandidates(
    db::SqliteConnection &c, const QString &typed, qint64 bound);

/// Whether the gram index gives fewer than kFewSearchCandidates candidates for the text (the key
/// rows it does not hold yet counted too); for a text too short for grams, whether fewer keys
/// than that hold it; false for a blank one. Reads the index (or the keys) only up to that
/// bound; call it inside the statement's transaction.
bool customerSearchFindsFew(db::SqliteConnection &c, const QString &typed);

/// How customerSearchPageInNameOrder reaches a text's matches.
enum class NameOrderReach {
    /// The keys in the order of their sort keys, off their own index, until the page is full.
    walkOrder,
    /// The gram index's candidates, put in order by their sort keys (for a text with grams and
    /// fewer than kGatherSortCandidates candidates).
    gatherCandidates,
};

/// The statement customerSearchPageInNameOrder reads a text's matches with: the sort key and the
/// customer id of every search key of the business the text finds, in the order of the sort
/// keys (walkOrder) or as the gram index gives them (gatherCandidates, for a text with grams).
/// None for a blank text.
std::optional<SqlCondition> customerSearchNameOrderStatement(const QString &typed,
    const QString &businessId, NameOrderReach reach = NameOrderReach::walkOrder);

/// The rowids of a page of the customers a text finds, in the list's name order (names in the
/// "TURKCE" order, equal names by rowid), read from the business's search keys in the order of
/// their sort keys (their own index), so the list's name index is never walked and no
/// customers row is read before its key matches: only the matches up to the page's end (and
/// those of the last one's name) are looked up among the customers, which `onCustomer` tests
/// (its columns unqualified: business, active flag, type). None for a blank text, or when a
/// key holds no sort key yet (call catchUpCustomerSearchGrams first, in the same transaction).
std::optional<QVector<qint64>> customerSearchPageInNameOrder(db::SqliteConnection &c,
    const QString &typed, const QString &businessId, const SqlCondition &onCustomer, int limit,
    int offset, NameOrderReach reach = NameOrderReach::walkOrder);

/// Customers whose name is the given one under the same folding (a whole-name match).
SqlCondition customerSameNameCondition(const QString &name);

/// Customers whose phone is the same number, whatever its prefix and separators; a text
/// without digits matches none ("0").
SqlCondition customerSamePhoneCondition(const QString &phone);

} // namespace kp

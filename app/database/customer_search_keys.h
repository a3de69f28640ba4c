#pragma once

// The customers' search keys, table customer_search_keys (key_id, customer_id, business_id,
// name_key, text_key, phone_key, sort_key, place): the folded forms the customer search compares
// typed text with, and their gram index, full-text table customer_search_grams (text_key,
// phone_key).
//
//   key_id     a number of the key row, never used twice (a changed customer gets a new one)
//   name_key   searchFold(name)
//   text_key   searchFold(name), searchFold(email), searchFold(company_name), joined by char(31)
//   phone_key  phoneKey(phone), "" without one
//   sort_key   nameSortKey(name): the name's place in the list's Turkish order, as bytes
//   place      a number that grows with sort_key (keys of one name in any order among
//              themselves), unique; NULL until the key is placed
//
// The gram index holds searchGrams(text_key) and searchGrams(phone_key) under the key's place
// as docid, so the index gives a text's candidates in the list's name order: a page of any
// search is its first candidates that pass the search's tests, and nothing past the page is
// read. Every key with a place has its grams in the index; keys without one are not indexed
// yet and a search tests them all. The sort keys are written for every key row up to the one
// in customer_search_sorted_upto (those after it hold NULL until the next catch-up).

#include "database/sqlite_connection.h"

namespace kp::db {

/// The full-text table of the keys' grams and the table of its one row: the last key_id it
/// holds.
inline constexpr char kCustomerSearchGramsTable[] = "customer_search_grams";
inline constexpr char kCustomerSearchGramsUptoTable[] = "customer_search_grams_upto";
/// The table of the one row that holds the last key_id with its sort key written.
inline constexpr char kCustomerSearchSortedUptoTable[] = "customer_search_sorted_upto";

/// How far apart the keys' places are when every key is placed at once: room for many keys
/// written later between any two without moving either.
inline constexpr qint64 kSearchPlaceSpacing = qint64(1) << 20;

/// The table's name. Its rows are derived from the customers' and change only with them, so
/// table watchers are never told about it.
inline constexpr char kCustomerSearchKeysTable[] = "customer_search_keys";

/// The customers' search keys: the folded forms that the customer search compares typed text
/// with, stored beside the rows so a search folds only the typed text, never every row. They
/// are derived data of this device (never uploaded, never part of the catalogue): triggers
/// keep them from every write to a customer's name, e-mail, company, phone or business,
/// whoever the writer is (forms, import, sync merge, an earlier release of the program), and a
/// file without them gets them, filled from its rows, at its next opening. Keyed by its own
/// existence, not by a schema version: an earlier release reads and writes the file as before.
///
/// The gram index, the sort keys and the places are kept the same way but not by triggers (an
/// earlier release does not know their functions, and its writes must not fail on them): they
/// are only ever added to, for the key rows written since their last catch-up, by
/// catchUpCustomerSearchGrams() a batch at a time: at every opening (one batch, so an opening
/// after a bulk write or of an earlier release's file is not held up), and in the background
/// after the home. A key row that went (a customer changed or deleted) leaves its grams behind
/// under a place no row has, or that a later key takes, which only adds a candidate a search's
/// tests drop; the index is made anew with the keys. Keys made before the sort keys or the
/// places get their columns, filled by the catch-ups that follow.
void ensureCustomerSearchKeys(SqliteConnection &c);

/// How many key rows one catch-up takes at most (some tens of milliseconds of work, which is what
/// a screen's reading may wait behind it): a bulk write of a whole book (an import, a rename of
/// every customer) or an earlier release's file leaves up to every key row behind, and one
/// statement over all of them would hold the database thread, and the opening, for seconds.
inline constexpr qint64 kCustomerSearchCatchUpBatch = 500;

/// How far the sort keys and the places are behind the keys.
struct CustomerSearchBacklog
{
    /// About how many key rows are still to be sorted or placed (at least 1 while anything is
    /// left, the emptying of a gram index put aside included): 0 when nothing is behind.
    qint64 behind = 0;
    /// The last key row's id (0 without keys).
    qint64 last = 0;
};

/// Where the catch-up stands; nothing behind for a file without the keys.
CustomerSearchBacklog customerSearchBacklog(SqliteConnection &c);

/// Writes the sort keys of up to `batch` key rows written since the last catch-up; once every
/// sort key is written, places up to `batch` keys without a place between their neighbours in
/// name order (moving a few after one where there is no room) and adds their grams to the index,
/// or, when the keys without a place are many beside those placed, takes the next batch of
/// placing every key anew in name order (the keys placed before lose their places first, then
/// the gram index is made anew). Answers what is still behind. Cheap when nothing is (a look at
/// the keys' last row, the marks and the keys without a place); call it inside a transaction.
/// The customer searches call it first; whatever is still behind stays correct for them (a key
/// without a place is tested by itself, and the page read off the gram index gives way to the
/// other readings), only slower, until the background catch-up has passed it.
CustomerSearchBacklog catchUpCustomerSearchGrams(
    SqliteConnection &c, qint64 batch = kCustomerSearchCatchUpBatch);

/// How many leaf pages of the gram index one merge step writes at most: the segments a catch-up
/// writes, one per batch, are merged in steps of this size, so no level of the index fills up
/// to the sixteen segments that full-text tables merge at once, inside the commit of whatever
/// write comes next. A leaf of a common gram holds its whole list of keys, so a step's bytes
/// are not bounded by its leaves (the lists of the highest levels are the longest): steps are
/// small, and a merge job takes as many as fit in its time (kCustomerSearchMergeJobMs).
inline constexpr int kCustomerSearchMergePages = 4;

/// How long a merge job goes on taking steps (ms of work before its commit): the low levels'
/// short lists are merged many steps a job, the long lists of the high levels a step or two.
inline constexpr int kCustomerSearchMergeJobMs = 40;

/// Bounded merging of the gram index: steps of up to `pages` leaf pages written each, eight
/// segments of one level at a time (a merge begun goes on where the last step left it): one
/// step, or with `budgetMs` more steps while another as long as the last would end within that
/// many milliseconds of the first one's start. Answers whether more merging is due (a level
/// still holds eight segments or more, or a merge is unfinished). Call it inside a transaction.
bool mergeCustomerSearchGrams(
    SqliteConnection &c, int pages = kCustomerSearchMergePages, int budgetMs = 0);

/// Whether every key has its place, so the gram index holds every key's grams under it.
bool customerSearchKeysAllPlaced(SqliteConnection &c);

/// Whether the table is one of the search keys' own (the keys, the gram index and its
/// full-text tables, the index's mark): derived rows that no table watcher is told about.
bool isCustomerSearchTable(const char *table);

} // namespace kp::db

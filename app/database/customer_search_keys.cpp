#include "database/customer_search_keys.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kp::db {

namespace {

/// The folded text a customer search looks in, of the customers row `row` ("NEW" in a
/// trigger, the table's name in a fill): name, e-mail and company name, each folded, joined
/// by the unit separator (char 31), which no typed text holds, so a match never spans two
/// fields.
QString customerSearchText(const QString &row)
{
    return QStringLiteral("COALESCE(search_fold(%1.name), '') || char(31) || "
                          "COALESCE(search_fold(%1.email), '') || char(31) || "
                          "COALESCE(search_fold(%1.company_name), '')")
        .arg(row);
}

/// The search keys of one customers row as the columns of customer_search_keys.
QString customerSearchValues(const QString &row)
{
    return QStringLiteral("%1.id, %1.business_id, COALESCE(search_fold(%1.name), ''), %2, "
                          "COALESCE(phone_key(%1.phone), '')")
        .arg(row, customerSearchText(row));
}

/// The index of the keys in name order, holding every column a search tests, so a page in name
/// order is read off it with no sort and no table row. The sort key leads, not the business:
/// an index that starts with the business would be taken by the counts' and other searches'
/// statements for their business test, and walk a whole business instead of their gram
/// candidates. Made after the sort keys are written (a first fill of many keys is not moved in
/// it key by key); nothing when it is there. (An index of this name's first days led with the
/// business; it goes.)
void createSortedKeysIndex(SqliteConnection &c)
{
    c.exec(QStringLiteral("DROP INDEX IF EXISTS idx_customer_search_sorted"));
    c.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_customer_search_order ON "
                          "customer_search_keys (sort_key, business_id, text_key, phone_key, "
                          "customer_id)"));
}

} // namespace

void ensureCustomerSearchKeys(SqliteConnection &c)
{
    const auto exists = [&](const char *type, const char *name) {
        return c
            .scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?"),
                { QString::fromLatin1(type), QString::fromLatin1(name) })
            .isValid();
    };
    // An earlier release made the keys without key_id (and makes them so again when one of
    // its triggers is missing): such keys are made anew, with their gram index.
    const bool current = c.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = "
                                                 "'table' AND name = 'customer_search_keys' AND "
                                                 "sql LIKE '%key_id INTEGER PRIMARY KEY%'"))
                             .isValid();
    if (current && exists("table", kCustomerSearchGramsTable)
        && exists("table", kCustomerSearchGramsUptoTable)
        && exists("trigger", "customer_search_keys_insert")
        && exists("trigger", "customer_search_keys_update")
        && exists("trigger", "customer_search_keys_delete")) {
        // Keys of a release before the sort keys get their column, filled by the catch-up from
        // the first key on; nothing else of them changes.
        if (!exists("table", kCustomerSearchSortedUptoTable)) {
            const bool hasColumn
                = c.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                          "name = 'customer_search_keys' AND sql LIKE "
                                          "'%sort_key BLOB%'"))
                      .isValid();
            if (!hasColumn)
                c.exec(QStringLiteral("ALTER TABLE customer_search_keys ADD COLUMN sort_key BLOB"));
            c.exec(QStringLiteral("CREATE TABLE customer_search_sorted_upto (upto INTEGER NOT "
                                  "NULL)"));
            c.exec(QStringLiteral("INSERT INTO customer_search_sorted_upto (upto) VALUES (0)"));
        }
        // One batch: an opening after a bulk write is not held up by the rest, which the
        // background catch-up after the home takes.
        catchUpCustomerSearchGrams(c);
        createSortedKeysIndex(c);
        return;
    }
    c.exec(QStringLiteral("DROP TABLE IF EXISTS customer_search_keys"));
    c.exec(QStringLiteral("DROP TABLE IF EXISTS customer_search_grams"));
    c.exec(QStringLiteral("DROP TABLE IF EXISTS customer_search_grams_upto"));
    c.exec(QStringLiteral("DROP TABLE IF EXISTS customer_search_sorted_upto"));
    // AUTOINCREMENT: a key_id is never given twice, so grams left behind by a gone row never
    // stand for a later one. The sort key is the last column, where a file of an earlier
    // release gets it added.
    c.exec(QStringLiteral("CREATE TABLE customer_search_keys (key_id INTEGER PRIMARY KEY "
                          "AUTOINCREMENT, customer_id TEXT NOT NULL UNIQUE, business_id TEXT NOT "
                          "NULL, name_key TEXT NOT NULL, text_key TEXT NOT NULL, phone_key TEXT "
                          "NOT NULL, sort_key BLOB)"));
    // The name and phone indexes serve the add form's and the import's duplicate checks; the
    // text index the searches too short for the grams (it is a fraction of the rows' size and
    // needs no fold per row).
    c.exec(QStringLiteral("CREATE INDEX idx_customer_search_text ON customer_search_keys "
                          "(text_key, phone_key, customer_id)"));
    c.exec(QStringLiteral(
        "CREATE INDEX idx_customer_search_name ON customer_search_keys (name_key, business_id)"));
    c.exec(QStringLiteral(
        "CREATE INDEX idx_customer_search_phone ON customer_search_keys (phone_key, business_id)"));
    // Its content is the keys table's (by key_id), so the grams are only indexed, never stored;
    // a read of the whole table reads the keys.
    c.exec(QStringLiteral("CREATE VIRTUAL TABLE customer_search_grams USING fts4(text_key, "
                          "phone_key, content=\"customer_search_keys\", matchinfo=fts3)"));
    c.exec(QStringLiteral("CREATE TABLE customer_search_grams_upto (upto INTEGER NOT NULL)"));
    c.exec(QStringLiteral("INSERT INTO customer_search_grams_upto (upto) VALUES (0)"));
    c.exec(QStringLiteral("CREATE TABLE customer_search_sorted_upto (upto INTEGER NOT NULL)"));
    c.exec(QStringLiteral("INSERT INTO customer_search_sorted_upto (upto) VALUES (0)"));
    for (const char *trigger : { "customer_search_keys_insert", "customer_search_keys_update",
             "customer_search_keys_delete" })
        c.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(trigger)));
    const QString insertNew = QStringLiteral("INSERT INTO customer_search_keys (customer_id, "
                                             "business_id, name_key, text_key, phone_key) SELECT ")
        + customerSearchValues(QStringLiteral("NEW")) + QLatin1Char(';');
    c.exec(QStringLiteral("CREATE TRIGGER customer_search_keys_insert AFTER INSERT ON customers "
                          "BEGIN DELETE FROM customer_search_keys WHERE customer_id = NEW.id; ")
        + insertNew + QStringLiteral(" END"));
    c.exec(QStringLiteral("CREATE TRIGGER customer_search_keys_update AFTER UPDATE OF id, "
                          "business_id, name, email, company_name, phone ON customers "
                          "WHEN OLD.id IS NOT NEW.id OR OLD.business_id IS NOT NEW.business_id "
                          "OR OLD.name IS NOT NEW.name OR OLD.email IS NOT NEW.email "
                          "OR OLD.company_name IS NOT NEW.company_name "
                          "OR OLD.phone IS NOT NEW.phone "
                          "BEGIN DELETE FROM customer_search_keys WHERE customer_id = OLD.id; ")
        + insertNew + QStringLiteral(" END"));
    c.exec(QStringLiteral("CREATE TRIGGER customer_search_keys_delete AFTER DELETE ON customers "
                          "BEGIN DELETE FROM customer_search_keys WHERE customer_id = OLD.id; "
                          "END"));
    c.exec(QStringLiteral("INSERT INTO customer_search_keys (customer_id, business_id, name_key, "
                          "text_key, phone_key) SELECT ")
        + customerSearchValues(QStringLiteral("customers")) + QStringLiteral(" FROM customers"));
    // Keys made anew are caught up whole: this runs only where the whole keys table is written
    // (a file without current keys, the rebuild after a first download).
    catchUpCustomerSearchGrams(c, std::numeric_limits<qint64>::max());
    createSortedKeysIndex(c);
}

CustomerSearchBacklog customerSearchBacklog(SqliteConnection &c)
{
    const QVariant last = c.scalar(
        QStringLiteral("SELECT key_id FROM customer_search_keys ORDER BY key_id DESC LIMIT 1"));
    if (!last.isValid())
        return {};
    const qint64 grams
        = c.scalar(QStringLiteral("SELECT upto FROM customer_search_grams_upto")).toLongLong();
    const qint64 sorted
        = c.scalar(QStringLiteral("SELECT upto FROM customer_search_sorted_upto")).toLongLong();
    return { std::max<qint64>(0, last.toLongLong() - std::min(grams, sorted)), last.toLongLong() };
}

CustomerSearchBacklog catchUpCustomerSearchGrams(SqliteConnection &c, qint64 batch)
{
    const QVariant lastKey = c.scalar(
        QStringLiteral("SELECT key_id FROM customer_search_keys ORDER BY key_id DESC LIMIT 1"));
    if (!lastKey.isValid())
        return {};
    const qint64 last = lastKey.toLongLong();
    const qint64 step = std::max<qint64>(1, batch);
    const qint64 upto
        = c.scalar(QStringLiteral("SELECT upto FROM customer_search_grams_upto")).toLongLong();
    qint64 grams = upto;
    if (last > upto) {
        grams = last - upto <= step ? last : upto + step;
        c.execute(QStringLiteral("INSERT INTO customer_search_grams (docid, text_key, phone_key) "
                                 "SELECT key_id, search_grams(text_key), search_grams(phone_key) "
                                 "FROM customer_search_keys WHERE key_id > ? AND key_id <= ?"),
            { upto, grams });
        c.execute(QStringLiteral("UPDATE customer_search_grams_upto SET upto = ?"), { grams });
    }
    // A key row is written anew whenever its customer's name changes, so the name a key row's
    // sort key is made from is the customer's name of now.
    const qint64 from
        = c.scalar(QStringLiteral("SELECT upto FROM customer_search_sorted_upto")).toLongLong();
    qint64 sorted = from;
    if (last > from) {
        sorted = last - from <= step ? last : from + step;
        c.execute(QStringLiteral("UPDATE customer_search_keys SET sort_key = (SELECT "
                                 "name_sort_key(c.name) FROM customers AS c WHERE c.id = "
                                 "customer_search_keys.customer_id) WHERE key_id > ? AND key_id "
                                 "<= ?"),
            { from, sorted });
        c.execute(QStringLiteral("UPDATE customer_search_sorted_upto SET upto = ?"), { sorted });
    }
    return { last - std::min(grams, sorted), last };
}

bool isCustomerSearchTable(const char *table)
{
    return std::strncmp(table, "customer_search_", 16) == 0;
}

} // namespace kp::db

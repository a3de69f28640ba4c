#include "database/customer_search_keys.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <tuple>

#include <QElapsedTimer>
#include <QSet>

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

/// The search keys of one customers row as the columns of customer_search_keys, the
/// customer's figures last (kCustomerSearchKeyColumns names them in this order).
QString customerSearchValues(const QString &row)
{
    return QStringLiteral("%1.id, %1.business_id, COALESCE(search_fold(%1.name), ''), %2, "
                          "COALESCE(phone_key(%1.phone), ''), %1.is_active, %1.customer_type, "
                          "%1.balance")
        .arg(row, customerSearchText(row));
}

/// The columns customerSearchValues gives, in its order.
constexpr char kCustomerSearchKeyColumns[]
    = "customer_id, business_id, name_key, text_key, phone_key, is_active, customer_type, balance";

/// The table of the one row that tells how far the figures of the keys written before the
/// figures were carried are filled: those with key_id above `upto` and up to `until` still hold
/// NULL (every key row written since carries them).
constexpr char kFiguresUptoTable[] = "customer_search_figures_upto";

/// The triggers that write the key rows, with the figures: a new customer and a change of its
/// searched fields write its key row anew; a change of its active flag, type or balance writes
/// them on the row it has (its key_id, place and grams stay). They are the three triggers an
/// earlier release of the program knows by name, so its pause of the upkeep and its rebuild of
/// the keys (a table without the figures) drop them all, and none is left that writes columns
/// its keys do not have.
void createKeyTriggers(SqliteConnection &c)
{
    for (const char *trigger : { "customer_search_keys_insert", "customer_search_keys_update",
             "customer_search_keys_delete" })
        c.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(trigger)));
    const QString insertNew = QStringLiteral("INSERT INTO customer_search_keys (")
        + QLatin1String(kCustomerSearchKeyColumns) + QStringLiteral(") SELECT ")
        + customerSearchValues(QStringLiteral("NEW"));
    c.exec(QStringLiteral("CREATE TRIGGER customer_search_keys_insert AFTER INSERT ON customers "
                          "BEGIN DELETE FROM customer_search_keys WHERE customer_id = NEW.id; ")
        + insertNew + QStringLiteral("; END"));
    const QString searched = QStringLiteral(
        "(OLD.id IS NOT NEW.id OR OLD.business_id IS NOT NEW.business_id OR OLD.name IS NOT "
        "NEW.name OR OLD.email IS NOT NEW.email OR OLD.company_name IS NOT NEW.company_name OR "
        "OLD.phone IS NOT NEW.phone)");
    const QString figures = QStringLiteral(
        "(OLD.is_active IS NOT NEW.is_active OR OLD.customer_type IS NOT NEW.customer_type OR "
        "OLD.balance IS NOT NEW.balance)");
    c.exec(QStringLiteral("CREATE TRIGGER customer_search_keys_update AFTER UPDATE OF id, "
                          "business_id, name, email, company_name, phone, is_active, "
                          "customer_type, balance ON customers WHEN ")
        + searched + QStringLiteral(" OR ") + figures
        + QStringLiteral(" BEGIN DELETE FROM customer_search_keys WHERE customer_id = OLD.id AND ")
        + searched + QStringLiteral("; ") + insertNew
        + QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM customer_search_keys WHERE "
                         "customer_id = NEW.id); UPDATE customer_search_keys SET is_active = "
                         "NEW.is_active, customer_type = NEW.customer_type, balance = NEW.balance "
                         "WHERE customer_id = NEW.id AND ")
        + figures + QStringLiteral("; END"));
    c.exec(QStringLiteral("CREATE TRIGGER customer_search_keys_delete AFTER DELETE ON customers "
                          "BEGIN DELETE FROM customer_search_keys WHERE customer_id = OLD.id; "
                          "END"));
}

/// The index of the keys in name order with their places, for a new keys table: where a new
/// key's place lies among the placed ones, and every key in name order for a placing of all.
/// (The wider index of this name order's first days is kept where a file has it: making either
/// one reads the whole keys table, which an opening does not wait for.)
void createSortedKeysIndex(SqliteConnection &c)
{
    c.exec(QStringLiteral("DROP INDEX IF EXISTS idx_customer_search_sorted"));
    c.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_customer_search_place ON "
                          "customer_search_keys (sort_key, place)"));
}

bool schemaObjectExists(SqliteConnection &c, const char *type, const char *name)
{
    return c
        .scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?"),
            { QString::fromLatin1(type), QString::fromLatin1(name) })
        .isValid();
}

bool indexExists(SqliteConnection &c, const char *name)
{
    return schemaObjectExists(c, "index", name);
}

/// The index of the keys in name order this file has (sort_key first), made when it has none.
QString sortedKeysIndex(SqliteConnection &c)
{
    if (indexExists(c, "idx_customer_search_place"))
        return QStringLiteral("idx_customer_search_place");
    if (indexExists(c, "idx_customer_search_order"))
        return QStringLiteral("idx_customer_search_order");
    createSortedKeysIndex(c);
    return QStringLiteral("idx_customer_search_place");
}

/// The key of a place: a key's place is unique; keys not placed yet hold NULL.
void createPlaceIndex(SqliteConnection &c)
{
    c.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_customer_search_places ON "
                          "customer_search_keys (place)"));
}

/// The gram index, empty. Its docids are the keys' places, and only its docids are ever read:
/// it stores no text of its own (its content is named as the keys' table so that a read of the
/// whole table, as a check of the file or its copy makes, reads the keys), and a table with
/// content of another table never defers a term to the text, so its answers are its grams'.
void createGramIndex(SqliteConnection &c)
{
    c.exec(QStringLiteral("CREATE VIRTUAL TABLE customer_search_grams USING fts4(text_key, "
                          "phone_key, content=\"customer_search_keys\", matchinfo=fts3)"));
    // Its segments are merged a little at each write rather than sixteen at once when a level
    // fills: a catch-up of a whole book writes a segment per batch, and a merge of sixteen large
    // ones would hold its batch for most of a second.
    c.exec(QStringLiteral("INSERT INTO customer_search_grams (customer_search_grams) VALUES "
                          "('automerge=8')"));
}

/// The gram index that was, while it is emptied a batch at a time (dropping a large one at once
/// would hold the database thread for as long as it takes to read it).
constexpr char kGoneGramsTable[] = "customer_search_grams_gone";

bool tableExists(SqliteConnection &c, const char *name)
{
    return schemaObjectExists(c, "table", name);
}

bool triggerExists(SqliteConnection &c, const char *name)
{
    return schemaObjectExists(c, "trigger", name);
}

/// Puts the gram index aside to be emptied in batches and makes an empty one. An index already
/// put aside and not emptied yet is dropped at once, as is an index that holds nothing.
void replaceGramIndex(SqliteConnection &c)
{
    if (tableExists(c, kCustomerSearchGramsTable)) {
        const bool holdsGrams
            = c.scalar(QStringLiteral("SELECT level FROM customer_search_grams_segdir LIMIT 1"))
                  .isValid();
        if (!holdsGrams || tableExists(c, kGoneGramsTable))
            c.exec(QStringLiteral("DROP TABLE customer_search_grams"));
        else
            c.exec(QStringLiteral("ALTER TABLE customer_search_grams RENAME TO %1")
                       .arg(QLatin1String(kGoneGramsTable)));
    }
    createGramIndex(c);
}

/// How much of the index put aside one catch-up frees: its blocks are of any size (a common
/// gram's list of keys is megabytes), and each freed page is read once, so a batch is bounded
/// by the bytes it frees.
constexpr qint64 kGoneGramBytesPerBatch = qint64(2) << 20;

/// Empties about `bytes` of the index put aside (one block at least), and drops it once it is
/// empty: answers whether one is still there.
bool emptyGoneGrams(SqliteConnection &c, qint64 bytes)
{
    if (!tableExists(c, kGoneGramsTable))
        return false;
    if (bytes < std::numeric_limits<qint64>::max()) {
        QVariantList blocks;
        QStringList marks;
        {
            // At most 500 blocks: the statement's values stay within what SQLite binds.
            db::Statement next(c,
                QStringLiteral("SELECT blockid, length(block) FROM %1_segments ORDER BY blockid "
                               "LIMIT 500")
                    .arg(QLatin1String(kGoneGramsTable)));
            qint64 freed = 0;
            while (freed < bytes && next.step()) {
                blocks << next.columnInt64(0);
                marks << QStringLiteral("?");
                freed += next.columnInt64(1);
            }
        }
        if (!blocks.isEmpty()) {
            c.execute(QStringLiteral("DELETE FROM %1_segments WHERE blockid IN (%2)")
                          .arg(QLatin1String(kGoneGramsTable), marks.join(u',')),
                blocks);
            if (c.scalar(QStringLiteral("SELECT 1 FROM %1_segments LIMIT 1")
                             .arg(QLatin1String(kGoneGramsTable)))
                    .isValid())
                return true;
        }
    }
    c.exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(kGoneGramsTable)));
    return false;
}

/// Writes the grams of the keys whose place is in (after, upto] under their places.
void indexPlaces(SqliteConnection &c, qint64 after, qint64 upto)
{
    c.execute(QStringLiteral("INSERT INTO customer_search_grams (docid, text_key, phone_key) "
                             "SELECT place, search_grams(text_key), search_grams(phone_key) FROM "
                             "customer_search_keys WHERE place > ? AND place <= ? ORDER BY place"),
        { after, upto });
}

/// The placing of every key anew, while it runs: its one row in customer_search_placing.
///   stage   0 while the keys placed before lose their places, 1 while every key is placed
///   after   the last sort key placed (NULL before the first)
///   at      the last place given
///   placed  how many keys it has placed, of `total` when it began
constexpr char kPlacingTable[] = "customer_search_placing";

/// The placing's table, empty while no placing runs; every file with the keys has it.
void createPlacingTable(SqliteConnection &c)
{
    c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS customer_search_placing (stage INTEGER NOT "
                          "NULL, after BLOB, at INTEGER NOT NULL, placed INTEGER NOT NULL, total "
                          "INTEGER NOT NULL)"));
}

struct Placing
{
    int stage = 0;
    std::optional<QByteArray> after;
    qint64 at = 0;
    qint64 placed = 0;
    qint64 total = 0;
};

std::optional<Placing> placingUnderWay(SqliteConnection &c)
{
    if (!tableExists(c, kPlacingTable))
        return std::nullopt;
    const QVector<Row> rows = c.query(
        QStringLiteral("SELECT stage, after, at, placed, total FROM customer_search_placing"));
    if (rows.isEmpty())
        return std::nullopt;
    const Row &row = rows.first();
    Placing p;
    p.stage = row.at(0).toInt();
    if (!row.at(1).isNull())
        p.after = row.at(1).toByteArray();
    p.at = row.at(2).toLongLong();
    p.placed = row.at(3).toLongLong();
    p.total = row.at(4).toLongLong();
    return p;
}

void writePlacing(SqliteConnection &c, const Placing &p)
{
    c.exec(QStringLiteral("DELETE FROM customer_search_placing"));
    c.execute(
        QStringLiteral("INSERT INTO customer_search_placing (stage, after, at, placed, total) "
                       "VALUES (?, ?, ?, ?, ?)"),
        { p.stage, p.after ? QVariant(*p.after) : QVariant(), p.at, p.placed, p.total });
}

/// Begins placing every key anew: the keys that hold a place lose it first (a batch at a time,
/// their grams still found meanwhile), then the gram index is made anew and every key is placed
/// in name order. A search meanwhile tests each key without a place by itself.
void beginPlacingAnew(SqliteConnection &c, bool anyPlaced)
{
    Placing p;
    // The span of the keys' numbers: about the number of keys, never fewer (a count would read
    // them all), for the share shown.
    p.total = c.scalar(QStringLiteral("SELECT (SELECT key_id FROM customer_search_keys ORDER BY "
                                      "key_id DESC LIMIT 1) - (SELECT key_id FROM "
                                      "customer_search_keys ORDER BY key_id LIMIT 1) + 1"))
                  .toLongLong();
    if (!anyPlaced) {
        replaceGramIndex(c);
        p.stage = 1;
    }
    writePlacing(c, p);
}

/// One batch of a placing anew: up to `batch` keys lose their places, or up to `batch` keys
/// (and the rest of the last one's name) are placed after the last placed, kSearchPlaceSpacing
/// apart, with their grams. Answers how many keys it took (at least 1).
qint64 placeAnewBatch(SqliteConnection &c, Placing p, qint64 batch)
{
    if (p.stage == 0) {
        const qint64 cleared = c.execute(QStringLiteral("UPDATE customer_search_keys SET place = "
                                                        "NULL WHERE key_id IN (SELECT key_id FROM "
                                                        "customer_search_keys INDEXED BY "
                                                        "idx_customer_search_places WHERE place "
                                                        "IS NOT NULL LIMIT ?)"),
            { batch });
        if (cleared < batch) {
            replaceGramIndex(c);
            p.stage = 1;
            writePlacing(c, p);
        }
        return std::max<qint64>(1, cleared);
    }
    const QString index = sortedKeysIndex(c);
    QVector<qint64> keys;
    QByteArray last;
    {
        db::Statement next(c,
            QStringLiteral("SELECT key_id, sort_key FROM customer_search_keys INDEXED BY ") + index
                + (p.after ? QStringLiteral(" WHERE sort_key > ?")
                           : QStringLiteral(" WHERE sort_key IS NOT NULL"))
                + QStringLiteral(" ORDER BY sort_key LIMIT ?"));
        int at = 1;
        if (p.after)
            next.bind(at++, QVariant(*p.after));
        next.bindInt64(at, batch);
        while (next.step()) {
            keys.append(next.columnInt64(0));
            last = next.columnUtf8(1).toByteArray();
        }
    }
    const bool more = keys.size() >= batch;
    if (more) {
        // The rest of the last name's keys come in this batch too: the next one starts after
        // that name, and keys of one name stand in any order among themselves.
        db::Statement same(c,
            QStringLiteral("SELECT key_id FROM customer_search_keys INDEXED BY ") + index
                + QStringLiteral(" WHERE sort_key = ?"));
        same.bind(1, QVariant(last));
        QSet<qint64> taken(keys.begin(), keys.end());
        while (same.step())
            if (!taken.contains(same.columnInt64(0)))
                keys.append(same.columnInt64(0));
    }
    const qint64 from = p.at;
    {
        db::Statement place(
            c, QStringLiteral("UPDATE customer_search_keys SET place = ? WHERE key_id = ?"));
        for (const qint64 key : keys) {
            p.at += kSearchPlaceSpacing;
            place.bindInt64(1, p.at);
            place.bindInt64(2, key);
            place.step();
            place.reset();
        }
    }
    indexPlaces(c, from, p.at);
    p.placed += keys.size();
    if (!keys.isEmpty())
        p.after = last;
    if (more)
        writePlacing(c, p);
    else
        c.exec(QStringLiteral("DELETE FROM customer_search_placing"));
    return std::max<qint64>(1, keys.size());
}

/// Gives the keys just after place `before` (and the new key) places apart from one another
/// within the free stretch that follows them, taking in more keys until the stretch has room;
/// each moved key's grams are written under its new place (those under its old one only add a
/// candidate a search's tests drop). Answers the new key's place, first of the stretch.
qint64 spreadAfter(SqliteConnection &c, qint64 before, qint64 newKey)
{
    for (qint64 taken = 16;; taken *= 4) {
        QVector<qint64> moved;
        qint64 end = 0;
        {
            db::Statement next(c,
                QStringLiteral("SELECT key_id, place FROM customer_search_keys WHERE place > ? "
                               "ORDER BY place LIMIT ?"));
            next.bindInt64(1, before);
            next.bindInt64(2, taken + 1);
            while (next.step()) {
                if (moved.size() == taken) {
                    end = next.columnInt64(1);
                    break;
                }
                moved.append(next.columnInt64(0));
                end = next.columnInt64(1) + kSearchPlaceSpacing * (taken + 1);
            }
        }
        const qint64 room = end - before;
        const qint64 step = room / (moved.size() + 2);
        if (step < 1 && moved.size() == taken)
            continue;
        // Clear first, so no two keys share a place in between.
        db::Statement clear(
            c, QStringLiteral("UPDATE customer_search_keys SET place = NULL WHERE key_id = ?"));
        for (const qint64 key : moved) {
            clear.bindInt64(1, key);
            clear.step();
            clear.reset();
        }
        db::Statement place(
            c, QStringLiteral("UPDATE customer_search_keys SET place = ? WHERE key_id = ?"));
        qint64 at = before;
        QVector<qint64> all { newKey };
        all += moved;
        for (const qint64 key : all) {
            at += step;
            place.bindInt64(1, at);
            place.bindInt64(2, key);
            place.step();
            place.reset();
        }
        if (!moved.isEmpty())
            indexPlaces(c, before, at);
        return before + step;
    }
}

/// Places up to `batch` keys without a place (each between its neighbours in name order, the
/// keys after it spread where there is no room) and writes their grams, or begins placing every
/// key anew when the keys without a place are many beside those placed. Answers how many keys
/// it placed (1 for a placing begun, 0 when no key is waiting).
qint64 placeNewKeys(SqliteConnection &c, qint64 batch)
{
    const qint64 waiting = c.scalar(QStringLiteral("SELECT COUNT(*) FROM customer_search_keys "
                                                   "INDEXED BY idx_customer_search_places WHERE "
                                                   "place IS NULL AND sort_key IS NOT NULL"))
                               .toLongLong();
    if (waiting == 0)
        return 0;
    const qint64 placed
        = c.scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM customer_search_keys "
                                  "INDEXED BY idx_customer_search_places WHERE place IS NOT NULL "
                                  "LIMIT ?)"),
               { waiting * 8 })
              .toLongLong();
    if (placed < waiting * 8) {
        beginPlacingAnew(c, placed > 0);
        return 1;
    }
    QVector<std::pair<qint64, QByteArray>> unplaced;
    {
        db::Statement keys(c,
            QStringLiteral("SELECT key_id, sort_key FROM customer_search_keys INDEXED BY "
                           "idx_customer_search_places WHERE place IS NULL AND sort_key IS NOT "
                           "NULL LIMIT ?"));
        keys.bindInt64(1, batch);
        while (keys.step())
            unplaced.append({ keys.columnInt64(0), keys.columnUtf8(1).toByteArray() });
    }
    std::sort(unplaced.begin(), unplaced.end(),
        [](const auto &a, const auto &b) { return a.second < b.second; });
    const QString index = sortedKeysIndex(c);
    db::Statement before(c,
        QStringLiteral("SELECT place FROM customer_search_keys INDEXED BY ") + index
            + QStringLiteral(" WHERE sort_key <= ? AND place IS NOT NULL ORDER BY sort_key DESC, "
                             "place DESC LIMIT 1"));
    db::Statement after(c,
        QStringLiteral("SELECT place FROM customer_search_keys INDEXED BY ") + index
            + QStringLiteral(
                " WHERE sort_key > ? AND place IS NOT NULL ORDER BY sort_key, place LIMIT 1"));
    db::Statement place(
        c, QStringLiteral("UPDATE customer_search_keys SET place = ? WHERE key_id = ?"));
    for (const auto &[key, sortKey] : unplaced) {
        before.bind(1, QVariant(sortKey));
        const qint64 low = before.step() ? before.columnInt64(0) : 0;
        before.reset();
        after.bind(1, QVariant(sortKey));
        const std::optional<qint64> high
            = after.step() ? std::optional<qint64>(after.columnInt64(0)) : std::nullopt;
        after.reset();
        qint64 at = 0;
        if (!high) {
            at = low + kSearchPlaceSpacing;
        } else if (*high - low >= 2) {
            // Close after the one before, not halfway: names typed in order (an import "A 1",
            // "A 2", …) then leave room for many more after them.
            at = low + std::min((*high - low) / 2, kSearchPlaceSpacing / 64);
        } else {
            at = spreadAfter(c, low, key);
            continue;
        }
        place.bindInt64(1, at);
        place.bindInt64(2, key);
        place.step();
        place.reset();
        indexPlaces(c, at - 1, at);
    }
    return std::max<qint64>(1, unplaced.size());
}

/// The span of key rows whose figures are still to be filled (above `first`, up to
/// `second`); none when every key row carries them, or the file has no mark of them.
std::optional<std::pair<qint64, qint64>> figuresLeft(SqliteConnection &c)
{
    if (!tableExists(c, kFiguresUptoTable))
        return std::nullopt;
    const QVector<Row> rows = c.query(
        QStringLiteral("SELECT upto, until FROM %1").arg(QLatin1String(kFiguresUptoTable)));
    if (rows.isEmpty() || rows.first().at(0).toLongLong() >= rows.first().at(1).toLongLong())
        return std::nullopt;
    return std::pair(rows.first().at(0).toLongLong(), rows.first().at(1).toLongLong());
}

/// How many key rows one catch-up fills with their figures at most, per key row the catch-up
/// takes of its other work: a fill is one look at the customer by its id and one write of the
/// key row, a tenth of what a key's sorting and placing cost.
constexpr qint64 kFiguresPerCatchUpKey = 10;

/// Fills the figures of up to `rows` key rows written before the keys carried them, from their
/// customers' rows as they are now, and moves the mark past them.
void fillFigures(SqliteConnection &c, qint64 rows)
{
    const std::optional<std::pair<qint64, qint64>> left = figuresLeft(c);
    if (!left)
        return;
    const qint64 upto = left->second - left->first <= rows ? left->second : left->first + rows;
    // One look at each customer for its three figures (a row value, as SQLite has had since
    // 3.15).
    c.execute(QStringLiteral("UPDATE customer_search_keys SET (is_active, customer_type, balance) "
                             "= (SELECT c.is_active, c.customer_type, c.balance FROM customers AS "
                             "c WHERE c.id = customer_search_keys.customer_id) WHERE key_id > ? "
                             "AND key_id <= ?"),
        { left->first, upto });
    c.execute(
        QStringLiteral("UPDATE %1 SET upto = ?").arg(QLatin1String(kFiguresUptoTable)), { upto });
}

} // namespace

void ensureCustomerSearchKeys(SqliteConnection &c)
{
    // An earlier release made the keys without key_id (and makes them so again when one of
    // its triggers is missing): such keys are made anew, with their gram index.
    const auto hasColumn = [&](const char *column) {
        return c
            .scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = "
                                   "'customer_search_keys' AND sql LIKE ?"),
                { QStringLiteral("%, ") + QLatin1String(column) + u'%' })
            .isValid();
    };
    const bool current = c.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = "
                                                 "'table' AND name = 'customer_search_keys' AND "
                                                 "sql LIKE '%key_id INTEGER PRIMARY KEY%'"))
                             .isValid();
    if (current && tableExists(c, kCustomerSearchGramsTable)
        && tableExists(c, kCustomerSearchGramsUptoTable)
        && triggerExists(c, "customer_search_keys_insert")
        && triggerExists(c, "customer_search_keys_update")
        && triggerExists(c, "customer_search_keys_delete")) {
        // Keys of a release before the sort keys get their column, filled by the catch-up from
        // the first key on; nothing else of them changes.
        if (!tableExists(c, kCustomerSearchSortedUptoTable)) {
            if (!hasColumn("sort_key BLOB"))
                c.exec(QStringLiteral("ALTER TABLE customer_search_keys ADD COLUMN sort_key BLOB"));
            c.exec(QStringLiteral("CREATE TABLE customer_search_sorted_upto (upto INTEGER NOT "
                                  "NULL)"));
            c.exec(QStringLiteral("INSERT INTO customer_search_sorted_upto (upto) VALUES (0)"));
        }
        // Keys of a release before the places get their column (all keys without a place) and
        // are placed in the background, a batch at a time, into a gram index made anew (the one
        // of that release was under the key numbers); the opening adds the column and the index
        // of the places only.
        createPlacingTable(c);
        if (!hasColumn("place INTEGER")) {
            c.exec(QStringLiteral("ALTER TABLE customer_search_keys ADD COLUMN place INTEGER"));
            beginPlacingAnew(c, false);
        }
        createPlaceIndex(c);
        // Keys of a release before they carried their customers' figures (or whose triggers are
        // of that release) get the columns and the triggers; the rows written before are filled
        // by the catch-up, a batch at a time, and the counts join the customers till then.
        const bool carried = hasColumn("balance REAL") && tableExists(c, kFiguresUptoTable)
            && c.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = "
                                       "'trigger' AND name IN ('customer_search_keys_insert', "
                                       "'customer_search_keys_update') AND sql LIKE "
                                       "'%NEW.balance%'"))
                    .toInt()
                == 2;
        if (!carried) {
            if (!hasColumn("balance REAL")) {
                c.exec(QStringLiteral(
                    "ALTER TABLE customer_search_keys ADD COLUMN is_active INTEGER"));
                c.exec(QStringLiteral(
                    "ALTER TABLE customer_search_keys ADD COLUMN customer_type TEXT"));
                c.exec(QStringLiteral("ALTER TABLE customer_search_keys ADD COLUMN balance REAL"));
            }
            createKeyTriggers(c);
            c.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(kFiguresUptoTable)));
            c.exec(QStringLiteral("CREATE TABLE %1 (upto INTEGER NOT NULL, until INTEGER NOT NULL)")
                       .arg(QLatin1String(kFiguresUptoTable)));
            c.exec(QStringLiteral("INSERT INTO %1 (upto, until) SELECT 0, COALESCE(MAX(key_id), 0) "
                                  "FROM customer_search_keys")
                       .arg(QLatin1String(kFiguresUptoTable)));
        }
        // One batch: an opening after a bulk write is not held up by the rest, which the
        // background catch-up after the home takes.
        catchUpCustomerSearchGrams(c);
        return;
    }
    c.exec(QStringLiteral("DROP TABLE IF EXISTS customer_search_keys"));
    c.exec(QStringLiteral("DROP TABLE IF EXISTS customer_search_grams"));
    c.exec(QStringLiteral("DROP TABLE IF EXISTS customer_search_grams_upto"));
    c.exec(QStringLiteral("DROP TABLE IF EXISTS customer_search_sorted_upto"));
    c.exec(QStringLiteral("DROP TABLE IF EXISTS customer_search_placing"));
    c.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(kGoneGramsTable)));
    c.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(kFiguresUptoTable)));
    // AUTOINCREMENT: a key_id is never given twice, so grams left behind by a gone row never
    // stand for a later one. The sort key, the place and the customer's figures (its active
    // flag, type and balance, which the counts of a search read off the keys alone) are the
    // last columns, in the order a file of an earlier release gets them added.
    c.exec(QStringLiteral("CREATE TABLE customer_search_keys (key_id INTEGER PRIMARY KEY "
                          "AUTOINCREMENT, customer_id TEXT NOT NULL UNIQUE, business_id TEXT NOT "
                          "NULL, name_key TEXT NOT NULL, text_key TEXT NOT NULL, phone_key TEXT "
                          "NOT NULL, sort_key BLOB, place INTEGER, is_active INTEGER, "
                          "customer_type TEXT, balance REAL)"));
    // The name and phone indexes serve the add form's and the import's duplicate checks; the
    // text index the searches too short for the grams (it is a fraction of the rows' size and
    // needs no fold per row).
    c.exec(QStringLiteral("CREATE INDEX idx_customer_search_text ON customer_search_keys "
                          "(text_key, phone_key, customer_id)"));
    c.exec(QStringLiteral(
        "CREATE INDEX idx_customer_search_name ON customer_search_keys (name_key, business_id)"));
    c.exec(QStringLiteral(
        "CREATE INDEX idx_customer_search_phone ON customer_search_keys (phone_key, business_id)"));
    createGramIndex(c);
    c.exec(QStringLiteral("CREATE TABLE customer_search_grams_upto (upto INTEGER NOT NULL)"));
    c.exec(QStringLiteral("INSERT INTO customer_search_grams_upto (upto) VALUES (0)"));
    c.exec(QStringLiteral("CREATE TABLE customer_search_sorted_upto (upto INTEGER NOT NULL)"));
    c.exec(QStringLiteral("INSERT INTO customer_search_sorted_upto (upto) VALUES (0)"));
    createPlacingTable(c);
    c.exec(QStringLiteral("CREATE TABLE %1 (upto INTEGER NOT NULL, until INTEGER NOT NULL)")
               .arg(QLatin1String(kFiguresUptoTable)));
    c.exec(QStringLiteral("INSERT INTO %1 (upto, until) VALUES (0, 0)")
               .arg(QLatin1String(kFiguresUptoTable)));
    createKeyTriggers(c);
    c.exec(QStringLiteral("INSERT INTO customer_search_keys (")
        + QLatin1String(kCustomerSearchKeyColumns) + QStringLiteral(") SELECT ")
        + customerSearchValues(QStringLiteral("customers")) + QStringLiteral(" FROM customers"));
    createSortedKeysIndex(c);
    createPlaceIndex(c);
    // Keys made anew are caught up whole: this runs only where the whole keys table is written
    // (a file without current keys, the rebuild after a first download).
    catchUpCustomerSearchGrams(c, std::numeric_limits<qint64>::max());
}

CustomerSearchBacklog customerSearchBacklog(SqliteConnection &c)
{
    const QVariant lastKey = c.scalar(
        QStringLiteral("SELECT key_id FROM customer_search_keys ORDER BY key_id DESC LIMIT 1"));
    if (!lastKey.isValid())
        return {};
    const qint64 last = lastKey.toLongLong();
    const qint64 sorted
        = c.scalar(QStringLiteral("SELECT upto FROM customer_search_sorted_upto")).toLongLong();
    // Each key is sorted, then placed: two steps of the work left.
    qint64 behind = std::max<qint64>(0, last - sorted);
    if (const std::optional<Placing> placing = placingUnderWay(c))
        behind += std::max<qint64>(1, placing->total - placing->placed);
    else
        behind += c.scalar(QStringLiteral("SELECT COUNT(*) FROM customer_search_keys INDEXED BY "
                                          "idx_customer_search_places WHERE place IS NULL"))
                      .toLongLong();
    if (tableExists(c, kGoneGramsTable))
        behind = std::max<qint64>(behind, 1);
    if (const std::optional<std::pair<qint64, qint64>> figures = figuresLeft(c))
        behind += figures->second - figures->first;
    return { behind, last };
}

bool customerSearchKeysCarryFigures(SqliteConnection &c)
{
    return tableExists(c, kFiguresUptoTable) && !figuresLeft(c);
}

bool customerSearchKeysAllPlaced(SqliteConnection &c)
{
    return !c.scalar(QStringLiteral("SELECT 1 FROM customer_search_keys INDEXED BY "
                                    "idx_customer_search_places WHERE place IS NULL LIMIT 1"))
                .isValid();
}

CustomerSearchBacklog catchUpCustomerSearchGrams(SqliteConnection &c, qint64 batch)
{
    const QVariant lastKey = c.scalar(
        QStringLiteral("SELECT key_id FROM customer_search_keys ORDER BY key_id DESC LIMIT 1"));
    if (!lastKey.isValid()) {
        // Written only when there is something to forget: an opening that finds everything in
        // place writes nothing.
        if (placingUnderWay(c))
            c.exec(QStringLiteral("DELETE FROM customer_search_placing"));
        emptyGoneGrams(c, std::numeric_limits<qint64>::max());
        return {};
    }
    const qint64 last = lastKey.toLongLong();
    const qint64 step = std::max<qint64>(1, batch);
    // The figures first: until every key row carries them, a search's counts read each match's
    // customer row too.
    fillFigures(c,
        step > std::numeric_limits<qint64>::max() / kFiguresPerCatchUpKey
            ? step
            : step * kFiguresPerCatchUpKey);
    // A key row is written anew whenever its customer's name changes, so the name a key row's
    // sort key is made from is the customer's name of now. A name there is none of sorts first
    // (an empty key), so every key once sorted can be placed.
    const qint64 from
        = c.scalar(QStringLiteral("SELECT upto FROM customer_search_sorted_upto")).toLongLong();
    if (last > from) {
        const qint64 upto = last - from <= step ? last : from + step;
        c.execute(QStringLiteral("UPDATE customer_search_keys SET sort_key = COALESCE((SELECT "
                                 "name_sort_key(c.name) FROM customers AS c WHERE c.id = "
                                 "customer_search_keys.customer_id), X'') WHERE key_id > ? AND "
                                 "key_id <= ?"),
            { from, upto });
        c.execute(QStringLiteral("UPDATE customer_search_sorted_upto SET upto = ?"), { upto });
    }
    // The keys are placed once every sort key is written, with what is left of the batch.
    const qint64 sorted = last - from <= step ? last : from + step;
    if (sorted == last) {
        for (qint64 budget = step - (last - from); budget > 0;) {
            const std::optional<Placing> placing = placingUnderWay(c);
            const qint64 took
                = placing ? placeAnewBatch(c, *placing, budget) : placeNewKeys(c, budget);
            if (took == 0)
                break;
            budget -= took;
        }
    }
    // An index put aside is emptied beside the placing, so it is gone about when the placing
    // ends (at once in a catch-up of everything).
    emptyGoneGrams(c, step == std::numeric_limits<qint64>::max() ? step : kGoneGramBytesPerBatch);
    // The mark an earlier release reads: every key is indexed, so its own catch-up adds nothing.
    const QVariant upto = c.scalar(QStringLiteral("SELECT upto FROM customer_search_grams_upto"));
    if (last > upto.toLongLong())
        c.execute(QStringLiteral("UPDATE customer_search_grams_upto SET upto = ?"), { last });
    return customerSearchBacklog(c);
}

bool mergeCustomerSearchGrams(SqliteConnection &c, int pages, int budgetMs)
{
    if (!tableExists(c, kCustomerSearchGramsTable))
        return false;
    // Where the merging stands: whether a level holds eight segments or more or a merge is left
    // unfinished (its hint is the stat table's row 1), and where the segments' blocks are.
    const auto standing = [&] {
        const bool full = c.scalar(QStringLiteral("SELECT 1 FROM customer_search_grams_segdir "
                                                  "GROUP BY level HAVING COUNT(*) >= 8 LIMIT 1"))
                              .isValid();
        const QVariant hint = c.scalar(QStringLiteral(
            "SELECT value FROM customer_search_grams_stat WHERE id = 1 AND length(value) > 0"));
        // Each step moves the first block of a segment it reads from or the last of the one
        // it writes.
        const QString blocks
            = c.scalar(QStringLiteral("SELECT COUNT(*) || ':' || TOTAL(start_block) || ':' || "
                                      "TOTAL(leaves_end_block) FROM customer_search_grams_segdir"))
                  .toString();
        return std::tuple(full || hint.isValid(), blocks, hint.toByteArray());
    };
    QElapsedTimer took;
    took.start();
    auto before = standing();
    for (;;) {
        if (!std::get<0>(before))
            return false;
        const qint64 stepStart = took.elapsed();
        c.execute(
            QStringLiteral("INSERT INTO customer_search_grams (customer_search_grams) VALUES (?)"),
            { QStringLiteral("merge=%1,8").arg(std::max(2, pages)) });
        const auto after = standing();
        // A step that changed nothing would change nothing again.
        if (!std::get<0>(after) || after == before)
            return false;
        // The next step is about as long as this one (the lists of one level are alike): it is
        // left to the next job when it would end past the budget.
        const qint64 stepMs = took.elapsed() - stepStart;
        if (took.elapsed() + stepMs > budgetMs)
            return true;
        before = after;
    }
}

bool isCustomerSearchTable(const char *table)
{
    return std::strncmp(table, "customer_search_", 16) == 0;
}

} // namespace kp::db

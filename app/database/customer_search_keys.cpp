#include "database/customer_search_keys.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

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

/// The index of the keys in name order with their places: where a new key's place lies among
/// the placed ones, and every key in name order for a placing of all. (The wider indexes of this
/// name order's first days go.)
void createSortedKeysIndex(SqliteConnection &c)
{
    c.exec(QStringLiteral("DROP INDEX IF EXISTS idx_customer_search_sorted"));
    c.exec(QStringLiteral("DROP INDEX IF EXISTS idx_customer_search_order"));
    c.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_customer_search_place ON "
                          "customer_search_keys (sort_key, place)"));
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
    c.exec(QStringLiteral("DROP TABLE IF EXISTS customer_search_grams"));
    c.exec(QStringLiteral("CREATE VIRTUAL TABLE customer_search_grams USING fts4(text_key, "
                          "phone_key, content=\"customer_search_keys\", matchinfo=fts3)"));
}

/// Writes the grams of the keys whose place is in (after, upto] under their places.
void indexPlaces(SqliteConnection &c, qint64 after, qint64 upto)
{
    c.execute(QStringLiteral("INSERT INTO customer_search_grams (docid, text_key, phone_key) "
                             "SELECT place, search_grams(text_key), search_grams(phone_key) FROM "
                             "customer_search_keys WHERE place > ? AND place <= ? ORDER BY place"),
        { after, upto });
}

/// Places every key anew, kSearchPlaceSpacing apart in name order, and makes the gram index
/// anew under them: for a first fill and for many keys written at once.
void placeEveryKey(SqliteConnection &c)
{
    c.exec(QStringLiteral("DROP INDEX IF EXISTS idx_customer_search_places"));
    c.exec(QStringLiteral("UPDATE customer_search_keys SET place = NULL"));
    QVector<qint64> inOrder;
    {
        db::Statement keys(c,
            QStringLiteral(
                "SELECT key_id FROM customer_search_keys INDEXED BY "
                "idx_customer_search_place WHERE sort_key IS NOT NULL ORDER BY sort_key"));
        while (keys.step())
            inOrder.append(keys.columnInt64(0));
    }
    {
        db::Statement place(
            c, QStringLiteral("UPDATE customer_search_keys SET place = ? WHERE key_id = ?"));
        qint64 at = 0;
        for (const qint64 key : inOrder) {
            at += kSearchPlaceSpacing;
            place.bindInt64(1, at);
            place.bindInt64(2, key);
            place.step();
            place.reset();
        }
    }
    createPlaceIndex(c);
    createGramIndex(c);
    indexPlaces(c, 0, std::numeric_limits<qint64>::max());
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

/// Places the keys without a place (each between its neighbours in name order, the keys after
/// it spread where there is no room) and writes their grams; every key is placed anew when they
/// are many beside those placed.
void placeNewKeys(SqliteConnection &c)
{
    QVector<std::pair<qint64, QByteArray>> unplaced;
    {
        db::Statement keys(c,
            QStringLiteral("SELECT key_id, sort_key FROM customer_search_keys INDEXED BY "
                           "idx_customer_search_places WHERE place IS NULL AND sort_key IS NOT "
                           "NULL"));
        while (keys.step())
            unplaced.append({ keys.columnInt64(0), keys.columnUtf8(1).toByteArray() });
    }
    if (unplaced.isEmpty())
        return;
    const qint64 placed
        = c.scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM customer_search_keys "
                                  "WHERE place IS NOT NULL LIMIT ?)"),
               { qint64(unplaced.size()) * 8 })
              .toLongLong();
    if (placed < qint64(unplaced.size()) * 8) {
        placeEveryKey(c);
        return;
    }
    std::sort(unplaced.begin(), unplaced.end(),
        [](const auto &a, const auto &b) { return a.second < b.second; });
    db::Statement before(c,
        QStringLiteral("SELECT place FROM customer_search_keys INDEXED BY "
                       "idx_customer_search_place WHERE sort_key <= ? AND place IS NOT NULL "
                       "ORDER BY sort_key DESC, place DESC LIMIT 1"));
    db::Statement after(c,
        QStringLiteral("SELECT place FROM customer_search_keys INDEXED BY "
                       "idx_customer_search_place WHERE sort_key > ? AND place IS NOT NULL "
                       "ORDER BY sort_key, place LIMIT 1"));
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
    if (current && exists("table", kCustomerSearchGramsTable)
        && exists("table", kCustomerSearchGramsUptoTable)
        && exists("trigger", "customer_search_keys_insert")
        && exists("trigger", "customer_search_keys_update")
        && exists("trigger", "customer_search_keys_delete")) {
        // Keys of a release before the sort keys get their column, filled by the catch-up from
        // the first key on; nothing else of them changes.
        if (!exists("table", kCustomerSearchSortedUptoTable)) {
            if (!hasColumn("sort_key BLOB"))
                c.exec(QStringLiteral("ALTER TABLE customer_search_keys ADD COLUMN sort_key BLOB"));
            c.exec(QStringLiteral("CREATE TABLE customer_search_sorted_upto (upto INTEGER NOT "
                                  "NULL)"));
            c.exec(QStringLiteral("INSERT INTO customer_search_sorted_upto (upto) VALUES (0)"));
        }
        // Keys of a release before the places get their column and a gram index under them (the
        // one of that release was under the key numbers), filled by the catch-up.
        // The column and the index under the places are made together.
        if (!hasColumn("place INTEGER")) {
            c.exec(QStringLiteral("ALTER TABLE customer_search_keys ADD COLUMN place INTEGER"));
            createGramIndex(c);
        }
        createSortedKeysIndex(c);
        createPlaceIndex(c);
        catchUpCustomerSearchGrams(c);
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
                          "NOT NULL, sort_key BLOB, place INTEGER)"));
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
    createSortedKeysIndex(c);
    createPlaceIndex(c);
    catchUpCustomerSearchGrams(c);
}

void catchUpCustomerSearchGrams(SqliteConnection &c)
{
    const QVariant last = c.scalar(
        QStringLiteral("SELECT key_id FROM customer_search_keys ORDER BY key_id DESC LIMIT 1"));
    if (!last.isValid())
        return;
    // A key row is written anew whenever its customer's name changes, so the name a key row's
    // sort key is made from is the customer's name of now.
    const QVariant sorted
        = c.scalar(QStringLiteral("SELECT upto FROM customer_search_sorted_upto"));
    if (last.toLongLong() > sorted.toLongLong()) {
        c.execute(QStringLiteral("UPDATE customer_search_keys SET sort_key = (SELECT "
                                 "name_sort_key(c.name) FROM customers AS c WHERE c.id = "
                                 "customer_search_keys.customer_id) WHERE key_id > ? AND key_id "
                                 "<= ?"),
            { sorted.toLongLong(), last.toLongLong() });
        c.execute(QStringLiteral("UPDATE customer_search_sorted_upto SET upto = ?"), { last });
    }
    placeNewKeys(c);
    // The mark an earlier release reads: every key is indexed, so its own catch-up adds nothing.
    const QVariant upto = c.scalar(QStringLiteral("SELECT upto FROM customer_search_grams_upto"));
    if (last.toLongLong() > upto.toLongLong())
        c.execute(QStringLiteral("UPDATE customer_search_grams_upto SET upto = ?"), { last });
}

bool isCustomerSearchTable(const char *table)
{
    return std::strncmp(table, "customer_search_", 16) == 0;
}

} // namespace kp::db

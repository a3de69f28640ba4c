#pragma once

// A ledger's search keys put back into the shape of the release before the keys had their
// place in name order (and their customers' figures): the table without its place and figure
// columns, its indexes and triggers of that time, and no record of a placing under way or of
// the figures' fill. What the opening and the background catch-up meet when such a ledger is
// opened; the tests and the catch-up benchmark start from it.

#include "database/sqlite_connection.h"

namespace kp::test {

inline void putSearchKeysInTheirEarlierShape(db::SqliteConnection &c)
{
    db::inTransaction(c, [&] {
        c.exec(QStringLiteral("CREATE TABLE earlier_keys AS SELECT key_id, customer_id, "
                              "business_id, name_key, text_key, phone_key, sort_key FROM "
                              "customer_search_keys"));
        c.exec(QStringLiteral("DROP TABLE customer_search_keys"));
        c.exec(QStringLiteral("CREATE TABLE customer_search_keys (key_id INTEGER PRIMARY KEY "
                              "AUTOINCREMENT, customer_id TEXT NOT NULL UNIQUE, business_id TEXT "
                              "NOT NULL, name_key TEXT NOT NULL, text_key TEXT NOT NULL, "
                              "phone_key TEXT NOT NULL, sort_key BLOB)"));
        c.exec(QStringLiteral(
            "INSERT INTO customer_search_keys SELECT * FROM earlier_keys ORDER BY key_id"));
        c.exec(QStringLiteral("DROP TABLE earlier_keys"));
        c.exec(QStringLiteral("CREATE INDEX idx_customer_search_text ON customer_search_keys "
                              "(text_key, phone_key, customer_id)"));
        c.exec(QStringLiteral("CREATE INDEX idx_customer_search_name ON customer_search_keys "
                              "(name_key, business_id)"));
        c.exec(QStringLiteral("CREATE INDEX idx_customer_search_phone ON customer_search_keys "
                              "(phone_key, business_id)"));
        c.exec(QStringLiteral("CREATE INDEX idx_customer_search_order ON customer_search_keys "
                              "(sort_key, business_id, text_key, phone_key, customer_id)"));
        c.exec(QStringLiteral("DROP TABLE IF EXISTS customer_search_placing"));
        c.exec(QStringLiteral("DROP TABLE IF EXISTS customer_search_figures_upto"));
        const QString insertNew = QStringLiteral(
            "INSERT INTO customer_search_keys (customer_id, business_id, name_key, text_key, "
            "phone_key) SELECT NEW.id, NEW.business_id, COALESCE(search_fold(NEW.name), ''), "
            "COALESCE(search_fold(NEW.name), '') || char(31) || COALESCE(search_fold(NEW.email), "
            "'') || char(31) || COALESCE(search_fold(NEW.company_name), ''), "
            "COALESCE(phone_key(NEW.phone), '');");
        c.exec(QStringLiteral("DROP TRIGGER customer_search_keys_insert"));
        c.exec(QStringLiteral("CREATE TRIGGER customer_search_keys_insert AFTER INSERT ON "
                              "customers BEGIN DELETE FROM customer_search_keys WHERE "
                              "customer_id = NEW.id; ")
            + insertNew + QStringLiteral(" END"));
        c.exec(QStringLiteral("DROP TRIGGER customer_search_keys_update"));
        c.exec(QStringLiteral("CREATE TRIGGER customer_search_keys_update AFTER UPDATE OF id, "
                              "business_id, name, email, company_name, phone ON customers WHEN "
                              "OLD.id IS NOT NEW.id OR OLD.business_id IS NOT NEW.business_id OR "
                              "OLD.name IS NOT NEW.name OR OLD.email IS NOT NEW.email OR "
                              "OLD.company_name IS NOT NEW.company_name OR OLD.phone IS NOT "
                              "NEW.phone BEGIN DELETE FROM customer_search_keys WHERE customer_id "
                              "= OLD.id; ")
            + insertNew + QStringLiteral(" END"));
    });
}

} // namespace kp::test

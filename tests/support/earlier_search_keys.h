#pragma once

// A ledger's search keys put back into the shape of the release before the keys had their
// place in name order: the table without its place column and its indexes of that time, and no
// record of a placing under way. What the opening and the background catch-up meet when such a
// ledger is opened; the tests and the catch-up benchmark start from it.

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
    });
}

} // namespace kp::test

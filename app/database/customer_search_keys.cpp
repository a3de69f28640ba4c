#include "database/customer_search_keys.h"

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

} // namespace

void ensureCustomerSearchKeys(SqliteConnection &c)
{
    const auto exists = [&](const char *type, const char *name) {
        return c
            .scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?"),
                { QString::fromLatin1(type), QString::fromLatin1(name) })
            .isValid();
    };
    if (exists("table", "customer_search_keys") && exists("trigger", "customer_search_keys_insert")
        && exists("trigger", "customer_search_keys_update")
        && exists("trigger", "customer_search_keys_delete"))
        return;
    c.exec(QStringLiteral("DROP TABLE IF EXISTS customer_search_keys"));
    c.exec(QStringLiteral("CREATE TABLE customer_search_keys (customer_id TEXT PRIMARY KEY NOT "
                          "NULL, business_id TEXT NOT NULL, name_key TEXT NOT NULL, text_key TEXT "
                          "NOT NULL, phone_key TEXT NOT NULL)"));
    // The text index covers the search (it is read whole, but it is a fraction of the rows'
    // size and needs no fold per row); the name and phone ones serve the add form's duplicate
    // checks.
    c.exec(QStringLiteral("CREATE INDEX idx_customer_search_text ON customer_search_keys "
                          "(text_key, phone_key, customer_id)"));
    c.exec(QStringLiteral(
        "CREATE INDEX idx_customer_search_name ON customer_search_keys (name_key, business_id)"));
    c.exec(QStringLiteral(
        "CREATE INDEX idx_customer_search_phone ON customer_search_keys (phone_key, business_id)"));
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
}

} // namespace kp::db

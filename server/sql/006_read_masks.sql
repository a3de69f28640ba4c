-- Columns that only some callers may read. The gateway reads such a column through its
-- expression wherever a request names it (selected columns, returned rows, filters, ordering),
-- so a caller can neither see the value nor probe it with a filter. "$table" stands for the
-- table the request reads.
CREATE TABLE kp.read_masks (
    table_name text NOT NULL,
    column_name text NOT NULL,
    expression text NOT NULL,
    PRIMARY KEY (table_name, column_name)
);

-- Purchase prices are for owners and admins; everyone else reads no value. The same holds for
-- the unit price of goods received, except on the reader's own receipts. (The stored prices
-- are kept on their writes by the triggers below.)
INSERT INTO kp.read_masks VALUES
    ('products', 'purchase_price',
     'CASE WHEN kp.is_owner_or_admin($table.business_id) THEN $table.purchase_price END'),
    ('stock_movements', 'unit_price',
     'CASE WHEN upper($table.movement_type) <> ''IN'' OR $table.user_id = kp.uid()'
     ' OR kp.is_owner_or_admin($table.business_id) THEN $table.unit_price END');

-- A staff member's device holds no unit price of someone else's receipt; writing such a row back
-- keeps the stored price.
CREATE FUNCTION kp.keep_receipt_price() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF current_user IN ('anon', 'authenticated') AND upper(OLD.movement_type) = 'IN'
       AND OLD.user_id IS DISTINCT FROM kp.uid() AND NOT kp.is_owner_or_admin(OLD.business_id) THEN
        NEW.unit_price := OLD.unit_price;
    END IF;
    RETURN NEW;
END
$$;
CREATE TRIGGER a_keep_receipt_price BEFORE UPDATE ON stock_movements
    FOR EACH ROW EXECUTE FUNCTION kp.keep_receipt_price();

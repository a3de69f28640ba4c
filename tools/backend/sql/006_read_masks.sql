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

-- Purchase prices are for owners and admins; everyone else reads no value. (The stored price
-- is kept on their writes by the products trigger.)
INSERT INTO kp.read_masks VALUES
    ('products', 'purchase_price',
     'CASE WHEN kp.is_owner_or_admin($table.business_id) THEN $table.purchase_price END');

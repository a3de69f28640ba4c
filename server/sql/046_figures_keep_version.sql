-- A figure the server computes from other rows (a customer's balance, a product's stock) is no
-- edit of the row that holds it: a write that changes only such a figure keeps the row's
-- version. Otherwise a sale on one till would give the product a new version, and a rename
-- made on another computer from the version before it would be weighed as concurrent with an
-- edit nobody made. Every copy computes the figure from the same rows, so none needs the
-- version to take it.
CREATE OR REPLACE FUNCTION kp.stamp_row() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    figures text[] := CASE TG_TABLE_NAME
        WHEN 'customers' THEN ARRAY['balance']
        WHEN 'products' THEN ARRAY['stock_quantity']
        ELSE ARRAY[]::text[] END;
BEGIN
    IF TG_OP = 'UPDATE' AND OLD.server_updated_at IS NOT NULL
       AND to_jsonb(NEW) - 'server_updated_at' - figures
           = to_jsonb(OLD) - 'server_updated_at' - figures THEN
        NEW.server_updated_at := OLD.server_updated_at;
        RETURN NEW;
    END IF;
    NEW.server_updated_at := kp.next_stamp();
    RETURN NEW;
END
$$;

-- A record that reaches the server for a product deleted there, and bringing a deleted product
-- back: the rules a deleted customer's sales follow (047_deleted_parents.sql,
-- 051_unseen_sales.sql), for the rows that name a product.
--
-- * The records: a sale line (sale_items), an order line (order_items) and a stock movement the
--   user wrote for the product itself (a count, a receipt, a correction). A sale's own
--   movements (taking the goods out, bringing them back on a cancel) follow their sale line and
--   are never marked, nor is a product's opening movement; a line of a sale that is cancelled,
--   or of an order delivered or cancelled, asks nothing. Such a record, arriving live for a
--   product already deleted, is kept as it came and names the deletion in parent_deleted_at,
--   which only the server sets or clears; its stock counts in the deleted product's figure, as
--   every movement's does.
-- * A deleted product comes back only by an edit made from its deleted version by a named
--   computer (kp.note_bring_back, kp.bring_back); its stock is then what its movements give,
--   and the marks of its records are cleared, each with a new version.
-- * A product's deletion names the records of it its computer held (seen_records, their ids
--   joined by commas, never kept in the row): each live record of the product it does not name
--   was written without that computer knowing, and stands marked as if it came after.

ALTER TABLE sale_items ADD COLUMN IF NOT EXISTS parent_deleted_at timestamptz;
ALTER TABLE order_items ADD COLUMN IF NOT EXISTS parent_deleted_at timestamptz;
ALTER TABLE stock_movements ADD COLUMN IF NOT EXISTS parent_deleted_at timestamptz;
ALTER TABLE products ADD COLUMN IF NOT EXISTS seen_records text;

-- Whether a line's sale or order is still open: a sale not cancelled, an order neither
-- delivered nor cancelled, neither deleted.
CREATE FUNCTION kp.line_is_open(sale text, order_id text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
    SELECT CASE WHEN sale IS NOT NULL THEN
                EXISTS (SELECT 1 FROM public.sales s WHERE s.id = sale AND s.deleted_at IS NULL
                           AND s.status IS DISTINCT FROM 'cancelled')
           ELSE EXISTS (SELECT 1 FROM public.orders o WHERE o.id = order_id
                           AND o.deleted_at IS NULL
                           AND o.status NOT IN ('delivered', 'cancelled')) END
$$;

-- Whether a stored movement is a record of its own, written for the product: neither a sale's
-- movement nor the product's opening one.
CREATE FUNCTION kp.movement_is_own_record(movement_id text, product text, reference_type text)
RETURNS boolean LANGUAGE sql IMMUTABLE AS $$
    SELECT coalesce(reference_type, '') NOT IN ('sale', 'sale_cancel')
       AND movement_id <> kp.stock_opening_id(product)
$$;

-- The deletion a new live record meets, whatever the writer sent in the column.
CREATE FUNCTION kp.mark_deleted_product() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, kp AS $$
BEGIN
    NEW.parent_deleted_at := NULL;
    IF NEW.product_id IS NULL OR NEW.deleted_at IS NOT NULL THEN
        RETURN NEW;
    END IF;
    -- Each branch names only its own table's columns.
    IF TG_TABLE_NAME = 'sale_items' THEN
        IF NOT kp.line_is_open(NEW.sale_id, NULL) THEN
            RETURN NEW;
        END IF;
    ELSIF TG_TABLE_NAME = 'order_items' THEN
        IF NOT kp.line_is_open(NULL, NEW.order_id) THEN
            RETURN NEW;
        END IF;
    ELSIF NOT kp.movement_is_own_record(NEW.id, NEW.product_id, NEW.reference_type) THEN
        RETURN NEW;
    END IF;
    -- A record from the computer that deleted the product was written knowing of it (a sale
    -- made before the deletion on that computer reaches the server after it, as products go
    -- up first): nothing to ask.
    SELECT p.deleted_at INTO NEW.parent_deleted_at
      FROM public.products p
     WHERE p.id = NEW.product_id
       AND (NEW.device_id IS NULL OR p.device_id IS DISTINCT FROM NEW.device_id);
    RETURN NEW;
END
$$;
CREATE TRIGGER b_mark_deleted_product BEFORE INSERT ON sale_items
    FOR EACH ROW EXECUTE FUNCTION kp.mark_deleted_product();
CREATE TRIGGER b_mark_deleted_product BEFORE INSERT ON order_items
    FOR EACH ROW EXECUTE FUNCTION kp.mark_deleted_product();
CREATE TRIGGER b_mark_deleted_product BEFORE INSERT ON stock_movements
    FOR EACH ROW EXECUTE FUNCTION kp.mark_deleted_product();

-- A write of such a record keeps its mark, as a sale's does.
CREATE TRIGGER b_keep_deleted_product_mark BEFORE UPDATE ON sale_items
    FOR EACH ROW EXECUTE FUNCTION kp.keep_deleted_customer_mark();
CREATE TRIGGER b_keep_deleted_product_mark BEFORE UPDATE ON order_items
    FOR EACH ROW EXECUTE FUNCTION kp.keep_deleted_customer_mark();
CREATE TRIGGER b_keep_deleted_product_mark BEFORE UPDATE ON stock_movements
    FOR EACH ROW EXECUTE FUNCTION kp.keep_deleted_customer_mark();

-- The bring-back, as a customer's (the same functions, named by the table).
CREATE TRIGGER x_note_bring_back BEFORE UPDATE ON products
    FOR EACH ROW EXECUTE FUNCTION kp.note_bring_back();
-- After y_keep_latest_write, before y_z_derive_stock and z_stamp.
CREATE TRIGGER y_y_bring_back BEFORE UPDATE ON products
    FOR EACH ROW EXECUTE FUNCTION kp.bring_back();

-- Before every other trigger of the row: the list is taken aside for this row and this
-- transaction, and the row keeps none (an upload is an insert that becomes an update).
CREATE FUNCTION kp.seen_records_setting(id text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT 'kp.seen_records_' || md5(id) $$;

CREATE FUNCTION kp.take_seen_records() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF NEW.seen_records IS NOT NULL THEN
        PERFORM set_config(kp.seen_records_setting(NEW.id), ',' || NEW.seen_records, true);
    END IF;
    NEW.seen_records := NULL;
    RETURN NEW;
END
$$;
CREATE TRIGGER a_take_seen_records BEFORE INSERT OR UPDATE ON products
    FOR EACH ROW EXECUTE FUNCTION kp.take_seen_records();

-- After a product's row changed: a deletion marks the live records its list did not name; a
-- product live again clears the marks of its records. Runs as the owner, as the other marks
-- do, so a staff member's choice reaches every record of the business.
CREATE FUNCTION kp.follow_deleted_product() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, kp AS $$
DECLARE
    taken text := coalesce(current_setting(kp.seen_records_setting(NEW.id), true), '');
    seen text[];
BEGIN
    IF taken <> '' THEN
        PERFORM set_config(kp.seen_records_setting(NEW.id), '', true);
    END IF;
    IF taken <> '' AND OLD.deleted_at IS NULL AND NEW.deleted_at IS NOT NULL THEN
        seen := string_to_array(substr(taken, 2), ',');
        PERFORM set_config('kp.clearing_marks', 'on', true);
        UPDATE public.sale_items i SET parent_deleted_at = NEW.deleted_at
         WHERE i.product_id = NEW.id AND i.business_id = NEW.business_id
           AND i.deleted_at IS NULL AND i.parent_deleted_at IS NULL AND NOT (i.id = ANY (seen))
           AND kp.line_is_open(i.sale_id, NULL);
        UPDATE public.order_items i SET parent_deleted_at = NEW.deleted_at
         WHERE i.product_id = NEW.id AND i.business_id = NEW.business_id
           AND i.deleted_at IS NULL AND i.parent_deleted_at IS NULL AND NOT (i.id = ANY (seen))
           AND kp.line_is_open(NULL, i.order_id);
        UPDATE public.stock_movements m SET parent_deleted_at = NEW.deleted_at
         WHERE m.product_id = NEW.id AND m.business_id = NEW.business_id
           AND m.deleted_at IS NULL AND m.parent_deleted_at IS NULL AND NOT (m.id = ANY (seen))
           AND kp.movement_is_own_record(m.id, m.product_id, m.reference_type);
        PERFORM set_config('kp.clearing_marks', '', true);
    ELSIF OLD.deleted_at IS NOT NULL AND NEW.deleted_at IS NULL THEN
        PERFORM set_config('kp.clearing_marks', 'on', true);
        UPDATE public.sale_items SET parent_deleted_at = NULL
         WHERE product_id = NEW.id AND parent_deleted_at IS NOT NULL;
        UPDATE public.order_items SET parent_deleted_at = NULL
         WHERE product_id = NEW.id AND parent_deleted_at IS NOT NULL;
        UPDATE public.stock_movements SET parent_deleted_at = NULL
         WHERE product_id = NEW.id AND parent_deleted_at IS NOT NULL;
        PERFORM set_config('kp.clearing_marks', '', true);
    END IF;
    RETURN NULL;
END
$$;
CREATE TRIGGER y_follow_deleted_product AFTER UPDATE ON products
    FOR EACH ROW EXECUTE FUNCTION kp.follow_deleted_product();

GRANT EXECUTE ON FUNCTION kp.line_is_open(text, text), kp.movement_is_own_record(text, text, text),
    kp.mark_deleted_product(),
    kp.seen_records_setting(text), kp.take_seen_records(), kp.follow_deleted_product()
    TO anon, authenticated;

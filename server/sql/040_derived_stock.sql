-- A product's stock is derived, as a customer's balance is: the sum of the product's live stock
-- movements, "IN" adding its converted quantity and every other type taking it away. Every
-- device writes the movement that makes a change (a sale, a cancel, a receipt, a count, a
-- product's first stock), so the stock a device sends inside a product row is never taken: two
-- tills that sell one product at once both count, and a product row changed only in its stock
-- is no edit of anyone's.
--
-- * The server keeps the figure as movements arrive: a movement written, deleted, cancelled or
--   moved to another product adds what it gives to its product's stock and takes away what it
--   gave (exact, in numeric), in the same statement.
-- * A product row from a device keeps the server's figure; a new one starts from the
--   movements already stored for it.
-- * Stock written before this rule without the movement that made it gets one balancing
--   "manual" movement, with an id every copy derives the same way from the product's (the MD5
--   of 'stock-opening:' and the product id, as a UUID), so a device's own balancing row and the
--   server's are one row.

CREATE INDEX IF NOT EXISTS stock_movements_product_id_idx ON stock_movements (product_id);

CREATE FUNCTION kp.product_stock(product text) RETURNS numeric
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
    SELECT coalesce(sum(CASE WHEN m.movement_type = 'IN' THEN m.converted_quantity
                             ELSE -m.converted_quantity END), 0)
      FROM public.stock_movements m
     WHERE m.product_id = product AND m.deleted_at IS NULL
$$;

-- What one stored movement row gives its product's stock.
CREATE FUNCTION kp.movement_stock(movement_type text, converted numeric, deleted timestamptz)
RETURNS numeric LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN deleted IS NOT NULL THEN 0
                WHEN movement_type = 'IN' THEN converted
                ELSE -converted END
$$;

CREATE FUNCTION kp.stock_opening_id(product text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT md5('stock-opening:' || product)::uuid::text $$;

-- The balancing movements, before the rule's triggers (the stock already is their sum then).
INSERT INTO stock_movements (id, user_id, business_id, product_id, movement_type, quantity,
                             unit, converted_quantity, reference_type, notes, movement_date,
                             created_at, updated_at)
SELECT kp.stock_opening_id(p.id), p.user_id, p.business_id, p.id,
       CASE WHEN p.stock_quantity > p.counted THEN 'IN' ELSE 'OUT' END,
       abs(p.stock_quantity - p.counted), p.unit, abs(p.stock_quantity - p.counted), 'manual',
       format('Elle düzeltme: %s → %s', round(p.counted), round(p.stock_quantity)),
       p.created_at, p.created_at, now()
  FROM (SELECT pr.*, kp.product_stock(pr.id) AS counted FROM products pr) p
 WHERE p.stock_quantity <> p.counted
   AND NOT EXISTS (SELECT 1 FROM stock_movements m WHERE m.id = kp.stock_opening_id(p.id));

-- A product row as a device sends it: an update keeps the stored stock, a new row starts from
-- its stored movements. The rule's own update of the figure (from the movements' trigger, one
-- level down) stands. After keep_latest_write, before z_stamp.
CREATE FUNCTION kp.derive_product_stock() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'INSERT' THEN
        NEW.stock_quantity := kp.product_stock(NEW.id);
    ELSIF pg_trigger_depth() = 1 THEN
        NEW.stock_quantity := OLD.stock_quantity;
    END IF;
    RETURN NEW;
END
$$;

CREATE TRIGGER y_z_derive_stock BEFORE INSERT OR UPDATE ON products
    FOR EACH ROW EXECUTE FUNCTION kp.derive_product_stock();

-- A movement moves its product's stock by what it gives now less what it gave before. Runs as
-- the owner: a staff member who may write a sale moves the stock even where the rules would
-- not let them edit the product row itself.
CREATE FUNCTION kp.refresh_product_stock() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, kp AS $$
DECLARE
    given numeric := 0;
    taken numeric := 0;
BEGIN
    IF TG_OP <> 'DELETE' THEN
        given := kp.movement_stock(NEW.movement_type, NEW.converted_quantity, NEW.deleted_at);
    END IF;
    IF TG_OP <> 'INSERT' THEN
        taken := kp.movement_stock(OLD.movement_type, OLD.converted_quantity, OLD.deleted_at);
    END IF;
    IF TG_OP = 'UPDATE' AND NEW.product_id IS NOT DISTINCT FROM OLD.product_id THEN
        IF given <> taken THEN
            UPDATE public.products SET stock_quantity = stock_quantity + given - taken
             WHERE id = NEW.product_id;
        END IF;
        RETURN NULL;
    END IF;
    IF TG_OP <> 'DELETE' AND given <> 0 THEN
        UPDATE public.products SET stock_quantity = stock_quantity + given
         WHERE id = NEW.product_id;
    END IF;
    IF TG_OP <> 'INSERT' AND taken <> 0 THEN
        UPDATE public.products SET stock_quantity = stock_quantity - taken
         WHERE id = OLD.product_id;
    END IF;
    RETURN NULL;
END
$$;

CREATE TRIGGER y_refresh_product_stock AFTER INSERT OR UPDATE OR DELETE ON stock_movements
    FOR EACH ROW EXECUTE FUNCTION kp.refresh_product_stock();

GRANT EXECUTE ON FUNCTION kp.product_stock(text), kp.movement_stock(text, numeric, timestamptz),
    kp.stock_opening_id(text) TO anon, authenticated;

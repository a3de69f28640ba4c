-- What staff without the price right (anyone but an owner or admin) still learned of purchase
-- prices, and the catalogue's price hint that one asker could steer.
--
-- A purchase invoice's total, and its tax, over the quantity received on it give the unit price
-- that the receipt's own mask hides: on someone else's purchase invoice they read no value,
-- and writing such an invoice back keeps the stored amounts.
INSERT INTO kp.read_masks VALUES
    ('invoices', 'total_amount',
     'CASE WHEN lower(btrim($table.invoice_type)) <> ''purchase'' OR $table.user_id = kp.uid()'
     ' OR kp.is_owner_or_admin($table.business_id) THEN $table.total_amount END'),
    ('invoices', 'tax_amount',
     'CASE WHEN lower(btrim($table.invoice_type)) <> ''purchase'' OR $table.user_id = kp.uid()'
     ' OR kp.is_owner_or_admin($table.business_id) THEN $table.tax_amount END');

CREATE FUNCTION kp.keep_purchase_invoice_amounts() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF current_user IN ('anon', 'authenticated')
       AND lower(btrim(OLD.invoice_type)) = 'purchase'
       AND OLD.user_id IS DISTINCT FROM kp.uid() AND NOT kp.is_owner_or_admin(OLD.business_id) THEN
        NEW.total_amount := OLD.total_amount;
        NEW.tax_amount := OLD.tax_amount;
        -- Turning it into another type would lift the mask.
        NEW.invoice_type := OLD.invoice_type;
    END IF;
    RETURN NEW;
END
$$;
CREATE TRIGGER a_keep_purchase_invoice_amounts BEFORE UPDATE ON invoices
    FOR EACH ROW EXECUTE FUNCTION kp.keep_purchase_invoice_amounts();

-- A receipt's price mask and the type that lifts it read the movement type as written, in
-- any case and with spaces around it.
UPDATE kp.read_masks
   SET expression = 'CASE WHEN upper(btrim($table.movement_type)) <> ''IN'''
                    ' OR $table.user_id = kp.uid()'
                    ' OR kp.is_owner_or_admin($table.business_id) THEN $table.unit_price END'
 WHERE table_name = 'stock_movements' AND column_name = 'unit_price';

CREATE OR REPLACE FUNCTION kp.keep_receipt_price() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF current_user IN ('anon', 'authenticated') AND upper(btrim(OLD.movement_type)) = 'IN'
       AND OLD.user_id IS DISTINCT FROM kp.uid() AND NOT kp.is_owner_or_admin(OLD.business_id) THEN
        NEW.unit_price := OLD.unit_price;
        NEW.movement_type := OLD.movement_type;
    END IF;
    RETURN NEW;
END
$$;

-- A stock movement's document type is read trimmed as well as lowered: ' Sale' names a sale,
-- and its id must be one of the movement's own business.
CREATE OR REPLACE FUNCTION kp.check_movement_document() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
    target_business text;
    kind text := lower(btrim(NEW.reference_type));
BEGIN
    IF NEW.reference_id IS NULL OR kind NOT IN ('sale', 'invoice') THEN
        RETURN NEW;
    END IF;
    IF TG_OP = 'UPDATE' AND NEW.reference_id IS NOT DISTINCT FROM OLD.reference_id
       AND NEW.reference_type IS NOT DISTINCT FROM OLD.reference_type
       AND NEW.business_id IS NOT DISTINCT FROM OLD.business_id THEN
        RETURN NEW;
    END IF;
    IF kind = 'sale' THEN
        SELECT business_id INTO target_business FROM public.sales WHERE id = NEW.reference_id;
    ELSE
        SELECT business_id INTO target_business FROM public.invoices WHERE id = NEW.reference_id;
    END IF;
    IF FOUND AND target_business IS DISTINCT FROM NEW.business_id THEN
        PERFORM kp.refuse_foreign_reference('stock_movements', 'reference_id');
    END IF;
    RETURN NEW;
END
$$;

-- The catalogue's price hint counts owners, not businesses, and never the asker's own: an
-- owner of two shops besides one other shop would otherwise read that shop's exact price
-- back out of the average. Each other owner counts once, with their latest card; the hint
-- needs three of them.
CREATE OR REPLACE FUNCTION urun_onerisi_barkod(p_barkod text) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
    WITH cards AS (
        SELECT DISTINCT ON (p.business_id)
               p.business_id, b.user_id AS owner, p.name, p.unit, c.name AS category,
               p.sale_price, p.updated_at
          FROM products p
          JOIN businesses b ON b.id = p.business_id
          LEFT JOIN categories c ON c.id = p.category_id AND c.deleted_at IS NULL
         WHERE p.barcode = btrim(p_barkod) AND btrim(p_barkod) <> '' AND p.deleted_at IS NULL
         ORDER BY p.business_id, p.updated_at DESC
    ), prices AS (
        SELECT DISTINCT ON (owner) owner, sale_price
          FROM cards
         WHERE owner IS DISTINCT FROM kp.uid() AND sale_price > 0
         ORDER BY owner, updated_at DESC
    ), hint AS (
        SELECT CASE WHEN count(*) >= 3 THEN round(avg(sale_price), 2) END AS average FROM prices
    ), known AS (
        SELECT mode() WITHIN GROUP (ORDER BY name) AS ad,
               mode() WITHIN GROUP (ORDER BY unit) AS birim,
               mode() WITHIN GROUP (ORDER BY category) AS kategori,
               count(*) AS businesses
          FROM cards
    )
    SELECT jsonb_build_object('ad', ad, 'barkod', btrim(p_barkod), 'birim', birim,
               'kategori', kategori, 'kaynak', 'kullanici',
               'fiyat_ipucu', (SELECT average FROM hint))
      FROM known
     WHERE businesses >= 2
$$;

CREATE OR REPLACE FUNCTION urun_onerisi_ad(p_metin text, p_sektor text DEFAULT NULL)
RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
    WITH cards AS (
        SELECT DISTINCT ON (p.business_id, kp.search_fold(p.name))
               p.business_id, b.user_id AS owner, kp.search_fold(p.name) AS fold, p.name,
               nullif(btrim(p.barcode), '') AS barcode, p.unit, c.name AS category,
               p.sale_price, p.updated_at
          FROM products p
          JOIN businesses b ON b.id = p.business_id
          LEFT JOIN categories c ON c.id = p.category_id AND c.deleted_at IS NULL
         WHERE char_length(btrim(p_metin)) >= 2
           AND kp.search_fold(p.name) LIKE replace(replace(replace(kp.search_fold(p_metin),
                                                  '\', '\\'), '%', '\%'), '_', '\_') || '%'
           AND p.deleted_at IS NULL
           AND (p_sektor IS NULL OR b.business_type = p_sektor)
         ORDER BY p.business_id, kp.search_fold(p.name), p.updated_at DESC
    ), prices AS (
        SELECT DISTINCT ON (fold, owner) fold, owner, sale_price
          FROM cards
         WHERE owner IS DISTINCT FROM kp.uid() AND sale_price > 0
         ORDER BY fold, owner, updated_at DESC
    ), hints AS (
        SELECT fold, round(avg(sale_price), 2) AS fiyat_ipucu
          FROM prices
         GROUP BY fold
        HAVING count(*) >= 3
    ), entries AS (
        SELECT mode() WITHIN GROUP (ORDER BY name) AS ad, min(barcode) AS barkod,
               mode() WITHIN GROUP (ORDER BY unit) AS birim,
               mode() WITHIN GROUP (ORDER BY category) AS kategori,
               count(*) AS businesses,
               (SELECT h.fiyat_ipucu FROM hints h WHERE h.fold = cards.fold) AS fiyat_ipucu
          FROM cards
         GROUP BY fold
        HAVING count(*) >= 2
         ORDER BY count(*) DESC, 1
         LIMIT 10
    )
    SELECT coalesce(jsonb_agg(jsonb_build_object('ad', ad, 'barkod', barkod, 'birim', birim,
               'kategori', kategori, 'kaynak', 'kullanici', 'fiyat_ipucu', fiyat_ipucu)
               ORDER BY businesses DESC, ad), '[]'::jsonb)
      FROM entries
$$;

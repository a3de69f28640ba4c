-- Change notices carry the row image each change wrote. A gateway that read the row again
-- when it sent a change would merge quick changes (an insert, two updates and a delete arrive
-- as an insert and a delete) and could send an insert with a later row; with the image in the
-- notice every committed change reaches the subscribers in commit order, each with its own row.
--
-- The notice is a JSON object: "n" a change number (so that two changes of one transaction
-- with the same row never merge into one notice), "t" the table, "op" INSERT, UPDATE or
-- DELETE, and "r" the row (the old row of a deletion). A row too large for a notice is kept in
-- kp.change_images and the notice names it by "c" instead; the gateways read it from there and
-- remove images older than a few minutes.

CREATE SEQUENCE kp.change_numbers;

CREATE TABLE kp.change_images (
    id bigint PRIMARY KEY,
    image jsonb NOT NULL,
    made_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX change_images_made_at ON kp.change_images (made_at);
REVOKE ALL ON kp.change_images FROM PUBLIC;

-- It runs as the schema's owner: callers write rows, never the change numbers or images.
CREATE FUNCTION kp.send_row_change(p_table text, p_op text, p_row jsonb) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $$
DECLARE
    number bigint := nextval('kp.change_numbers');
    notice text := json_build_object('n', number, 't', p_table, 'op', p_op, 'r', p_row)::text;
BEGIN
    IF octet_length(notice) >= 7900 THEN
        INSERT INTO kp.change_images (id, image) VALUES (number, p_row);
        notice := json_build_object('n', number, 't', p_table, 'op', p_op, 'c', number)::text;
    END IF;
    PERFORM pg_notify('kp_changes', notice);
END
$$;

-- The three trigger functions of the realtime migration keep their names (every table's
-- trigger calls one of them) and now send the row image.
CREATE OR REPLACE FUNCTION kp.notify_change() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'DELETE' THEN
        PERFORM kp.send_row_change(TG_TABLE_NAME, TG_OP, to_jsonb(OLD));
    ELSE
        PERFORM kp.send_row_change(TG_TABLE_NAME, TG_OP, to_jsonb(NEW));
    END IF;
    RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION kp.notify_business_change() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'DELETE' THEN
        PERFORM kp.send_row_change(TG_TABLE_NAME, TG_OP, to_jsonb(OLD));
    ELSE
        PERFORM kp.send_row_change(TG_TABLE_NAME, TG_OP, to_jsonb(NEW));
    END IF;
    RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION kp.notify_member_change() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'DELETE' THEN
        PERFORM kp.send_row_change(TG_TABLE_NAME, TG_OP, to_jsonb(OLD));
    ELSE
        PERFORM kp.send_row_change(TG_TABLE_NAME, TG_OP, to_jsonb(NEW));
    END IF;
    RETURN NULL;
END
$$;

-- Views a channel may name, with the rule each adds to the row rules of the table it reads
-- ("$table" standing for that table's row; the gateway knows which table feeds each view).
-- The gateway judges a row image by the table's policies and this rule, as a read of the view
-- would.
CREATE TABLE kp.realtime_views (
    view_name text PRIMARY KEY,
    condition text NOT NULL
);
INSERT INTO kp.realtime_views VALUES
    ('product_costs', 'kp.is_owner_or_admin($table.business_id)');

-- Turkish text folds as the app's search fold does: compatibility decomposition, combining
-- marks dropped (İ to I, ş to s, ğ to g, ç to c, ö to o, ü to u), dotless ı as i, then the
-- language-neutral lower case (so I is i, never ı) and runs of white space as one space. A
-- shop owner typing "ça", "Ca" or "CA" finds "Çay 1 kg", as in the app's own search.
CREATE FUNCTION kp.search_fold(p_text text) RETURNS text
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT btrim(regexp_replace(
        lower(translate(regexp_replace(normalize(p_text, NFKD),
                            '[\u0300-\u036F\u1AB0-\u1AFF\u1DC0-\u1DFF\u20D0-\u20FF\uFE20-\uFE2F]',
                            '', 'g'),
                        'ı', 'i') COLLATE "und-x-icu"),
        '[[:space:]]+', ' ', 'g'))
$$;
GRANT EXECUTE ON FUNCTION kp.search_fold(text) TO anon, authenticated;

-- Product-name suggestions match by the search fold.
CREATE OR REPLACE FUNCTION urun_onerisi_ad(p_metin text, p_sektor text DEFAULT NULL) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
    SELECT coalesce(jsonb_agg(to_jsonb(s) - 'sayi' ORDER BY s.sayi DESC, s.ad), '[]'::jsonb)
      FROM (
        SELECT p.name AS ad, min(p.barcode) AS barkod,
               mode() WITHIN GROUP (ORDER BY p.unit) AS birim,
               mode() WITHIN GROUP (ORDER BY c.name) AS kategori, 'kullanici' AS kaynak,
               round(percentile_cont(0.5) WITHIN GROUP (ORDER BY p.sale_price)::numeric, 2)
                   AS fiyat_ipucu,
               count(*) AS sayi
          FROM products p
          JOIN businesses b ON b.id = p.business_id
          LEFT JOIN categories c ON c.id = p.category_id
         WHERE char_length(btrim(p_metin)) >= 2
           AND kp.search_fold(p.name) LIKE replace(replace(replace(kp.search_fold(p_metin), '\',
                                                   '\\'), '%', '\%'), '_', '\_') || '%'
           AND p.deleted_at IS NULL
           AND (p_sektor IS NULL OR b.business_type = p_sektor)
         GROUP BY p.name
         ORDER BY count(*) DESC, p.name
         LIMIT 10) s
$$;

-- The rules that keep one business's books and one member's rows apart, beyond who may read
-- and write which rows: who wrote a row and which business holds it are the server's to say,
-- a row only ever refers to rows of its own business, a staff member never sets a cost, the
-- shared catalogue tells nothing about one shop, and the sign-in service counts what it sends
-- and what fails.

-- The business tables the devices sync, in the order their rows can be made.
CREATE FUNCTION kp.synced_tables() RETURNS text[]
LANGUAGE sql IMMUTABLE AS $$
    SELECT ARRAY['categories', 'products', 'customers', 'sales', 'sale_items', 'orders',
        'order_items', 'reminders', 'van_days', 'van_movements', 'route_visits', 'credits',
        'payments', 'suppliers', 'invoices', 'stock_movements', 'notes', 'ocr_corrections',
        'supplier_payments', 'daily_incomes', 'expenses']
$$;

-- Authorship. A request writes new rows in its caller's name, whatever user_id it carries, and
-- never changes the author or the business of a stored row: the read masks and the write
-- rules trust both columns, so neither may be a value the caller chose. (Staff once took over
-- another member's receipt this way and read its price.)
CREATE FUNCTION kp.keep_author_and_business() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF NOT kp.is_request_caller() THEN
        RETURN NEW;
    END IF;
    IF TG_OP = 'INSERT' THEN
        NEW.user_id := kp.uid();
        RETURN NEW;
    END IF;
    IF NEW.business_id IS DISTINCT FROM OLD.business_id THEN
        PERFORM kp.refuse('a row cannot move to another business');
    END IF;
    NEW.user_id := OLD.user_id;
    RETURN NEW;
END
$$;

DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY kp.synced_tables() LOOP
        EXECUTE format('CREATE TRIGGER a_author BEFORE INSERT OR UPDATE ON %I '
                       'FOR EACH ROW EXECUTE FUNCTION kp.keep_author_and_business()', t);
    END LOOP;
END
$$;
-- A cash handover and a shared position are recorded by their member only (their row rules
-- refuse any other user_id); a decided handover keeps its member and business.
CREATE TRIGGER a_author BEFORE UPDATE ON cash_handovers
    FOR EACH ROW EXECUTE FUNCTION kp.keep_author_and_business();

-- A receipt of someone else stays a receipt for a member who may not read its price: turning
-- it into another movement type would lift the mask on its unit price.
CREATE OR REPLACE FUNCTION kp.keep_receipt_price() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF current_user IN ('anon', 'authenticated') AND upper(OLD.movement_type) = 'IN'
       AND OLD.user_id IS DISTINCT FROM kp.uid() AND NOT kp.is_owner_or_admin(OLD.business_id) THEN
        NEW.unit_price := OLD.unit_price;
        NEW.movement_type := OLD.movement_type;
    END IF;
    RETURN NEW;
END
$$;

-- Only owners and admins set a product's purchase price, on a new product as on a stored one:
-- a new product of anyone else starts at no cost.
CREATE OR REPLACE FUNCTION kp.keep_purchase_price() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF current_user IN ('anon', 'authenticated') AND NOT kp.is_owner_or_admin(NEW.business_id) THEN
        IF TG_OP = 'UPDATE' THEN
            NEW.purchase_price := OLD.purchase_price;
        ELSE
            NEW.purchase_price := 0;
        END IF;
    END IF;
    RETURN NEW;
END
$$;


-- References stay inside their business. A row id of another business is no secret to a
-- former staff member; a reference to it would tie that business's row down (it could no
-- longer be removed, nor its account deleted) and mix two books. Every reference column of a
-- synced table is listed here with the table it points into: the declared foreign keys, read
-- from the catalogue, and the references the schema keeps without one.
CREATE TABLE kp.business_references (
    table_name text NOT NULL,
    column_name text NOT NULL,
    target_table text NOT NULL,
    PRIMARY KEY (table_name, column_name)
);
INSERT INTO kp.business_references
SELECT src.relname, a.attname, dst.relname
  FROM pg_constraint k
  JOIN pg_class src ON src.oid = k.conrelid
  JOIN pg_class dst ON dst.oid = k.confrelid
  JOIN pg_attribute a ON a.attrelid = k.conrelid AND a.attnum = k.conkey[1]
 WHERE k.contype = 'f' AND array_length(k.conkey, 1) = 1
   AND src.relnamespace = 'public'::regnamespace
   AND src.relname = ANY (kp.synced_tables() || ARRAY['cash_handovers', 'member_locations'])
   AND dst.relname = ANY (kp.synced_tables());
INSERT INTO kp.business_references VALUES ('route_visits', 'order_id', 'orders');

-- Refuses a row whose reference names a row of another business, as a foreign key refuses a
-- missing one (23503). A reference to no row at all is the foreign key's to judge. Each table
-- gets a trigger function of its own, written out from the list, so that its lookups are plain
-- statements whose plans are kept (a sync batch checks thousands of rows). The lookups run as
-- the schema owner, since the caller may not see the row a reference names.
CREATE FUNCTION kp.refuse_foreign_reference(p_table text, p_column text) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    RAISE EXCEPTION 'insert or update on table "%" violates foreign key constraint "%_%_business"',
        p_table, p_table, p_column
        USING ERRCODE = '23503', DETAIL = format('%s is not a row of this business.', p_column);
END
$$;

DO $$
DECLARE
    t record;
    ref record;
    checks text;
BEGIN
    FOR t IN SELECT DISTINCT table_name FROM kp.business_references ORDER BY 1 LOOP
        checks := '';
        FOR ref IN SELECT column_name, target_table FROM kp.business_references
                    WHERE table_name = t.table_name ORDER BY column_name LOOP
            checks := checks || format(
                'IF NEW.%1$I IS NOT NULL AND (TG_OP = ''INSERT'' OR NEW.%1$I IS DISTINCT FROM OLD.%1$I'
                ' OR NEW.business_id IS DISTINCT FROM OLD.business_id) THEN'
                '    SELECT business_id INTO target_business FROM public.%2$I WHERE id = NEW.%1$I;'
                '    IF FOUND AND target_business IS DISTINCT FROM NEW.business_id THEN'
                '        PERFORM kp.refuse_foreign_reference(%3$L, %4$L);'
                '    END IF;'
                ' END IF; ',
                ref.column_name, ref.target_table, t.table_name, ref.column_name);
        END LOOP;
        EXECUTE format('CREATE FUNCTION kp.%I() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER'
                       ' SET search_path = pg_catalog, public AS $f$'
                       ' DECLARE target_business text; BEGIN %s RETURN NEW; END $f$',
                       'check_references_' || t.table_name, checks);
        EXECUTE format('CREATE TRIGGER b_business_references BEFORE INSERT OR UPDATE ON %I '
                       'FOR EACH ROW EXECUTE FUNCTION kp.%I()',
                       t.table_name, 'check_references_' || t.table_name);
    END LOOP;
END
$$;

-- A stock movement names the document it came from by type and id: a sale's or an invoice's
-- id must be one of its own business too.
CREATE FUNCTION kp.check_movement_document() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
    target_business text;
BEGIN
    IF NEW.reference_id IS NULL OR lower(NEW.reference_type) NOT IN ('sale', 'invoice') THEN
        RETURN NEW;
    END IF;
    IF TG_OP = 'UPDATE' AND NEW.reference_id IS NOT DISTINCT FROM OLD.reference_id
       AND NEW.reference_type IS NOT DISTINCT FROM OLD.reference_type
       AND NEW.business_id IS NOT DISTINCT FROM OLD.business_id THEN
        RETURN NEW;
    END IF;
    IF lower(NEW.reference_type) = 'sale' THEN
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
CREATE TRIGGER b_movement_document BEFORE INSERT OR UPDATE ON stock_movements
    FOR EACH ROW EXECUTE FUNCTION kp.check_movement_document();

-- Removes rows by id from a table of the books, with what refers to them: a reference that may
-- be empty is emptied, a row that cannot stand without the removed one goes too.
CREATE FUNCTION kp.remove_rows(p_table text, p_ids text[]) RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog, public AS $$
DECLARE
    fk record;
    dependants text[];
BEGIN
    IF coalesce(array_length(p_ids, 1), 0) = 0 THEN
        RETURN;
    END IF;
    FOR fk IN SELECT src.relname AS child, a.attname AS col, a.attnotnull AS required
                FROM pg_constraint k
                JOIN pg_class src ON src.oid = k.conrelid
                JOIN pg_attribute a ON a.attrelid = k.conrelid AND a.attnum = k.conkey[1]
               WHERE k.contype = 'f' AND array_length(k.conkey, 1) = 1
                 AND k.confrelid = format('public.%I', p_table)::regclass
                 AND k.confdeltype NOT IN ('c', 'n')
                 AND src.relnamespace = 'public'::regnamespace LOOP
        IF fk.required THEN
            EXECUTE format('SELECT array_agg(id::text) FROM public.%I WHERE %I = ANY ($1)',
                           fk.child, fk.col) INTO dependants USING p_ids;
            PERFORM kp.remove_rows(fk.child, dependants);
        ELSE
            EXECUTE format('UPDATE public.%I SET %I = NULL WHERE %I = ANY ($1)',
                           fk.child, fk.col, fk.col) USING p_ids;
        END IF;
    END LOOP;
    EXECUTE format('DELETE FROM public.%I WHERE id::text = ANY ($1)', p_table) USING p_ids;
END
$$;

-- Account deletion always completes. Before the account's books are emptied, whatever other
-- businesses hold that refers into them is let go (rows written before references were kept
-- inside their business, or by hand): those references are emptied, or their rows removed
-- where they cannot stand without them.
CREATE OR REPLACE FUNCTION kp_auth.delete_account(p_user_id uuid) RETURNS boolean
LANGUAGE plpgsql SET search_path = pg_catalog, public, kp, kp_auth AS $$
DECLARE
    uid text := p_user_id::text;
    owned text[];
    pending text[];
    failed text[];
    t text;
    fk record;
    strays text[];
BEGIN
    IF NOT EXISTS (SELECT 1 FROM kp_auth.users WHERE id = p_user_id) THEN
        RETURN false;
    END IF;
    SELECT coalesce(array_agg(id), '{}') INTO owned FROM public.businesses WHERE user_id = uid;

    FOR fk IN SELECT src.relname AS child, a.attname AS col, a.attnotnull AS required,
                     dst.relname AS parent
                FROM pg_constraint k
                JOIN pg_class src ON src.oid = k.conrelid
                JOIN pg_class dst ON dst.oid = k.confrelid
                JOIN pg_attribute a ON a.attrelid = k.conrelid AND a.attnum = k.conkey[1]
               WHERE k.contype = 'f' AND array_length(k.conkey, 1) = 1
                 AND src.relnamespace = 'public'::regnamespace
                 AND dst.relname <> 'businesses'
                 AND EXISTS (SELECT 1 FROM pg_attribute b WHERE b.attrelid = k.conrelid
                                AND b.attname = 'business_id' AND NOT b.attisdropped)
                 AND EXISTS (SELECT 1 FROM pg_attribute b WHERE b.attrelid = k.confrelid
                                AND b.attname = 'business_id' AND NOT b.attisdropped) LOOP
        EXECUTE format('SELECT array_agg(c.id::text) FROM public.%I c JOIN public.%I p'
                       ' ON p.id = c.%I WHERE p.business_id = ANY ($1)'
                       ' AND NOT (c.business_id = ANY ($1))', fk.child, fk.parent, fk.col)
           INTO strays USING owned;
        CONTINUE WHEN strays IS NULL;
        IF fk.required THEN
            PERFORM kp.remove_rows(fk.child, strays);
        ELSE
            EXECUTE format('UPDATE public.%I SET %I = NULL WHERE id::text = ANY ($1)',
                           fk.child, fk.col) USING strays;
        END IF;
    END LOOP;

    -- The business tables refer to each other (sale lines to sales, ...); tables are emptied in
    -- rounds until none is refused, so the order follows whatever the schema says.
    SELECT coalesce(array_agg(c.table_name::text), '{}') INTO pending
      FROM information_schema.columns c
      JOIN information_schema.tables tb
        ON tb.table_schema = c.table_schema AND tb.table_name = c.table_name
     WHERE c.table_schema = 'public' AND c.column_name = 'business_id'
       AND tb.table_type = 'BASE TABLE';
    FOR round IN 1 .. coalesce(array_length(pending, 1), 0) + 1 LOOP
        EXIT WHEN coalesce(array_length(pending, 1), 0) = 0;
        failed := '{}';
        FOREACH t IN ARRAY pending LOOP
            BEGIN
                EXECUTE format('DELETE FROM public.%I WHERE business_id = ANY ($1)', t) USING owned;
            EXCEPTION WHEN foreign_key_violation THEN
                failed := failed || t;
            END;
        END LOOP;
        IF failed = pending THEN
            RAISE EXCEPTION 'the books of the account % cannot be emptied: %', uid, failed;
        END IF;
        pending := failed;
    END LOOP;
    DELETE FROM public.businesses WHERE id = ANY (owned);

    DELETE FROM public.business_members WHERE user_id = uid;
    DELETE FROM public.team_join_requests WHERE user_id = uid;
    DELETE FROM public.member_locations WHERE user_id = uid;
    DELETE FROM public.user_settings WHERE user_id = uid;
    DELETE FROM public.profiles WHERE id = uid;
    DELETE FROM kp.push_tokens WHERE user_id = uid;
    DELETE FROM kp.platform_records WHERE user_id = uid;
    DELETE FROM kp.join_attempts WHERE user_id = uid;
    DELETE FROM kp_auth.users WHERE id = p_user_id;
    RETURN true;
END
$$;


-- The shared catalogue. A name is suggested only once more than one business has the product,
-- and a price hint is the average of the businesses' prices only once at least three have it:
-- fewer would hand one shop's exact product list or price to anyone who asks. Each business
-- counts once, with its latest card of the product.

-- The catalogue's answer for a barcode: one suggestion object, or null when the catalogue
-- does not know the barcode well enough to suggest it.
DROP FUNCTION urun_onerisi_barkod(text);
CREATE FUNCTION urun_onerisi_barkod(p_barkod text) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
    WITH cards AS (
        SELECT DISTINCT ON (p.business_id)
               p.business_id, p.name, p.unit, c.name AS category, p.sale_price
          FROM products p
          LEFT JOIN categories c ON c.id = p.category_id AND c.deleted_at IS NULL
         WHERE p.barcode = btrim(p_barkod) AND btrim(p_barkod) <> '' AND p.deleted_at IS NULL
         ORDER BY p.business_id, p.updated_at DESC
    ), known AS (
        SELECT mode() WITHIN GROUP (ORDER BY name) AS ad,
               mode() WITHIN GROUP (ORDER BY unit) AS birim,
               mode() WITHIN GROUP (ORDER BY category) AS kategori,
               count(*) AS businesses,
               round(avg(sale_price) FILTER (WHERE sale_price > 0), 2) AS average
          FROM cards
    )
    SELECT jsonb_build_object('ad', ad, 'barkod', btrim(p_barkod), 'birim', birim,
               'kategori', kategori, 'kaynak', 'kullanici',
               'fiyat_ipucu', CASE WHEN businesses >= 3 THEN average END)
      FROM known
     WHERE businesses >= 2
$$;

DROP FUNCTION urun_onerisi_ad(text, text);
CREATE FUNCTION urun_onerisi_ad(p_metin text, p_sektor text DEFAULT NULL) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
    WITH cards AS (
        SELECT DISTINCT ON (p.business_id, kp.search_fold(p.name))
               p.business_id, p.name, nullif(btrim(p.barcode), '') AS barcode, p.unit,
               c.name AS category, p.sale_price
          FROM products p
          JOIN businesses b ON b.id = p.business_id
          LEFT JOIN categories c ON c.id = p.category_id AND c.deleted_at IS NULL
         WHERE char_length(btrim(p_metin)) >= 2
           AND kp.search_fold(p.name) LIKE replace(replace(replace(kp.search_fold(p_metin),
                                                  '\', '\\'), '%', '\%'), '_', '\_') || '%'
           AND p.deleted_at IS NULL
           AND (p_sektor IS NULL OR b.business_type = p_sektor)
         ORDER BY p.business_id, kp.search_fold(p.name), p.updated_at DESC
    ), entries AS (
        SELECT mode() WITHIN GROUP (ORDER BY name) AS ad, min(barcode) AS barkod,
               mode() WITHIN GROUP (ORDER BY unit) AS birim,
               mode() WITHIN GROUP (ORDER BY category) AS kategori,
               count(*) AS businesses,
               CASE WHEN count(*) >= 3
                    THEN round(avg(sale_price) FILTER (WHERE sale_price > 0), 2) END AS fiyat_ipucu
          FROM cards
         GROUP BY kp.search_fold(name)
        HAVING count(*) >= 2
         ORDER BY count(*) DESC, 1
         LIMIT 10
    )
    SELECT coalesce(jsonb_agg(jsonb_build_object('ad', ad, 'barkod', barkod, 'birim', birim,
               'kategori', kategori, 'kaynak', 'kullanici', 'fiyat_ipucu', fiyat_ipucu)
               ORDER BY businesses DESC, ad), '[]'::jsonb)
      FROM entries
$$;

REVOKE ALL ON FUNCTION urun_onerisi_barkod(text), urun_onerisi_ad(text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION urun_onerisi_barkod(text), urun_onerisi_ad(text, text)
    TO authenticated;


-- Rate limits of the sign-in service: what it sends per recipient and per client, and wrong
-- codes and passwords per recipient, account and client. Each limit is a setting
-- {"count": n, "seconds": s} (at most n events in any s seconds, s up to a day); these are the
-- defaults the service also falls back to.
INSERT INTO kp_auth.settings (key, value) VALUES
    ('rate_limit_sends_per_recipient', '{"count": 5, "seconds": 60}'),
    ('rate_limit_sends_per_client', '{"count": 30, "seconds": 600}'),
    ('rate_limit_failed_codes_per_recipient', '{"count": 10, "seconds": 3600}'),
    ('rate_limit_failed_passwords_per_account', '{"count": 10, "seconds": 900}'),
    ('rate_limit_failed_passwords_per_client', '{"count": 30, "seconds": 900}');

CREATE TABLE kp_auth.rate_events (
    bucket text NOT NULL,
    key text NOT NULL,
    at timestamptz NOT NULL DEFAULT clock_timestamp()
);
CREATE INDEX rate_events_key ON kp_auth.rate_events (bucket, key, at);

-- Seconds until one more event of (bucket, key) fits at most p_count in p_seconds; 0 when it
-- fits now, and then with p_note the event is counted. The key is locked until the transaction
-- ends, so concurrent calls for one key count one after the other.
CREATE FUNCTION kp_auth.rate_wait(p_bucket text, p_key text, p_count integer, p_seconds integer,
                                  p_note boolean) RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
    window_start timestamptz;
    nth timestamptz;
BEGIN
    PERFORM pg_advisory_xact_lock(hashtextextended(p_bucket || chr(31) || p_key, 7260030));
    window_start := clock_timestamp() - make_interval(secs => p_seconds);
    SELECT at INTO nth FROM kp_auth.rate_events
     WHERE bucket = p_bucket AND key = p_key AND at > window_start
     ORDER BY at DESC OFFSET greatest(p_count, 1) - 1 LIMIT 1;
    IF FOUND THEN
        RETURN greatest(1, ceil(extract(epoch FROM nth - window_start))::integer);
    END IF;
    IF p_note THEN
        DELETE FROM kp_auth.rate_events
         WHERE bucket = p_bucket AND key = p_key AND at < clock_timestamp() - interval '2 days';
        INSERT INTO kp_auth.rate_events (bucket, key) VALUES (p_bucket, p_key);
    END IF;
    RETURN 0;
END
$$;

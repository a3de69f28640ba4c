-- Three rules that keep an edit from being lost on the server.
--
-- 1. Every synced row carries base_updated_at: the updated_at of the version its writer edited.
--    A device that downloads a version replacing one of its own edits compares the two: when
--    the winner's base is earlier than the replaced edit, the winner never saw it (the edits
--    were concurrent) and the device keeps its edit as a conflict for the shop owner to see.
--    A row written by a device that does not send it keeps the stored value (null for rows from
--    before this column), which devices read as "not known": no conflict is claimed then.
--
-- 2. One-way states stay, like a deletion: a cancelled sale or credit, a delivered or
--    cancelled order and a closed van day never become live again, whichever write is the
--    later one. The later write's other columns are still taken; an earlier write that carries
--    such a state still brings it (a cancel made offline stays a cancel).
--
-- 3. A customer's balance is derived: the opening balance plus the live credit sales less the
--    live payments. The server computes it from its own rows whenever a customer or a sale is
--    written, so a balance inside an upload never counts as an edit and never overrides another
--    device's rows.

DO $$
DECLARE
    t text;
BEGIN
    FOR t IN
        SELECT c.table_name FROM information_schema.columns c
          JOIN information_schema.tables tb
            ON tb.table_schema = c.table_schema AND tb.table_name = c.table_name
         WHERE c.table_schema = 'public' AND c.column_name = 'deleted_at'
           AND tb.table_type = 'BASE TABLE'
           AND EXISTS (SELECT 1 FROM information_schema.columns u
                        WHERE u.table_schema = 'public' AND u.table_name = c.table_name
                          AND u.column_name = 'updated_at')
    LOOP
        EXECUTE format('ALTER TABLE %I ADD COLUMN IF NOT EXISTS base_updated_at timestamptz', t);
    END LOOP;
END
$$;

-- The columns of a one-way state that a write must keep, from the stored row or from the
-- incoming one (whichever holds the state first), as a patch for the row that is written; an
-- empty object when neither holds one.
CREATE FUNCTION kp.one_way_patch(tbl text, stored jsonb, incoming jsonb) RETURNS jsonb
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    terminal text[];
    companions text[];
    source jsonb;
    patch jsonb;
    c text;
BEGIN
    CASE tbl
    WHEN 'sales', 'credits' THEN
        terminal := ARRAY['cancelled'];
        companions := ARRAY[]::text[];
    WHEN 'orders' THEN
        terminal := ARRAY['delivered', 'cancelled'];
        companions := ARRAY['delivered_at', 'sale_id'];
    WHEN 'van_days' THEN
        terminal := ARRAY['closed'];
        companions := ARRAY['closed_at'];
    ELSE
        RETURN '{}'::jsonb;
    END CASE;
    IF stored->>'status' = ANY (terminal) THEN
        source := stored;
    ELSIF incoming->>'status' = ANY (terminal) THEN
        source := incoming;
    ELSE
        RETURN '{}'::jsonb;
    END IF;
    patch := jsonb_build_object('status', source->'status');
    FOREACH c IN ARRAY companions LOOP
        IF source ? c AND source->c <> 'null'::jsonb THEN
            patch := patch || jsonb_build_object(c, source->c);
        END IF;
    END LOOP;
    RETURN patch;
END
$$;

CREATE OR REPLACE FUNCTION kp.keep_latest_write() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    kept jsonb := kp.one_way_patch(TG_TABLE_NAME, to_jsonb(OLD), to_jsonb(NEW));
BEGIN
    IF NEW.updated_at < OLD.updated_at THEN
        IF OLD.deleted_at IS NULL AND NEW.deleted_at IS NOT NULL THEN
            OLD.deleted_at := NEW.deleted_at;
        END IF;
        IF kept <> '{}'::jsonb THEN
            OLD := jsonb_populate_record(OLD, kept);
        END IF;
        RETURN OLD;
    END IF;
    IF OLD.deleted_at IS NOT NULL AND NEW.deleted_at IS NULL THEN
        NEW.deleted_at := OLD.deleted_at;
    END IF;
    IF kept <> '{}'::jsonb THEN
        NEW := jsonb_populate_record(NEW, kept);
    END IF;
    RETURN NEW;
END
$$;

-- The balance of one customer from the server's rows, rounded to the kuruş (half away from
-- zero, as every device rounds).
CREATE FUNCTION kp.customer_balance(customer text, opening numeric) RETURNS numeric
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
    SELECT round(coalesce(opening, 0) + coalesce(sum(CASE s.sale_type
               WHEN 'credit' THEN s.total_amount
               WHEN 'payment' THEN -s.total_amount
               ELSE 0 END), 0), 2)
      FROM public.sales s
     WHERE s.customer_id = customer AND s.deleted_at IS NULL AND s.status <> 'cancelled'
$$;

CREATE FUNCTION kp.derive_customer_balance() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    NEW.balance := kp.customer_balance(NEW.id, NEW.opening_balance);
    RETURN NEW;
END
$$;

-- After keep_latest_write (the row it leaves is the one whose balance counts), before z_stamp.
CREATE TRIGGER y_z_derive_balance BEFORE INSERT OR UPDATE ON customers
    FOR EACH ROW EXECUTE FUNCTION kp.derive_customer_balance();

-- A sale written, cancelled, deleted or moved to another customer changes the balance of the
-- customers it names. Runs as the owner: a staff member who may write a sale moves the
-- balance even where the rules would not let them edit the customer row itself.
CREATE FUNCTION kp.refresh_customer_balances() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, kp AS $$
DECLARE
    ids text[] := ARRAY[]::text[];
BEGIN
    IF TG_OP <> 'DELETE' AND NEW.customer_id IS NOT NULL THEN
        ids := ids || NEW.customer_id;
    END IF;
    IF TG_OP <> 'INSERT' AND OLD.customer_id IS NOT NULL THEN
        ids := ids || OLD.customer_id;
    END IF;
    UPDATE public.customers c SET balance = kp.customer_balance(c.id, c.opening_balance)
     WHERE c.id = ANY (ids)
       AND c.balance IS DISTINCT FROM kp.customer_balance(c.id, c.opening_balance);
    RETURN NULL;
END
$$;

CREATE TRIGGER y_refresh_customer_balances AFTER INSERT OR UPDATE OR DELETE ON sales
    FOR EACH ROW EXECUTE FUNCTION kp.refresh_customer_balances();

-- Balances written before this rule: the rebuild once.
UPDATE customers c SET balance = kp.customer_balance(c.id, c.opening_balance)
 WHERE c.balance IS DISTINCT FROM kp.customer_balance(c.id, c.opening_balance);

GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA kp TO anon, authenticated;

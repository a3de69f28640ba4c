-- A customer deleted by a computer that had not seen every sale written for it elsewhere.
--
-- A sale that reaches the server before the customer's deletion is not met by the deletion's
-- mark at its arrival (b_mark_deleted_customer): the customer was live then. The computer that
-- deletes a customer names, with its deletion, the sales of the customer it holds
-- (seen_sales, their ids joined by commas). When that deletion reaches the server, every live,
-- uncancelled sale of the customer it does not name was written without the deleting computer
-- knowing of it, and stands marked like a sale that came after the deletion: every copy, the
-- writing and the deleting computer among them, asks to bring the customer back or to cancel
-- the record. A deletion that names nothing (from a program that does not send the list) marks
-- nothing, as before. The list is only read here and never kept in the row.

ALTER TABLE customers ADD COLUMN IF NOT EXISTS seen_sales text;

-- Before every other trigger of the row: the list is taken aside for this row and this
-- transaction, and the row keeps none. An upload is an insert that becomes an update of the
-- row it meets, so the list is taken at the insert too; the rows of one statement each keep
-- their own (the marking runs after the whole statement).
CREATE FUNCTION kp.seen_sales_setting(id text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT 'kp.seen_sales_' || md5(id) $$;

CREATE FUNCTION kp.take_seen_sales() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF NEW.seen_sales IS NOT NULL THEN
        PERFORM set_config(kp.seen_sales_setting(NEW.id), ',' || NEW.seen_sales, true);
    END IF;
    NEW.seen_sales := NULL;
    RETURN NEW;
END
$$;
CREATE TRIGGER a_take_seen_sales BEFORE INSERT OR UPDATE ON customers
    FOR EACH ROW EXECUTE FUNCTION kp.take_seen_sales();

-- A live customer deleted: the sales the deletion did not name are marked. Runs as the owner,
-- as the other marks do, so a staff member's deletion marks every such sale of the business.
CREATE FUNCTION kp.mark_unseen_sales() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, kp AS $$
DECLARE
    taken text := coalesce(current_setting(kp.seen_sales_setting(NEW.id), true), '');
    seen text[];
BEGIN
    IF taken = '' THEN
        RETURN NULL;
    END IF;
    PERFORM set_config(kp.seen_sales_setting(NEW.id), '', true);
    IF OLD.deleted_at IS NULL AND NEW.deleted_at IS NOT NULL THEN
        seen := string_to_array(substr(taken, 2), ',');
        PERFORM set_config('kp.clearing_marks', 'on', true);
        UPDATE public.sales SET parent_deleted_at = NEW.deleted_at
         WHERE customer_id = NEW.id AND business_id = NEW.business_id
           AND deleted_at IS NULL AND status IS DISTINCT FROM 'cancelled'
           AND parent_deleted_at IS NULL AND NOT (id = ANY (seen));
        PERFORM set_config('kp.clearing_marks', '', true);
    END IF;
    RETURN NULL;
END
$$;
CREATE TRIGGER y_mark_unseen_sales AFTER UPDATE ON customers
    FOR EACH ROW EXECUTE FUNCTION kp.mark_unseen_sales();

GRANT EXECUTE ON FUNCTION kp.seen_sales_setting(text), kp.take_seen_sales(),
    kp.mark_unseen_sales() TO anon, authenticated;

-- A record that reaches the server for a customer deleted there, and bringing a deleted
-- customer back.
--
-- * A sale (a credit sale, a payment, a cash sale naming a customer) that arrives, live, for a
--   customer already deleted here was written by a computer that had not seen the deletion.
--   It is kept as it came (nothing a shop wrote is thrown away), and the server names the
--   deletion it met in parent_deleted_at. The column travels with the row to every copy: the
--   writing computer reads it in its upload's answer, the deleting computer (and any other) in
--   its next download, whenever that is, and each asks its user to bring the customer back or
--   to cancel the record. Only the server sets or clears it.
-- * A deleted customer comes back only by an edit made from its deleted version (its base is
--   the deletion's version): a computer that saw the deletion and chose to undo it. Any other
--   write keeps the deletion, as before (an offline edit made before it never revives it).
-- * A customer brought back clears the mark of its sales: each takes a new version, so every
--   copy learns that the question is settled.

ALTER TABLE sales ADD COLUMN IF NOT EXISTS parent_deleted_at timestamptz;

-- The deletion a new live sale meets, whatever the writer sent in the column.
CREATE FUNCTION kp.mark_deleted_customer() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
    NEW.parent_deleted_at := NULL;
    IF NEW.customer_id IS NOT NULL AND NEW.deleted_at IS NULL
       AND NEW.status IS DISTINCT FROM 'cancelled' THEN
        SELECT c.deleted_at INTO NEW.parent_deleted_at
          FROM public.customers c WHERE c.id = NEW.customer_id;
    END IF;
    RETURN NEW;
END
$$;
CREATE TRIGGER b_mark_deleted_customer BEFORE INSERT ON sales
    FOR EACH ROW EXECUTE FUNCTION kp.mark_deleted_customer();

-- A write of a sale keeps its mark; only kp.clear_deleted_customer_marks changes it.
CREATE FUNCTION kp.keep_deleted_customer_mark() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF coalesce(current_setting('kp.clearing_marks', true), '') <> 'on' THEN
        NEW.parent_deleted_at := OLD.parent_deleted_at;
    END IF;
    RETURN NEW;
END
$$;
CREATE TRIGGER b_keep_deleted_customer_mark BEFORE UPDATE ON sales
    FOR EACH ROW EXECUTE FUNCTION kp.keep_deleted_customer_mark();

-- Before the latest-write rule: an edit that makes a deleted row live again, made from the
-- deleted version itself by a computer that names itself, is a bring-back. The rule after it
-- keeps every deletion; the trigger after that one honours the bring-back noted here (for
-- this row, in this transaction only).
CREATE FUNCTION kp.note_bring_back() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF OLD.deleted_at IS NOT NULL AND NEW.deleted_at IS NULL AND NEW.device_id IS NOT NULL
       AND NEW.base_version IS NOT NULL AND NEW.base_version = OLD.server_updated_at THEN
        PERFORM set_config('kp.bring_back', TG_TABLE_NAME || '/' || NEW.id, true);
    END IF;
    RETURN NEW;
END
$$;
CREATE TRIGGER x_note_bring_back BEFORE UPDATE ON customers
    FOR EACH ROW EXECUTE FUNCTION kp.note_bring_back();

CREATE FUNCTION kp.bring_back() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF coalesce(current_setting('kp.bring_back', true), '') = TG_TABLE_NAME || '/' || NEW.id THEN
        PERFORM set_config('kp.bring_back', '', true);
        NEW.deleted_at := NULL;
        NEW.is_active := true;
    END IF;
    RETURN NEW;
END
$$;
-- After y_keep_latest_write, before y_z_derive_balance and z_stamp.
CREATE TRIGGER y_y_bring_back BEFORE UPDATE ON customers
    FOR EACH ROW EXECUTE FUNCTION kp.bring_back();

-- A customer that is live again: its sales no longer name a deletion. Runs as the owner, as the
-- balance refresh does, so a staff member's bring-back clears every mark.
CREATE FUNCTION kp.clear_deleted_customer_marks() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, kp AS $$
BEGIN
    IF OLD.deleted_at IS NOT NULL AND NEW.deleted_at IS NULL THEN
        PERFORM set_config('kp.clearing_marks', 'on', true);
        UPDATE public.sales SET parent_deleted_at = NULL
         WHERE customer_id = NEW.id AND parent_deleted_at IS NOT NULL;
        PERFORM set_config('kp.clearing_marks', '', true);
    END IF;
    RETURN NULL;
END
$$;
CREATE TRIGGER y_clear_deleted_customer_marks AFTER UPDATE ON customers
    FOR EACH ROW EXECUTE FUNCTION kp.clear_deleted_customer_marks();

GRANT EXECUTE ON FUNCTION kp.mark_deleted_customer(), kp.keep_deleted_customer_mark(),
    kp.note_bring_back(), kp.bring_back(), kp.clear_deleted_customer_marks()
    TO anon, authenticated;

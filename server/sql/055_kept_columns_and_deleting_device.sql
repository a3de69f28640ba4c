-- "Keep mine" writes back only the columns its card names, over the version the server holds;
-- and a deleted product remembers the computer that deleted it.
--
-- A computer that keeps its own version of a conflict sends its whole row, made from the
-- version its lost edit was made from (so it is concurrent with every version since, and the
-- computer whose edit of a named column it writes over is told). That row may be older than the
-- server's in other columns: the computer may not have downloaded the latest version yet. Such
-- an upload names the columns it writes back (kept_columns, their names joined by commas); when
-- it is written over a concurrent version, every other column keeps the stored value, so
-- another computer's later edit of another column stays. Bookkeeping (the edit's time, base and
-- computer) is the upload's. The list is never kept in the row: before every other trigger it is
-- taken aside for this row and this transaction (an upload is an insert that becomes an
-- update, and the insert's triggers run first).

DO $$
DECLARE
    t text;
BEGIN
    FOR t IN
        SELECT c.table_name FROM information_schema.columns c
          JOIN information_schema.tables tb
            ON tb.table_schema = c.table_schema AND tb.table_name = c.table_name
         WHERE c.table_schema = 'public' AND c.column_name = 'base_version'
           AND tb.table_type = 'BASE TABLE'
    LOOP
        EXECUTE format('ALTER TABLE %I ADD COLUMN IF NOT EXISTS kept_columns text', t);
    END LOOP;
END
$$;

-- The stored row with the named columns of the incoming one, and the incoming edit's own
-- bookkeeping; names that are no column of the row are ignored.
CREATE FUNCTION kp.with_kept_columns(stored jsonb, incoming jsonb, named text)
RETURNS jsonb LANGUAGE sql IMMUTABLE AS $$
    SELECT stored || coalesce(jsonb_object_agg(e.key, e.value), '{}'::jsonb)
      FROM jsonb_each(incoming) e
     WHERE e.key = ANY (string_to_array(named, ',')
                        || ARRAY['updated_at', 'base_version', 'device_id', 'superseded_edits'])
       AND e.key NOT IN ('id', 'user_id', 'business_id', 'created_at', 'deleted_at',
                         'server_updated_at')
       AND stored ? e.key
$$;

CREATE FUNCTION kp.kept_columns_setting(t text, id text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT 'kp.kept_columns_' || md5(t || '/' || id) $$;

CREATE FUNCTION kp.take_kept_columns() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF NEW.kept_columns IS NOT NULL THEN
        PERFORM set_config(kp.kept_columns_setting(TG_TABLE_NAME, NEW.id), NEW.kept_columns,
                           true);
    END IF;
    NEW.kept_columns := NULL;
    RETURN NEW;
END
$$;

CREATE OR REPLACE FUNCTION kp.keep_latest_write() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    kept jsonb := kp.one_way_patch(TG_TABLE_NAME, to_jsonb(OLD), to_jsonb(NEW));
    named text := nullif(current_setting(kp.kept_columns_setting(TG_TABLE_NAME, NEW.id), true),
                         '');
    follows boolean;
    incoming_wins boolean;
    incoming_deleted timestamptz;
BEGIN
    IF named IS NOT NULL THEN
        PERFORM set_config(kp.kept_columns_setting(TG_TABLE_NAME, NEW.id), '', true);
    END IF;
    NEW.superseded_edits := OLD.superseded_edits;
    follows := NEW.base_version IS NOT NULL AND NEW.base_version = OLD.server_updated_at;
    IF follows THEN
        incoming_wins := true;
    ELSIF NEW.device_id IS NOT DISTINCT FROM OLD.device_id
          AND NEW.base_version IS NOT DISTINCT FROM OLD.base_version THEN
        incoming_wins := NEW.updated_at >= OLD.updated_at;
    ELSE
        incoming_wins := kp.later_edit(NEW.updated_at, NEW.base_version, NEW.device_id,
                                       OLD.updated_at, OLD.base_version, OLD.device_id);
        -- A concurrent edit written over another computer's: the row names that edit.
        IF incoming_wins AND OLD.device_id IS NOT NULL AND NEW.device_id IS NOT NULL
           AND NEW.device_id IS DISTINCT FROM OLD.device_id
           AND OLD.server_updated_at IS NOT NULL THEN
            NEW.superseded_edits := kp.with_superseded_edit(OLD.superseded_edits,
                OLD.server_updated_at, OLD.device_id, NEW.base_version, NEW.device_id);
        END IF;
        -- A keep mine written over a concurrent version changes only the columns it names; a
        -- deletion made since on its computer still lands, as every deletion does.
        IF incoming_wins AND named IS NOT NULL THEN
            incoming_deleted := NEW.deleted_at;
            NEW := jsonb_populate_record(NEW,
                kp.with_kept_columns(to_jsonb(OLD), to_jsonb(NEW), named));
            IF NEW.deleted_at IS NULL AND incoming_deleted IS NOT NULL THEN
                NEW.deleted_at := incoming_deleted;
            END IF;
        END IF;
    END IF;
    IF NOT incoming_wins THEN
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

DO $$
DECLARE
    t text;
BEGIN
    FOR t IN
        SELECT c.table_name FROM information_schema.columns c
          JOIN information_schema.tables tb
            ON tb.table_schema = c.table_schema AND tb.table_name = c.table_name
         WHERE c.table_schema = 'public' AND c.column_name = 'kept_columns'
           AND tb.table_type = 'BASE TABLE'
    LOOP
        EXECUTE format('CREATE TRIGGER a_take_kept_columns BEFORE INSERT OR UPDATE ON %I '
                       'FOR EACH ROW EXECUTE FUNCTION kp.take_kept_columns()', t);
    END LOOP;
END
$$;

GRANT EXECUTE ON FUNCTION kp.kept_columns_setting(text, text), kp.take_kept_columns(),
    kp.with_kept_columns(jsonb, jsonb, text) TO anon, authenticated;

-- A record of a deleted product is asked about unless the computer that deleted the product
-- wrote it (it wrote it knowing of the deletion). That computer is the one whose write made the
-- row deleted, kept in deleted_device while the row stays deleted (only the server sets it). The
-- row's device_id names its last writer instead: an edit another computer made without knowing
-- of the deletion is still taken into the deleted row, and that computer's sales of the product
-- were then taken for the deleter's and asked about nowhere. A row deleted before the column
-- existed has none and falls back to its last writer, as before.

ALTER TABLE products ADD COLUMN IF NOT EXISTS deleted_device text;

CREATE FUNCTION kp.writing_device_setting(id text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT 'kp.writing_device_' || md5(id) $$;

-- Before every other trigger of the row: the computer the write comes from, before the row the
-- write leaves (which may be the stored one) is known.
CREATE FUNCTION kp.take_writing_device() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM set_config(kp.writing_device_setting(NEW.id), coalesce(NEW.device_id, ''), true);
    RETURN NEW;
END
$$;
CREATE TRIGGER a_take_writing_device BEFORE INSERT OR UPDATE ON products
    FOR EACH ROW EXECUTE FUNCTION kp.take_writing_device();

-- After keep_latest_write: the deleting computer, kept while the row stays deleted and cleared
-- when it is live; whatever a writer sent in the column is ignored.
CREATE FUNCTION kp.keep_deleting_device() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF NEW.deleted_at IS NULL THEN
        NEW.deleted_device := NULL;
    ELSIF TG_OP = 'INSERT' OR OLD.deleted_at IS NULL THEN
        NEW.deleted_device := nullif(current_setting(kp.writing_device_setting(NEW.id), true), '');
    ELSE
        NEW.deleted_device := OLD.deleted_device;
    END IF;
    RETURN NEW;
END
$$;
CREATE TRIGGER zz_keep_deleting_device BEFORE INSERT OR UPDATE ON products
    FOR EACH ROW EXECUTE FUNCTION kp.keep_deleting_device();

-- The deletion a new live record meets, whatever the writer sent in the column.
CREATE OR REPLACE FUNCTION kp.mark_deleted_product() RETURNS trigger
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
       AND (NEW.device_id IS NULL
            OR coalesce(p.deleted_device, p.device_id) IS DISTINCT FROM NEW.device_id);
    RETURN NEW;
END
$$;

GRANT EXECUTE ON FUNCTION kp.writing_device_setting(text), kp.take_writing_device(),
    kp.keep_deleting_device() TO anon, authenticated;

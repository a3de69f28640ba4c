-- The server names every version of a row, and decides at each write whether the writer had
-- seen the version it replaces.
--
-- * A row's version is its change stamp, server_updated_at, on every copy. A computer's edit
--   carries the version it was made from (base_version) and the computer that made it
--   (device_id); both are kept with the row, as the last writer's.
-- * An edit whose base is the stored version follows it: it is written (one-way states and a
--   deletion still stay). An edit of the same computer from the same base as the stored row
--   (a write sent again, a later edit of a row whose answer was lost) and a write that names
--   neither (a procedure, an older client) follow the stored row as before: the later edit
--   time is written.
-- * Any other edit is concurrent with the stored row: the later of the two by
--   kp.later_edit is kept. When the stored row is kept, the write changes nothing of it (a
--   deletion or one-way state the edit carries still lands): its writer reads in the answer
--   that another row stands, and records the conflict. When the edit is written over another
--   computer's, that computer reads the new row's base_version, earlier than the version of
--   its own edit, and records the conflict.
-- * A write that changes nothing keeps the row's version: no copy takes a new version of
--   the same content, and an edit made from it still follows it.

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
           AND EXISTS (SELECT 1 FROM information_schema.columns s
                        WHERE s.table_schema = 'public' AND s.table_name = c.table_name
                          AND s.column_name = 'server_updated_at')
    LOOP
        EXECUTE format('ALTER TABLE %I ADD COLUMN IF NOT EXISTS base_version timestamptz', t);
        EXECUTE format('ALTER TABLE %I ADD COLUMN IF NOT EXISTS device_id text', t);
    END LOOP;
END
$$;

-- Whether edit a is the later of two concurrent edits: the later edit time; at the same time,
-- the edit made from the later version; then the greater computer id (compared byte by byte).
-- An unknown base is earlier than any, an unknown computer less than any. The app decides
-- by the same order (sync/edit_order.cpp).
CREATE FUNCTION kp.later_edit(a_time timestamptz, a_base timestamptz, a_device text,
                              b_time timestamptz, b_base timestamptz, b_device text)
RETURNS boolean LANGUAGE sql IMMUTABLE AS $$
    SELECT (a_time, coalesce(a_base, '-infinity'::timestamptz),
            coalesce(a_device, '') COLLATE "C")
         > (b_time, coalesce(b_base, '-infinity'::timestamptz),
            coalesce(b_device, '') COLLATE "C")
$$;

CREATE OR REPLACE FUNCTION kp.keep_latest_write() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    kept jsonb := kp.one_way_patch(TG_TABLE_NAME, to_jsonb(OLD), to_jsonb(NEW));
    follows boolean;
    incoming_wins boolean;
BEGIN
    follows := NEW.base_version IS NOT NULL AND NEW.base_version = OLD.server_updated_at;
    IF follows THEN
        incoming_wins := true;
    ELSIF NEW.device_id IS NOT DISTINCT FROM OLD.device_id
          AND NEW.base_version IS NOT DISTINCT FROM OLD.base_version THEN
        incoming_wins := NEW.updated_at >= OLD.updated_at;
    ELSE
        incoming_wins := kp.later_edit(NEW.updated_at, NEW.base_version, NEW.device_id,
                                       OLD.updated_at, OLD.base_version, OLD.device_id);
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

-- A write that leaves every column as it was keeps the row's version.
CREATE OR REPLACE FUNCTION kp.stamp_row() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'UPDATE' AND OLD.server_updated_at IS NOT NULL
       AND to_jsonb(NEW) - 'server_updated_at' = to_jsonb(OLD) - 'server_updated_at' THEN
        NEW.server_updated_at := OLD.server_updated_at;
        RETURN NEW;
    END IF;
    NEW.server_updated_at := kp.next_stamp();
    RETURN NEW;
END
$$;

GRANT EXECUTE ON FUNCTION kp.later_edit(timestamptz, timestamptz, text, timestamptz,
    timestamptz, text) TO anon, authenticated;

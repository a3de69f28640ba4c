-- A computer whose acknowledged edit is written over by a concurrent edit learns it from the
-- row itself, however many versions later it downloads the row.
--
-- The computer that made the edit sees the loss when it reads the replacing version: its
-- base_version is earlier than the version of its own edit. But a third computer may edit the
-- row from the replacing version before the first one downloads it; the first then reads only
-- the third's version, whose base is later than its own edit, and would take it as an edit
-- made after seeing its own. So each row names the acknowledged edits it was written over
-- without having seen them, carried from version to version: superseded_edits, a JSON array
-- of {"version", "device", "base", "by"}: the version written over and its computer, and the
-- version the edit that wrote over it was made from and its computer. Every acknowledged edit
-- after "base" up to "version" was written over unseen (a computer that had followed the lost
-- edit may stand in the row in its place). Only this
-- trigger writes it: whatever a computer sends for it is replaced by the stored list. The
-- list keeps its latest 20 entries (a computer downloads a row long before twenty more
-- concurrent losses of it pile up).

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
        EXECUTE format('ALTER TABLE %I ADD COLUMN IF NOT EXISTS superseded_edits jsonb', t);
    END LOOP;
END
$$;

-- The list with one more entry, its oldest entries dropped past 20.
CREATE FUNCTION kp.with_superseded_edit(list jsonb, version timestamptz, device text,
                                        base timestamptz, by_device text)
RETURNS jsonb LANGUAGE sql IMMUTABLE AS $$
    SELECT coalesce(jsonb_agg(e ORDER BY n), '[]'::jsonb)
      FROM (SELECT e, n FROM jsonb_array_elements(
                coalesce(list, '[]'::jsonb)
                || jsonb_build_array(jsonb_build_object('version', version, 'device', device,
                                                        'base', base, 'by', by_device)))
                WITH ORDINALITY AS a(e, n)
             ORDER BY n DESC LIMIT 20) kept
$$;

CREATE OR REPLACE FUNCTION kp.keep_latest_write() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    kept jsonb := kp.one_way_patch(TG_TABLE_NAME, to_jsonb(OLD), to_jsonb(NEW));
    follows boolean;
    incoming_wins boolean;
BEGIN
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

-- A new row names no edit it was written over.
CREATE FUNCTION kp.clear_superseded_edits() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    NEW.superseded_edits := NULL;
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
         WHERE c.table_schema = 'public' AND c.column_name = 'superseded_edits'
           AND tb.table_type = 'BASE TABLE'
    LOOP
        EXECUTE format('CREATE TRIGGER y_clear_superseded_edits BEFORE INSERT ON %I '
                       'FOR EACH ROW EXECUTE FUNCTION kp.clear_superseded_edits()', t);
    END LOOP;
END
$$;

GRANT EXECUTE ON FUNCTION kp.with_superseded_edit(jsonb, timestamptz, text, timestamptz, text)
    TO anon, authenticated;

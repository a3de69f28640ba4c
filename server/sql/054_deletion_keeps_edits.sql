-- A deletion of a customer or product, and the bring-back that undoes it, change the row's
-- deletion state and the edits their own computer made, never an edit of the row that computer
-- had not seen.
--
-- A computer uploads a deletion as its whole row: the content it held when it deleted. Taken
-- whole over a version it had not seen, that content wrote over the other computer's edits in
-- the deleted row without a word (a deleted row names nobody as a loser), and a bring-back then
-- brought the old content back to every copy. A bring-back made from the deleted version
-- likewise carries the content of that version over the edits the deleted row took since.
--
-- * Each row keeps, in column_versions, the version at which each of its columns last changed
--   ("*" stands for every column not named: a column that changed at or before that version).
--   Only the server writes it.
-- * A write by a named computer that deletes a live row, or writes to a deleted one (a
--   bring-back among them), made from an earlier version than the stored one, is merged by
--   column: a column that has not changed since the version the write was made from takes the
--   written value (only that computer can have changed it); any other column keeps the stored
--   value (an edit the writer had not seen). The deletion state is the deletion's; a deleted
--   row stays deleted unless the write is a bring-back. When every written change was taken the
--   row is the writer's version; when some column kept a stored value the writer's value
--   differs from, the row names the stored writer, made from the stored version, and the
--   writer reads in the answer that another row stands: where it had edited that column, it
--   records the conflict. A write of the computer whose own version is stored, from the same
--   base, follows it as any write does.
-- * The deletion a bring-back undid, sent again from a version before the bring-back (an old
--   upload retried after its answer went astray), changes nothing: the bring-back stands, and
--   the deletion's computer reads the live row in its answer and records the conflict. The row
--   keeps the undone deletion's time in revived_from. Any other deletion still lands.
-- The latest-write rule that applies this is in 056_deletion_merge.sql (it follows the
-- keep-mine columns of 055).

ALTER TABLE customers ADD COLUMN IF NOT EXISTS column_versions jsonb;
ALTER TABLE customers ADD COLUMN IF NOT EXISTS revived_version timestamptz;
ALTER TABLE customers ADD COLUMN IF NOT EXISTS revived_from timestamptz;
ALTER TABLE products ADD COLUMN IF NOT EXISTS column_versions jsonb;
ALTER TABLE products ADD COLUMN IF NOT EXISTS revived_version timestamptz;
ALTER TABLE products ADD COLUMN IF NOT EXISTS revived_from timestamptz;

-- The columns of a customer or product that no computer edits: the row's keys, its versions
-- and their writers, what the server computes from other rows, what a deletion carries aside
-- and the deletion itself.
CREATE FUNCTION kp.unedited_columns() RETURNS text[]
LANGUAGE sql IMMUTABLE AS $$
    SELECT ARRAY['id', 'business_id', 'user_id', 'created_at', 'server_updated_at',
                 'updated_at', 'base_version', 'device_id', 'superseded_edits',
                 'deleted_version', 'revived_version', 'revived_from', 'column_versions', 'seen_sales',
                 'seen_records', 'kept_columns', 'deleted_device', 'balance',
                 'stock_quantity', 'deleted_at']
$$;

-- After z_stamp (the row's new version is known): the version of each column changed, and
-- the version at which a deleted row became live again with the time of the deletion it undid.
-- Whatever a writer sent is ignored.
CREATE FUNCTION kp.note_column_versions() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    versions jsonb;
    old_row jsonb;
    new_row jsonb;
    k text;
BEGIN
    IF TG_OP = 'INSERT' THEN
        NEW.column_versions := jsonb_build_object('*', NEW.server_updated_at);
        NEW.revived_version := NULL;
        NEW.revived_from := NULL;
        RETURN NEW;
    END IF;
    NEW.column_versions := OLD.column_versions;
    NEW.revived_version := OLD.revived_version;
    NEW.revived_from := OLD.revived_from;
    IF NEW.server_updated_at IS NOT DISTINCT FROM OLD.server_updated_at THEN
        RETURN NEW;
    END IF;
    IF OLD.deleted_at IS NOT NULL AND NEW.deleted_at IS NULL THEN
        NEW.revived_version := NEW.server_updated_at;
        NEW.revived_from := OLD.deleted_at;
    END IF;
    versions := coalesce(OLD.column_versions, jsonb_build_object('*', OLD.server_updated_at));
    old_row := to_jsonb(OLD);
    new_row := to_jsonb(NEW);
    FOR k IN SELECT jsonb_object_keys(new_row) LOOP
        IF NOT (k = ANY (kp.unedited_columns()))
           AND new_row -> k IS DISTINCT FROM old_row -> k THEN
            versions := versions || jsonb_build_object(k, NEW.server_updated_at);
        END IF;
    END LOOP;
    NEW.column_versions := versions;
    RETURN NEW;
END
$$;
CREATE TRIGGER zz_note_column_versions BEFORE INSERT OR UPDATE ON customers
    FOR EACH ROW EXECUTE FUNCTION kp.note_column_versions();
CREATE TRIGGER zz_note_column_versions BEFORE INSERT OR UPDATE ON products
    FOR EACH ROW EXECUTE FUNCTION kp.note_column_versions();

-- The write merged by column over the stored row, as described above; the columns a "keep
-- mine" names (named, joined by commas) take the written value, as its person chose. "taken"
-- tells whether every change the write made stands in it. The latest-write rule
-- (056_deletion_merge.sql) calls it.
CREATE FUNCTION kp.merge_unseen_edits(stored jsonb, written jsonb, named text,
                                      OUT merged jsonb, OUT taken boolean)
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    versions jsonb := coalesce(nullif(stored -> 'column_versions', 'null'::jsonb),
                               jsonb_build_object('*', stored -> 'server_updated_at'));
    base timestamptz := (written ->> 'base_version')::timestamptz;
    changed timestamptz;
    k text;
    -- Where the write and the stored row differ in being deleted, is_active goes with the
    -- deletion state (a deletion's own, a deleted row's until it is brought back).
    state_differs boolean := (stored -> 'deleted_at' = 'null'::jsonb)
                             <> (coalesce(written -> 'deleted_at', 'null'::jsonb) = 'null'::jsonb);
BEGIN
    merged := stored;
    taken := true;
    FOR k IN SELECT jsonb_object_keys(written) LOOP
        IF k = ANY (kp.unedited_columns()) OR written -> k IS NOT DISTINCT FROM stored -> k
           OR (state_differs AND k = 'is_active') THEN
            CONTINUE;
        END IF;
        changed := coalesce(versions ->> k, versions ->> '*')::timestamptz;
        IF (base IS NOT NULL AND changed IS NOT NULL AND changed <= base)
           OR k = ANY (string_to_array(coalesce(named, ''), ',')) THEN
            merged := merged || jsonb_build_object(k, written -> k);
        ELSE
            taken := false;
        END IF;
    END LOOP;
    -- Figures the server computes follow the write, as they do for any write.
    FOR k IN SELECT unnest(ARRAY['balance', 'stock_quantity']) LOOP
        IF written ? k THEN
            merged := merged || jsonb_build_object(k, written -> k);
        END IF;
    END LOOP;
    IF stored -> 'deleted_at' = 'null'::jsonb THEN
        merged := merged || jsonb_build_object('deleted_at', written -> 'deleted_at');
        IF state_differs AND written ? 'is_active' THEN
            merged := merged || jsonb_build_object('is_active', written -> 'is_active');
        END IF;
    END IF;
    IF taken THEN
        merged := merged || jsonb_build_object('updated_at', written -> 'updated_at',
                                               'base_version', written -> 'base_version',
                                               'device_id', written -> 'device_id');
    ELSE
        -- The stored writer's version, made anew from the stored one: no computer takes it
        -- for a version of its own it had made from an earlier base.
        merged := merged || jsonb_build_object('base_version', stored -> 'server_updated_at');
    END IF;
END
$$;

GRANT EXECUTE ON FUNCTION kp.unedited_columns(), kp.note_column_versions(),
    kp.merge_unseen_edits(jsonb, jsonb, text) TO anon, authenticated;

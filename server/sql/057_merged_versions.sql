-- A version the server merged from two writes is no computer's own.
--
-- A deletion, or a write to a deleted row, made without seeing the stored version is merged by
-- column (054_deletion_keeps_edits.sql). When some written change did not stand, the merged row
-- used to keep the stored writer's computer and take the stored version as its base. That
-- computer's next write from the version it last read (its own deletion's, say) then met a row
-- naming it and that very base, and was taken for a later edit of its own: written whole, it put
-- back the values the merge had just kept, over an edit it had never seen (a rename merged into a
-- deleted customer was lost to that computer's bring-back, with no conflict anywhere).
--
-- * Such a merged row names no computer (device_id null) and is made from the stored version:
--   every write that has not read it is weighed against it, merged by column where a deletion
--   is involved, and each computer reads it as a version made by another after its own edit.
--   A write whose every change stood is still that write's version, as before.
-- * A concurrent write over a version that names no computer but names a base (a merged one)
--   still records the version it wrote over in superseded_edits, so the computers whose edits
--   the merge held learn that they were written over unseen.
--
-- The deletion a bring-back undid, sent again (its answer gone astray), changes nothing
-- (054_deletion_keeps_edits.sql). It was told apart by its time and a base before the
-- bring-back; a new deletion made in the same second by a computer that had brought the row back
-- but not yet read that answer matched too, and was dropped. The deletion sent again was made
-- before it first landed, from a version before that deletion's own; a computer that held the
-- deleted version made any deletion of its own after it. The row keeps, in
-- revived_deletion_version, the version of the deletion a bring-back undid (only the server
-- sets it), and only a deletion made from before that version is the old one sent again.

ALTER TABLE customers ADD COLUMN IF NOT EXISTS revived_deletion_version timestamptz;
ALTER TABLE products ADD COLUMN IF NOT EXISTS revived_deletion_version timestamptz;

CREATE OR REPLACE FUNCTION kp.unedited_columns() RETURNS text[]
LANGUAGE sql IMMUTABLE AS $$
    SELECT ARRAY['id', 'business_id', 'user_id', 'created_at', 'server_updated_at',
                 'updated_at', 'base_version', 'device_id', 'superseded_edits',
                 'deleted_version', 'revived_version', 'revived_from',
                 'revived_deletion_version', 'column_versions', 'seen_sales', 'seen_records',
                 'kept_columns', 'deleted_device', 'balance', 'stock_quantity', 'deleted_at']
$$;

-- After z_stamp (the row's new version is known): the version of each column changed, and
-- the version at which a deleted row became live again with the time and the version of the
-- deletion it undid. Whatever a writer sent is ignored.
CREATE OR REPLACE FUNCTION kp.note_column_versions() RETURNS trigger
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
        NEW.revived_deletion_version := NULL;
        RETURN NEW;
    END IF;
    NEW.column_versions := OLD.column_versions;
    NEW.revived_version := OLD.revived_version;
    NEW.revived_from := OLD.revived_from;
    NEW.revived_deletion_version := OLD.revived_deletion_version;
    IF NEW.server_updated_at IS NOT DISTINCT FROM OLD.server_updated_at THEN
        RETURN NEW;
    END IF;
    IF OLD.deleted_at IS NOT NULL AND NEW.deleted_at IS NULL THEN
        NEW.revived_version := NEW.server_updated_at;
        NEW.revived_from := OLD.deleted_at;
        NEW.revived_deletion_version := OLD.deleted_version;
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

CREATE OR REPLACE FUNCTION kp.merge_unseen_edits(stored jsonb, written jsonb, named text,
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
        -- A new version made from the stored one by no computer: neither writer takes it for a
        -- version of its own, and a later write of either from an older version is weighed
        -- against it.
        merged := merged || jsonb_build_object('base_version', stored -> 'server_updated_at',
                                               'device_id', 'null'::jsonb);
    END IF;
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
    merge record;
BEGIN
    IF named IS NOT NULL THEN
        PERFORM set_config(kp.kept_columns_setting(TG_TABLE_NAME, NEW.id), '', true);
    END IF;
    NEW.superseded_edits := OLD.superseded_edits;
    follows := NEW.base_version IS NOT NULL AND NEW.base_version = OLD.server_updated_at;
    -- A customer or product deleted, or written to while deleted, by a named computer that had
    -- not seen the stored version (a write of the computer whose own version is stored, from
    -- the same base, had seen it and follows it as any write does).
    IF TG_TABLE_NAME IN ('customers', 'products') AND NOT follows
       AND NEW.device_id IS NOT NULL
       AND NOT (NEW.device_id IS NOT DISTINCT FROM OLD.device_id
                AND NEW.base_version IS NOT DISTINCT FROM OLD.base_version) THEN
        -- The deletion a bring-back undid, sent again from a version before that deletion's
        -- own (a row revived before the version was kept asks for one before the bring-back),
        -- changes nothing.
        IF OLD.deleted_at IS NULL AND NEW.deleted_at IS NOT NULL
           AND OLD.revived_version IS NOT NULL AND NEW.deleted_at = OLD.revived_from
           AND (NEW.base_version IS NULL OR NEW.base_version
                < coalesce(OLD.revived_deletion_version, OLD.revived_version)) THEN
            RETURN OLD;
        END IF;
        IF OLD.deleted_at IS NOT NULL OR NEW.deleted_at IS NOT NULL THEN
            merge := kp.merge_unseen_edits(to_jsonb(OLD), to_jsonb(NEW), named);
            NEW := jsonb_populate_record(NEW, merge.merged);
            IF kept <> '{}'::jsonb THEN
                NEW := jsonb_populate_record(NEW, kept);
            END IF;
            RETURN NEW;
        END IF;
    END IF;
    IF follows THEN
        incoming_wins := true;
    ELSIF NEW.device_id IS NOT DISTINCT FROM OLD.device_id
          AND NEW.base_version IS NOT DISTINCT FROM OLD.base_version THEN
        incoming_wins := NEW.updated_at >= OLD.updated_at;
    ELSE
        incoming_wins := kp.later_edit(NEW.updated_at, NEW.base_version, NEW.device_id,
                                       OLD.updated_at, OLD.base_version, OLD.device_id);
        -- A concurrent edit written over another computer's, or over a merged version: the row
        -- names that version.
        IF incoming_wins AND (OLD.device_id IS NOT NULL OR OLD.base_version IS NOT NULL)
           AND NEW.device_id IS NOT NULL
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

-- A record and its parent's deletion that reach the server at the same moment see each other.
--
-- A record that arrives for a deleted customer or product is marked at its insert; one that
-- arrived before the deletion is marked by the deletion. Two transactions at once (one computer's
-- sale, another's deletion) each read the other's rows as they stood before it committed: the
-- sale met a live parent, the deletion met no sale, and the record stayed unmarked, shown on no
-- computer. The insert now reads its parent under the lock a deletion's update takes, so it waits
-- for a deletion under way and reads it; a deletion that comes while the record's transaction is
-- open waits for that one and its marking (each statement reads anew) sees the record.

CREATE OR REPLACE FUNCTION kp.mark_deleted_customer() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
    NEW.parent_deleted_at := NULL;
    IF NEW.customer_id IS NOT NULL AND NEW.deleted_at IS NULL
       AND NEW.status IS DISTINCT FROM 'cancelled' THEN
        SELECT c.deleted_at INTO NEW.parent_deleted_at
          FROM public.customers c WHERE c.id = NEW.customer_id
           FOR NO KEY UPDATE;
    END IF;
    RETURN NEW;
END
$$;

CREATE OR REPLACE FUNCTION kp.mark_deleted_product() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, kp AS $$
DECLARE
    deleted timestamptz;
    deleter text;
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
    SELECT p.deleted_at, coalesce(p.deleted_device, p.device_id) INTO deleted, deleter
      FROM public.products p
     WHERE p.id = NEW.product_id
       FOR NO KEY UPDATE;
    -- A record from the computer that deleted the product was written knowing of it (a sale
    -- made before the deletion on that computer reaches the server after it, as products go
    -- up first): nothing to ask.
    IF NEW.device_id IS NULL OR deleter IS DISTINCT FROM NEW.device_id THEN
        NEW.parent_deleted_at := deleted;
    END IF;
    RETURN NEW;
END
$$;

-- The latest-write rule with the merge of a deletion and a bring-back by column
-- (054_deletion_keeps_edits.sql): a customer or product that a named computer deletes, or
-- writes to while it is deleted, from a version before the stored one keeps every column that
-- changed since that version, and takes the writer's value of every other column it changed
-- (and of each column a "keep mine" names); the deletion a bring-back undid, sent again from a
-- version before it, leaves the row live. Every other write follows the rule as before.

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
        -- The deletion a bring-back undid, sent again from a version before it, changes
        -- nothing.
        IF OLD.deleted_at IS NULL AND NEW.deleted_at IS NOT NULL
           AND OLD.revived_version IS NOT NULL AND NEW.deleted_at = OLD.revived_from
           AND (NEW.base_version IS NULL OR NEW.base_version < OLD.revived_version) THEN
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

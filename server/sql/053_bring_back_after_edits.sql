-- A deleted customer (or product) comes back by an edit made from any version at or after its
-- deletion.
--
-- The computer that brings a customer back holds some deleted version of it. Edits made
-- elsewhere without knowing of the deletion still reach the deleted row (the row keeps the
-- deletion and takes them), each with a version of its own, so the version the computer holds
-- is often not the row's latest by the time its bring-back arrives: asking for the latest one
-- kept the deletion and undid the bring-back without a word. The server now keeps, in
-- deleted_version, the version at which the row became deleted (only the server sets it); an
-- edit that makes the row live, made by a named computer from a base at or after that version,
-- was made after seeing the deletion and is a bring-back. An edit made from a version before the
-- deletion still never revives the row. A row deleted before this column existed has none, and
-- its bring-back asks for its latest version, as before.

ALTER TABLE customers ADD COLUMN IF NOT EXISTS deleted_version timestamptz;
ALTER TABLE products ADD COLUMN IF NOT EXISTS deleted_version timestamptz;

-- After z_stamp (the row's new version is known): the deletion's version, kept while the row
-- stays deleted and cleared when it is live; whatever a writer sent in the column is ignored.
CREATE FUNCTION kp.keep_deletion_version() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF NEW.deleted_at IS NULL THEN
        NEW.deleted_version := NULL;
    ELSIF TG_OP = 'INSERT' OR OLD.deleted_at IS NULL THEN
        NEW.deleted_version := NEW.server_updated_at;
    ELSE
        NEW.deleted_version := OLD.deleted_version;
    END IF;
    RETURN NEW;
END
$$;
CREATE TRIGGER zz_keep_deletion_version BEFORE INSERT OR UPDATE ON customers
    FOR EACH ROW EXECUTE FUNCTION kp.keep_deletion_version();
CREATE TRIGGER zz_keep_deletion_version BEFORE INSERT OR UPDATE ON products
    FOR EACH ROW EXECUTE FUNCTION kp.keep_deletion_version();

CREATE OR REPLACE FUNCTION kp.note_bring_back() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF OLD.deleted_at IS NOT NULL AND NEW.deleted_at IS NULL AND NEW.device_id IS NOT NULL
       AND NEW.base_version IS NOT NULL
       AND NEW.base_version >= coalesce(OLD.deleted_version, OLD.server_updated_at) THEN
        PERFORM set_config('kp.bring_back', TG_TABLE_NAME || '/' || NEW.id, true);
    END IF;
    RETURN NEW;
END
$$;

GRANT EXECUTE ON FUNCTION kp.keep_deletion_version() TO anon, authenticated;

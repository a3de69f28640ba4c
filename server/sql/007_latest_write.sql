-- The last write wins on the server too, and a deletion stays. Devices upload their waiting
-- rows whenever they get to it, so an upload can carry an older version of a row than the one
-- the server holds (a device that was offline, a queue that retried later); written as it
-- came, it would replace a later change of another device, or bring a deleted row back, and
-- every device would then take that older version from the server. So an update whose
-- updated_at is earlier than the stored one keeps the stored row (only a deletion it carries
-- is taken), and an update never clears a deletion.

CREATE FUNCTION kp.keep_latest_write() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF NEW.updated_at < OLD.updated_at THEN
        IF OLD.deleted_at IS NULL AND NEW.deleted_at IS NOT NULL THEN
            OLD.deleted_at := NEW.deleted_at;
        END IF;
        RETURN OLD;
    END IF;
    IF OLD.deleted_at IS NOT NULL AND NEW.deleted_at IS NULL THEN
        NEW.deleted_at := OLD.deleted_at;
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
         WHERE c.table_schema = 'public' AND c.column_name = 'deleted_at'
           AND tb.table_type = 'BASE TABLE'
           AND EXISTS (SELECT 1 FROM information_schema.columns u
                        WHERE u.table_schema = 'public' AND u.table_name = c.table_name
                          AND u.column_name = 'updated_at')
    LOOP
        EXECUTE format('CREATE TRIGGER y_keep_latest_write BEFORE UPDATE ON %I '
                       'FOR EACH ROW EXECUTE FUNCTION kp.keep_latest_write()', t);
    END LOOP;
END
$$;

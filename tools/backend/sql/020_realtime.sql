-- Change notices for the realtime channels. After every write to a business's rows a notice
-- goes to the channel "kp_changes"; PostgreSQL delivers notices only when the writing
-- transaction commits, in commit order, to every connection that listens, so every gateway on
-- this database hears every committed change. A notice names the row, never carries it: the
-- gateway reads the row again as each subscriber, so the row rules decide who receives it and
-- large rows never meet the notice size limit.
--
-- The notice is a JSON object: "t" the table, "op" INSERT, UPDATE or DELETE, "id" the row's
-- key, "b" the business, and for a membership row "u", the member, so that a member removed
-- from a business still hears of it.

CREATE FUNCTION kp.notify_change() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    r jsonb;
    notice text;
BEGIN
    IF TG_OP = 'DELETE' THEN
        r := to_jsonb(OLD);
    ELSE
        r := to_jsonb(NEW);
    END IF;
    notice := json_build_object(
        't', TG_TABLE_NAME,
        'op', TG_OP,
        'id', r ->> 'id',
        'b', r ->> TG_ARGV[0],
        'u', CASE WHEN TG_TABLE_NAME = 'business_members' THEN r ->> 'user_id' END)::text;
    -- A key too long for a notice cannot name its row; the write still stands and the
    -- subscribers' next download brings the row.
    IF octet_length(notice) < 7900 THEN
        PERFORM pg_notify('kp_changes', notice);
    END IF;
    RETURN NULL;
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
         WHERE c.table_schema = 'public' AND c.column_name = 'business_id'
           AND tb.table_type = 'BASE TABLE'
           AND EXISTS (SELECT 1 FROM information_schema.columns k
                        WHERE k.table_schema = 'public' AND k.table_name = c.table_name
                          AND k.column_name = 'id')
    LOOP
        EXECUTE format('CREATE TRIGGER zz_notify_change AFTER INSERT OR UPDATE OR DELETE ON %I '
                       'FOR EACH ROW EXECUTE FUNCTION kp.notify_change(''business_id'')', t);
    END LOOP;
END
$$;
CREATE TRIGGER zz_notify_change AFTER INSERT OR UPDATE OR DELETE ON businesses
    FOR EACH ROW EXECUTE FUNCTION kp.notify_change('id');

-- Whether the caller may still hear of a deleted row of a business: the row is gone, so its
-- own rule cannot be asked; the business's rule stands in for it (the caller sees the
-- business), and a member hears of the removal of their own membership.
CREATE FUNCTION kp.may_hear_deletion(p_business_id text, p_member text) RETURNS boolean
LANGUAGE sql STABLE AS $$
    SELECT EXISTS (SELECT 1 FROM public.businesses b WHERE b.id = p_business_id)
        OR (p_member IS NOT NULL AND p_member = kp.uid())
$$;
GRANT EXECUTE ON FUNCTION kp.may_hear_deletion(text, text) TO anon, authenticated;

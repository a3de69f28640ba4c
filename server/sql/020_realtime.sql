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

-- Sends one notice; a key too long for a notice cannot name its row, so then none is sent: the
-- write still stands and the subscribers' next download brings the row.
CREATE FUNCTION kp.send_change_notice(p_table text, p_op text, p_id text, p_business text,
    p_member text) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    notice text := json_build_object('t', p_table, 'op', p_op, 'id', p_id, 'b', p_business,
                                     'u', p_member)::text;
BEGIN
    IF octet_length(notice) < 7900 THEN
        PERFORM pg_notify('kp_changes', notice);
    END IF;
END
$$;

-- The rows of a business (a business_id column). Fields are read directly, never through a
-- copy of the whole row, so a wide row costs no more than a narrow one.
CREATE FUNCTION kp.notify_change() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'DELETE' THEN
        PERFORM kp.send_change_notice(TG_TABLE_NAME, TG_OP, OLD.id::text, OLD.business_id, NULL);
    ELSE
        PERFORM kp.send_change_notice(TG_TABLE_NAME, TG_OP, NEW.id::text, NEW.business_id, NULL);
    END IF;
    RETURN NULL;
END
$$;

CREATE FUNCTION kp.notify_business_change() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'DELETE' THEN
        PERFORM kp.send_change_notice(TG_TABLE_NAME, TG_OP, OLD.id, OLD.id, NULL);
    ELSE
        PERFORM kp.send_change_notice(TG_TABLE_NAME, TG_OP, NEW.id, NEW.id, NULL);
    END IF;
    RETURN NULL;
END
$$;

CREATE FUNCTION kp.notify_member_change() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'DELETE' THEN
        PERFORM kp.send_change_notice(TG_TABLE_NAME, TG_OP, OLD.id, OLD.business_id, OLD.user_id);
    ELSE
        PERFORM kp.send_change_notice(TG_TABLE_NAME, TG_OP, NEW.id, NEW.business_id, NEW.user_id);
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
           AND tb.table_type = 'BASE TABLE' AND c.table_name <> 'business_members'
           AND EXISTS (SELECT 1 FROM information_schema.columns k
                        WHERE k.table_schema = 'public' AND k.table_name = c.table_name
                          AND k.column_name = 'id')
    LOOP
        EXECUTE format('CREATE TRIGGER zz_notify_change AFTER INSERT OR UPDATE OR DELETE ON %I '
                       'FOR EACH ROW EXECUTE FUNCTION kp.notify_change()', t);
    END LOOP;
END
$$;
CREATE TRIGGER zz_notify_change AFTER INSERT OR UPDATE OR DELETE ON businesses
    FOR EACH ROW EXECUTE FUNCTION kp.notify_business_change();
CREATE TRIGGER zz_notify_change AFTER INSERT OR UPDATE OR DELETE ON business_members
    FOR EACH ROW EXECUTE FUNCTION kp.notify_member_change();

-- Whether the caller may still hear of a deleted row of a business: the row is gone, so its
-- own rule cannot be asked; the business's rule stands in for it (the caller sees the
-- business), and a member hears of the removal of their own membership.
CREATE FUNCTION kp.may_hear_deletion(p_business_id text, p_member text) RETURNS boolean
LANGUAGE sql STABLE AS $$
    SELECT EXISTS (SELECT 1 FROM public.businesses b WHERE b.id = p_business_id)
        OR (p_member IS NOT NULL AND p_member = kp.uid())
$$;
GRANT EXECUTE ON FUNCTION kp.may_hear_deletion(text, text) TO anon, authenticated;

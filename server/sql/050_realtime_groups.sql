-- Realtime changes are judged once for every subscriber who would read them alike, not once per
-- subscriber: the gateway needs a user's role in a business without acting as that user, and
-- the list of tables whose rules it may share that way.

-- A user's role in a business: 'owner' for the business's owner, the member row's role
-- otherwise ('owner' or 'admin' as written, any other as 'staff'), null for a stranger.
-- kp.role_in asks it for the caller, so both always agree. Not for callers: it answers for any
-- user.
CREATE FUNCTION kp.role_of(p_user_id text, p_business_id text) RETURNS text
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
    member_role text;
BEGIN
    IF p_user_id IS NULL OR p_business_id IS NULL THEN
        RETURN NULL;
    END IF;
    PERFORM 1 FROM public.businesses b WHERE b.id = p_business_id AND b.user_id = p_user_id;
    IF FOUND THEN
        RETURN 'owner';
    END IF;
    SELECT m.role INTO member_role FROM public.business_members m
     WHERE m.business_id = p_business_id AND m.user_id = p_user_id
     LIMIT 1;
    IF NOT FOUND THEN
        RETURN NULL;
    END IF;
    RETURN CASE WHEN member_role IN ('owner', 'admin') THEN member_role ELSE 'staff' END;
END
$$;
REVOKE EXECUTE ON FUNCTION kp.role_of(text, text) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION kp.role_in(p_business_id text) RETURNS text
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
    RETURN kp.role_of(kp.uid(), p_business_id);
END
$$;

-- The tables whose row rules and read masks, for a signed-in caller, depend on nothing but the
-- caller's role in the row's business (the column business_column names it) and on whether
-- the row names the caller (its author, its member, its requester), and which show nothing to
-- a caller with no role in the row's business whom the row does not name: a change of such a
-- table reads the same for every subscriber who has one role in that business and whom the row
-- does not name, so the gateway judges it once for them all, and not at all for strangers. A
-- table whose rules come to ask anything else of the caller (another table about them, a claim
-- of their token) must leave this list; its changes are then judged once per subscriber.
CREATE TABLE kp.realtime_business_rules (
    table_name text PRIMARY KEY,
    business_column text NOT NULL
);
REVOKE ALL ON kp.realtime_business_rules FROM PUBLIC;
INSERT INTO kp.realtime_business_rules VALUES
    ('businesses', 'id'), ('business_members', 'business_id'), ('categories', 'business_id'),
    ('products', 'business_id'), ('customers', 'business_id'), ('sales', 'business_id'),
    ('sale_items', 'business_id'), ('orders', 'business_id'), ('order_items', 'business_id'),
    ('reminders', 'business_id'), ('van_days', 'business_id'), ('van_movements', 'business_id'),
    ('route_visits', 'business_id'), ('credits', 'business_id'), ('payments', 'business_id'),
    ('stock_movements', 'business_id'), ('notes', 'business_id'), ('suppliers', 'business_id'),
    ('invoices', 'business_id'), ('ocr_corrections', 'business_id'),
    ('supplier_payments', 'business_id'), ('daily_incomes', 'business_id'),
    ('expenses', 'business_id'), ('cash_handovers', 'business_id'),
    ('member_locations', 'business_id'), ('business_invites', 'business_id'),
    ('team_join_requests', 'business_id');

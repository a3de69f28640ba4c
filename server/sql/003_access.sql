-- Who may read and write what. Every rule lives here as a row-level security policy; the
-- gateway only sets the caller and the role of each request transaction.

-- The caller's role in a business: 'owner' for the business's owner, the member row's role
-- otherwise, null for a stranger. SECURITY DEFINER so that policies on business_members can
-- ask it without recursing into their own rules.
CREATE FUNCTION kp.role_in(p_business_id text) RETURNS text
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
-- PL/pgSQL rather than SQL: its plans are kept for the session, and the policies ask this for
-- every row they check.
DECLARE
    me text := kp.uid();
    member_role text;
BEGIN
    IF me IS NULL OR p_business_id IS NULL THEN
        RETURN NULL;
    END IF;
    PERFORM 1 FROM public.businesses b WHERE b.id = p_business_id AND b.user_id = me;
    IF FOUND THEN
        RETURN 'owner';
    END IF;
    SELECT m.role INTO member_role FROM public.business_members m
     WHERE m.business_id = p_business_id AND m.user_id = me
     LIMIT 1;
    IF NOT FOUND THEN
        RETURN NULL;
    END IF;
    RETURN CASE WHEN member_role IN ('owner', 'admin') THEN member_role ELSE 'staff' END;
END
$$;

CREATE FUNCTION kp.is_member(p_business_id text) RETURNS boolean
LANGUAGE sql STABLE AS $$
    SELECT kp.role_in(p_business_id) IS NOT NULL
$$;

CREATE FUNCTION kp.is_owner_or_admin(p_business_id text) RETURNS boolean
LANGUAGE sql STABLE AS $$
    SELECT coalesce(kp.role_in(p_business_id) IN ('owner', 'admin'), false)
$$;


-- Purchase prices, for owners and admins only. A view over products that runs with the
-- caller's rights (so the products policies apply too) and adds the owner-or-admin rule.
CREATE VIEW product_costs WITH (security_invoker = true) AS
    SELECT p.id, p.business_id, p.purchase_price, p.updated_at, p.deleted_at, p.server_updated_at
      FROM products p
     WHERE kp.is_owner_or_admin(p.business_id);

-- The tables' owner (the role that applies these files) is not bound by the policies: the
-- SECURITY DEFINER helpers read memberships as the owner. Requests never run as the owner.
--
-- Table privileges: signed-in callers reach the tables below and the policies decide which
-- rows; anonymous callers read the public settings and get empty answers elsewhere.
GRANT SELECT ON uygulama_ayarlari TO anon, authenticated;

DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['businesses', 'business_members', 'categories', 'products',
        'customers', 'sales', 'sale_items', 'orders', 'order_items', 'reminders', 'van_days',
        'van_movements', 'route_visits', 'credits', 'payments', 'stock_movements', 'notes',
        'suppliers', 'invoices', 'ocr_corrections', 'supplier_payments', 'daily_incomes',
        'expenses', 'cash_handovers', 'member_locations', 'user_settings', 'profiles',
        'business_invites', 'team_join_requests']
    LOOP
        EXECUTE format('ALTER TABLE %I ENABLE ROW LEVEL SECURITY', t);
        EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON %I TO authenticated', t);
        -- Anonymous callers may ask, and no policy ever shows them a row.
        EXECUTE format('GRANT SELECT ON %I TO anon', t);
    END LOOP;
END
$$;
GRANT SELECT ON product_costs TO authenticated;

-- The business tables: members read and write the rows of their businesses. Products too:
-- sales by any member move stock; who may change a product's cost is the trigger's rule.
DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['categories', 'products', 'customers', 'sales', 'sale_items', 'orders',
        'order_items', 'reminders', 'van_days', 'van_movements', 'route_visits', 'credits',
        'payments', 'stock_movements', 'notes', 'suppliers', 'invoices', 'ocr_corrections',
        'supplier_payments', 'daily_incomes', 'expenses']
    LOOP
        EXECUTE format('CREATE POLICY member_rows ON %I FOR ALL TO authenticated '
                       'USING (kp.is_member(business_id)) WITH CHECK (kp.is_member(business_id))',
                       t);
    END LOOP;
END
$$;

-- Businesses: the owner does everything; members read. A business is created by its owner.
CREATE POLICY owner_all ON businesses FOR ALL TO authenticated
    USING (user_id = kp.uid()) WITH CHECK (user_id = kp.uid());
CREATE POLICY member_read ON businesses FOR SELECT TO authenticated
    USING (kp.is_member(id));

-- Memberships: members see the team; owners and admins change staff rows; the owner writes
-- the owner's own row; anyone may leave a team that is not their own.
CREATE POLICY team_read ON business_members FOR SELECT TO authenticated
    USING (user_id = kp.uid() OR kp.is_member(business_id));
CREATE POLICY owner_row ON business_members FOR INSERT TO authenticated
    WITH CHECK (user_id = kp.uid() AND role = 'owner' AND kp.role_in(business_id) = 'owner');
CREATE POLICY manage_team ON business_members FOR UPDATE TO authenticated
    USING (kp.is_owner_or_admin(business_id) AND role <> 'owner' AND user_id <> kp.uid())
    WITH CHECK (kp.is_owner_or_admin(business_id) AND role <> 'owner' AND user_id <> kp.uid());
CREATE POLICY remove_member ON business_members FOR DELETE TO authenticated
    USING (role <> 'owner' AND (user_id = kp.uid() OR kp.is_owner_or_admin(business_id)));

-- Invitations: owners and admins of the business.
CREATE POLICY managers ON business_invites FOR ALL TO authenticated
    USING (kp.is_owner_or_admin(business_id))
    WITH CHECK (kp.is_owner_or_admin(business_id) AND created_by = kp.uid());

-- Join requests are made and decided through the team procedures; the requester and the
-- business's managers may read them.
CREATE POLICY requester_or_manager ON team_join_requests FOR SELECT TO authenticated
    USING (user_id = kp.uid() OR kp.is_owner_or_admin(business_id));
REVOKE INSERT, UPDATE, DELETE ON team_join_requests FROM authenticated;

-- Cash handovers: a member records their own; owners and admins read all and decide; a member
-- reads their own.
CREATE POLICY read_handovers ON cash_handovers FOR SELECT TO authenticated
    USING (user_id = kp.uid() OR kp.is_owner_or_admin(business_id));
CREATE POLICY record_handover ON cash_handovers FOR INSERT TO authenticated
    WITH CHECK (user_id = kp.uid() AND kp.is_member(business_id));
CREATE POLICY decide_handover ON cash_handovers FOR UPDATE TO authenticated
    USING (kp.is_owner_or_admin(business_id) OR user_id = kp.uid())
    WITH CHECK (kp.is_owner_or_admin(business_id) OR user_id = kp.uid());
REVOKE DELETE ON cash_handovers FROM authenticated;

-- Positions: a member writes and deletes their own; owners and admins read everyone's.
CREATE POLICY read_positions ON member_locations FOR SELECT TO authenticated
    USING (user_id = kp.uid() OR kp.is_owner_or_admin(business_id));
CREATE POLICY share_position ON member_locations FOR INSERT TO authenticated
    WITH CHECK (user_id = kp.uid() AND kp.is_member(business_id));
CREATE POLICY delete_own_positions ON member_locations FOR DELETE TO authenticated
    USING (user_id = kp.uid());
REVOKE UPDATE ON member_locations FROM authenticated;

-- A user's own settings row.
CREATE POLICY own_settings ON user_settings FOR ALL TO authenticated
    USING (user_id = kp.uid()) WITH CHECK (user_id = kp.uid());

-- Profiles: one's own, and those of people one shares a business with.
CREATE FUNCTION kp.shares_business_with(p_user_id text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
    WITH mine AS (
        SELECT id FROM public.businesses WHERE user_id = kp.uid()
        UNION SELECT business_id FROM public.business_members WHERE user_id = kp.uid()
    )
    SELECT EXISTS (SELECT 1 FROM public.businesses b JOIN mine ON mine.id = b.id
                    WHERE b.user_id = p_user_id)
        OR EXISTS (SELECT 1 FROM public.business_members m JOIN mine ON mine.id = m.business_id
                    WHERE m.user_id = p_user_id)
$$;
CREATE POLICY own_profile ON profiles FOR ALL TO authenticated
    USING (id = kp.uid()) WITH CHECK (id = kp.uid());
CREATE POLICY team_profiles ON profiles FOR SELECT TO authenticated
    USING (kp.shares_business_with(id));

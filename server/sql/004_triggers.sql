-- Change stamps and the write rules that a policy cannot express.

DO $$
DECLARE
    t text;
BEGIN
    FOR t IN
        SELECT c.table_name FROM information_schema.columns c
          JOIN information_schema.tables tb
            ON tb.table_schema = c.table_schema AND tb.table_name = c.table_name
         WHERE c.table_schema = 'public' AND c.column_name = 'server_updated_at'
           AND tb.table_type = 'BASE TABLE'
    LOOP
        EXECUTE format('CREATE TRIGGER z_stamp BEFORE INSERT OR UPDATE ON %I '
                       'FOR EACH ROW EXECUTE FUNCTION kp.stamp_row()', t);
    END LOOP;
END
$$;

-- Only owners and admins set a product's purchase price: an update from anyone else keeps
-- the stored one, whatever the row carried (staff devices hold no costs and would send 0).
CREATE FUNCTION kp.keep_purchase_price() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF current_user IN ('anon', 'authenticated') AND NOT kp.is_owner_or_admin(NEW.business_id) THEN
        IF TG_OP = 'UPDATE' THEN
            NEW.purchase_price := OLD.purchase_price;
        END IF;
    END IF;
    RETURN NEW;
END
$$;
CREATE TRIGGER a_keep_purchase_price BEFORE INSERT OR UPDATE ON products
    FOR EACH ROW EXECUTE FUNCTION kp.keep_purchase_price();

-- A new business gets its owner's membership row, so the team list always has its owner.
CREATE FUNCTION kp.add_owner_membership() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
    INSERT INTO public.business_members (business_id, user_id, role)
    VALUES (NEW.id, NEW.user_id, 'owner')
    ON CONFLICT (business_id, user_id) DO NOTHING;
    RETURN NEW;
END
$$;
CREATE TRIGGER owner_membership AFTER INSERT ON businesses
    FOR EACH ROW EXECUTE FUNCTION kp.add_owner_membership();

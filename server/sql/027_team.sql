-- Team changes are refused by the backend too, not only hidden by the app's screens: a request
-- from an older app, a stale screen or a hand-made call meets the same rules, and a refusal is
-- an error (42501) rather than a silent "0 rows changed" that a caller would take for success.
--
-- The rules, for requests of signed-in callers (the procedures and the account deletion run as
-- the schema owner and are not bound by them):
-- - only the owner and partners (admin) change or remove another member;
-- - nobody changes their own membership row, and the owner's row is never changed or removed;
-- - only the owner makes a partner, changes or removes a partner, or invites a partner;
-- - an invitation's lifetime is the backend's: expires_at is set here on insert, and of an
--   existing invitation only revoked_at may be set.

CREATE FUNCTION kp.is_request_caller() RETURNS boolean
LANGUAGE sql STABLE AS $$
    SELECT current_user IN ('anon', 'authenticated')
$$;

CREATE FUNCTION kp.refuse(p_reason text) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    RAISE EXCEPTION '%', p_reason USING ERRCODE = '42501';
END
$$;

-- Every member may now aim an update or a removal at a row of their team, so that a change
-- they may not make reaches the trigger below and is refused out loud.
ALTER POLICY manage_team ON business_members
    USING (kp.is_member(business_id))
    WITH CHECK (kp.is_owner_or_admin(business_id) AND role <> 'owner' AND user_id <> kp.uid());
ALTER POLICY remove_member ON business_members
    USING (user_id = kp.uid() OR kp.is_member(business_id));

CREATE FUNCTION kp.guard_member_change() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    caller_role text;
    business_owner text;
BEGIN
    IF NOT kp.is_request_caller() THEN
        RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
    END IF;
    SELECT b.user_id INTO business_owner FROM public.businesses b WHERE b.id = OLD.business_id;
    IF NOT FOUND THEN
        -- The business itself is going away; its memberships go with it.
        RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
    END IF;
    IF OLD.role = 'owner' OR OLD.user_id = business_owner THEN
        PERFORM kp.refuse('the owner''s membership cannot be changed or removed');
    END IF;
    IF TG_OP = 'DELETE' AND OLD.user_id = kp.uid() THEN
        RETURN OLD; -- a member may leave a team
    END IF;
    caller_role := kp.role_in(OLD.business_id);
    IF caller_role IS NULL OR caller_role NOT IN ('owner', 'admin') THEN
        PERFORM kp.refuse('only the owner and partners manage the team');
    END IF;
    IF OLD.user_id = kp.uid() THEN
        PERFORM kp.refuse('a member cannot change their own membership');
    END IF;
    IF OLD.role = 'admin' AND caller_role <> 'owner' THEN
        PERFORM kp.refuse('only the owner changes or removes a partner');
    END IF;
    IF TG_OP = 'DELETE' THEN
        RETURN OLD;
    END IF;
    IF NEW.business_id IS DISTINCT FROM OLD.business_id
       OR NEW.user_id IS DISTINCT FROM OLD.user_id THEN
        PERFORM kp.refuse('a membership cannot move to another business or user');
    END IF;
    IF NEW.role = 'owner' THEN
        PERFORM kp.refuse('ownership is not handed over this way');
    END IF;
    IF NEW.role = 'admin' AND OLD.role <> 'admin' AND caller_role <> 'owner' THEN
        PERFORM kp.refuse('only the owner makes a partner');
    END IF;
    RETURN NEW;
END
$$;
CREATE TRIGGER a_guard_member_change BEFORE UPDATE OR DELETE ON business_members
    FOR EACH ROW EXECUTE FUNCTION kp.guard_member_change();

CREATE FUNCTION kp.guard_invite() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF NOT kp.is_request_caller() THEN
        RETURN NEW;
    END IF;
    IF TG_OP = 'INSERT' THEN
        IF NEW.role = 'admin'
           AND kp.role_in(NEW.business_id) IS DISTINCT FROM 'owner' THEN
            PERFORM kp.refuse('only the owner invites a partner');
        END IF;
        NEW.expires_at := now() + interval '7 days';
        NEW.used_at := NULL;
        NEW.revoked_at := NULL;
        NEW.created_at := now();
        RETURN NEW;
    END IF;
    IF NEW.id IS DISTINCT FROM OLD.id OR NEW.business_id IS DISTINCT FROM OLD.business_id
       OR NEW.code IS DISTINCT FROM OLD.code OR NEW.role IS DISTINCT FROM OLD.role
       OR NEW.created_by IS DISTINCT FROM OLD.created_by
       OR NEW.expires_at IS DISTINCT FROM OLD.expires_at
       OR NEW.used_at IS DISTINCT FROM OLD.used_at
       OR NEW.created_at IS DISTINCT FROM OLD.created_at
       OR (OLD.revoked_at IS NOT NULL AND NEW.revoked_at IS DISTINCT FROM OLD.revoked_at) THEN
        PERFORM kp.refuse('an invitation can only be revoked');
    END IF;
    IF OLD.role = 'admin' AND kp.role_in(OLD.business_id) IS DISTINCT FROM 'owner' THEN
        PERFORM kp.refuse('only the owner revokes a partner invitation');
    END IF;
    RETURN NEW;
END
$$;
CREATE TRIGGER a_guard_invite BEFORE INSERT OR UPDATE ON business_invites
    FOR EACH ROW EXECUTE FUNCTION kp.guard_invite();

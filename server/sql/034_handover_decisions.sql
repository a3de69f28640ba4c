-- A cash handover is decided once, by an owner or admin of its business who is not the member
-- who handed the cash over, and a decision changes nothing but its own columns: the amount,
-- the day and the note stay as the member wrote them. A decided record is never decided again
-- (a confirmed record that is later "rejected" would show the member two answers).
--
-- The update rule lets every member of the business aim a change at a visible record, so a
-- change that may not be made reaches the trigger below and is refused out loud with 42501,
-- instead of matching no row and passing for a success.

ALTER POLICY decide_handover ON cash_handovers
    USING (kp.is_member(business_id))
    WITH CHECK (kp.is_member(business_id));

CREATE FUNCTION kp.guard_handover_decision() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    IF NOT kp.is_request_caller() THEN
        RETURN NEW;
    END IF;
    IF OLD.user_id = kp.uid() THEN
        PERFORM kp.refuse('a member does not decide their own cash handover (policy)');
    END IF;
    IF NOT kp.is_owner_or_admin(OLD.business_id) THEN
        PERFORM kp.refuse('only an owner or admin decides a cash handover (policy)');
    END IF;
    IF OLD.confirmed_at IS NOT NULL OR OLD.rejected_at IS NOT NULL THEN
        RAISE EXCEPTION 'this cash handover was already decided'
            USING ERRCODE = '55000';
    END IF;
    IF NEW.amount IS DISTINCT FROM OLD.amount OR NEW.for_date IS DISTINCT FROM OLD.for_date
       OR NEW.note IS DISTINCT FROM OLD.note OR NEW.created_at IS DISTINCT FROM OLD.created_at
       OR NEW.id IS DISTINCT FROM OLD.id THEN
        PERFORM kp.refuse('a decision changes only the decision columns (policy)');
    END IF;
    IF NEW.confirmed_at IS NOT NULL AND NEW.rejected_at IS NOT NULL THEN
        RAISE EXCEPTION 'a cash handover is either confirmed or rejected'
            USING ERRCODE = '23514';
    END IF;
    IF NEW.confirmed_at IS NOT NULL THEN
        NEW.confirmed_by := kp.uid();
        NEW.reject_note := NULL;
    ELSIF NEW.rejected_at IS NOT NULL THEN
        NEW.confirmed_by := NULL;
    END IF;
    RETURN NEW;
END
$$;

CREATE TRIGGER b_decision BEFORE UPDATE ON cash_handovers
    FOR EACH ROW EXECUTE FUNCTION kp.guard_handover_decision();

-- The newest handover of one member for one day is read by the member's today state.
CREATE INDEX cash_handovers_member_day
    ON cash_handovers (business_id, user_id, for_date, created_at DESC);

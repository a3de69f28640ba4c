-- A requester who signed up with a phone number has no e-mail address: the owner deciding the
-- request is given the number instead, so a request never reads as an unknown user. The
-- number is read only inside the owner's procedure; no signed-in caller may look up another
-- account's number directly.

CREATE FUNCTION kp.user_phone(p_user_id text) RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, kp_auth AS $$
    SELECT u.phone FROM kp_auth.users u WHERE u.id::text = p_user_id
$$;
REVOKE ALL ON FUNCTION kp.user_phone(text) FROM PUBLIC;

CREATE OR REPLACE FUNCTION ekip_katilim_talepleri(p_business_id text) RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public, kp AS $$
BEGIN
    IF kp.role_in(p_business_id) IS DISTINCT FROM 'owner' THEN
        RAISE EXCEPTION 'only the owner reads join requests' USING ERRCODE = '42501';
    END IF;
    RETURN coalesce((
        SELECT jsonb_agg(jsonb_build_object(
                   'id', r.id,
                   'ad', nullif(btrim(p.display_name), ''),
                   'email', kp.user_email(r.user_id),
                   'email_verified', kp.user_email_verified(r.user_id),
                   'telefon', kp.user_phone(r.user_id),
                   'role', r.role,
                   'dogrulama_kodu', r.dogrulama_kodu,
                   'created_at', r.created_at) ORDER BY r.created_at)
          FROM team_join_requests r
          LEFT JOIN profiles p ON p.id = r.user_id
         WHERE r.business_id = p_business_id AND r.status = 'pending'), '[]'::jsonb);
END
$$;

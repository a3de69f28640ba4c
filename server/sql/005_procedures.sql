-- Remote procedures. Each answers what the app reads; refusals that the app tells apart come
-- back as {"ok": false, "hata": <code>} rather than as errors.

-- Joins the team behind an invitation code. The code is used once; the owner then approves
-- the request with the verification code the joiner passes on.
CREATE FUNCTION ekip_davet_talep_et(p_kod text) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, kp AS $$
DECLARE
    me text := kp.uid();
    inv business_invites;
    biz businesses;
    req team_join_requests;
    v_code text;
BEGIN
    IF me IS NULL THEN
        RETURN jsonb_build_object('ok', false, 'hata', 'oturum_yok');
    END IF;
    IF (SELECT count(*) FROM kp.join_attempts
         WHERE user_id = me AND tried_at > now() - interval '1 hour') >= 10 THEN
        RETURN jsonb_build_object('ok', false, 'hata', 'cok_deneme');
    END IF;

    SELECT * INTO inv FROM business_invites
     WHERE code = upper(btrim(p_kod)) AND revoked_at IS NULL AND expires_at > now()
     FOR UPDATE;
    IF NOT FOUND THEN
        INSERT INTO kp.join_attempts (user_id) VALUES (me);
        RETURN jsonb_build_object('ok', false, 'hata', 'kod_gecersiz');
    END IF;
    SELECT * INTO biz FROM businesses WHERE id = inv.business_id;

    IF biz.user_id = me
       OR EXISTS (SELECT 1 FROM business_members
                   WHERE business_id = inv.business_id AND user_id = me) THEN
        RETURN jsonb_build_object('ok', true, 'business_id', biz.id, 'isletme_adi', biz.name);
    END IF;

    SELECT * INTO req FROM team_join_requests
     WHERE business_id = inv.business_id AND user_id = me AND status = 'pending';
    IF FOUND THEN
        RETURN jsonb_build_object('ok', false, 'hata', 'onay_bekliyor',
                                  'dogrulama_kodu', req.dogrulama_kodu);
    END IF;

    IF inv.used_at IS NOT NULL THEN
        -- The code was spent: by this user on a request the owner approved and then undid by
        -- removing the member, or by someone else.
        IF EXISTS (SELECT 1 FROM team_join_requests
                    WHERE invite_id = inv.id AND user_id = me AND status = 'approved') THEN
            RETURN jsonb_build_object('ok', false, 'hata', 'uyelik_yok');
        END IF;
        INSERT INTO kp.join_attempts (user_id) VALUES (me);
        RETURN jsonb_build_object('ok', false, 'hata', 'kod_gecersiz');
    END IF;

    v_code := lpad((floor(random() * 1000000))::int::text, 6, '0');
    INSERT INTO team_join_requests (business_id, invite_id, user_id, role, dogrulama_kodu)
    VALUES (inv.business_id, inv.id, me, inv.role, v_code);
    UPDATE business_invites SET used_at = now() WHERE id = inv.id;
    RETURN jsonb_build_object('ok', false, 'hata', 'onay_bekliyor', 'dogrulama_kodu', v_code);
END
$$;

-- The pending join requests of a business, for its owner.
CREATE FUNCTION ekip_katilim_talepleri(p_business_id text) RETURNS jsonb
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
                   'role', r.role,
                   'dogrulama_kodu', r.dogrulama_kodu,
                   'created_at', r.created_at) ORDER BY r.created_at)
          FROM team_join_requests r
          LEFT JOIN profiles p ON p.id = r.user_id
         WHERE r.business_id = p_business_id AND r.status = 'pending'), '[]'::jsonb);
END
$$;

-- The owner's decision on a join request.
CREATE FUNCTION ekip_katilim_karar(p_request_id text, p_onay boolean) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, kp AS $$
DECLARE
    req team_join_requests;
BEGIN
    IF kp.uid() IS NULL THEN
        RETURN jsonb_build_object('ok', false, 'hata', 'oturum_yok');
    END IF;
    SELECT * INTO req FROM team_join_requests WHERE id = p_request_id FOR UPDATE;
    IF NOT FOUND OR req.status <> 'pending' THEN
        RETURN jsonb_build_object('ok', false, 'hata', 'kod_gecersiz');
    END IF;
    IF kp.role_in(req.business_id) IS DISTINCT FROM 'owner' THEN
        RETURN jsonb_build_object('ok', false, 'hata', 'yetkisiz');
    END IF;
    IF p_onay THEN
        INSERT INTO business_members (business_id, user_id, role)
        VALUES (req.business_id, req.user_id, req.role)
        ON CONFLICT (business_id, user_id) DO UPDATE SET role = EXCLUDED.role;
    END IF;
    UPDATE team_join_requests
       SET status = CASE WHEN p_onay THEN 'approved' ELSE 'rejected' END,
           decided_at = now(), decided_by = kp.uid()
     WHERE id = req.id;
    RETURN jsonb_build_object('ok', true);
END
$$;

-- The account's e-mail and whether it was confirmed. The sign-in service fills these in;
-- until it exists there is no address to give.
CREATE FUNCTION kp.user_email(p_user_id text) RETURNS text
LANGUAGE sql STABLE AS $$ SELECT NULL::text $$;
CREATE FUNCTION kp.user_email_verified(p_user_id text) RETURNS boolean
LANGUAGE sql STABLE AS $$ SELECT false $$;

-- Product suggestions from the product cards of every shop: the commonest name, unit and
-- category for a barcode, or names that start with the typed text.
CREATE FUNCTION urun_onerisi_barkod(p_barkod text) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
    SELECT coalesce(jsonb_agg(to_jsonb(s) - 'sayi' ORDER BY s.sayi DESC, s.ad), '[]'::jsonb)
      FROM (
        SELECT p.name AS ad, p.barcode AS barkod, mode() WITHIN GROUP (ORDER BY p.unit) AS birim,
               mode() WITHIN GROUP (ORDER BY c.name) AS kategori, 'kullanici' AS kaynak,
               round(percentile_cont(0.5) WITHIN GROUP (ORDER BY p.sale_price)::numeric, 2)
                   AS fiyat_ipucu,
               count(*) AS sayi
          FROM products p LEFT JOIN categories c ON c.id = p.category_id
         WHERE p.barcode = btrim(p_barkod) AND btrim(p_barkod) <> '' AND p.deleted_at IS NULL
         GROUP BY p.name, p.barcode
         ORDER BY count(*) DESC, p.name
         LIMIT 5) s
$$;

CREATE FUNCTION urun_onerisi_ad(p_metin text, p_sektor text DEFAULT NULL) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
    SELECT coalesce(jsonb_agg(to_jsonb(s) - 'sayi' ORDER BY s.sayi DESC, s.ad), '[]'::jsonb)
      FROM (
        SELECT p.name AS ad, min(p.barcode) AS barkod,
               mode() WITHIN GROUP (ORDER BY p.unit) AS birim,
               mode() WITHIN GROUP (ORDER BY c.name) AS kategori, 'kullanici' AS kaynak,
               round(percentile_cont(0.5) WITHIN GROUP (ORDER BY p.sale_price)::numeric, 2)
                   AS fiyat_ipucu,
               count(*) AS sayi
          FROM products p
          JOIN businesses b ON b.id = p.business_id
          LEFT JOIN categories c ON c.id = p.category_id
         WHERE char_length(btrim(p_metin)) >= 2
           AND lower(p.name) LIKE replace(replace(replace(lower(btrim(p_metin)), '\', '\\'),
                                                  '%', '\%'), '_', '\_') || '%'
           AND p.deleted_at IS NULL
           AND (p_sektor IS NULL OR b.business_type = p_sektor)
         GROUP BY p.name
         ORDER BY count(*) DESC, p.name
         LIMIT 10) s
$$;

-- The latest position of every member the caller may see (row rules apply: staff see their
-- own, owners and admins everyone's).
CREATE FUNCTION saha_son_konumlar(p_business_id text) RETURNS jsonb
LANGUAGE sql STABLE AS $$
    SELECT coalesce(jsonb_agg(to_jsonb(l) - 'id' - 'business_id' ORDER BY l.user_id), '[]'::jsonb)
      FROM (SELECT DISTINCT ON (user_id) *
              FROM member_locations
             WHERE business_id = p_business_id
             ORDER BY user_id, recorded_at DESC) l
$$;

-- Client reports. Each needs a signed-in caller and keeps what it was given.
CREATE FUNCTION hata_kaydet(p_kayitlar jsonb) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, kp AS $$
BEGIN
    IF kp.uid() IS NULL THEN
        RAISE EXCEPTION 'a session is required' USING ERRCODE = '42501';
    END IF;
    IF jsonb_typeof(p_kayitlar) <> 'array' OR jsonb_array_length(p_kayitlar) > 200 THEN
        RAISE EXCEPTION 'p_kayitlar must be an array of at most 200 entries'
            USING ERRCODE = '22023';
    END IF;
    INSERT INTO kp.error_reports (user_id, entry)
    SELECT kp.uid(), e FROM jsonb_array_elements(p_kayitlar) e;
    RETURN true;
END
$$;

CREATE FUNCTION platform_kaydet(p_platform text, p_surum text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, kp AS $$
BEGIN
    IF kp.uid() IS NULL THEN
        RAISE EXCEPTION 'a session is required' USING ERRCODE = '42501';
    END IF;
    INSERT INTO kp.platform_records (user_id, platform, app_version)
    VALUES (kp.uid(), p_platform, p_surum)
    ON CONFLICT (user_id, platform)
    DO UPDATE SET app_version = EXCLUDED.app_version, last_seen_at = now();
END
$$;

CREATE FUNCTION push_token_kaydet(p_token text, p_platform text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, kp AS $$
BEGIN
    IF kp.uid() IS NULL THEN
        RAISE EXCEPTION 'a session is required' USING ERRCODE = '42501';
    END IF;
    INSERT INTO kp.push_tokens (token, user_id, platform) VALUES (p_token, kp.uid(), p_platform)
    ON CONFLICT (token)
    DO UPDATE SET user_id = EXCLUDED.user_id, platform = EXCLUDED.platform, updated_at = now();
END
$$;

CREATE FUNCTION geri_bildirim_gonder(p_tur text, p_metin text, p_donus boolean,
                                     p_business_id text, p_surum text, p_platform text)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, kp AS $$
BEGIN
    IF kp.uid() IS NULL THEN
        RETURN jsonb_build_object('ok', false, 'hata', 'oturum_yok');
    END IF;
    IF coalesce(btrim(p_metin), '') = '' THEN
        RETURN jsonb_build_object('ok', false, 'hata', 'bos_mesaj');
    END IF;
    IF (SELECT count(*) FROM kp.feedback
         WHERE user_id = kp.uid() AND created_at > now() - interval '1 day') >= 10 THEN
        RETURN jsonb_build_object('ok', false, 'hata', 'cok_fazla');
    END IF;
    INSERT INTO kp.feedback (user_id, category, message, contact_back, business_id,
                             app_version, platform)
    VALUES (kp.uid(), p_tur, left(btrim(p_metin), 5000), coalesce(p_donus, false),
            p_business_id, p_surum, p_platform);
    RETURN jsonb_build_object('ok', true);
END
$$;

CREATE FUNCTION hesap_silme_nedeni_kaydet(p_neden text, p_aciklama text, p_surum text)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, kp AS $$
BEGIN
    IF kp.uid() IS NULL THEN
        RAISE EXCEPTION 'a session is required' USING ERRCODE = '42501';
    END IF;
    INSERT INTO kp.account_deletion_reasons (user_id, reason, details, app_version)
    VALUES (kp.uid(), p_neden, left(p_aciklama, 5000), p_surum);
END
$$;

-- Procedures are for signed-in callers only.
DO $$
DECLARE
    f regprocedure;
BEGIN
    FOR f IN SELECT p.oid::regprocedure FROM pg_proc p
              WHERE p.pronamespace = 'public'::regnamespace
    LOOP
        EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
        EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO authenticated', f);
    END LOOP;
END
$$;

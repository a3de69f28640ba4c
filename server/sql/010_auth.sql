-- Accounts, sessions, one-time codes and the message outbox of the sign-in service.
--
-- Everything here lives in the private schema kp_auth, which the request roles cannot reach:
-- the gateway's sign-in routes work on it as the connecting role, and the row rules of the
-- business tables only ever see the user id that a signed access token carries.
--
-- Secrets are stored as digests only: passwords as bcrypt hashes, refresh tokens, one-time
-- codes, link tokens and sign-in codes as SHA-256 hex digests, so that a copy of the database
-- gives nobody a way in. The outbox is the exception by design: it holds the messages as they
-- were "sent" (code and link included), for tests and for a development machine to read.

CREATE SCHEMA IF NOT EXISTS kp_auth;
REVOKE ALL ON SCHEMA kp_auth FROM PUBLIC;

CREATE EXTENSION IF NOT EXISTS pgcrypto WITH SCHEMA kp_auth;

-- Password hashing, whichever schema pgcrypto was installed in.
CREATE FUNCTION kp_auth.hash_password(p_password text) RETURNS text
LANGUAGE sql VOLATILE SET search_path = pg_catalog, kp_auth, public AS $$
    SELECT crypt(p_password, gen_salt('bf', 10))
$$;

CREATE FUNCTION kp_auth.password_matches(p_password text, p_hash text) RETURNS boolean
LANGUAGE sql STABLE SET search_path = pg_catalog, kp_auth, public AS $$
    SELECT p_hash IS NOT NULL AND p_hash <> '' AND crypt(p_password, p_hash) = p_hash
$$;

CREATE TABLE kp_auth.users (
    id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    email text,
    phone text,
    encrypted_password text,
    email_confirmed_at timestamptz,
    phone_confirmed_at timestamptz,
    confirmation_sent_at timestamptz,
    recovery_sent_at timestamptz,
    -- A change waiting for its code: the new address or number.
    email_change text,
    phone_change text,
    email_change_sent_at timestamptz,
    phone_change_sent_at timestamptz,
    last_sign_in_at timestamptz,
    app_metadata jsonb NOT NULL DEFAULT '{}',
    user_metadata jsonb NOT NULL DEFAULT '{}',
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    CHECK (email IS NOT NULL OR phone IS NOT NULL),
    CHECK (email IS NULL OR email = lower(email)),
    CHECK (phone IS NULL OR phone ~ '^[0-9]{8,15}$')
);
CREATE UNIQUE INDEX users_email ON kp_auth.users (email) WHERE email IS NOT NULL;
CREATE UNIQUE INDEX users_phone ON kp_auth.users (phone) WHERE phone IS NOT NULL;

-- One signed-in device. Refresh tokens belong to a session; ending the session ends them all.
CREATE TABLE kp_auth.sessions (
    id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    user_id uuid NOT NULL REFERENCES kp_auth.users (id) ON DELETE CASCADE,
    -- How the session was opened: password, otp, recovery, ...
    method text NOT NULL,
    created_at timestamptz NOT NULL DEFAULT now(),
    refreshed_at timestamptz,
    user_agent text
);
CREATE INDEX sessions_user ON kp_auth.sessions (user_id);

-- Refresh tokens rotate: each use revokes the token and issues its successor. A revoked token
-- presented again means a copy is in other hands, and the whole session is ended.
CREATE TABLE kp_auth.refresh_tokens (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    token_hash text NOT NULL UNIQUE,
    session_id uuid NOT NULL REFERENCES kp_auth.sessions (id) ON DELETE CASCADE,
    parent_id bigint,
    revoked boolean NOT NULL DEFAULT false,
    created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX refresh_tokens_session ON kp_auth.refresh_tokens (session_id);

-- Codes sent by e-mail or SMS, and the tokens of e-mailed links. The digest covers the kind
-- and the recipient too, so a code is only good for what it was sent for.
CREATE TABLE kp_auth.one_time_tokens (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    user_id uuid REFERENCES kp_auth.users (id) ON DELETE CASCADE,
    kind text NOT NULL,
    recipient text NOT NULL,
    code_hash text NOT NULL,
    link_hash text UNIQUE,
    -- A code that belongs to a sign-in code exchange (the link of a PKCE flow).
    flow_id uuid,
    attempts integer NOT NULL DEFAULT 0,
    created_at timestamptz NOT NULL DEFAULT now(),
    expires_at timestamptz NOT NULL,
    used_at timestamptz,
    -- Set when too many wrong codes were tried.
    exhausted boolean NOT NULL DEFAULT false
);
CREATE INDEX one_time_tokens_recipient ON kp_auth.one_time_tokens (kind, recipient, created_at);

-- A sign-in that ends on another page (the recovery link): the code challenge the client sent,
-- and, once the link was opened, the digest of the one-time sign-in code handed back to it.
CREATE TABLE kp_auth.flow_states (
    id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    user_id uuid NOT NULL REFERENCES kp_auth.users (id) ON DELETE CASCADE,
    kind text NOT NULL,
    code_challenge text NOT NULL,
    code_challenge_method text NOT NULL CHECK (code_challenge_method IN ('s256', 'plain')),
    auth_code_hash text UNIQUE,
    created_at timestamptz NOT NULL DEFAULT now(),
    expires_at timestamptz NOT NULL,
    used_at timestamptz
);

-- What the service "sent". Nothing leaves this machine: a development or test setup reads the
-- messages through the control routes.
CREATE TABLE kp_auth.outbox (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    channel text NOT NULL CHECK (channel IN ('email', 'sms')),
    recipient text NOT NULL,
    kind text NOT NULL,
    subject text,
    body text NOT NULL,
    code text,
    link text,
    created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX outbox_recipient ON kp_auth.outbox (recipient, id);

-- Settings shared by every gateway of the database.
CREATE TABLE kp_auth.settings (
    key text PRIMARY KEY,
    value jsonb NOT NULL
);
INSERT INTO kp_auth.settings (key, value) VALUES
    ('mailer_autoconfirm', 'false'),
    ('phone_autoconfirm', 'false'),
    ('disable_signup', 'false'),
    ('sms_enabled', 'true'),
    ('access_token_seconds', '3600'),
    ('email_code_seconds', '3600'),
    ('sms_code_seconds', '600'),
    ('flow_seconds', '600'),
    ('site_url', '"kalvorenplus://"'),
    ('redirect_prefixes', '["kalvorenplus://"]'),
    ('api_external_url', 'null');

-- The account's e-mail and whether it was confirmed, for the team procedures.
CREATE OR REPLACE FUNCTION kp.user_email(p_user_id text) RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, kp_auth AS $$
    SELECT u.email FROM kp_auth.users u WHERE u.id::text = p_user_id
$$;
CREATE OR REPLACE FUNCTION kp.user_email_verified(p_user_id text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, kp_auth AS $$
    SELECT coalesce((SELECT u.email_confirmed_at IS NOT NULL FROM kp_auth.users u
                      WHERE u.id::text = p_user_id), false)
$$;
REVOKE ALL ON FUNCTION kp.user_email(text), kp.user_email_verified(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION kp.user_email(text), kp.user_email_verified(text) TO authenticated;

-- The user record as the clients read it.
CREATE FUNCTION kp_auth.user_json(u kp_auth.users) RETURNS jsonb
LANGUAGE sql STABLE AS $$
    SELECT jsonb_build_object(
        'id', u.id,
        'aud', 'authenticated',
        'role', 'authenticated',
        'email', coalesce(u.email, ''),
        'email_confirmed_at', u.email_confirmed_at,
        'phone', coalesce(u.phone, ''),
        'phone_confirmed_at', u.phone_confirmed_at,
        'confirmed_at', coalesce(u.email_confirmed_at, u.phone_confirmed_at),
        'confirmation_sent_at', u.confirmation_sent_at,
        'recovery_sent_at', u.recovery_sent_at,
        'new_email', u.email_change,
        'new_phone', u.phone_change,
        'email_change_sent_at', u.email_change_sent_at,
        'phone_change_sent_at', u.phone_change_sent_at,
        'last_sign_in_at', u.last_sign_in_at,
        'app_metadata', u.app_metadata
            || jsonb_build_object('provider', CASE WHEN u.email IS NOT NULL THEN 'email' ELSE 'phone' END,
                                  'providers', (SELECT jsonb_agg(p) FROM unnest(ARRAY[
                                      CASE WHEN u.email IS NOT NULL THEN 'email' END,
                                      CASE WHEN u.phone IS NOT NULL THEN 'phone' END]) p
                                      WHERE p IS NOT NULL)),
        'user_metadata', u.user_metadata,
        'identities', (SELECT coalesce(jsonb_agg(jsonb_build_object(
                'identity_id', u.id, 'id', u.id, 'user_id', u.id, 'provider', i.provider,
                'identity_data', jsonb_build_object('sub', u.id, i.provider, i.value,
                    i.provider || '_verified', i.confirmed),
                'created_at', u.created_at, 'updated_at', u.updated_at,
                'last_sign_in_at', u.last_sign_in_at)), '[]')
            FROM (VALUES ('email', u.email, u.email_confirmed_at IS NOT NULL),
                         ('phone', u.phone, u.phone_confirmed_at IS NOT NULL))
                 AS i (provider, value, confirmed)
           WHERE i.value IS NOT NULL),
        'is_anonymous', false,
        'created_at', u.created_at,
        'updated_at', u.updated_at)
$$;

-- Deletes an account and what only it owns: its businesses with every row of their books,
-- its memberships, settings, profile, positions and device records, then the account with its
-- sessions and codes. Rows the user wrote into other people's businesses stay in those books.
CREATE FUNCTION kp_auth.delete_account(p_user_id uuid) RETURNS boolean
LANGUAGE plpgsql SET search_path = pg_catalog, public, kp, kp_auth AS $$
DECLARE
    uid text := p_user_id::text;
    owned text[];
    pending text[];
    failed text[];
    t text;
BEGIN
    IF NOT EXISTS (SELECT 1 FROM kp_auth.users WHERE id = p_user_id) THEN
        RETURN false;
    END IF;
    SELECT coalesce(array_agg(id), '{}') INTO owned FROM public.businesses WHERE user_id = uid;

    -- The business tables refer to each other (sale lines to sales, ...); tables are emptied in
    -- rounds until none is refused, so the order follows whatever the schema says.
    SELECT coalesce(array_agg(c.table_name::text), '{}') INTO pending
      FROM information_schema.columns c
      JOIN information_schema.tables tb
        ON tb.table_schema = c.table_schema AND tb.table_name = c.table_name
     WHERE c.table_schema = 'public' AND c.column_name = 'business_id'
       AND tb.table_type = 'BASE TABLE';
    FOR round IN 1 .. coalesce(array_length(pending, 1), 0) + 1 LOOP
        EXIT WHEN coalesce(array_length(pending, 1), 0) = 0;
        failed := '{}';
        FOREACH t IN ARRAY pending LOOP
            BEGIN
                EXECUTE format('DELETE FROM public.%I WHERE business_id = ANY ($1)', t) USING owned;
            EXCEPTION WHEN foreign_key_violation THEN
                failed := failed || t;
            END;
        END LOOP;
        IF failed = pending THEN
            RAISE EXCEPTION 'the books of the account % cannot be emptied: %', uid, failed;
        END IF;
        pending := failed;
    END LOOP;
    DELETE FROM public.businesses WHERE id = ANY (owned);

    DELETE FROM public.business_members WHERE user_id = uid;
    DELETE FROM public.team_join_requests WHERE user_id = uid;
    DELETE FROM public.member_locations WHERE user_id = uid;
    DELETE FROM public.user_settings WHERE user_id = uid;
    DELETE FROM public.profiles WHERE id = uid;
    DELETE FROM kp.push_tokens WHERE user_id = uid;
    DELETE FROM kp.platform_records WHERE user_id = uid;
    DELETE FROM kp.join_attempts WHERE user_id = uid;
    DELETE FROM kp_auth.users WHERE id = p_user_id;
    RETURN true;
END
$$;

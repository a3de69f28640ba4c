-- Roles, the private helper schema, the stamp clock and the caller helpers.
--
-- Requests never run as the connecting role: every request transaction switches to "anon" or
-- "authenticated", which own nothing and cannot bypass row-level security. The caller's user id
-- and claims travel as transaction-local settings ("request.jwt.claim.sub",
-- "request.jwt.claims") that the policies read through kp.uid().

DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'anon') THEN
        CREATE ROLE anon NOLOGIN NOINHERIT NOBYPASSRLS;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'authenticated') THEN
        CREATE ROLE authenticated NOLOGIN NOINHERIT NOBYPASSRLS;
    END IF;
END
$$;

-- The connecting role must be able to switch to both request roles.
DO $$
BEGIN
    EXECUTE format('GRANT anon, authenticated TO %I', current_user);
END
$$;

CREATE SCHEMA IF NOT EXISTS kp;
REVOKE ALL ON SCHEMA kp FROM PUBLIC;
GRANT USAGE ON SCHEMA kp TO anon, authenticated;

REVOKE CREATE ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO anon, authenticated;

-- The single row every writing transaction locks to take its stamps. Holding the lock until
-- commit makes stamps strictly increasing in commit order across the whole database: a reader
-- that has seen a stamp S never later finds a newly committed row stamped at or before S, which
-- keyset paging on (server_updated_at, id) relies on.
CREATE TABLE kp.stamp_clock (
    id integer PRIMARY KEY CHECK (id = 1),
    last_stamp timestamptz NOT NULL
);
INSERT INTO kp.stamp_clock VALUES (1, '1970-01-01T00:00:00Z');

CREATE FUNCTION kp.next_stamp() RETURNS timestamptz
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, kp AS $$
DECLARE
    stamp timestamptz;
BEGIN
    UPDATE kp.stamp_clock
       SET last_stamp = greatest(clock_timestamp(), last_stamp + interval '1 microsecond')
     WHERE id = 1
    RETURNING last_stamp INTO stamp;
    RETURN stamp;
END
$$;

CREATE FUNCTION kp.stamp_row() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    NEW.server_updated_at := kp.next_stamp();
    RETURN NEW;
END
$$;

-- The caller: the token's subject, or null for an anonymous caller.
CREATE FUNCTION kp.uid() RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT nullif(current_setting('request.jwt.claim.sub', true), '')
$$;

GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA kp TO anon, authenticated;

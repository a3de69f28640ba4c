-- Change stamps that let concurrent writers proceed.
--
-- A stamp used to come from the single row of kp.stamp_clock, locked by every writing
-- transaction until its commit: stamps then increased in commit order, but every writer of the
-- whole database queued behind the one that held the row. Stamps now come from a sequence, which
-- no transaction holds, and the order a reader needs is kept by a commit-order watermark:
--
-- * kp.stamp_seq counts microseconds since the Unix epoch. A stamp is the sequence's next value,
--   so stamps are distinct and increase in the order they are taken; the sequence is moved up
--   to the wall clock whenever it has fallen a second behind (after an idle spell), so a stamp
--   still reads as the time of its write to within a second.
-- * Before its first stamp, a transaction takes a shared advisory lock keyed by the sequence's
--   current value: every stamp it takes is at or above that key, and the lock goes away with
--   the transaction (commit or rollback). The lock is in pg_locks at once, uncommitted or not.
-- * kp.stamp_watermark() reads the sequence and then the lowest key held. Every stamp below the
--   answer belongs to a transaction that had finished when it was computed, so a statement run
--   after it (in a snapshot taken later) that reads only rows stamped below it never sees a
--   stamp N+1 and later a newly committed stamp at or below N. The gateway's reads of a stamped
--   table read below the watermark.
--
-- Old data folders keep their stamps: the sequence starts above the highest stamp ever given.

CREATE SEQUENCE IF NOT EXISTS kp.stamp_seq AS bigint MINVALUE 1 CACHE 1 NO CYCLE;

-- Above the clock row's last stamp (the highest stamp given before) and the wall clock.
SELECT setval('kp.stamp_seq',
              greatest((SELECT (extract(epoch FROM last_stamp) * 1000000)::bigint
                          FROM kp.stamp_clock WHERE id = 1),
                       (extract(epoch FROM clock_timestamp()) * 1000000)::bigint) + 1);

-- The advisory lock keys of stamp holders are stamps (microseconds since 1970, far above any
-- small key another part of the program would lock on); this is the least a key may be.
CREATE OR REPLACE FUNCTION kp.stamp_key_floor() RETURNS bigint
LANGUAGE sql IMMUTABLE AS $$ SELECT 946684800000000::bigint $$;  -- 2000-01-01

CREATE OR REPLACE FUNCTION kp.stamp_micros(stamp timestamptz) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT AS $$
    SELECT (extract(epoch FROM stamp) * 1000000)::bigint
$$;

CREATE OR REPLACE FUNCTION kp.next_stamp() RETURNS timestamptz
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, kp AS $$
DECLARE
    stamp bigint;
    wall bigint;
BEGIN
    -- The first stamp of a transaction (or of a subtransaction that rolled back its lock with
    -- its setting) announces the transaction as a stamp holder.
    IF current_setting('kp.stamp_holder', true) IS DISTINCT FROM 'on' THEN
        PERFORM pg_advisory_xact_lock_shared(
            (SELECT last_value FROM kp.stamp_seq));
        PERFORM set_config('kp.stamp_holder', 'on', true);
    END IF;
    stamp := nextval('kp.stamp_seq');
    wall := kp.stamp_micros(clock_timestamp());
    IF stamp < wall - 1000000 THEN
        -- Fallen behind the clock: one writer at a time moves the sequence up, and only while it
        -- is still behind. Values others take meanwhile lie just above this one, a second below
        -- the clock, so the move never lands on a stamp already given.
        IF pg_try_advisory_xact_lock(kp.stamp_key_floor() - 1) THEN
            IF (SELECT last_value FROM kp.stamp_seq) < wall - 1000000 THEN
                PERFORM setval('kp.stamp_seq', wall);
            END IF;
        END IF;
        stamp := nextval('kp.stamp_seq');
    END IF;
    RETURN timestamptz 'epoch' + stamp * interval '1 microsecond';
END
$$;

-- The stamp below which no row can still appear: rows stamped below it are committed or never
-- will be. A reader computes it in one statement and reads below it in a later one.
CREATE OR REPLACE FUNCTION kp.stamp_watermark() RETURNS timestamptz
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, kp AS $$
DECLARE
    given bigint;
    held bigint;
BEGIN
    -- The sequence first: a transaction that announces itself after the locks are read takes
    -- stamps above this.
    SELECT last_value INTO given FROM kp.stamp_seq;
    SELECT min(((l.classid::bigint) << 32) | l.objid::bigint) INTO held
      FROM pg_catalog.pg_locks l
     WHERE l.locktype = 'advisory' AND l.objsubid = 1 AND l.mode = 'ShareLock'
       AND l.granted
       AND l.database = (SELECT oid FROM pg_catalog.pg_database WHERE datname = current_database())
       AND ((l.classid::bigint) << 32) | l.objid::bigint >= kp.stamp_key_floor();
    RETURN timestamptz 'epoch' + least(given + 1, coalesce(held, given + 1))
        * interval '1 microsecond';
END
$$;

-- The clock row is no longer written; it stays as the record of the last stamp it gave. A
-- holder whose transaction idles would hold readers below its stamp (never writers); the
-- gateway's request transactions run in one round trip and never idle.

GRANT EXECUTE ON FUNCTION kp.next_stamp(), kp.stamp_watermark(), kp.stamp_micros(timestamptz),
    kp.stamp_key_floor() TO anon, authenticated;

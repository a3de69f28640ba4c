-- Stored files: the buckets and one row per object. The bytes live on disk in the gateway's
-- storage folder; the rows decide who may write an object, through the same row-level rules
-- as every table. An object's name begins with the id of the business it belongs to.

CREATE SCHEMA storage;
REVOKE ALL ON SCHEMA storage FROM PUBLIC;
GRANT USAGE ON SCHEMA storage TO anon, authenticated;

CREATE TABLE storage.buckets (
    id text PRIMARY KEY,
    public boolean NOT NULL,
    file_size_limit bigint NOT NULL,
    allowed_mime_types text[] NOT NULL
);
INSERT INTO storage.buckets VALUES
    ('business_logos', true, 5242880,
     ARRAY['image/jpeg', 'image/png', 'image/webp', 'image/heic', 'image/heif']),
    ('products', true, 5242880,
     ARRAY['image/jpeg', 'image/png', 'image/webp', 'image/heic', 'image/heif']);

CREATE TABLE storage.objects (
    bucket_id text NOT NULL REFERENCES storage.buckets (id),
    name text NOT NULL CHECK (char_length(name) BETWEEN 1 AND 512),
    owner text,
    content_type text NOT NULL,
    size bigint NOT NULL CHECK (size >= 0),
    cache_control text,
    etag text NOT NULL,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (bucket_id, name)
);

-- Who may write an object: a business's logo only its owner; product photos whoever may edit
-- the business's products (owner, admin, or a member with the product right).
CREATE FUNCTION kp.may_write_object(p_bucket text, p_name text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
    SELECT CASE p_bucket
        WHEN 'business_logos' THEN
            coalesce(kp.role_in(split_part(p_name, '/', 1)) = 'owner', false)
        WHEN 'products' THEN
            coalesce(kp.role_in(split_part(p_name, '/', 1)) IN ('owner', 'admin'), false)
            OR EXISTS (SELECT 1 FROM public.business_members m
                        WHERE m.business_id = split_part(p_name, '/', 1)
                          AND m.user_id = kp.uid() AND m.urun_yetkisi)
        ELSE false
    END
$$;
GRANT EXECUTE ON FUNCTION kp.may_write_object(text, text) TO anon, authenticated;

ALTER TABLE storage.objects ENABLE ROW LEVEL SECURITY;
ALTER TABLE storage.objects FORCE ROW LEVEL SECURITY;
GRANT SELECT ON storage.buckets TO anon, authenticated;
GRANT SELECT ON storage.objects TO anon, authenticated;
GRANT INSERT, UPDATE, DELETE ON storage.objects TO authenticated;

-- Every bucket here is public: anyone reads its objects by their address.
CREATE POLICY read_public ON storage.objects FOR SELECT TO anon, authenticated
    USING (EXISTS (SELECT 1 FROM storage.buckets b WHERE b.id = bucket_id AND b.public));
CREATE POLICY add_object ON storage.objects FOR INSERT TO authenticated
    WITH CHECK (kp.may_write_object(bucket_id, name) AND owner = kp.uid());
CREATE POLICY replace_object ON storage.objects FOR UPDATE TO authenticated
    USING (kp.may_write_object(bucket_id, name))
    WITH CHECK (kp.may_write_object(bucket_id, name) AND owner = kp.uid());
CREATE POLICY remove_object ON storage.objects FOR DELETE TO authenticated
    USING (kp.may_write_object(bucket_id, name));

-- The tables the app uploads, downloads and reads directly. Column names are the app's own;
-- money and quantities are numeric so that what a shop writes is what it reads back; every time
-- is timestamptz except a route visit's day, which the app keeps as local wall-clock time.
-- server_updated_at is the backend's own change stamp (set by a trigger, never by a caller).

CREATE TABLE businesses (
    id text PRIMARY KEY,
    user_id text NOT NULL,
    name text NOT NULL CHECK (char_length(name) BETWEEN 1 AND 100),
    description text,
    address text,
    phone text,
    email text,
    tax_number text,
    logo_url text,
    business_type text NOT NULL DEFAULT 'retail',
    business_mode text NOT NULL DEFAULT 'retail',
    currency text NOT NULL DEFAULT 'TRY',
    is_active boolean NOT NULL DEFAULT true,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    deleted_at timestamptz,
    server_updated_at timestamptz
);
CREATE INDEX businesses_user ON businesses (user_id);

CREATE TABLE business_members (
    id text PRIMARY KEY DEFAULT gen_random_uuid()::text,
    business_id text NOT NULL REFERENCES businesses (id) ON DELETE CASCADE,
    user_id text NOT NULL,
    role text NOT NULL DEFAULT 'staff' CHECK (role IN ('owner', 'admin', 'staff')),
    urun_yetkisi boolean NOT NULL DEFAULT false,
    rapor_yetkisi boolean NOT NULL DEFAULT false,
    created_at timestamptz NOT NULL DEFAULT now(),
    server_updated_at timestamptz,
    UNIQUE (business_id, user_id)
);
CREATE INDEX business_members_user ON business_members (user_id);

CREATE TABLE categories (
    id text PRIMARY KEY,
    user_id text NOT NULL,
    business_id text NOT NULL REFERENCES businesses (id),
    name text NOT NULL CHECK (char_length(name) <= 100),
    description text,
    color text,
    sort_order bigint NOT NULL DEFAULT 0,
    is_active boolean NOT NULL DEFAULT true,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    deleted_at timestamptz,
    server_updated_at timestamptz
);

CREATE TABLE products (
    id text PRIMARY KEY,
    user_id text NOT NULL,
    business_id text NOT NULL REFERENCES businesses (id),
    category_id text REFERENCES categories (id),
    name text NOT NULL CHECK (char_length(name) <= 200),
    description text,
    barcode text,
    sku text,
    purchase_price numeric NOT NULL DEFAULT 0,
    sale_price numeric NOT NULL,
    discount_price numeric,
    tax_rate numeric NOT NULL DEFAULT 18,
    stock_quantity numeric NOT NULL DEFAULT 0,
    min_stock_level numeric NOT NULL DEFAULT 0,
    unit text NOT NULL DEFAULT 'adet',
    units_per_box bigint NOT NULL DEFAULT 1,
    purchase_unit text NOT NULL DEFAULT 'adet',
    sale_unit text NOT NULL DEFAULT 'adet',
    image_url text,
    is_active boolean NOT NULL DEFAULT true,
    is_favorite boolean NOT NULL DEFAULT false,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    deleted_at timestamptz,
    server_updated_at timestamptz,
    UNIQUE (business_id, barcode, deleted_at),
    UNIQUE (business_id, sku, deleted_at)
);

CREATE TABLE customers (
    id text PRIMARY KEY,
    user_id text NOT NULL,
    business_id text NOT NULL REFERENCES businesses (id),
    name text NOT NULL CHECK (char_length(name) <= 200),
    phone text,
    email text,
    address text,
    tax_number text,
    tax_office text,
    company_name text,
    customer_type text NOT NULL DEFAULT 'individual',
    notes text,
    balance numeric NOT NULL DEFAULT 0,
    opening_balance numeric NOT NULL DEFAULT 0,
    share_token text UNIQUE,
    share_token_created_at timestamptz,
    visit_days text,
    route_order bigint NOT NULL DEFAULT 0,
    assigned_user_id text,
    latitude double precision,
    longitude double precision,
    is_active boolean NOT NULL DEFAULT true,
    is_favorite boolean NOT NULL DEFAULT false,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    deleted_at timestamptz,
    server_updated_at timestamptz
);

CREATE TABLE sales (
    id text PRIMARY KEY,
    user_id text NOT NULL,
    business_id text NOT NULL REFERENCES businesses (id),
    customer_id text REFERENCES customers (id),
    sale_number text NOT NULL,
    sale_type text NOT NULL,
    payment_method text NOT NULL DEFAULT 'cash',
    payment_status text NOT NULL DEFAULT 'completed',
    subtotal numeric NOT NULL DEFAULT 0,
    tax_amount numeric NOT NULL DEFAULT 0,
    discount_amount numeric NOT NULL DEFAULT 0,
    total_amount numeric NOT NULL,
    paid_amount numeric NOT NULL DEFAULT 0,
    notes text,
    image_url text,
    sale_date timestamptz NOT NULL DEFAULT now(),
    status text NOT NULL DEFAULT 'completed',
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    deleted_at timestamptz,
    server_updated_at timestamptz,
    UNIQUE (business_id, sale_number, deleted_at)
);

CREATE TABLE sale_items (
    id text PRIMARY KEY,
    user_id text NOT NULL,
    business_id text NOT NULL REFERENCES businesses (id),
    sale_id text NOT NULL REFERENCES sales (id),
    product_id text REFERENCES products (id),
    product_name text NOT NULL,
    product_barcode text,
    quantity numeric NOT NULL,
    unit text NOT NULL DEFAULT 'adet',
    unit_price numeric NOT NULL,
    discount_rate numeric NOT NULL DEFAULT 0,
    discount_amount numeric NOT NULL DEFAULT 0,
    tax_rate numeric NOT NULL DEFAULT 18,
    tax_amount numeric NOT NULL DEFAULT 0,
    total_amount numeric NOT NULL,
    notes text,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    deleted_at timestamptz,
    server_updated_at timestamptz
);

CREATE TABLE orders (
    id text PRIMARY KEY,
    user_id text NOT NULL,
    business_id text NOT NULL REFERENCES businesses (id),
    customer_id text NOT NULL REFERENCES customers (id),
    order_number text NOT NULL,
    status text NOT NULL DEFAULT 'draft',
    delivery_date timestamptz,
    discount_amount numeric NOT NULL DEFAULT 0,
    total_amount numeric NOT NULL DEFAULT 0,
    notes text,
    sale_id text REFERENCES sales (id),
    delivered_at timestamptz,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    deleted_at timestamptz,
    server_updated_at timestamptz,
    UNIQUE (business_id, order_number, deleted_at)
);

CREATE TABLE order_items (
    id text PRIMARY KEY,
    user_id text NOT NULL,
    business_id text NOT NULL REFERENCES businesses (id),
    order_id text NOT NULL REFERENCES orders (id),
    product_id text REFERENCES products (id),
    product_name text NOT NULL,
    quantity numeric NOT NULL,
    unit text NOT NULL DEFAULT 'adet',
    unit_price numeric NOT NULL,
    total_amount numeric NOT NULL,
    notes text,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    deleted_at timestamptz,
    server_updated_at timestamptz
);

CREATE TABLE reminders (
    id text PRIMARY KEY,
    user_id text NOT NULL,
    business_id text NOT NULL REFERENCES businesses (id),
    order_id text REFERENCES orders (id),
    customer_id text REFERENCES customers (id),
    title text NOT NULL,
    body text,
    remind_at timestamptz NOT NULL,
    repeat_rule text NOT NULL DEFAULT 'once',
    notification_id bigint NOT NULL,
    is_done boolean NOT NULL DEFAULT false,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    deleted_at timestamptz,
    server_updated_at timestamptz
);

CREATE TABLE van_days (
    id text PRIMARY KEY,
    user_id text NOT NULL,
    business_id text NOT NULL REFERENCES businesses (id),
    opened_at timestamptz NOT NULL,
    closed_at timestamptz,
    status text NOT NULL DEFAULT 'open',
    notes text,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    deleted_at timestamptz,
    server_updated_at timestamptz
);

CREATE TABLE van_movements (
    id text PRIMARY KEY,
    user_id text NOT NULL,
    business_id text NOT NULL REFERENCES businesses (id),
    van_day_id text NOT NULL REFERENCES van_days (id),
    product_id text REFERENCES products (id),
    product_name text NOT NULL,
    unit text NOT NULL DEFAULT 'adet',
    quantity numeric NOT NULL,
    type text NOT NULL,
    order_id text REFERENCES orders (id),
    notes text,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    deleted_at timestamptz,
    server_updated_at timestamptz
);

CREATE TABLE credits (
    id text PRIMARY KEY,
    user_id text NOT NULL,
    business_id text NOT NULL REFERENCES businesses (id),
    customer_id text NOT NULL REFERENCES customers (id),
    sale_id text REFERENCES sales (id),
    total_amount numeric NOT NULL,
    paid_amount numeric NOT NULL DEFAULT 0,
    description text,
    image_url text,
    due_date timestamptz,
    status text NOT NULL DEFAULT 'pending',
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    deleted_at timestamptz,
    server_updated_at timestamptz
);

CREATE TABLE payments (
    id text PRIMARY KEY,
    user_id text NOT NULL,
    business_id text NOT NULL REFERENCES businesses (id),
    credit_id text NOT NULL REFERENCES credits (id),
    amount numeric NOT NULL,
    payment_method text NOT NULL DEFAULT 'cash',
    payment_date timestamptz NOT NULL DEFAULT now(),
    notes text,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    deleted_at timestamptz,
    server_updated_at timestamptz
);

CREATE TABLE suppliers (
    id text PRIMARY KEY,
    user_id text NOT NULL,
    business_id text NOT NULL REFERENCES businesses (id),
    name text NOT NULL,
    phone text,
    email text,
    address text,
    tax_number text,
    notes text,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    deleted_at timestamptz,
    server_updated_at timestamptz
);

CREATE TABLE invoices (
    id text PRIMARY KEY,
    user_id text NOT NULL,
    business_id text NOT NULL REFERENCES businesses (id),
    supplier_id text REFERENCES suppliers (id),
    invoice_number text,
    invoice_type text NOT NULL,
    total_amount numeric NOT NULL DEFAULT 0,
    tax_amount numeric NOT NULL DEFAULT 0,
    invoice_date timestamptz NOT NULL DEFAULT now(),
    image_url text,
    notes text,
    status text NOT NULL DEFAULT 'completed',
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    deleted_at timestamptz,
    server_updated_at timestamptz
);

CREATE TABLE stock_movements (
    id text PRIMARY KEY,
    user_id text NOT NULL,
    business_id text NOT NULL REFERENCES businesses (id),
    product_id text NOT NULL REFERENCES products (id),
    invoice_id text REFERENCES invoices (id),
    movement_type text NOT NULL,
    quantity numeric NOT NULL,
    unit text NOT NULL DEFAULT 'adet',
    converted_quantity numeric NOT NULL,
    unit_price numeric,
    reference_type text,
    reference_id text,
    notes text,
    movement_date timestamptz NOT NULL DEFAULT now(),
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    deleted_at timestamptz,
    server_updated_at timestamptz
);

CREATE TABLE notes (
    id text PRIMARY KEY,
    user_id text NOT NULL,
    business_id text NOT NULL REFERENCES businesses (id),
    title text NOT NULL CHECK (char_length(title) <= 200),
    content text,
    color text NOT NULL DEFAULT '#FFFFFF',
    is_pinned boolean NOT NULL DEFAULT false,
    is_active boolean NOT NULL DEFAULT true,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    deleted_at timestamptz,
    server_updated_at timestamptz
);

CREATE TABLE ocr_corrections (
    id text PRIMARY KEY,
    user_id text NOT NULL,
    business_id text NOT NULL REFERENCES businesses (id),
    ocr_text text NOT NULL,
    ai_parsed text,
    user_corrected text NOT NULL,
    product_category text,
    usage_count bigint NOT NULL DEFAULT 1,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    deleted_at timestamptz,
    server_updated_at timestamptz,
    UNIQUE (business_id, ocr_text)
);

CREATE TABLE route_visits (
    id text PRIMARY KEY,
    user_id text NOT NULL,
    business_id text NOT NULL REFERENCES businesses (id),
    customer_id text NOT NULL REFERENCES customers (id),
    visit_date timestamp NOT NULL,
    outcome text NOT NULL,
    note text,
    order_id text,
    collected_amount numeric NOT NULL DEFAULT 0,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    deleted_at timestamptz,
    server_updated_at timestamptz,
    UNIQUE (business_id, customer_id, visit_date)
);

CREATE TABLE supplier_payments (
    id text PRIMARY KEY,
    user_id text NOT NULL,
    business_id text NOT NULL REFERENCES businesses (id),
    supplier_id text NOT NULL REFERENCES suppliers (id),
    amount numeric NOT NULL,
    entry_type text NOT NULL DEFAULT 'payment',
    payment_method text NOT NULL DEFAULT 'cash',
    receipt_number text,
    notes text,
    payment_date timestamptz NOT NULL DEFAULT now(),
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    deleted_at timestamptz,
    server_updated_at timestamptz
);

CREATE TABLE daily_incomes (
    id text PRIMARY KEY,
    user_id text NOT NULL,
    business_id text NOT NULL REFERENCES businesses (id),
    income_type text NOT NULL DEFAULT 'pos',
    amount numeric NOT NULL,
    description text,
    notes text,
    income_date timestamptz NOT NULL,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    deleted_at timestamptz,
    server_updated_at timestamptz,
    UNIQUE (business_id, income_type, income_date, deleted_at)
);

CREATE TABLE expenses (
    id text PRIMARY KEY,
    user_id text NOT NULL,
    business_id text NOT NULL REFERENCES businesses (id),
    amount numeric NOT NULL,
    category text NOT NULL,
    description text,
    expense_date timestamptz NOT NULL,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now(),
    deleted_at timestamptz,
    server_updated_at timestamptz
);

-- Downloaded paging reads every business table by (business_id, server_updated_at, id).
DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['categories', 'products', 'customers', 'sales', 'sale_items',
        'orders', 'order_items', 'reminders', 'van_days', 'van_movements', 'route_visits',
        'credits', 'payments', 'stock_movements', 'notes', 'suppliers', 'invoices',
        'ocr_corrections', 'supplier_payments', 'daily_incomes', 'expenses']
    LOOP
        EXECUTE format('CREATE INDEX %I ON %I (business_id, server_updated_at, id)',
                       t || '_paging', t);
    END LOOP;
END
$$;

-- Cash handed over by a field member to the owner; lives only here.
CREATE TABLE cash_handovers (
    id text PRIMARY KEY DEFAULT gen_random_uuid()::text,
    business_id text NOT NULL REFERENCES businesses (id),
    user_id text NOT NULL DEFAULT kp.uid(),
    amount numeric NOT NULL CHECK (amount > 0),
    for_date date NOT NULL,
    note text,
    confirmed_by text,
    confirmed_at timestamptz,
    rejected_at timestamptz,
    reject_note text,
    created_at timestamptz NOT NULL DEFAULT now(),
    server_updated_at timestamptz
);
CREATE INDEX cash_handovers_business ON cash_handovers (business_id, for_date);

-- Positions a field member shares with the business; insert only.
CREATE TABLE member_locations (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    business_id text NOT NULL REFERENCES businesses (id),
    user_id text NOT NULL DEFAULT kp.uid(),
    latitude double precision NOT NULL,
    longitude double precision NOT NULL,
    accuracy_m double precision,
    speed_kmh double precision,
    battery_pct integer,
    recorded_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX member_locations_member ON member_locations (business_id, user_id, recorded_at);

CREATE TABLE user_settings (
    id text PRIMARY KEY DEFAULT gen_random_uuid()::text,
    user_id text NOT NULL UNIQUE DEFAULT kp.uid(),
    selected_business_id text,
    home_features jsonb,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE profiles (
    id text PRIMARY KEY,
    display_name text CHECK (char_length(display_name) <= 100),
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now()
);

-- Invitation codes: the code is unique (a clash answers 23505 and the app draws another); the
-- backend fixes the lifetime.
CREATE TABLE business_invites (
    id text PRIMARY KEY DEFAULT gen_random_uuid()::text,
    business_id text NOT NULL REFERENCES businesses (id) ON DELETE CASCADE,
    code text NOT NULL UNIQUE CHECK (code ~ '^[A-Z0-9]{8}$'),
    role text NOT NULL DEFAULT 'staff' CHECK (role IN ('admin', 'staff')),
    created_by text NOT NULL DEFAULT kp.uid(),
    expires_at timestamptz NOT NULL DEFAULT now() + interval '7 days',
    used_at timestamptz,
    revoked_at timestamptz,
    created_at timestamptz NOT NULL DEFAULT now()
);

-- A join by code that waits for the owner's decision.
CREATE TABLE team_join_requests (
    id text PRIMARY KEY DEFAULT gen_random_uuid()::text,
    business_id text NOT NULL REFERENCES businesses (id) ON DELETE CASCADE,
    invite_id text REFERENCES business_invites (id) ON DELETE SET NULL,
    user_id text NOT NULL,
    role text NOT NULL DEFAULT 'staff' CHECK (role IN ('admin', 'staff')),
    dogrulama_kodu text NOT NULL,
    status text NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'approved', 'rejected')),
    created_at timestamptz NOT NULL DEFAULT now(),
    decided_at timestamptz,
    decided_by text
);
CREATE UNIQUE INDEX team_join_requests_open ON team_join_requests (business_id, user_id)
    WHERE status = 'pending';

-- Failed join attempts per user, for the attempt limit.
CREATE TABLE kp.join_attempts (
    user_id text NOT NULL,
    tried_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX join_attempts_user ON kp.join_attempts (user_id, tried_at);

-- Remote settings read by every client (update check, help videos).
CREATE TABLE uygulama_ayarlari (
    anahtar text PRIMARY KEY,
    deger text
);

-- What the clients report: error batches, platforms, push tokens, feedback, deletion reasons.
CREATE TABLE kp.error_reports (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    user_id text,
    entry jsonb NOT NULL,
    received_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE kp.platform_records (
    user_id text NOT NULL,
    platform text NOT NULL,
    app_version text,
    first_seen_at timestamptz NOT NULL DEFAULT now(),
    last_seen_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (user_id, platform)
);

CREATE TABLE kp.push_tokens (
    token text PRIMARY KEY,
    user_id text NOT NULL,
    platform text NOT NULL,
    updated_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE kp.feedback (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    user_id text NOT NULL,
    category text NOT NULL,
    message text NOT NULL,
    contact_back boolean NOT NULL DEFAULT false,
    business_id text,
    app_version text,
    platform text,
    created_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE kp.account_deletion_reasons (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    user_id text NOT NULL,
    reason text,
    details text,
    app_version text,
    created_at timestamptz NOT NULL DEFAULT now()
);

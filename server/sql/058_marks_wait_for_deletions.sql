-- A record that reaches the server while its customer's or product's deletion is being written
-- (both transactions open at once) was marked by neither: the record's insert read the parent
-- as it was before the deletion committed, and the deletion's marking of the unseen records
-- did not see the insert, not yet committed. The record stayed unmarked, and no computer, the
-- writing and the deleting one included, was asked about it.
--
-- The record's insert now locks its parent's row (FOR SHARE, which waits for a deletion being
-- written and makes a deletion wait for it) before it reads the parent's deletion in a
-- statement of its own, so whichever commits second sees the other: a deletion that commits
-- first is read by the insert, which marks the record; an insert that commits first is seen by
-- the deletion's marking of the records it did not name.

CREATE OR REPLACE FUNCTION kp.mark_deleted_customer() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
    NEW.parent_deleted_at := NULL;
    IF NEW.customer_id IS NOT NULL AND NEW.deleted_at IS NULL
       AND NEW.status IS DISTINCT FROM 'cancelled' THEN
        PERFORM 1 FROM public.customers c WHERE c.id = NEW.customer_id FOR SHARE;
        SELECT c.deleted_at INTO NEW.parent_deleted_at
          FROM public.customers c WHERE c.id = NEW.customer_id;
    END IF;
    RETURN NEW;
END
$$;

-- The deletion a new live record meets, whatever the writer sent in the column.
CREATE OR REPLACE FUNCTION kp.mark_deleted_product() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, kp AS $$
BEGIN
    NEW.parent_deleted_at := NULL;
    IF NEW.product_id IS NULL OR NEW.deleted_at IS NOT NULL THEN
        RETURN NEW;
    END IF;
    -- Each branch names only its own table's columns.
    IF TG_TABLE_NAME = 'sale_items' THEN
        IF NOT kp.line_is_open(NEW.sale_id, NULL) THEN
            RETURN NEW;
        END IF;
    ELSIF TG_TABLE_NAME = 'order_items' THEN
        IF NOT kp.line_is_open(NULL, NEW.order_id) THEN
            RETURN NEW;
        END IF;
    ELSIF NOT kp.movement_is_own_record(NEW.id, NEW.product_id, NEW.reference_type) THEN
        RETURN NEW;
    END IF;
    PERFORM 1 FROM public.products p WHERE p.id = NEW.product_id FOR SHARE;
    -- A record from the computer that deleted the product was written knowing of it (a sale
    -- made before the deletion on that computer reaches the server after it, as products go
    -- up first): nothing to ask.
    SELECT p.deleted_at INTO NEW.parent_deleted_at
      FROM public.products p
     WHERE p.id = NEW.product_id
       AND (NEW.device_id IS NULL
            OR coalesce(p.deleted_device, p.device_id) IS DISTINCT FROM NEW.device_id);
    RETURN NEW;
END
$$;

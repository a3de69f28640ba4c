-- A customer's balance is rebuilt from its sales after every sale written
-- (kp.refresh_customer_balances through kp.customer_balance, twice per row). Without an index on
-- the sale's customer each rebuild read every sale in the database, so a write cost grew with
-- the whole ledger: a shop's 100,000 sales took many minutes to upload, the later batches several
-- seconds each. With it a rebuild reads only the customer's own sales.
CREATE INDEX IF NOT EXISTS sales_customer_id_idx ON sales (customer_id);

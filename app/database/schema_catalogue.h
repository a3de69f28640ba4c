/*
 * Holds the database schema as preprocessor lists that generate code only where another file
 * expands them. A column list takes the name of a macro X and calls it once per column, with no
 * separator between calls, so X has to bring its own punctuation. Fragments for shared columns
 * nest inside the table lists and pass X on. Each entry has five parts, and the last holds exactly
 * one rule: no default, a default, a length limit or a reference. Each reference names a
 * lower-numbered table, so creating tables in number order finds every parent in place.
 */
#pragma once

// The column catalogue: the 26 tables of the ledger, schema version 25, each column named once.
// The table descriptors and CREATE statements (table_info.h), the row records and the
// partial-write records (rows/) are all generated from these lists; record_macros.h explains
// the entry format. Column order is binding: it is the file format, the order of the record
// fields, of the JSON maps and of the text forms.
//
// Per table: KP_<TABLE>_NAME, KP_<TABLE>_COLUMNS(X), KP_<TABLE>_UNIQUE (unique-key column
// sets, in order) and KP_<TABLE>_INDEXES (its CREATE INDEX statements, in entity order).
// Every table's primary key is (id).

#include "database/column_def.h"

// clang-format off
// ---- columns that many tables share ----

#define KP_COL_ID(X) X(Req, Text, id, "id", noDefault())
// Throughout this catalogue a Req entry has a non-null type and no default, so an insert must
// supply it, while an Opt entry has either a default or a nullable type (suffix N). The catalogue
// has no table of users, so the owner is stored without a reference.
#define KP_COL_USER_ID(X) X(Req, Text, userId, "user_id", noDefault())
// The referenced business has to exist before a row can point at it. A table that must hold a
// business id without that tie writes its own entry, as sync_conflicts does.
#define KP_COL_BUSINESS_ID(X) X(Req, Text, businessId, "business_id", references("businesses"))
// An insert that leaves version absent stores 1. The default plays no part in updates: one that
// writes the SQL expression "version" + 1 turns 1 into 2, and one that leaves the field absent
// keeps 1.
#define KP_COL_VERSION(X) X(Opt, Int, version, "version", defaultTo(1))
// Null until a writer stores a server time, so code that compares it must handle a row without
// one.
#define KP_COL_SERVER_UPDATED_AT(X) X(Opt, TimeN, serverUpdatedAt, "server_updated_at", noDefault())
// Kept apart from server_updated_at, with no default either: a row inserted without it holds null,
// not the time of the insert.
#define KP_COL_LAST_SYNCED_AT(X) X(Opt, TimeN, lastSyncedAt, "last_synced_at", noDefault())
// needs_sync defaults to true where a new row must be uploaded without the writer saying so.
#define KP_COL_NEEDS_SYNC(X, pending) X(Opt, Bool, needsSync, "needs_sync", defaultTo(pending))
// Filled with the current time when the insert leaves it absent. A writer that copies a row from
// elsewhere has to pass the original time, or the copy gets the time of the insert.
#define KP_COL_CREATED_AT(X) X(Opt, Time, createdAt, "created_at", defaultNow())
// The default acts on insert only. An update that leaves updatedAt absent keeps the old time, so
// the writer has to set it for the change to show.
#define KP_COL_UPDATED_AT(X) X(Opt, Time, updatedAt, "updated_at", defaultNow())
// Nullable, unlike the two dates above: a row inserted without it carries no deletion time.
// Marking a row deleted keeps it in the table, so queries for live rows have to filter on this
// column.
#define KP_COL_DELETED_AT(X) X(Opt, TimeN, deletedAt, "deleted_at", noDefault())

/// id, user_id, business_id: the head of every business table.
#define KP_OWNED_HEAD(X) KP_COL_ID(X) KP_COL_USER_ID(X) KP_COL_BUSINESS_ID(X)

/// The seven sync and bookkeeping columns in their usual order.
#define KP_SYNC_COLUMNS(X, pending)                                                                \
    KP_COL_VERSION(X)                                                                              \
    KP_COL_SERVER_UPDATED_AT(X)                                                                    \
    KP_COL_LAST_SYNCED_AT(X)                                                                       \
    KP_COL_NEEDS_SYNC(X, pending)                                                                  \
    KP_COL_CREATED_AT(X)                                                                           \
    KP_COL_UPDATED_AT(X)                                                                           \
    KP_COL_DELETED_AT(X)

// ---- 0: businesses ----
#define KP_BUSINESSES_NAME "businesses"
// This table is the target of the business_id references, so it has no business_id of its own and
// cannot use KP_OWNED_HEAD. Its tail is spelled out as well, because last_synced_at comes before
// version here: columns 14, 15 and 16 are last_synced_at, version and server_updated_at, where
// KP_SYNC_COLUMNS would give version, server_updated_at and last_synced_at. Keep notes on single
// columns above the list: a // comment inside it would run through the backslash and swallow the
// entries below.
#define KP_BUSINESSES_COLUMNS(X)                                                                   \
    KP_COL_ID(X)                                                                                   \
    KP_COL_USER_ID(X)                                                                              \
    X(Req, Text, name, "name", lengthUpTo(100))                                                    \
    X(Opt, TextN, description, "description", noDefault())                                         \
    X(Opt, TextN, address, "address", noDefault())                                                 \
    X(Opt, TextN, phone, "phone", noDefault())                                                     \
    X(Opt, TextN, email, "email", noDefault())                                                     \
    X(Opt, TextN, taxNumber, "tax_number", noDefault())                                            \
    X(Opt, TextN, logoUrl, "logo_url", noDefault())                                                \
    X(Opt, Text, businessType, "business_type", defaultTo("retail"))                               \
    X(Opt, Text, businessMode, "business_mode", defaultTo("retail"))                               \
    X(Opt, Text, currency, "currency", defaultTo("TRY"))                                           \
    X(Opt, Bool, isActive, "is_active", defaultTo(true))                                           \
    KP_COL_LAST_SYNCED_AT(X)                                                                       \
    KP_COL_VERSION(X)                                                                              \
    KP_COL_SERVER_UPDATED_AT(X)                                                                    \
    KP_COL_NEEDS_SYNC(X, false)                                                                    \
    KP_COL_CREATED_AT(X)                                                                           \
    KP_COL_UPDATED_AT(X)                                                                           \
    KP_COL_DELETED_AT(X)
#define KP_BUSINESSES_UNIQUE {{"user_id", "name", "deleted_at"}}
// A table without extra indexes still defines the macro, as an empty list, so that every table
// offers the same four names to the code that expands them.
#define KP_BUSINESSES_INDEXES {}

// ---- 1: business_members ----
#define KP_BUSINESS_MEMBERS_NAME "business_members"
// The head is written out because business_id precedes user_id here, the reverse of KP_OWNED_HEAD.
// Both permissions default to false, but role defaults to "owner", so code that adds anyone else
// has to set the role itself. There is no deleted_at and no sync column: a membership ends by
// removing its row, not by marking it.
#define KP_BUSINESS_MEMBERS_COLUMNS(X)                                                             \
    KP_COL_ID(X)                                                                                   \
    KP_COL_BUSINESS_ID(X)                                                                          \
    KP_COL_USER_ID(X)                                                                              \
    X(Opt, Text, role, "role", defaultTo("owner"))                                                 \
    X(Opt, Bool, urunYetkisi, "urun_yetkisi", defaultTo(false))                                    \
    X(Opt, Bool, raporYetkisi, "rapor_yetkisi", defaultTo(false))                                  \
    KP_COL_CREATED_AT(X)
// The outer braces hold the keys and the inner braces the columns of one key, so this is a single
// key of two columns. A user can belong to several businesses but only once to each; a change of
// role has to update the existing row.
#define KP_BUSINESS_MEMBERS_UNIQUE {{"business_id", "user_id"}}
#define KP_BUSINESS_MEMBERS_INDEXES {}

// ---- 2: categories ----
#define KP_CATEGORIES_NAME "categories"
// Categories inserted without a sort_order all hold 0, so a list sorted by that column alone
// leaves their order among themselves open; a second sort key settles it.
#define KP_CATEGORIES_COLUMNS(X)                                                                   \
    KP_OWNED_HEAD(X)                                                                               \
    X(Req, Text, name, "name", lengthUpTo(100))                                                    \
    X(Opt, TextN, description, "description", noDefault())                                         \
    X(Opt, TextN, color, "color", noDefault())                                                     \
    X(Opt, Int, sortOrder, "sort_order", defaultTo(0))                                             \
    X(Opt, Bool, isActive, "is_active", defaultTo(true))                                           \
    KP_SYNC_COLUMNS(X, false)
// Nothing here stops two categories of one business from sharing a name; code that looks one up by
// name has to expect several rows.
#define KP_CATEGORIES_UNIQUE {}
// Index statements are plain text that the compiler does not check against the column list, so
// renaming a column means changing both. They carry no IF NOT EXISTS, so running one again on a
// database that already has the index fails.
#define KP_CATEGORIES_INDEXES {"CREATE INDEX idx_categories_business ON categories (business_id)"}

// ---- 3: products ----
#define KP_PRODUCTS_NAME "products"
// Only name and sale_price must be supplied beyond the head. A null discount_price means that none
// is set, which differs from a stored 0.0, so test for null and not for zero. The three unit
// columns default separately: setting unit to another value leaves purchase_unit and sale_unit at
// "adet" unless they are written too. With units_per_box left at 1, multiplying or dividing by it
// changes nothing.
#define KP_PRODUCTS_COLUMNS(X)                                                                     \
    KP_OWNED_HEAD(X)                                                                               \
    X(Opt, TextN, categoryId, "category_id", references("categories"))                             \
    X(Req, Text, name, "name", lengthUpTo(200))                                                    \
    X(Opt, TextN, description, "description", noDefault())                                         \
    X(Opt, TextN, barcode, "barcode", noDefault())                                                 \
    X(Opt, TextN, sku, "sku", noDefault())                                                         \
    X(Opt, Real, purchasePrice, "purchase_price", defaultTo(0.0))                                  \
    X(Req, Real, salePrice, "sale_price", noDefault())                                             \
    X(Opt, RealN, discountPrice, "discount_price", noDefault())                                    \
    X(Opt, Real, taxRate, "tax_rate", defaultTo(18.0))                                             \
    X(Opt, Real, stockQuantity, "stock_quantity", defaultTo(0.0))                                  \
    X(Opt, Real, minStockLevel, "min_stock_level", defaultTo(0.0))                                 \
    X(Opt, Text, unit, "unit", defaultTo("adet"))                                                  \
    X(Opt, Int, unitsPerBox, "units_per_box", defaultTo(1))                                        \
    X(Opt, Text, purchaseUnit, "purchase_unit", defaultTo("adet"))                                 \
    X(Opt, Text, saleUnit, "sale_unit", defaultTo("adet"))                                         \
    X(Opt, TextN, imageUrl, "image_url", noDefault())                                              \
    X(Opt, Bool, isActive, "is_active", defaultTo(true))                                           \
    X(Opt, Bool, isFavorite, "is_favorite", defaultTo(false))                                      \
    KP_SYNC_COLUMNS(X, false)
#define KP_PRODUCTS_UNIQUE \
    {{"business_id", "barcode", "deleted_at"}, {"business_id", "sku", "deleted_at"}}
// The list expands to braces with commas between its statements. Braces do not shield commas from
// the preprocessor, so a macro that receives this expansion and passes it on needs variadic
// parameters, or it sees four arguments here instead of one.
#define KP_PRODUCTS_INDEXES \
    {"CREATE INDEX idx_products_business ON products (business_id)", \
     "CREATE INDEX idx_products_barcode ON products (barcode)", \
     "CREATE INDEX idx_products_category ON products (category_id)", \
     "CREATE INDEX idx_products_name ON products (name)"}

// ---- 4: customers ----
#define KP_CUSTOMERS_NAME "customers"
#define KP_CUSTOMERS_COLUMNS(X)                                                                    \
    KP_OWNED_HEAD(X)                                                                               \
    X(Req, Text, name, "name", lengthUpTo(200))                                                    \
    X(Opt, TextN, phone, "phone", noDefault())                                                     \
    X(Opt, TextN, email, "email", noDefault())                                                     \
    X(Opt, TextN, address, "address", noDefault())                                                 \
    X(Opt, TextN, taxNumber, "tax_number", noDefault())                                            \
    X(Opt, TextN, taxOffice, "tax_office", noDefault())                                            \
    X(Opt, TextN, companyName, "company_name", noDefault())                                        \
    X(Opt, Text, customerType, "customer_type", defaultTo("individual"))                           \
    X(Opt, TextN, notes, "notes", noDefault())                                                     \
    X(Opt, Real, balance, "balance", defaultTo(0.0))                                               \
    X(Opt, Real, openingBalance, "opening_balance", defaultTo(0.0))                                \
    X(Opt, TextN, shareToken, "share_token", noDefault())                                          \
    X(Opt, TimeN, shareTokenCreatedAt, "share_token_created_at", noDefault())                      \
    X(Opt, TextN, visitDays, "visit_days", noDefault())                                            \
    X(Opt, Int, routeOrder, "route_order", defaultTo(0))                                           \
    X(Opt, TextN, assignedUserId, "assigned_user_id", noDefault())                                 \
    X(Opt, RealN, latitude, "latitude", noDefault())                                               \
    X(Opt, RealN, longitude, "longitude", noDefault())                                             \
    X(Opt, Bool, isActive, "is_active", defaultTo(true))                                           \
    X(Opt, Bool, isFavorite, "is_favorite", defaultTo(false))                                      \
    KP_SYNC_COLUMNS(X, false)
// Names and phone numbers may repeat within a business; only the id identifies a customer.
#define KP_CUSTOMERS_UNIQUE {}
// The name and phone indexes do not lead with business_id, so they find matches across all
// businesses in the file, and a query for one business still has to filter on it.
#define KP_CUSTOMERS_INDEXES \
    {"CREATE INDEX idx_customers_business ON customers (business_id)", \
     "CREATE INDEX idx_customers_name ON customers (name)", \
     "CREATE INDEX idx_customers_phone ON customers (phone)"}

// ---- 5: sales ----
#define KP_SALES_NAME "sales"
// The customer is optional, so a sale can stand without one and joins to customers must not drop
// such rows. The amounts are stored as given, not worked out from each other: an insert with only
// total_amount 150.0 among them leaves subtotal, tax_amount, discount_amount and paid_amount at
// 0.0. The same insert gets payment_method "cash" and payment_status "completed", so a credit sale
// has to write those itself. The status column is separate from payment_status, although both
// default to "completed".
#define KP_SALES_COLUMNS(X)                                                                        \
    KP_OWNED_HEAD(X)                                                                               \
    X(Opt, TextN, customerId, "customer_id", references("customers"))                              \
    X(Req, Text, saleNumber, "sale_number", noDefault())                                           \
    X(Req, Text, saleType, "sale_type", noDefault())                                               \
    X(Opt, Text, paymentMethod, "payment_method", defaultTo("cash"))                               \
    X(Opt, Text, paymentStatus, "payment_status", defaultTo("completed"))                          \
    X(Opt, Real, subtotal, "subtotal", defaultTo(0.0))                                             \
    X(Opt, Real, taxAmount, "tax_amount", defaultTo(0.0))                                          \
    X(Opt, Real, discountAmount, "discount_amount", defaultTo(0.0))                                \
    X(Req, Real, totalAmount, "total_amount", noDefault())                                         \
    X(Opt, Real, paidAmount, "paid_amount", defaultTo(0.0))                                        \
    X(Opt, TextN, notes, "notes", noDefault())                                                     \
    X(Opt, TextN, imageUrl, "image_url", noDefault())                                              \
    X(Opt, Time, saleDate, "sale_date", defaultNow())                                              \
    X(Opt, Text, status, "status", defaultTo("completed"))                                         \
    KP_SYNC_COLUMNS(X, false)
#define KP_SALES_UNIQUE {{"business_id", "sale_number", "deleted_at"}}
// The date index covers sale_date, the time of the sale, and not created_at. The two can differ,
// because sale_date can be written by the caller while created_at keeps its default.
#define KP_SALES_INDEXES \
    {"CREATE INDEX idx_sales_business ON sales (business_id)", \
     "CREATE INDEX idx_sales_customer ON sales (customer_id)", \
     "CREATE INDEX idx_sales_date ON sales (sale_date)", \
     "CREATE INDEX idx_sales_status ON sales (status)"}

// ---- 6: sale_items ----
#define KP_SALE_ITEMS_NAME "sale_items"
#define KP_SALE_ITEMS_COLUMNS(X)                                                                   \
    KP_OWNED_HEAD(X)                                                                               \
    X(Req, Text, saleId, "sale_id", references("sales"))                                           \
    X(Opt, TextN, productId, "product_id", references("products"))                                 \
    X(Req, Text, productName, "product_name", noDefault())                                         \
    X(Opt, TextN, productBarcode, "product_barcode", noDefault())                                  \
    X(Req, Real, quantity, "quantity", noDefault())                                                \
    X(Opt, Text, unit, "unit", defaultTo("adet"))                                                  \
    X(Req, Real, unitPrice, "unit_price", noDefault())                                             \
    X(Opt, Real, discountRate, "discount_rate", defaultTo(0.0))                                    \
    X(Opt, Real, discountAmount, "discount_amount", defaultTo(0.0))                                \
    X(Opt, Real, taxRate, "tax_rate", defaultTo(18.0))                                             \
    X(Opt, Real, taxAmount, "tax_amount", defaultTo(0.0))                                          \
    X(Req, Real, totalAmount, "total_amount", noDefault())                                         \
    X(Opt, TextN, notes, "notes", noDefault())                                                     \
    KP_SYNC_COLUMNS(X, false)
// The same product may appear on several lines of one sale, so totals per product have to add up
// the lines.
#define KP_SALE_ITEMS_UNIQUE {}
#define KP_SALE_ITEMS_INDEXES {}

// ---- 7: orders ----
#define KP_ORDERS_NAME "orders"
#define KP_ORDERS_COLUMNS(X)                                                                       \
    KP_OWNED_HEAD(X)                                                                               \
    X(Req, Text, customerId, "customer_id", references("customers"))                               \
    X(Req, Text, orderNumber, "order_number", noDefault())                                         \
    X(Opt, Text, status, "status", defaultTo("draft"))                                             \
    X(Opt, TimeN, deliveryDate, "delivery_date", noDefault())                                      \
    X(Opt, Real, discountAmount, "discount_amount", defaultTo(0.0))                                \
    X(Opt, Real, totalAmount, "total_amount", defaultTo(0.0))                                      \
    X(Opt, TextN, notes, "notes", noDefault())                                                     \
    X(Opt, TextN, saleId, "sale_id", references("sales"))                                          \
    X(Opt, TimeN, deliveredAt, "delivered_at", noDefault())                                        \
    KP_SYNC_COLUMNS(X, false)
#define KP_ORDERS_UNIQUE {{"business_id", "order_number", "deleted_at"}}
// The indexed date is delivery_date, which is null for orders without one; a range condition on it
// leaves those orders out.
#define KP_ORDERS_INDEXES \
    {"CREATE INDEX idx_orders_business ON orders (business_id)", \
     "CREATE INDEX idx_orders_customer ON orders (customer_id)", \
     "CREATE INDEX idx_orders_status ON orders (status)", \
     "CREATE INDEX idx_orders_delivery ON orders (delivery_date)"}

// ---- 8: order_items ----
#define KP_ORDER_ITEMS_NAME "order_items"
// A smaller set than sale_items: no barcode, discount or tax columns, so code that turns order
// lines into sale lines has to fill those from elsewhere or accept the sale_items defaults. As
// there, the product name is copied so that the line can do without its product. The total_amount
// is required even though quantity and unit_price are present, because the schema does not
// multiply them: 3.0 at 20.0 has to arrive with its 60.0.
#define KP_ORDER_ITEMS_COLUMNS(X)                                                                  \
    KP_OWNED_HEAD(X)                                                                               \
    X(Req, Text, orderId, "order_id", references("orders"))                                        \
    X(Opt, TextN, productId, "product_id", references("products"))                                 \
    X(Req, Text, productName, "product_name", noDefault())                                         \
    X(Req, Real, quantity, "quantity", noDefault())                                                \
    X(Opt, Text, unit, "unit", defaultTo("adet"))                                                  \
    X(Req, Real, unitPrice, "unit_price", noDefault())                                             \
    X(Req, Real, totalAmount, "total_amount", noDefault())                                         \
    X(Opt, TextN, notes, "notes", noDefault())                                                     \
    KP_SYNC_COLUMNS(X, false)
#define KP_ORDER_ITEMS_UNIQUE {}
// Supports reading all lines of one order. The lines have no position column, so a query that
// needs a steady order has to name its own sort key.
#define KP_ORDER_ITEMS_INDEXES {"CREATE INDEX idx_order_items_order ON order_items (order_id)"}

// ---- 9: reminders ----
#define KP_REMINDERS_NAME "reminders"
// The two references are independent and nullable, so a reminder may have an order, a customer,
// both or neither, and readers must handle each case. The remind_at and notification_id columns
// have no default: the writer chooses both before the insert. A reminder saved without a
// repeat_rule gets "once" and is_done false.
#define KP_REMINDERS_COLUMNS(X)                                                                    \
    KP_OWNED_HEAD(X)                                                                               \
    X(Opt, TextN, orderId, "order_id", references("orders"))                                       \
    X(Opt, TextN, customerId, "customer_id", references("customers"))                              \
    X(Req, Text, title, "title", noDefault())                                                      \
    X(Opt, TextN, body, "body", noDefault())                                                       \
    X(Req, Time, remindAt, "remind_at", noDefault())                                               \
    X(Opt, Text, repeatRule, "repeat_rule", defaultTo("once"))                                     \
    X(Req, Int, notificationId, "notification_id", noDefault())                                    \
    X(Opt, Bool, isDone, "is_done", defaultTo(false))                                              \
    KP_SYNC_COLUMNS(X, false)
// The table accepts two reminders with the same notification_id, so keeping those numbers distinct
// is up to the code that assigns them.
#define KP_REMINDERS_UNIQUE {}
// The index on remind_at lets the next reminders be read in time order without sorting the whole
// table.
#define KP_REMINDERS_INDEXES \
    {"CREATE INDEX idx_reminders_business ON reminders (business_id)", \
     "CREATE INDEX idx_reminders_time ON reminders (remind_at)"}

// ---- 10: van_days ----
#define KP_VAN_DAYS_NAME "van_days"
// The opening time has no default, unlike sale_date or created_at, so the caller has to pass it
// even when it is the present moment. A new day is "open" with a null closed_at. Nothing ties the
// two columns together: closing a day means writing both, or readers that test one will disagree
// with readers that test the other.
#define KP_VAN_DAYS_COLUMNS(X)                                                                     \
    KP_OWNED_HEAD(X)                                                                               \
    X(Req, Time, openedAt, "opened_at", noDefault())                                               \
    X(Opt, TimeN, closedAt, "closed_at", noDefault())                                              \
    X(Opt, Text, status, "status", defaultTo("open"))                                              \
    X(Opt, TextN, notes, "notes", noDefault())                                                     \
    KP_SYNC_COLUMNS(X, false)
// The table itself admits several open days for one business; a limit of one would have to be kept
// by the writer.
#define KP_VAN_DAYS_UNIQUE {}
#define KP_VAN_DAYS_INDEXES {"CREATE INDEX idx_van_days_business ON van_days (business_id)"}

// ---- 11: van_movements ----
#define KP_VAN_MOVEMENTS_NAME "van_movements"
// A movement belongs to exactly one van day, while its product and order are optional; the copied
// product_name keeps it readable without the product. Type has no default, so every insert says
// what kind of movement it is. The unit falls back to "adet" and not to the product's own unit, so
// a writer that counts in anything else has to pass it.
#define KP_VAN_MOVEMENTS_COLUMNS(X)                                                                \
    KP_OWNED_HEAD(X)                                                                               \
    X(Req, Text, vanDayId, "van_day_id", references("van_days"))                                   \
    X(Opt, TextN, productId, "product_id", references("products"))                                 \
    X(Req, Text, productName, "product_name", noDefault())                                         \
    X(Opt, Text, unit, "unit", defaultTo("adet"))                                                  \
    X(Req, Real, quantity, "quantity", noDefault())                                                \
    X(Req, Text, type, "type", noDefault())                                                        \
    X(Opt, TextN, orderId, "order_id", references("orders"))                                       \
    X(Opt, TextN, notes, "notes", noDefault())                                                     \
    KP_SYNC_COLUMNS(X, false)
#define KP_VAN_MOVEMENTS_UNIQUE {}
// The first index serves the common step from a van day to its movements; the day's own row is
// found by its primary key.
#define KP_VAN_MOVEMENTS_INDEXES \
    {"CREATE INDEX idx_van_movements_day ON van_movements (van_day_id)", \
     "CREATE INDEX idx_van_movements_business ON van_movements (business_id)"}

// ---- 12: credits ----
#define KP_CREDITS_NAME "credits"
// A credit needs a customer but not a sale, so a debt can be entered on its own. There is no
// column for the amount still owed: with total_amount 200.0 and paid_amount 50.0 a reader has to
// work out 150.0. The catalogue does not link paid_amount or status to the rows in payments
// either, so code that wants them to follow a payment has to write them, best in the same
// transaction.
#define KP_CREDITS_COLUMNS(X)                                                                      \
    KP_OWNED_HEAD(X)                                                                               \
    X(Req, Text, customerId, "customer_id", references("customers"))                               \
    X(Opt, TextN, saleId, "sale_id", references("sales"))                                          \
    X(Req, Real, totalAmount, "total_amount", noDefault())                                         \
    X(Opt, Real, paidAmount, "paid_amount", defaultTo(0.0))                                        \
    X(Opt, TextN, description, "description", noDefault())                                         \
    X(Opt, TextN, imageUrl, "image_url", noDefault())                                              \
    X(Opt, TimeN, dueDate, "due_date", noDefault())                                                \
    X(Opt, Text, status, "status", defaultTo("pending"))                                           \
    KP_SYNC_COLUMNS(X, false)
// One sale may have several credits as far as the table is concerned, so a lookup by sale_id must
// be ready for more than one row.
#define KP_CREDITS_UNIQUE {}
#define KP_CREDITS_INDEXES \
    {"CREATE INDEX idx_credits_business ON credits (business_id)", \
     "CREATE INDEX idx_credits_customer ON credits (customer_id)", \
     "CREATE INDEX idx_credits_sale ON credits (sale_id)", \
     "CREATE INDEX idx_credits_status ON credits (status)"}

// ---- 13: payments ----
#define KP_PAYMENTS_NAME "payments"
// A payment names its credit and nothing else: the customer is reached through
// credits.customer_id, and the sale, if there is one, through credits.sale_id. The amount is
// required, while the method falls back to "cash" and the date to the time of the insert, so a
// payment entered late has to pass its real date.
#define KP_PAYMENTS_COLUMNS(X)                                                                     \
    KP_OWNED_HEAD(X)                                                                               \
    X(Req, Text, creditId, "credit_id", references("credits"))                                     \
    X(Req, Real, amount, "amount", noDefault())                                                    \
    X(Opt, Text, paymentMethod, "payment_method", defaultTo("cash"))                               \
    X(Opt, Time, paymentDate, "payment_date", defaultNow())                                        \
    X(Opt, TextN, notes, "notes", noDefault())                                                     \
    KP_SYNC_COLUMNS(X, false)
#define KP_PAYMENTS_UNIQUE {}
// There is no index on business_id here, unlike in most of the synced tables; the two lookups
// served are by credit and by date.
#define KP_PAYMENTS_INDEXES \
    {"CREATE INDEX idx_payments_credit ON payments (credit_id)", \
     "CREATE INDEX idx_payments_date ON payments (payment_date)"}

// ---- 14: suppliers (dates before the sync columns) ----
#define KP_SUPPLIERS_NAME "suppliers"
// KP_SYNC_COLUMNS cannot replace the tail, because it would change the positions of the columns:
// created_at is column 10 here, where the shared list would put version. A supplier's name has no
// length limit, unlike a customer's, which is held to 200.
#define KP_SUPPLIERS_COLUMNS(X)                                                                    \
    KP_OWNED_HEAD(X)                                                                               \
    X(Req, Text, name, "name", noDefault())                                                        \
    X(Opt, TextN, phone, "phone", noDefault())                                                     \
    X(Opt, TextN, email, "email", noDefault())                                                     \
    X(Opt, TextN, address, "address", noDefault())                                                 \
    X(Opt, TextN, taxNumber, "tax_number", noDefault())                                            \
    X(Opt, TextN, notes, "notes", noDefault())                                                     \
    KP_COL_CREATED_AT(X)                                                                           \
    KP_COL_UPDATED_AT(X)                                                                           \
    KP_COL_DELETED_AT(X)                                                                           \
    KP_COL_VERSION(X)                                                                              \
    KP_COL_SERVER_UPDATED_AT(X)                                                                    \
    KP_COL_LAST_SYNCED_AT(X)                                                                       \
    KP_COL_NEEDS_SYNC(X, false)
#define KP_SUPPLIERS_UNIQUE {}
#define KP_SUPPLIERS_INDEXES {}

// ---- 15: invoices (dates first; needs_sync before last_synced_at) ----
#define KP_INVOICES_NAME "invoices"
// The tail matches neither KP_SYNC_COLUMNS nor suppliers: needs_sync is column 18 and
// last_synced_at column 19. Swapping them to match another table would alter the file format, the
// JSON maps and the text forms at once. Both the supplier and the invoice number are optional, but
// invoice_type must be given. The total defaults to 0.0, so an invoice can be stored before its
// amount is known.
#define KP_INVOICES_COLUMNS(X)                                                                     \
    KP_OWNED_HEAD(X)                                                                               \
    X(Opt, TextN, supplierId, "supplier_id", references("suppliers"))                              \
    X(Opt, TextN, invoiceNumber, "invoice_number", noDefault())                                    \
    X(Req, Text, invoiceType, "invoice_type", noDefault())                                         \
    X(Opt, Real, totalAmount, "total_amount", defaultTo(0.0))                                      \
    X(Opt, Real, taxAmount, "tax_amount", defaultTo(0.0))                                          \
    X(Opt, Time, invoiceDate, "invoice_date", defaultNow())                                        \
    X(Opt, TextN, imageUrl, "image_url", noDefault())                                              \
    X(Opt, TextN, notes, "notes", noDefault())                                                     \
    X(Opt, Text, status, "status", defaultTo("completed"))                                         \
    KP_COL_CREATED_AT(X)                                                                           \
    KP_COL_UPDATED_AT(X)                                                                           \
    KP_COL_DELETED_AT(X)                                                                           \
    KP_COL_VERSION(X)                                                                              \
    KP_COL_SERVER_UPDATED_AT(X)                                                                    \
    KP_COL_NEEDS_SYNC(X, false)                                                                    \
    KP_COL_LAST_SYNCED_AT(X)
// Since invoice_number may be null and may repeat, it cannot serve as a key for finding one
// invoice.
#define KP_INVOICES_UNIQUE {}
#define KP_INVOICES_INDEXES {}

// ---- 16: stock_movements ----
#define KP_STOCK_MOVEMENTS_NAME "stock_movements"
// The product is required and no copy of its name is kept, so a name for display comes from
// products. Both quantity and converted_quantity must be supplied: the schema does no conversion,
// and a movement that needs none still has to write the second figure. A null unit_price means
// that no price was recorded, which differs from a price of 0.0. The reference_type and
// reference_id columns are plain text with no foreign key, so the database does not check that the
// row they name exists.
#define KP_STOCK_MOVEMENTS_COLUMNS(X)                                                              \
    KP_OWNED_HEAD(X)                                                                               \
    X(Req, Text, productId, "product_id", references("products"))                                  \
    X(Opt, TextN, invoiceId, "invoice_id", references("invoices"))                                 \
    X(Req, Text, movementType, "movement_type", noDefault())                                       \
    X(Req, Real, quantity, "quantity", noDefault())                                                \
    X(Opt, Text, unit, "unit", defaultTo("adet"))                                                  \
    X(Req, Real, convertedQuantity, "converted_quantity", noDefault())                             \
    X(Opt, RealN, unitPrice, "unit_price", noDefault())                                            \
    X(Opt, TextN, referenceType, "reference_type", noDefault())                                    \
    X(Opt, TextN, referenceId, "reference_id", noDefault())                                        \
    X(Opt, TextN, notes, "notes", noDefault())                                                     \
    X(Opt, Time, movementDate, "movement_date", defaultNow())                                      \
    KP_SYNC_COLUMNS(X, false)
#define KP_STOCK_MOVEMENTS_UNIQUE {}
// These names begin with idx_stock and not with the full table name. Keep every index name in the
// catalogue distinct, since index names can share one space across tables.
#define KP_STOCK_MOVEMENTS_INDEXES \
    {"CREATE INDEX idx_stock_business ON stock_movements (business_id)", \
     "CREATE INDEX idx_stock_product ON stock_movements (product_id)", \
     "CREATE INDEX idx_stock_type ON stock_movements (movement_type)", \
     "CREATE INDEX idx_stock_date ON stock_movements (movement_date)"}

// ---- 17: notes (needs_sync before last_synced_at; a new note waits for upload) ----
#define KP_NOTES_NAME "notes"
// Passing true to KP_COL_NEEDS_SYNC is what marks a new note for upload when the writer leaves the
// field absent. A note stored from server data therefore has to write false explicitly, or it
// counts as pending again. Apart from that flag, only the order of needs_sync (column 11) and
// last_synced_at (column 12) differs from KP_SYNC_COLUMNS.
#define KP_NOTES_COLUMNS(X)                                                                        \
    KP_OWNED_HEAD(X)                                                                               \
    X(Req, Text, title, "title", lengthUpTo(200))                                                  \
    X(Opt, TextN, content, "content", noDefault())                                                 \
    X(Opt, Text, color, "color", defaultTo("#FFFFFF"))                                             \
    X(Opt, Bool, isPinned, "is_pinned", defaultTo(false))                                          \
    X(Opt, Bool, isActive, "is_active", defaultTo(true))                                           \
    KP_COL_VERSION(X)                                                                              \
    KP_COL_SERVER_UPDATED_AT(X)                                                                    \
    KP_COL_NEEDS_SYNC(X, true)                                                                     \
    KP_COL_LAST_SYNCED_AT(X)                                                                       \
    KP_COL_CREATED_AT(X)                                                                           \
    KP_COL_UPDATED_AT(X)                                                                           \
    KP_COL_DELETED_AT(X)
#define KP_NOTES_UNIQUE {}
// Because is_pinned has just two values, its index narrows a search only when one of them is rare.
#define KP_NOTES_INDEXES \
    {"CREATE INDEX idx_notes_business ON notes (business_id)", \
     "CREATE INDEX idx_notes_pinned ON notes (is_pinned)"}

// ---- 18: ocr_corrections ----
#define KP_OCR_CORRECTIONS_NAME "ocr_corrections"
// The raw text and the user's correction are both required, while the parsed form may be missing.
// A first insert without usage_count stores 1, so that insert already counts as one use; starting
// from 0 would need the writer to say so.
#define KP_OCR_CORRECTIONS_COLUMNS(X)                                                              \
    KP_OWNED_HEAD(X)                                                                               \
    X(Req, Text, ocrText, "ocr_text", noDefault())                                                 \
    X(Opt, TextN, aiParsed, "ai_parsed", noDefault())                                              \
    X(Req, Text, userCorrected, "user_corrected", noDefault())                                     \
    X(Opt, TextN, productCategory, "product_category", noDefault())                                \
    X(Opt, Int, usageCount, "usage_count", defaultTo(1))                                           \
    KP_SYNC_COLUMNS(X, false)
// A text can be held once per business, so meeting it again means updating the row, for instance
// raising usage_count from 1 to 2, and not inserting. The key leaves out deleted_at, so a row
// marked deleted still occupies its text and has to be revived or removed first.
#define KP_OCR_CORRECTIONS_UNIQUE {{"business_id", "ocr_text"}}
// The unique key leads with business_id, so a search by text alone cannot use it well; the index
// on ocr_text covers that case.
#define KP_OCR_CORRECTIONS_INDEXES \
    {"CREATE INDEX idx_ocr_business ON ocr_corrections (business_id)", \
     "CREATE INDEX idx_ocr_text ON ocr_corrections (ocr_text)"}

// ---- 19: sync_conflicts (business_id without a reference; never synced) ----
#define KP_SYNC_CONFLICTS_NAME "sync_conflicts"
// The field is called conflictTableName but the column is table_name: C++ code uses the first, SQL
// the second. Both versions of the record are kept whole as text, so the local one can still be
// read after being overwritten. The two version numbers have no default of 1 as KP_COL_VERSION
// has, so the writer must record the real ones. A new conflict starts with a null resolution and
// resolved_at, which are independent columns.
#define KP_SYNC_CONFLICTS_COLUMNS(X)                                                               \
    KP_COL_ID(X)                                                                                   \
    X(Req, Text, businessId, "business_id", noDefault())                                           \
    X(Req, Text, conflictTableName, "table_name", noDefault())                                     \
    X(Req, Text, recordId, "record_id", noDefault())                                               \
    X(Req, Text, localData, "local_data", noDefault())                                             \
    X(Req, Text, serverData, "server_data", noDefault())                                           \
    X(Req, Int, localVersion, "local_version", noDefault())                                        \
    X(Req, Int, serverVersion, "server_version", noDefault())                                      \
    X(Opt, TextN, resolution, "resolution", noDefault())                                           \
    X(Opt, TimeN, resolvedAt, "resolved_at", noDefault())                                          \
    KP_COL_CREATED_AT(X)
// A record can conflict more than once and each conflict keeps its own row, so readers that want
// the latest one have to sort by created_at.
#define KP_SYNC_CONFLICTS_UNIQUE {}
#define KP_SYNC_CONFLICTS_INDEXES {}

// ---- 20: sync_deletions (deleted_at is the time of the deletion: not null, defaults to now) ----
#define KP_SYNC_DELETIONS_NAME "sync_deletions"
// The table_name and record_id columns together say what was deleted. No reference is possible,
// because the id may belong to any table and its row may be gone. KP_COL_DELETED_AT does not fit
// here: it would make the time nullable and drop its default. There is no business_id, so
// deletions can be selected by user but not directly by business.
#define KP_SYNC_DELETIONS_COLUMNS(X)                                                               \
    KP_COL_ID(X)                                                                                   \
    KP_COL_USER_ID(X)                                                                              \
    X(Req, Text, tableNameValue, "table_name", noDefault())                                        \
    X(Req, Text, recordId, "record_id", noDefault())                                               \
    X(Opt, Time, deletedAt, "deleted_at", defaultNow())
// The same record may be listed twice, so code that works through the deletions has to cope with
// one that was already carried out.
#define KP_SYNC_DELETIONS_UNIQUE {}
#define KP_SYNC_DELETIONS_INDEXES {}

// ---- 21: route_visits (one visit per business, customer and day, deleted or not) ----
#define KP_ROUTE_VISITS_NAME "route_visits"
// Here order_id is plain text without a reference, unlike the order_id of reminders and
// van_movements, so it may name an order that is not in this database and a join must allow for no
// match. The outcome is required. The collected_amount column defaults to 0.0, so a visit without
// a collection needs no special value, and sums need no null handling.
#define KP_ROUTE_VISITS_COLUMNS(X)                                                                 \
    KP_OWNED_HEAD(X)                                                                               \
    X(Req, Text, customerId, "customer_id", references("customers"))                               \
    X(Req, Time, visitDate, "visit_date", noDefault())                                             \
    X(Req, Text, outcome, "outcome", noDefault())                                                  \
    X(Opt, TextN, note, "note", noDefault())                                                       \
    X(Opt, TextN, orderId, "order_id", noDefault())                                                \
    X(Opt, Real, collectedAmount, "collected_amount", defaultTo(0.0))                              \
    KP_SYNC_COLUMNS(X, false)
// The key compares the stored visit_date, which has the same Time type as created_at. It therefore
// limits visits to one a day only if writers reduce the date to one agreed time: 09:00 and 14:00
// on the same day are two different keys.
#define KP_ROUTE_VISITS_UNIQUE {{"business_id", "customer_id", "visit_date"}}
// The first index also serves queries by business alone, since business_id is its leading column;
// a separate business index would add nothing. Customer needs its own, being first in neither that
// index nor the unique key.
#define KP_ROUTE_VISITS_INDEXES \
    {"CREATE INDEX idx_route_visits_business_date ON route_visits (business_id, visit_date)", \
     "CREATE INDEX idx_route_visits_customer ON route_visits (customer_id)"}

// ---- 22: supplier_payments ----
#define KP_SUPPLIER_PAYMENTS_NAME "supplier_payments"
// Payments and debts share this table and are told apart by entry_type alone. An insert that
// leaves it absent is stored as "payment", so a debt has to name its type, and a sum over amount
// must look at entry_type before adding. New rows default to needs_sync true, so one that came
// from the server has to write false.
#define KP_SUPPLIER_PAYMENTS_COLUMNS(X)                                                            \
    KP_OWNED_HEAD(X)                                                                               \
    X(Req, Text, supplierId, "supplier_id", references("suppliers"))                               \
    X(Req, Real, amount, "amount", noDefault())                                                    \
    X(Opt, Text, entryType, "entry_type", defaultTo("payment"))                                    \
    X(Opt, Text, paymentMethod, "payment_method", defaultTo("cash"))                               \
    X(Opt, TextN, receiptNumber, "receipt_number", noDefault())                                    \
    X(Opt, TextN, notes, "notes", noDefault())                                                     \
    X(Opt, Time, paymentDate, "payment_date", defaultNow())                                        \
    KP_SYNC_COLUMNS(X, true)
#define KP_SUPPLIER_PAYMENTS_UNIQUE {}
// The date index covers payment_date, the day the entry counts for, which may be earlier than
// created_at for an entry made later.
#define KP_SUPPLIER_PAYMENTS_INDEXES \
    {"CREATE INDEX idx_supplier_payments_business ON supplier_payments (business_id)", \
     "CREATE INDEX idx_supplier_payments_supplier ON supplier_payments (supplier_id)", \
     "CREATE INDEX idx_supplier_payments_date ON supplier_payments (payment_date)"}

// ---- 23: daily_incomes ----
#define KP_DAILY_INCOMES_NAME "daily_incomes"
// The income_type falls back to "pos", so any other kind has to be named. The date has no default,
// in contrast to payment_date and sale_date: income is entered for a stated day, and a forgotten
// date should not turn into the time of the insert unnoticed. Rows wait for upload by default.
#define KP_DAILY_INCOMES_COLUMNS(X)                                                                \
    KP_OWNED_HEAD(X)                                                                               \
    X(Opt, Text, incomeType, "income_type", defaultTo("pos"))                                      \
    X(Req, Real, amount, "amount", noDefault())                                                    \
    X(Opt, TextN, description, "description", noDefault())                                         \
    X(Opt, TextN, notes, "notes", noDefault())                                                     \
    X(Req, Time, incomeDate, "income_date", noDefault())                                           \
    KP_SYNC_COLUMNS(X, true)
#define KP_DAILY_INCOMES_UNIQUE {{"business_id", "income_type", "income_date", "deleted_at"}}
// Each index covers one column, so a report for one business over a range of dates uses one of
// them and filters the rest of the rows itself.
#define KP_DAILY_INCOMES_INDEXES \
    {"CREATE INDEX idx_daily_income_business ON daily_incomes (business_id)", \
     "CREATE INDEX idx_daily_income_date ON daily_incomes (income_date)", \
     "CREATE INDEX idx_daily_income_type ON daily_incomes (income_type)"}

// ---- 24: expenses ----
#define KP_EXPENSES_NAME "expenses"
// The category is free text and has no connection with the categories table, which products refer
// to. Two spellings therefore form two groups in a report. As in daily_incomes, the date must be
// supplied and new rows wait for upload by default.
#define KP_EXPENSES_COLUMNS(X)                                                                     \
    KP_OWNED_HEAD(X)                                                                               \
    X(Req, Real, amount, "amount", noDefault())                                                    \
    X(Req, Text, category, "category", noDefault())                                                \
    X(Opt, TextN, description, "description", noDefault())                                         \
    X(Req, Time, expenseDate, "expense_date", noDefault())                                         \
    KP_SYNC_COLUMNS(X, true)
#define KP_EXPENSES_UNIQUE {}
// The category index compares the stored text, so it groups only spellings that match exactly.
#define KP_EXPENSES_INDEXES \
    {"CREATE INDEX idx_expenses_business ON expenses (business_id)", \
     "CREATE INDEX idx_expenses_date ON expenses (expense_date)", \
     "CREATE INDEX idx_expenses_category ON expenses (category)"}

// ---- 25: action_queue ----
#define KP_ACTION_QUEUE_NAME "action_queue"
// Entries name no user or business and reference no table, so whatever an action needs has to be
// inside payload. Since next_try_at defaults to the time of the insert, a new action is due at
// once; postponing it means writing a later time. The limit is stored per row beside the count, so
// one action can be given fewer or more retries than the default 10, but the schema does not
// compare the two: the code that works the queue has to.
#define KP_ACTION_QUEUE_COLUMNS(X)                                                                 \
    KP_COL_ID(X)                                                                                   \
    X(Req, Text, actionType, "action_type", noDefault())                                           \
    X(Req, Text, payload, "payload", noDefault())                                                  \
    X(Opt, Int, priority, "priority", defaultTo(0))                                                \
    X(Opt, Int, attemptCount, "attempt_count", defaultTo(0))                                       \
    X(Opt, Int, maxRetries, "max_retries", defaultTo(10))                                          \
    KP_COL_CREATED_AT(X)                                                                           \
    X(Opt, Time, nextTryAt, "next_try_at", defaultNow())                                           \
    X(Opt, TextN, lastError, "last_error", noDefault())
// Equal actions may be queued twice; the table does not merge them.
#define KP_ACTION_QUEUE_UNIQUE {}
// The first index gives the working order: higher priority first, and the oldest first within one
// priority. Entries with priority 5 from 10:00, priority 5 from 09:00 and priority 0 from 08:00
// come out as 09:00, 10:00, 08:00. It does not contain next_try_at, so a query for due actions has
// to test that column as well, and the second index serves searches by that time.
#define KP_ACTION_QUEUE_INDEXES \
    {"CREATE INDEX idx_action_queue_due ON action_queue (priority DESC, created_at)", \
     "CREATE INDEX idx_action_queue_next_try ON action_queue (next_try_at)"}
// clang-format on

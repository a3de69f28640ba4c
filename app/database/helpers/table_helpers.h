#pragma once

// The named per-table reads and writes the repositories, services and the sync engine call
// besides the inserts and replaces of AppDatabase: find one row by id, update one expense,
// insert-or-update one OCR correction, list the rows that wait for upload, and the active
// customers of a business. Each runs one statement (the upsert two, as one unit) on the
// connection it is given, so one transaction job can combine several:
//
//   auto reading = handle.job([id](SqliteConnection &c) { return findCustomerById(c, id); });
//   Result<std::optional<Customer>> customer = co_await reading; // none: no such row
//
// Every helper checks a record before it writes (InvalidDataError, nothing written), catches
// nothing and logs nothing: engine errors (DbError, constraint violations among them) reach the
// caller as they are.

#include "database/app_database.h"
#include "database/record_statements.h"
#include "database/rows/records.h"

#include <optional>

namespace kp::db {

/// UPDATE of the row whose id is the record's "id" (every given column but id and rowid);
/// when no row has that id, INSERT of the given columns. Never INSERT OR REPLACE: that would
/// delete the row and reset the columns the record leaves out. A unique-key clash of either
/// statement fails and leaves nothing written. Returns the row's rowid.
qint64 upsertColumnsById(SqliteConnection &c, const TableInfo &table, const ColumnValues &values);

/// Checks the record as an insert (it must carry every required column), then
/// upsertColumnsById as one unit: a savepoint inside an open transaction, else its own
/// transaction.
template <typename C> qint64 upsertRecordById(SqliteConnection &c, const C &record)
{
    checkWrite(record, true);
    return inTransaction(c, [&] { return upsertColumnsById(c, C::table(), record.toColumns()); });
}

/// Every row flagged for upload (needs_sync = 1): all businesses, soft-deleted rows included,
/// in the engine's order.
template <typename R> QVector<R> unsyncedRecords(SqliteConnection &c)
{
    return selectRecords<R>(c, QStringLiteral("\"needs_sync\" = 1"));
}

/// The business's customers that are active and not deleted, by name (byte-wise order).
QVector<Customer> activeCustomersOfBusiness(SqliteConnection &c, const QString &businessId);

// The named helpers. Which table has which helper is fixed: a table without one is read and
// written through the generic statements of record_statements.h.

#define KP_FIND_HELPER(Name, Row)                                                                  \
    /** The row with this id, soft-deleted or not; none when absent. */                            \
    inline std::optional<Row> find##Name##ById(SqliteConnection &c, const QString &id)             \
    {                                                                                              \
        return findRecordById<Row>(c, id);                                                         \
    }
#define KP_UNSYNCED_HELPER(Plural, Row)                                                            \
    /** Every row waiting for upload. */                                                           \
    inline QVector<Row> unsynced##Plural(SqliteConnection &c)                                      \
    {                                                                                              \
        return unsyncedRecords<Row>(c);                                                            \
    }

KP_FIND_HELPER(Business, Business)
KP_FIND_HELPER(Category, Category)
KP_FIND_HELPER(Product, Product)
KP_FIND_HELPER(Customer, Customer)
KP_FIND_HELPER(Sale, Sale)
KP_FIND_HELPER(SaleItem, SaleItem)
KP_FIND_HELPER(Order, Order)
KP_FIND_HELPER(OrderItem, OrderItem)
KP_FIND_HELPER(Reminder, Reminder)
KP_FIND_HELPER(VanDay, VanDay)
KP_FIND_HELPER(VanMovement, VanMovement)
KP_FIND_HELPER(Credit, Credit)
KP_FIND_HELPER(Payment, Payment)
KP_FIND_HELPER(Supplier, Supplier)
KP_FIND_HELPER(Invoice, Invoice)
KP_FIND_HELPER(StockMovement, StockMovement)
KP_FIND_HELPER(Note, Note)
KP_FIND_HELPER(RouteVisit, RouteVisit)
KP_FIND_HELPER(SupplierPayment, SupplierPayment)
KP_FIND_HELPER(DailyIncome, DailyIncome)
KP_FIND_HELPER(Expense, Expense)

KP_UNSYNCED_HELPER(Businesses, Business)
KP_UNSYNCED_HELPER(Categories, Category)
KP_UNSYNCED_HELPER(Products, Product)
KP_UNSYNCED_HELPER(Customers, Customer)
KP_UNSYNCED_HELPER(Sales, Sale)
KP_UNSYNCED_HELPER(SaleItems, SaleItem)
KP_UNSYNCED_HELPER(Orders, Order)
KP_UNSYNCED_HELPER(OrderItems, OrderItem)
KP_UNSYNCED_HELPER(Reminders, Reminder)
KP_UNSYNCED_HELPER(VanDays, VanDay)
KP_UNSYNCED_HELPER(VanMovements, VanMovement)
KP_UNSYNCED_HELPER(Credits, Credit)
KP_UNSYNCED_HELPER(Payments, Payment)
KP_UNSYNCED_HELPER(Suppliers, Supplier)
KP_UNSYNCED_HELPER(Invoices, Invoice)
KP_UNSYNCED_HELPER(StockMovements, StockMovement)
KP_UNSYNCED_HELPER(Notes, Note)
KP_UNSYNCED_HELPER(RouteVisits, RouteVisit)
KP_UNSYNCED_HELPER(SupplierPayments, SupplierPayment)
KP_UNSYNCED_HELPER(DailyIncomes, DailyIncome)
KP_UNSYNCED_HELPER(Expenses, Expense)

#undef KP_FIND_HELPER
#undef KP_UNSYNCED_HELPER

/// Inserts a conflict record (an existing id fails); returns its rowid.
inline qint64 insertSyncConflict(SqliteConnection &c, const SyncConflictsCompanion &record)
{
    return insertRecord(c, record);
}

/// Writes the given columns of the expense with this id (only those); 0 without a statement
/// when the record sets nothing, 0 for an unknown id.
inline int updateExpenseById(
    SqliteConnection &c, const QString &id, const ExpensesCompanion &record)
{
    return updateRecordById(c, id, record);
}

/// Inserts the correction, or, when its id exists, writes the columns it sets into that row.
/// A new id whose (business_id, ocr_text) already exists fails; nothing is written.
inline qint64 upsertOcrCorrection(SqliteConnection &c, const OcrCorrectionsCompanion &record)
{
    return upsertRecordById(c, record);
}

} // namespace kp::db

#pragma once

// A new in-memory ledger with foreign keys on and one row in each table that others point to:
// business b1 (user u1), customer c1, product p1, sale s1, credit cr1, supplier sp1, van day
// vd1, order o1 and invoice inv1.

#include "database/app_database.h"
#include "support/test_ledger.h"

namespace kp::test {

class SeededLedger
{
public:
    SeededLedger()
    {
        using namespace kp::db;
        prepareLedgerConnection(c);
        AppDatabase::insertBusiness(c, BusinessesCompanion::insert("b1", "u1", "Bakkal"));
        AppDatabase::insertCustomer(c, CustomersCompanion::insert("c1", "u1", "b1", "Ayşe"));
        AppDatabase::insertProduct(c, ProductsCompanion::insert("p1", "u1", "b1", "Çay", 5.0));
        AppDatabase::insertSale(c,
            SalesCompanion::insert(
                "s1", "u1", "b1", "VRS-1", "credit", 50.0, { .customerId = "c1" }));
        AppDatabase::insertCredit(c, CreditsCompanion::insert("cr1", "u1", "b1", "c1", 50.0));
        AppDatabase::insertSupplier(c, SuppliersCompanion::insert("sp1", "u1", "b1", "Toptancı"));
        insertRecord(c, VanDaysCompanion::insert("vd1", "u1", "b1", noon));
        insertRecord(c, OrdersCompanion::insert("o1", "u1", "b1", "c1", "SIP-1"));
        AppDatabase::insertInvoice(c, InvoicesCompanion::insert("inv1", "u1", "b1", "purchase"));
        // The product is stamped before the edits the tests make at noon: an edit is never
        // stamped earlier than the version it was made from.
        c.execute(QStringLiteral("UPDATE products SET updated_at = ? WHERE id = 'p1'"),
            { noon.addDays(-1).toSecsSinceEpoch() });
    }

    kp::db::SqliteConnection c { QStringLiteral(":memory:") };
    const QDateTime noon = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::LocalTime);
};

} // namespace kp::test

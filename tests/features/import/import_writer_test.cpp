/*
 * Runs the bulk import of customers and products against a test ledger and checks what is stored,
 * what is refused and which message comes back. Each test seeds rows through the fixture, hands a
 * semicolon-separated text to the import service through one helper, then reads the ledger back
 * with SQL. Clock and ids are injected, so the expected time stamps are known in advance. An
 * import is expected to be all or nothing, so the refusal tests compare the customer table before
 * and after or count its rows. The later tests plant a trigger that fails partway through the
 * file, then repeat the same import without it.
 */
#include "core/clock.h"
#include "database/derived_row_upkeep.h"
#include "database/migrations/stock_openings.h"
#include "database/rows/field_values.h"
#include "features/customers/import_service.h"
#include "support/await_task.h"
#include "support/qstring_printing.h"
#include "support/query_plans.h"
#include "support/test_ledger.h"

#include <gtest/gtest.h>

using namespace kp;
using kp::test::awaitTask;
using kp::test::TestLedger;

namespace {

// A fixed moment in UTC. The service reads it through the fake clock, so created_at and updated_at
// can be compared with an exact number.
const QDateTime kNow(QDate(2026, 3, 4), QTime(10, 30), Qt::UTC);

/// A ledger with the business "b1" owned by "u1" and a writer over it.
class ImportWriter : public ::testing::Test
{
protected:
    // The second business has another owner. It serves both as a foreign business whose customers
    // must not match and as the home of a user who must not import into b1.
    void SetUp() override
    {
        ledger.exec(QStringLiteral(
            "INSERT INTO businesses (id, user_id, name) VALUES ('b1', 'u1', 'Bakkal')"));
        ledger.exec(QStringLiteral(
            "INSERT INTO businesses (id, user_id, name) VALUES ('b2', 'u2', 'Manav')"));
    }

    // Waits for the import task to finish, so a test can read the ledger straight after the call.
    // The defaults are the owner u1 and his business b1; a test names another kind, user or
    // business only when that is its subject.
    Result<int> run(const QString &text, ImportKind kind = ImportKind::customers,
        const QString &user = QStringLiteral("u1"), const QString &business = QStringLiteral("b1"))
    {
        return awaitTask(service.importRecords(business, kind, text, user));
    }

    // The row carries user u1 even when it goes into b2. Such a customer differs from those of b1
    // by business_id alone, so a match that looked at the user and not the business would show up.
    void addCustomer(const QString &id, const QString &name, const QString &phone,
        const QString &business = QStringLiteral("b1"))
    {
        ledger.exec(QStringLiteral("INSERT INTO customers (id, user_id, business_id, name, phone) "
                                   "VALUES (?, 'u1', ?, ?, ?)"),
            { id, business, name, phone });
    }

    // Active and deleted are set independently, since matching treats them differently. An invalid
    // QVariant is bound as NULL, which gives a product without a barcode or one that is not
    // deleted.
    void addProduct(const QString &id, const QString &name, const QVariant &barcode,
        bool active = true, bool deleted = false)
    {
        ledger.exec(QStringLiteral("INSERT INTO products (id, user_id, business_id, name, barcode, "
                                   "sale_price, is_active, deleted_at) "
                                   "VALUES (?, 'u1', 'b1', ?, ?, 1, ?, ?)"),
            { id, name, barcode, active ? 1 : 0, deleted ? QVariant(1700000000) : QVariant() });
    }

    /// Every customer row of the ledger as text, to show that nothing at all changed.
    QString customerDump()
    {
        return ledger.sync([](db::SqliteConnection &c) {
            QStringList lines;
            // Ordered by id so that two dumps of the same rows compare equal. NULL is written as a
            // word because toString() would turn it into empty text, and a change from NULL to
            // empty would go unseen.
            for (const db::Row &row :
                c.query(QStringLiteral("SELECT * FROM customers ORDER BY id")))
                for (const QVariant &v : row.values())
                    lines << (v.isNull() ? QStringLiteral("NULL") : v.toString());
            return lines.join(u'|');
        });
    }

    int customers() { return ledger.count(QStringLiteral("SELECT COUNT(*) FROM customers")); }

    // The service is built from the ledger, clock and ids, so it must stay declared after them:
    // members are initialised in order of declaration and destroyed in reverse.
    TestLedger ledger;
    FakeClock clock { kNow };
    SequentialIds ids;
    ImportService service { ledger.handle(), clock, ids };
};

QString tenCustomersWithSeventh(const QString &seventh)
{
    QString text = QStringLiteral("ad;telefon\n");
    for (int i = 1; i <= 10; ++i)
        text += (i == 7 ? seventh : QStringLiteral("Yeni %1").arg(i))
            + QStringLiteral(";0532%1\n").arg(i, 7, 10, QLatin1Char('0'));
    return text;
}

} // namespace

TEST_F(ImportWriter, AMatchWithAnExistingCustomerWritesNothing)
{
    addCustomer(QStringLiteral("c1"), QStringLiteral("Şükrü Çağlar"), QStringLiteral("0555"));
    addCustomer(QStringLiteral("c2"), QStringLiteral("Pasif Müşteri"), QStringLiteral("0556"));
    // An inactive customer still counts as an existing one; the third case below relies on this
    // row.
    ledger.exec(QStringLiteral("UPDATE customers SET is_active = 0 WHERE id = 'c2'"));
    addCustomer(QStringLiteral("c3"), QStringLiteral("Silinen"), QStringLiteral("0557"));
    ledger.exec(QStringLiteral("UPDATE customers SET deleted_at = 1700000000 WHERE id = 'c3'"));
    addCustomer(QStringLiteral("c4"), QStringLiteral("Başka İşletme"), QStringLiteral("0558"),
        QStringLiteral("b2"));
    // Taken after the last seeded row, so any later difference comes from an import.
    const QString before = customerDump();
    struct Case
    {
        QString seventh;
        QString error; // empty: the import goes through
    };
    // The stored name is written in capitals, then in plain lower-case ASCII, and both must fold
    // to the same key. The message quotes the name as the file spells it, not as the ledger holds
    // it.
    const Case cases[] = {
        { QStringLiteral("ŞÜKRÜ ÇAĞLAR"),
            "Satır 8: mevcut kayıtla eşleşiyor (ŞÜKRÜ ÇAĞLAR). Kayıtlar değiştirilmedi." },
        { QStringLiteral("sukru caglar"),
            "Satır 8: mevcut kayıtla eşleşiyor (sukru caglar). Kayıtlar değiştirilmedi." },
        { QStringLiteral("pasif müşteri"),
            "Satır 8: mevcut kayıtla eşleşiyor (pasif müşteri). Kayıtlar değiştirilmedi." },
    };
    for (const Case &c : cases) {
        const Result<int> r = run(tenCustomersWithSeventh(c.seventh));
        ASSERT_TRUE(r.isFailure()) << c.seventh.toStdString();
        EXPECT_EQ(r.failure().message(), c.error);
        // Six good records come before the matching one, so an equal dump shows that they were not
        // kept either.
        EXPECT_EQ(customerDump(), before) << c.seventh.toStdString();
    }
    // A phone that an existing customer holds matches too, whatever the name.
    QString byPhone = QStringLiteral("ad;telefon\nYeni;0532\nBaşka ad;0555\n");
    const Result<int> phone = run(byPhone);
    ASSERT_TRUE(phone.isFailure());
    EXPECT_EQ(phone.failure().message(),
        QStringLiteral("Satır 3: mevcut kayıtla eşleşiyor (Başka ad). Kayıtlar değiştirilmedi."));
    EXPECT_EQ(customerDump(), before);
    // A deleted customer and another business's customer do not count.
    const Result<int> fine = run(tenCustomersWithSeventh(QStringLiteral("Silinen"))
        + QStringLiteral("Başka İşletme;0558\n"));
    // The streamed text is evaluated only when the assertion fails, so failure() is not called on
    // a successful result.
    ASSERT_TRUE(fine.isSuccess()) << fine.failure().message().toStdString();
    // Ten generated records and the appended one. That last record repeats both the name and the
    // phone of c4, which belongs to b2.
    EXPECT_EQ(fine.value(), 11);
}

TEST_F(ImportWriter, EachRecordIsCheckedThroughAnIndexNotAgainstEveryCustomer)
{
    // Reading (and folding) every customer of the business, or walking them for each record,
    // made an import into a big ledger cost the ledger instead of the file.
    addCustomer(QStringLiteral("c1"), QStringLiteral("Ayşe"), QStringLiteral("0532"));
    // Recording starts after the customer is seeded and stops before the plans are asked for, so
    // the list holds the statements run during the import and not the test's own.
    test::StatementRecorder recorder;
    ledger.sync([&](db::SqliteConnection &c) { recorder.start(c); });
    ASSERT_TRUE(run(QStringLiteral("ad;telefon\nYeni;0212\nBaşka;0216\n")).isSuccess());
    ledger.sync([&](db::SqliteConnection &c) { recorder.stop(c); });
    int checks = 0;
    for (const QString &sql : recorder.statements) {
        // The prefix stops at "customer" without an s, so it takes in checks on the customers
        // table as well as on tables whose names begin with customer_.
        if (!sql.startsWith(QStringLiteral("SELECT 1 FROM customer")))
            continue;
        ++checks;
        SCOPED_TRACE(sql.toStdString());
        const QString plan = ledger.sync(
            [&](db::SqliteConnection &c) { return test::queryPlan(c, sql, QStringLiteral("b1")); });
        EXPECT_TRUE(test::readsOffAnIndex(plan)) << plan.toStdString();
        // The name check and the phone check use different indexes, and the loop does not tell
        // them apart, so either index is accepted.
        EXPECT_TRUE(plan.contains(QStringLiteral("idx_customer_search_name"))
            || plan.contains(QStringLiteral("idx_customers_phone")))
            << plan.toStdString();
    }
    // Two records with two checks each. The count also keeps the test from passing when no
    // statement matched the prefix and the loop checked nothing.
    EXPECT_EQ(checks, 4) << "a name and a phone check per record";
}

TEST_F(ImportWriter, OnlyTheOwnerImports)
{
    // A valid one-column file, so a failure can only come from who is asking and for which
    // business.
    const QString text = QStringLiteral("ad\nA\n");
    struct Case
    {
        QString user;
        QString business;
    };
    const Case cases[] = {
        { QStringLiteral("u2"), QStringLiteral("b1") }, // staff of b1, owner of b2
        { QString(), QStringLiteral("b1") }, // nobody signed in
        { QStringLiteral("u1"), QStringLiteral("nope") }, // no such business
    };
    for (const Case &c : cases) {
        const Result<int> r = run(text, ImportKind::customers, c.user, c.business);
        ASSERT_TRUE(r.isFailure());
        // The three cases share one message: a business that does not exist reads the same as one
        // owned by somebody else.
        EXPECT_EQ(r.failure().message(),
            QStringLiteral("Toplu aktarımı yalnız işletme sahibi yapabilir"));
    }
    EXPECT_EQ(customers(), 0);
}

TEST_F(ImportWriter, AnInvalidFileFailsWithItsFirstError)
{
    const Result<int> r = run(QStringLiteral("ad;telefon\nA;1\nB\n;;;\n"), ImportKind::customers);
    ASSERT_TRUE(r.isFailure());
    EXPECT_EQ(r.failure().message(), QStringLiteral("Satır 3: Sütun sayısı başlıkla uyuşmuyor"));
    EXPECT_EQ(customers(), 0);
}

TEST_F(ImportWriter, CustomerRowsKeepEmptyCellsApartFromMissingColumns)
{
    const Result<int> r
        = run(QStringLiteral("ad;telefon;eposta\nBoş Telefon;;a@b.c\n=1+2;+90 555;@x\n"));
    ASSERT_TRUE(r.isSuccess()) << r.failure().message().toStdString();
    EXPECT_EQ(r.value(), 2);
    const auto rows = ledger.sync([](db::SqliteConnection &c) {
        return c.query(QStringLiteral(
            "SELECT name, phone, email, address, user_id, business_id, needs_sync, created_at, "
            "updated_at, balance, is_active, customer_type FROM customers ORDER BY name"));
    });
    // The rows come back ordered by name. '=' sorts before 'B', so rows[0] is the second record of
    // the file and rows[1] the first.
    ASSERT_EQ(rows.size(), 2);
    // Both time stamps of an imported row come from the injected clock and are stored as Unix
    // seconds.
    const qint64 now = db::unixSeconds(kNow);
    // Stored exactly as typed: a formula-looking cell is text and is never evaluated.
    EXPECT_EQ(rows[0].values(),
        (QVariantList { QStringLiteral("=1+2"), QStringLiteral("+90 555"), QStringLiteral("@x"),
            QVariant(), QStringLiteral("u1"), QStringLiteral("b1"), 1, now, now, 0.0, 1,
            QStringLiteral("individual") }));
    EXPECT_EQ(rows[1].value("phone"), QVariant(QString())); // an empty cell: empty text
    // A null and an empty QString compare equal, so the comparison above cannot tell them apart
    // and nullness is checked separately.
    EXPECT_FALSE(rows[1].value("phone").isNull());
    EXPECT_TRUE(rows[1].value("address").isNull()); // no such column: NULL
    EXPECT_EQ(rows[1].value("email"), QVariant(QStringLiteral("a@b.c")));
}

TEST_F(ImportWriter, ProductRowsTakeTheirDefaults)
{
    const Result<int> r
        = run(QStringLiteral("ad;barkod;satis_fiyati;alis_fiyati;stok;birim;koli_adedi\n"
                             "Çay;8690000000001;25,505;20;100;kg;12\n"
                             "Şeker;;;;;;\n"),
            ImportKind::products);
    ASSERT_TRUE(r.isSuccess()) << r.failure().message().toStdString();
    const auto rows = ledger.sync([](db::SqliteConnection &c) {
        return c.query(QStringLiteral(
            "SELECT name, barcode, sale_price, purchase_price, stock_quantity, unit, "
            "units_per_box, needs_sync FROM products ORDER BY created_at, name"));
    });
    // Both rows share one created_at, so the name decides the order: Ç comes before Ş.
    ASSERT_EQ(rows.size(), 2);
    // The decimal comma is read and the price is rounded to two places: 25,505 is stored as 25.51.
    EXPECT_EQ(rows[0].values(),
        (QVariantList { QStringLiteral("Çay"), QStringLiteral("8690000000001"), 25.51, 20.0, 100.0,
            QStringLiteral("kg"), 12, 1 }));
    // Empty cells take the defaults: prices and stock 0, unit "adet", one unit per box. An empty
    // barcode becomes NULL, unlike an empty customer phone, which stays empty text.
    EXPECT_EQ(rows[1].values(),
        (QVariantList {
            QStringLiteral("Şeker"), QVariant(), 0.0, 0.0, 0.0, QStringLiteral("adet"), 1, 1 }));
    // The stock in the file is the product's opening movement, and the only one: a product
    // without stock has none.
    const QString tea
        = ledger.scalar(QStringLiteral("SELECT id FROM products WHERE name = 'Çay'")).toString();
    // The movement is looked up by the id that stockOpeningId derives from the product id, so the
    // test fails if the import gives it any other id. SQLite writes the real number 100 as 100.0
    // when it joins it to text.
    EXPECT_EQ(ledger
                  .scalar(QStringLiteral("SELECT movement_type || ' ' || converted_quantity || ' ' "
                                         "|| unit || ' ' || reference_type || ' ' || needs_sync "
                                         "FROM stock_movements WHERE id = ? AND product_id = ?"),
                      { db::stockOpeningId(tea), tea })
                  .toString(),
        QStringLiteral("IN 100.0 kg manual 1"));
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM stock_movements")), 1);
}

TEST_F(ImportWriter, ProductMatchesByBarcodeOrFoldedName)
{
    // One product for each rule: deleted, inactive with a barcode, and active without a barcode.
    addProduct(QStringLiteral("p1"), QStringLiteral("Silinmiş"), QStringLiteral("111"), true, true);
    addProduct(QStringLiteral("p2"), QStringLiteral("Pasif"), QStringLiteral("222"), false);
    addProduct(QStringLiteral("p3"), QStringLiteral("Çikolata"), QVariant());
    const QString header = QStringLiteral("ad;barkod;satis_fiyati\n");
    struct Case
    {
        QString row;
        QString error;
    };
    // The cases share one ledger. The first two are refused and leave it as it was; the third is
    // written.
    const Case cases[] = {
        { QStringLiteral("Başka;222;1"),
            "Satır 2: mevcut kayıtla eşleşiyor (Başka). Kayıtlar değiştirilmedi." },
        { QStringLiteral("CIKOLATA;;1"),
            "Satır 2: mevcut kayıtla eşleşiyor (CIKOLATA). Kayıtlar değiştirilmedi." },
        { QStringLiteral("Yeni;111;1"), {} }, // the deleted product's barcode is free
    };
    for (const Case &c : cases) {
        const Result<int> r = run(header + c.row, ImportKind::products);
        if (c.error.isEmpty()) {
            EXPECT_TRUE(r.isSuccess()) << r.failure().message().toStdString();
        } else {
            ASSERT_TRUE(r.isFailure());
            EXPECT_EQ(r.failure().message(), c.error);
        }
    }
    // The three seeded products, the deleted one included, and the single accepted row.
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(*) FROM products")), 4);
}

TEST_F(ImportWriter, FiveThousandRowsInOneTransaction)
{
    QString text = QStringLiteral("ad;telefon\n");
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("Müşteri %1;0532%2\n").arg(i).arg(i, 7, 10, QLatin1Char('0'));
    // One customer is there beforehand, so the dump taken next is not empty and the rollback is
    // shown to spare existing rows too.
    addCustomer(QStringLiteral("c0"), QStringLiteral("Eski"), QStringLiteral("0500"));
    const QString before = customerDump();

    // A database failure at the 4,999th row: the 4,998 rows before it are rolled back with it.
    ledger.exec(QStringLiteral("CREATE TRIGGER fail_row BEFORE INSERT ON customers "
                               "WHEN NEW.name = 'Müşteri 4998' "
                               "BEGIN SELECT RAISE(ABORT, 'disk dolu'); END"));
    const Result<int> failed = run(text);
    ASSERT_TRUE(failed.isFailure());
    EXPECT_EQ(failed.failure().message(), QStringLiteral("Kayıtlar veritabanına yazılamadı"));
    // The user gets a general message, while the text raised by SQLite stays reachable through
    // failureText.
    EXPECT_TRUE(db::failureText(failed.failure()).contains(QStringLiteral("disk dolu")))
        << db::failureText(failed.failure()).toStdString();
    EXPECT_EQ(customerDump(), before);

    ledger.exec(QStringLiteral("DROP TRIGGER fail_row"));
    // The same file again. A customer left over from the failed run would match its own record and
    // have this import refused.
    const Result<int> written = run(text);
    ASSERT_TRUE(written.isSuccess()) << written.failure().message().toStdString();
    EXPECT_EQ(written.value(), 5000);
    EXPECT_EQ(customers(), 5001);
    // One writing time for every row: they were written by one call, in one transaction.
    EXPECT_EQ(ledger.count(QStringLiteral("SELECT COUNT(DISTINCT created_at) FROM customers "
                                          "WHERE id <> 'c0'")),
        1);
    // Many rows go to one statement: each row still has its own record's values, in file order.
    const QStringList stored = ledger.sync([](db::SqliteConnection &c) {
        QStringList rows;
        for (const db::Row &row :
            c.query(QStringLiteral("SELECT name, phone, email IS NULL FROM customers WHERE id <> "
                                   "'c0' ORDER BY rowid")))
            rows << row.at(0).toString() + u';' + row.at(1).toString() + u';'
                    + row.at(2).toString();
        return rows;
    });
    ASSERT_EQ(stored.size(), 5000);
    // The places picked are the first, the last and both sides of some multiples of 99: 98 and 99,
    // 197 and 198 (2 x 99), 4949 and 4950 (50 x 99). The closing 1 in each text says that email is
    // NULL, since the file has no such column.
    for (const int i : { 0, 1, 98, 99, 100, 197, 198, 4949, 4950, 4999 })
        EXPECT_EQ(stored.at(i),
            QStringLiteral("Müşteri %1;0532%2;1").arg(i).arg(i, 7, 10, QLatin1Char('0')))
            << i;
}

// A file with more customers than the ledger holds is written with the search keys and totals
// built once after its rows; a smaller one keeps them row by row. Either way every customer
// ends with its keys and its place in the totals, the upkeep stands for the next writer, and a
// failed import leaves it as it was.
TEST_F(ImportWriter, EveryImportedCustomerHasItsKeysAndTotalsWhateverTheLedgerHeld)
{
    struct Case
    {
        int held;
        int inFile;
    };
    // The first two files hold more customers than the ledger (5 against 0, 10 against 1), the
    // third fewer (3 against 12), so both ways of writing are run.
    for (const Case &c : { Case { 0, 5 }, Case { 1, 10 }, Case { 12, 3 } }) {
        SCOPED_TRACE(testing::Message() << c.held << " held, " << c.inFile << " in the file");
        // Clears the previous round, including the customer 'after', whose id is inserted again at
        // the end of each round.
        ledger.exec(QStringLiteral("DELETE FROM customers"));
        for (int i = 0; i < c.held; ++i)
            addCustomer(QStringLiteral("h%1").arg(i), QStringLiteral("Eski %1").arg(i),
                QStringLiteral("0500%1").arg(i));
        QString text = QStringLiteral("ad;telefon\n");
        for (int i = 0; i < c.inFile; ++i)
            text += QStringLiteral("Yeni Müşteri %1;0532%2\n")
                        .arg(i)
                        .arg(i, 7, 10, QLatin1Char('0'));

        // Fails at the third record, after two rows have gone in. A file here needs at least three
        // records, or the trigger would not fire and the next assertion would fail.
        ledger.exec(QStringLiteral("CREATE TRIGGER fail_row BEFORE INSERT ON customers WHEN "
                                   "NEW.name = 'Yeni Müşteri 2' BEGIN SELECT RAISE(ABORT, "
                                   "'disk dolu'); END"));
        ASSERT_TRUE(run(text).isFailure());
        // A pause of the upkeep that outlived the rollback would leave later customers without
        // keys and totals.
        EXPECT_FALSE(ledger.sync(
            [](db::SqliteConnection &conn) { return db::derivedRowUpkeepPaused(conn); }));
        ledger.exec(QStringLiteral("DROP TRIGGER fail_row"));

        ASSERT_TRUE(run(text).isSuccess());
        const int all = c.held + c.inFile;
        // Counts only keys equal to a fresh fold of the customer's name, so a missing or outdated
        // key lowers the number. The expected totals are 5, 11 and 15.
        EXPECT_EQ(ledger.count(QStringLiteral(
                      "SELECT COUNT(*) FROM customer_search_keys k JOIN customers c ON c.id = "
                      "k.customer_id WHERE k.name_key = search_fold(c.name)")),
            all);
        EXPECT_EQ(ledger.count(QStringLiteral(
                      "SELECT SUM(listed) FROM customer_totals WHERE business_id = 'b1'")),
            all);
        EXPECT_FALSE(ledger.sync(
            [](db::SqliteConnection &conn) { return db::derivedRowUpkeepPaused(conn); }));
        // The next customer written gets its key from the triggers again.
        addCustomer(QStringLiteral("after"), QStringLiteral("Sonraki"), QStringLiteral("0599"));
        EXPECT_EQ(ledger.count(QStringLiteral(
                      "SELECT COUNT(*) FROM customer_search_keys WHERE customer_id = 'after'")),
            1);
    }
}

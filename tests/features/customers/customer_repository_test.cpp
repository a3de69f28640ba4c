/*
 * Checks the queries and writes behind the customer list, both by their results and by the plan
 * SQLite chooses for them. Customers are mostly added through the repository, and plain SQL then
 * sets balances, times or flags to the exact values a test needs. Searching rests on derived data:
 * a row of folded keys for each customer, and a gram index over those keys that is caught up
 * separately. Several tests therefore compare the two ways a search can be run, or the answers
 * before and after a catch-up, which must agree.
 */
#include "features/ledger/ledger_fixture.h"

#include "core/ledger_event_sink.h"
#include "core/secure_store.h"
#include "core/secure_store_memory_backend.h"
#include "database/customer_search_keys.h"
#include "database/migrations/schema_migrator.h"
#include "database/search_text.h"
#include "features/auth/guest_mode_service.h"
#include "features/customers/customer_repository.h"
#include "features/ledger/ledger_writer.h"
#include "support/query_plans.h"

using namespace kp;
using namespace kp::db;
using kp::test::awaitTask;

namespace {

// Keeps the names of the logged events so a test can compare them; review triggers are accepted
// and dropped.
class CountingSink : public LedgerEventSink
{
public:
    void logEventOnce(const QString &name) override { events << name; }
    void recordReviewTrigger(const QString &) override { }
    QStringList events;
};

class CustomerRepositoryTest : public test::LedgerFixture
{
protected:
    CustomerRepositoryTest()
    {
        addBusiness(QStringLiteral("b1"));
        addBusiness(QStringLiteral("b2"));
        repo.setEventSink(&sink);
    }

    QString add(const QString &name, CustomerFields fields = {}, const QString &business = "b1",
        const QString &user = QStringLiteral("u1"))
    {
        fields.name = name;
        // Moves the clock before each insertion so that customers get different creation times,
        // which the newest and oldest orders depend on.
        clock.advance(1000);
        return awaitTask(repo.insertCustomerRow(business, user, fields)).value();
    }

    QStringList names(CustomerQuery q)
    {
        QStringList out;
        const QVector<Customer> list = awaitTask(repo.listCustomers(q)).value();
        for (const Customer &c : list)
            out << c.name;
        return out;
    }
    QStringList search(const QString &text)
    {
        QStringList found = names({ .businessId = "b1", .search = text });
        // Sorted by plain QString comparison, so expected lists in the search tests are in code
        // unit order and say nothing about the order of the list itself.
        found.sort();
        return found;
    }

    // With no matching row, value(0) gives a default-built Customer instead of failing, so a wrong
    // id shows up as empty fields.
    Customer customer(const QString &id) { return rows<Customer>("id = ?", { id }).value(0); }

    int guestCustomers() { return awaitTask(guest.countGuestCustomers("b1")); }

    CountingSink sink;
    CustomerRepository repo { accessor(), clock, ids };
    GuestModeService guest { std::make_shared<SecureStore>(
                                 std::make_shared<MemorySecureStoreBackend>()),
        accessor(), clock, ids };
};

} // namespace

TEST_F(CustomerRepositoryTest, SearchFoldsTurkishLettersAndMatchesThePhoneByItsDigits)
{
    add("Ali Yılmaz");
    add("Kalite Gıda");
    add("Ayşe", { .email = QStringLiteral("ALIcan@posta.com") });
    add("Mehmet", { .companyName = QStringLiteral("Ali Ticaret") });
    add("ÇİĞDEM IŞIK", { .phone = QStringLiteral("(532) 123 45 67") });
    add("%50 İndirim");
    add("Veli");

    // One text has to be found in three fields: at the start of a name, inside "Kalite", in an
    // e-mail and in a company name.
    EXPECT_EQ(search("ALI"), QStringList({ "Ali Yılmaz", "Ayşe", "Kalite Gıda", "Mehmet" }));
    EXPECT_EQ(search("çiğdem ışık"), QStringList { "ÇİĞDEM IŞIK" });
    EXPECT_EQ(search("işik"), QStringList { "ÇİĞDEM IŞIK" }) << "dotless and dotted i alike";
    EXPECT_EQ(search("ÇIĞDEM"), QStringList { "ÇİĞDEM IŞIK" });
    EXPECT_EQ(search("532"), QStringList { "ÇİĞDEM IŞIK" });
    // The typed text gives the digits 0532123. Without the leading 0 they are 532123, which begin
    // the stored number 5321234567 although its spacing and brackets differ.
    EXPECT_EQ(search("0532 123"), QStringList { "ÇİĞDEM IŞIK" }) << "digits, not the stored text";
    EXPECT_EQ(search("%"), QStringList { "%50 İndirim" }) << "a typed % is a literal";
    // If the underscore worked as an SQL wildcard, "a_i" would match "ali" and find several of
    // these customers.
    EXPECT_TRUE(search("a_i").isEmpty()) << "a typed _ is a literal";
    EXPECT_EQ(search("").size(), 7);
}

TEST_F(CustomerRepositoryTest, ListsActiveCustomersOfTheBusinessByTypeOrderAndPage)
{
    add("Bora", { .customerType = QStringLiteral("corporate") });
    add("Ada");
    add("Cem");
    add("Başka", {}, "b2");
    const QString gone = add("Silinen");
    ASSERT_TRUE(awaitTask(repo.deleteCustomer(gone)).isSuccess());
    // The signs are mixed on purpose: Bora at -3 must come before Ada at 5 and Cem at 9, so a debt
    // and a credit are ordered by value and not by size.
    exec("UPDATE customers SET balance = CASE name WHEN 'Ada' THEN 5 WHEN 'Bora' THEN -3 ELSE 9 "
         "END");

    struct Case
    {
        CustomerSortOption sort;
        QStringList order;
    };
    for (const Case &c : { Case { CustomerSortOption::nameAsc, { "Ada", "Bora", "Cem" } },
             Case { CustomerSortOption::nameDesc, { "Cem", "Bora", "Ada" } },
             Case { CustomerSortOption::balanceAsc, { "Bora", "Ada", "Cem" } },
             Case { CustomerSortOption::balanceDesc, { "Cem", "Ada", "Bora" } },
             Case { CustomerSortOption::newest, { "Cem", "Ada", "Bora" } },
             Case { CustomerSortOption::oldest, { "Bora", "Ada", "Cem" } } }) {
        SCOPED_TRACE(customerSortOptionText(c.sort).toStdString());
        EXPECT_EQ(names({ .businessId = "b1", .sort = c.sort }), c.order);
    }
    EXPECT_EQ(names({ .businessId = "b1", .typeFilter = QStringLiteral("corporate") }),
        QStringList { "Bora" });
    // An empty type filter means no filter, and the count of 3 also shows that the deleted
    // customer and the one in b2 stay out.
    EXPECT_EQ(names({ .businessId = "b1", .typeFilter = QString() }).size(), 3);

    for (int i = 0; i < 50; ++i)
        add(QStringLiteral("Müşteri %1").arg(i, 2, 10, QLatin1Char('0')));
    // Fifty customers match, numbered 00 to 49. Skipping 40 leaves ten, so the page of 20 comes
    // back short and starts at "Müşteri 40".
    const QStringList third = names(
        { .businessId = "b1", .search = QStringLiteral("Müşteri"), .limit = 20, .offset = 40 });
    EXPECT_EQ(third.size(), 10);
    EXPECT_EQ(third.value(0), "Müşteri 40");
}

TEST_F(CustomerRepositoryTest, APageOfTheSecondHalfReadFromTheEndIsThePageOfTheWholeList)
{
    // Names, balances and times shared by several customers: equal keys must come in the same
    // order whichever end a page is read from.
    for (int i = 0; i < 23; ++i)
        add(QStringLiteral("Müşteri %1").arg(i % 4),
            { .customerType
                = i % 3 == 0 ? QStringLiteral("corporate") : QStringLiteral("individual") });
    add("Başka", {}, "b2");
    ASSERT_TRUE(awaitTask(repo.deleteCustomer(add("Silinen"))).isSuccess());
    // Leaves three different balances and five different times among 23 customers, so all the
    // orders, with names repeating every four, have ties that need a fixed tie-break.
    exec("UPDATE customers SET balance = (rowid % 3) * 10, created_at = 1000 + rowid % 5");

    // Compares ids and not names, since the names repeat and could hide two swapped rows. Inside
    // this test it shadows the fixture's id generator of the same name.
    const auto ids = [&](const CustomerQuery &q) {
        QStringList out;
        const QVector<Customer> list = awaitTask(repo.listCustomers(q)).value();
        for (const Customer &c : list)
            out << c.id;
        return out;
    };
    // Walks the enum by number, so it relies on nameAsc being the first option, oldest the last
    // and the values between them having no gaps.
    for (int sort = int(CustomerSortOption::nameAsc); sort <= int(CustomerSortOption::oldest);
         ++sort) {
        for (const QString &type : { QString(), QStringLiteral("corporate") }) {
            CustomerQuery q { .businessId = "b1",
                .limit = 100,
                .sort = CustomerSortOption(sort),
                .typeFilter = type };
            SCOPED_TRACE(customerSortOptionText(q.sort).toStdString() + " " + type.toStdString());
            // The limit of 100 is above the 23 rows, so this single read is the reference that the
            // small pages are cut from.
            const QStringList whole = ids(q);
            // Every third index from 0 to 21 is corporate, which makes 8 of the 23.
            ASSERT_EQ(whole.size(), type.isEmpty() ? 23 : 8);
            q.limit = 5;
            // Moves one row at a time and ends past the last row. With 23 rows, offset 20 gives
            // the last three, and offsets 23 and 24 must give an empty page, as mid does.
            for (q.offset = 0; q.offset <= whole.size() + 1; ++q.offset)
                EXPECT_EQ(ids(q), whole.mid(q.offset, 5)) << "offset " << q.offset;
        }
    }
}

TEST_F(CustomerRepositoryTest, FirstPageInEveryOrderIsReadOffAnIndexInTurkishOrder)
{
    // The program's ledgers get the list indexes when they are opened.
    run([](SqliteConnection &c) { SchemaMigrator(c).createQueryIndexes(); });
    // Added out of order, so neither the insertion order nor the byte order gives the list.
    const QStringList turkish { "Ali", "Cem", "Çetin", "Irmak", "İlker", "Oya", "Ömer", "Sude",
        "Şule", "Uğur", "Ümit", "Zeki" };
    // A fixed shuffle of the indexes 0 to 11, each used once.
    for (const int i : { 7, 2, 11, 4, 0, 9, 5, 1, 10, 3, 8, 6 })
        add(turkish[i]);
    // An exact reversal is a valid expectation only because the twelve names all differ, so no
    // tie-break takes part.
    QStringList reversed(turkish.crbegin(), turkish.crend());
    EXPECT_EQ(names({ .businessId = "b1", .limit = 20 }), turkish);
    EXPECT_EQ(
        names({ .businessId = "b1", .limit = 20, .sort = CustomerSortOption::nameDesc }), reversed);
    // An offset inside the list must follow the same alphabet: after Ali and Cem come Çetin,
    // Irmak, İlker and Oya.
    EXPECT_EQ(names({ .businessId = "b1", .limit = 4, .offset = 2 }), turkish.mid(2, 4));

    // No order may read the business's customers whole and sort them: the plan walks an index
    // in the asked order and stops after the page.
    for (int sort = int(CustomerSortOption::nameAsc); sort <= int(CustomerSortOption::oldest);
         ++sort) {
        const CustomerQuery q { .businessId = "b1", .sort = CustomerSortOption(sort) };
        SCOPED_TRACE(customerSortOptionText(q.sort).toStdString());
        // Asks for the statement without running it, so the plan below belongs to the SQL and
        // arguments the repository builds for this query.
        const SqlCondition statement = CustomerRepository::listStatement(q);
        const QVector<Row> plan = run([&](SqliteConnection &c) {
            return c.query(QStringLiteral("EXPLAIN QUERY PLAN ") + statement.sql, statement.args);
        });
        QStringList steps;
        for (const Row &r : plan)
            steps << r.value(QStringLiteral("detail")).toString();
        const QString text = steps.join(QStringLiteral(" | "));
        // SQLite reports "USE TEMP B-TREE" when it has to sort rows itself, which would mean
        // reading all of the business's customers before the first one could be shown.
        EXPECT_FALSE(text.contains(QStringLiteral("TEMP B-TREE"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("USING INDEX idx_customers_list_")))
            << text.toStdString();
    }
}

TEST_F(CustomerRepositoryTest, SearchKeysFollowEveryWriteAndAFileWithoutThemGetsThemAtOpening)
{
    // Reads the key row by column position, so the order in the SELECT is the order of the
    // expected lists. The fields inside text_key are separated by character 31, shown here as a
    // bar, and a customer without a key row gives an empty list.
    const auto keys = [&](const QString &id) {
        return run([&](SqliteConnection &c) {
            const QVector<Row> found = c.query(QStringLiteral("SELECT name_key, text_key, "
                                                              "phone_key, business_id FROM "
                                                              "customer_search_keys WHERE "
                                                              "customer_id = ?"),
                { id });
            if (found.isEmpty())
                return QStringList();
            QStringList out;
            for (int i = 0; i < 4; ++i)
                out << found[0].at(i).toString().replace(QChar(31), u'|');
            return out;
        });
    };
    // Each field exercises a rule: the double space in the name becomes one, Turkish letters and
    // capitals are folded, and the phone keeps its digits without the country code 90.
    const QString id = add("ŞÜKRÜ  Çağlar",
        { .phone = QStringLiteral("+90 532 111 22 33"),
            .email = QStringLiteral("Posta@Örnek.com"),
            .companyName = QStringLiteral("Işık Gıda") });
    EXPECT_EQ(keys(id),
        QStringList(
            { "sukru caglar", "sukru caglar|posta@ornek.com|isik gida", "5321112233", "b1" }));

    // Every writer keeps them, whoever it is: here plain statements.
    exec("UPDATE customers SET name = 'İsmail', phone = NULL, email = NULL WHERE id = ?", { id });
    // A missing e-mail keeps its place as an empty part between two separators, so the company
    // name stays the third part.
    EXPECT_EQ(keys(id), QStringList({ "ismail", "ismail||isik gida", "", "b1" }));
    EXPECT_EQ(search("ismail"), QStringList { "İsmail" });
    EXPECT_TRUE(search("sukru").isEmpty());
    // The key row carries its own copy of the business id, which has to follow when the customer
    // moves.
    exec("UPDATE customers SET business_id = 'b2' WHERE id = ?", { id });
    EXPECT_EQ(keys(id).value(3), "b2");
    exec("DELETE FROM customers WHERE id = ?", { id });
    EXPECT_TRUE(keys(id).isEmpty());

    // A file written before the keys existed gets them, from its rows, at its next opening.
    const QString other = add("Çetin Öz", { .phone = QStringLiteral("0 (212) 444-55-66") });
    // Dropping only the key table imitates such a file; selfHeal must both recreate the table and
    // fill it from the existing customer.
    run([](SqliteConnection &c) { c.exec(QStringLiteral("DROP TABLE customer_search_keys")); });
    run([](SqliteConnection &c) { SchemaMigrator(c).selfHeal(); });
    EXPECT_EQ(keys(other), QStringList({ "cetin oz", "cetin oz||", "2124445566", "b1" }));
    EXPECT_EQ(search("CETIN"), QStringList { "Çetin Öz" });
    EXPECT_EQ(search("444 55"), QStringList { "Çetin Öz" });

    // Keys an earlier release made (no key numbers, no gram index) are made anew, with it.
    run([](SqliteConnection &c) {
        c.exec(QStringLiteral("DROP TABLE customer_search_grams"));
        c.exec(QStringLiteral("DROP TABLE customer_search_keys"));
        c.exec(QStringLiteral("CREATE TABLE customer_search_keys (customer_id TEXT PRIMARY KEY "
                              "NOT NULL, business_id TEXT NOT NULL, name_key TEXT NOT NULL, "
                              "text_key TEXT NOT NULL, phone_key TEXT NOT NULL)"));
    });
    run([](SqliteConnection &c) { SchemaMigrator(c).selfHeal(); });
    // The first customer was deleted above, so Çetin is the only row left. One match for the gram
    // "cet" shows that the new index was filled and not merely created.
    EXPECT_EQ(run([](SqliteConnection &c) {
        return c
            .scalar(QStringLiteral("SELECT COUNT(*) FROM customer_search_grams WHERE "
                                   "customer_search_grams MATCH 'text_key:cet'"))
            .toInt();
    }),
        1);
    EXPECT_EQ(search("çetin"), QStringList { "Çetin Öz" });
}

TEST_F(CustomerRepositoryTest, ASearchReadsTheStoredKeysAndFoldsNoRow)
{
    // Folding every customer's three texts per keystroke took seconds at a million customers;
    // testing every stored key still took most of a second. A search that finds few takes its
    // candidates from the gram index and tests only their keys; one that finds many (or is too
    // short for grams) tests the key of each customer the page's walk of the list meets.
    add("Ali");
    struct Case
    {
        // The typed text and whether it is treated as finding few are set separately. The flag is
        // passed straight to listStatement, so both plans can be checked with a single customer in
        // the table.
        const char *typed;
        bool findsFew;
        QStringList planned;
        QStringList notPlanned;
    };
    const QStringList fromTheIndex { "customer_search_grams VIRTUAL TABLE",
        "customer_search_keys AS k USING INDEX idx_customer_search_places" };
    // Many matches: the list's index is walked in its order and each customer met is tested by
    // its own key row, until the page is full.
    const QStringList eachMet { "USING INDEX idx_customers_list_",
        "customer_search_keys AS k USING INDEX sqlite_autoindex_customer_search_keys" };
    // Either step would mean going through the keys of all customers, the cost that both ways of
    // searching have to avoid.
    const QStringList neverWhole { "SCAN TABLE customer_search_keys",
        "COVERING INDEX idx_customer_search_text" };
    // The few-matches plan may sort, because its candidates don't come in list order and there are
    // not many of them. The many-matches plan must not, so "TEMP B-TREE" is forbidden only there.
    // "al" has two letters, too short for a gram of three.
    for (const Case &c : {
             Case { "ali", true, fromTheIndex, neverWhole },
             Case { "0532 111", true, fromTheIndex, neverWhole },
             Case { "ali", false, eachMet, neverWhole + QStringList { "TEMP B-TREE" } },
             Case { "al", false, eachMet, neverWhole + QStringList { "TEMP B-TREE" } },
         }) {
        SCOPED_TRACE(std::string(c.typed) + (c.findsFew ? " (few)" : " (many)"));
        run([](SqliteConnection &conn) { SchemaMigrator(conn).createQueryIndexes(); });
        const SqlCondition statement = CustomerRepository::listStatement(
            { .businessId = "b1", .search = QString::fromUtf8(c.typed) }, c.findsFew);
        // A call to search_fold in the SQL would fold text for each row tested, instead of
        // comparing with the keys already stored.
        EXPECT_FALSE(statement.sql.contains(QStringLiteral("search_fold(")))
            << statement.sql.toStdString();
        const QString plan = run([&](SqliteConnection &conn) {
            return test::queryPlan(conn, statement.sql, QStringLiteral("ali"));
        });
        for (const QString &step : c.planned)
            EXPECT_TRUE(plan.contains(step)) << plan.toStdString();
        for (const QString &step : c.notPlanned)
            EXPECT_FALSE(plan.contains(step)) << plan.toStdString();
    }
}

TEST_F(CustomerRepositoryTest, ASearchThatFindsManyListsAndCountsThemAllAsOneThatFindsFew)
{
    // More candidates than a page read from its matches takes: the page walks the list instead.
    const int many = kFewSearchCandidates + 5;
    // Inserts the rows in one statement instead of one repository call each. Numbers are padded to
    // four digits, so 7 becomes "Bayi 0007" and name order equals number order. Every seventh
    // customer is inactive.
    exec(QStringLiteral(
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
             "INSERT INTO customers (id, user_id, business_id, name, balance, is_active) "
             "SELECT 'm' || i, 'u1', 'b1', 'Bayi ' || substr('0000' || i, -4), i, i % 7 <> 0 "
             "FROM n"),
        { many });
    add("Şirin Bayiler");
    // Brings the gram index fully up to date with an unlimited amount of work, so the estimates
    // below are made with all keys in it.
    run([](SqliteConnection &c) {
        catchUpCustomerSearchGrams(c, std::numeric_limits<qint64>::max());
    });
    // The estimate depends on how many keys hold the text and not on its length alone: "bayi" is
    // in all of them, "bayi 0007" in one.
    EXPECT_FALSE(run([](SqliteConnection &c) { return customerSearchFindsFew(c, "bayi"); }));
    EXPECT_TRUE(run([](SqliteConnection &c) { return customerSearchFindsFew(c, "bayi 0007"); }));
    EXPECT_FALSE(run([](SqliteConnection &c) { return customerSearchFindsFew(c, "ba"); }));
    EXPECT_TRUE(run([](SqliteConnection &c) { return customerSearchFindsFew(c, "şi"); }))
        << "a short text that few keys hold";

    // Forces one of the two ways of running the search whatever the estimate says, so that their
    // pages can be compared directly.
    const auto page = [&](const QString &typed, bool few, int offset) {
        const SqlCondition statement = CustomerRepository::listStatement(
            { .businessId = "b1", .search = typed, .limit = 20, .offset = offset }, few);
        return run([&](SqliteConnection &c) {
            QStringList names;
            for (const Row &r : c.query(statement.sql, statement.args))
                names << r.value(QStringLiteral("name")).toString();
            return names;
        });
    };
    // Both reaches give the same pages, in Turkish order ("Şirin" after every "Bayi").
    for (const int offset : { 0, 840, 860 }) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(page("bayi", false, offset), page("bayi", true, offset));
    }
    EXPECT_EQ(page("şi", false, 0), page("şi", true, 0));
    EXPECT_EQ(page("şi", true, 0), QStringList { "Şirin Bayiler" });
    EXPECT_EQ(page("bayi", false, 0).value(0), "Bayi 0001");
    // Needs offset 860 to fall on the last page: there must be from 861 to 880 active matches, or
    // this page is empty or ends before "Şirin Bayiler".
    EXPECT_EQ(page("bayi", false, 860).constLast(), "Şirin Bayiler");
    // Integer division counts the multiples of seven, which are inactive, and the 1 added is
    // "Şirin Bayiler", whose name also contains "bayi".
    const int active = many - many / 7 + 1;
    EXPECT_EQ(names({ .businessId = "b1", .search = QStringLiteral("BAYİ"), .limit = 2000 }).size(),
        active);
    // The summary has to count the same customers as the list shows, even when the search is one
    // that finds many.
    const CustomerSummary summary
        = awaitTask(repo.loadSummary("b1", std::nullopt, QStringLiteral("bayi"))).value();
    EXPECT_EQ(summary.count, active);
    EXPECT_EQ(
        awaitTask(repo.loadSummary("b1", std::nullopt, QStringLiteral("bayi 0007"))).value().count,
        0)
        << "every seventh is inactive";
    EXPECT_EQ(
        awaitTask(repo.loadSummary("b1", std::nullopt, QStringLiteral("bayi 0008"))).value().count,
        1);
}

TEST_F(CustomerRepositoryTest, TheGramIndexFindsWhatTestingEveryKeyFinds)
{
    add("Ali Yılmaz", { .phone = QStringLiteral("+90 532 111 22 33") });
    add("Kalite Gıda Ticaret", { .email = QStringLiteral("satis@kalite-gida.com.tr") });
    add("Ayşe Işık", { .companyName = QStringLiteral("Işık Bakkaliyesi") });
    add("%50 İndirim Marketi");
    add("ÇİĞDEM  ÖZTÜRK", { .phone = QStringLiteral("0 (212) 444 55 66") });
    add("Ελληνικό Μπακάλικο");
    add("Ali_Can 2024");
    // Repeats a single gram, which checks that a match also depends on the length and position of
    // the text and not only on which grams are present.
    add("aaaa");
    // Every search goes through the index here: the rows above are caught up by the first one.
    EXPECT_EQ(search("yilmaz"), QStringList { "Ali Yılmaz" });
    const QStringList everyone = search("");

    // What testing every stored key gives (the rule the index must keep): the folded name,
    // e-mail or company contains the folded text.
    const auto byEveryKey = [&](const QString &typed) {
        const QString folded = searchFold(typed);
        QStringList found;
        for (const Customer &c : rows<Customer>("business_id = 'b1'", {})) {
            for (const std::optional<QString> &field :
                { std::optional<QString>(c.name), c.email, c.companyName }) {
                if (field && searchFold(*field).contains(folded)) {
                    found << c.name;
                    // A customer is listed once even if two fields match: "işık" is in both the
                    // name and the company of Ayşe Işık.
                    break;
                }
            }
        }
        found.sort();
        return found;
    };
    // Among the harder ones, "aaaaa" has only grams that "aaaa" has too, yet must find nothing.
    // "ticaret gida" has both words of a stored name in the wrong order, and "%50" and "_can"
    // start with characters that SQL patterns treat specially.
    for (const char *typed :
        { "ali", "ALİ", "yılmaz", "işık", "IŞIK BAKKAL", "kalite-gida.com", "@kalite", "%50",
            "_can", "ali_can", "cigdem ozturk", "ÇİĞDEM   ÖZTÜRK", "ελληνικό", "μπα", "aaa", "aaaa",
            "aaaaa", "ticaret gida", "xyz", "kalite gıda ticaret", "2024" }) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(search(QString::fromUtf8(typed)), byEveryKey(QString::fromUtf8(typed)));
    }
    // Guards the comparison above: if the expected lists were all empty, an index that finds
    // nothing would pass.
    EXPECT_FALSE(byEveryKey("ali").isEmpty());
    // The phone by its digits, from the number's start when a prefix was typed.
    EXPECT_EQ(search("0532 111"), QStringList { "Ali Yılmaz" });
    EXPECT_EQ(search("444 55"), QStringList { "ÇİĞDEM  ÖZTÜRK" });
    // Without its 0 the text gives 11122. Those digits do occur inside 5321112233 but not at its
    // start, so the customer must not be found.
    EXPECT_TRUE(search("0111 22").isEmpty()) << "a prefix anchors the digits to the start";
    // The country code is dropped like a leading 0, which leaves 21244 to match the start of
    // 2124445566.
    EXPECT_EQ(search("+90 212 44"), QStringList { "ÇİĞDEM  ÖZTÜRK" });
    EXPECT_EQ(everyone.size(), 8);
}

TEST_F(CustomerRepositoryTest, ASearchFindsRowsWrittenSinceTheIndexCaughtUpAndNotTheirOldNames)
{
    const QString id = add("Şükrü Bakkal");
    EXPECT_EQ(search("sukru"), QStringList { "Şükrü Bakkal" }); // the index holds it now
    // Written behind the index's back (as an earlier release of the program would): the
    // statement finds the rows the index does not hold yet, without a catch-up.
    exec("UPDATE customers SET name = 'Nuri Kasap' WHERE id = ?", { id });
    add("Nurten Manav");
    // Runs the bare statement instead of calling listCustomers, so no catch-up takes place and the
    // index stays as old as the test left it.
    const auto found = [&](const QString &typed) {
        const SqlCondition statement
            = CustomerRepository::listStatement({ .businessId = "b1", .search = typed });
        return run([&](SqliteConnection &c) {
            QStringList names;
            for (const Row &r : c.query(statement.sql, statement.args))
                names << r.value(QStringLiteral("name")).toString();
            names.sort();
            return names;
        });
    };
    // The index knows neither name yet: one customer was renamed after the catch-up and the other
    // was added after it.
    EXPECT_EQ(found("nur"), QStringList({ "Nuri Kasap", "Nurten Manav" }));
    EXPECT_TRUE(found("sukru").isEmpty()) << "the grams of the old name stand for no row";
    // After a catch-up, the same answers.
    run([](SqliteConnection &c) { catchUpCustomerSearchGrams(c); });
    // The rows have now moved from the part read directly into the index, and must neither
    // disappear nor be listed twice.
    EXPECT_EQ(found("nur"), QStringList({ "Nuri Kasap", "Nurten Manav" }));
    EXPECT_TRUE(found("sukru").isEmpty());
    // Deletes the row outright after the index took it in, so its grams are left without a
    // customer to show.
    exec("DELETE FROM customers WHERE id = ?", { id });
    EXPECT_EQ(found("nur"), QStringList { "Nurten Manav" });
}

TEST_F(CustomerRepositoryTest, SummaryCountsEveryMatchAndSumsOnlyRealDebts)
{
    for (const char *name : { "A", "B", "C", "D", "E" })
        add(QString::fromLatin1(name));
    // The values lie around the point where a debt starts to count: 0.004 rounds to zero and is
    // left out, while 0.005 is taken in.
    exec("UPDATE customers SET balance = CASE name WHEN 'A' THEN 100 WHEN 'B' THEN -50 "
         "WHEN 'C' THEN 0 WHEN 'D' THEN 0.004 ELSE 0.005 END");
    exec("UPDATE customers SET is_active = 0 WHERE name = 'E'");
    const CustomerSummary s = awaitTask(repo.loadSummary("b1")).value();
    // E is inactive here, so A to D are counted, but of their balances only the 100 of A reaches
    // the total.
    EXPECT_EQ(s.count, 4);
    EXPECT_DOUBLE_EQ(s.receivableTotal, 100) << "−50 lowers nothing; 0.004 is a settled account";
    exec("UPDATE customers SET is_active = 1 WHERE name = 'E'");
    // With E active again its 0.005 is added unrounded, which gives 100.005.
    EXPECT_DOUBLE_EQ(awaitTask(repo.loadSummary("b1")).value().receivableTotal, 100.005);
    EXPECT_EQ(
        awaitTask(repo.loadSummary("b1", std::nullopt, QStringLiteral("a"))).value().count, 1);
}

TEST_F(CustomerRepositoryTest, NewRowsWaitForUploadUnlessAGuestWroteThem)
{
    const QString mine
        = add("Ben", { .phone = QStringLiteral("0532"), .notes = QStringLiteral("not") });
    const Customer row = customer(mine);
    EXPECT_TRUE(row.needsSync);
    EXPECT_EQ(row.userId, "u1");
    EXPECT_EQ(row.customerType, "individual");
    EXPECT_EQ(row.phone, QStringLiteral("0532"));
    EXPECT_EQ(row.email, std::nullopt);
    EXPECT_TRUE(row.isActive);
    EXPECT_EQ(row.createdAt.toSecsSinceEpoch(), clock.nowSeconds());
    // Checked before the guest's customer is added, so the list holds only what the first
    // insertion logged.
    EXPECT_EQ(sink.events, QStringList { "ilk_musteri" });

    const QString guest = add("Misafir", {}, "b1", GuestModeService::guestUserId);
    // A guest's new row is not marked for upload, but the change of favourite below marks it like
    // any other row.
    EXPECT_FALSE(customer(guest).needsSync);
    ASSERT_TRUE(awaitTask(repo.setFavorite(guest, true)).isSuccess());
    EXPECT_TRUE(customer(guest).needsSync) << "every update is uploaded";
    EXPECT_TRUE(customer(guest).isFavorite);
}

TEST_F(CustomerRepositoryTest, EditKeepsFieldsNotGivenAndNeedsAKnownCustomer)
{
    const QString id
        = add("Eski", { .phone = QStringLiteral("111"), .email = QStringLiteral("e@x") });
    // Clears the flag set by the insertion, so that finding it set later proves the edit did it.
    exec("UPDATE customers SET needs_sync = 0");
    clock.advance(5000);
    CustomerFields edit { .name = QStringLiteral("Yeni"),
        .customerType = QStringLiteral("corporate") };
    // The e-mail is given but empty, whereas the phone is not given at all. The edit must
    // overwrite the first and leave the stored "111" of the second.
    edit.email = QString();
    ASSERT_TRUE(awaitTask(repo.updateCustomer(id, edit)).isSuccess());
    const Customer row = customer(id);
    EXPECT_EQ(row.name, "Yeni");
    EXPECT_EQ(row.customerType, "corporate");
    EXPECT_EQ(row.phone, QStringLiteral("111"));
    EXPECT_EQ(row.email, QString()) << "an empty text is stored as given";
    EXPECT_TRUE(row.needsSync);
    EXPECT_EQ(row.updatedAt.toSecsSinceEpoch(), clock.nowSeconds());

    const Result<> unknown = awaitTask(repo.updateCustomer("nobody", edit));
    ASSERT_TRUE(unknown.isFailure());
    EXPECT_TRUE(unknown.failure().hasCode("customer_not_found"));
    EXPECT_TRUE(
        awaitTask(repo.setFavorite("nobody", true)).failure().hasCode("customer_not_found"));
}

TEST_F(CustomerRepositoryTest, HandSetBalanceMovesTheOpeningBalanceSoTheLedgerRuleHolds)
{
    const QString id = add("Borçlu");
    // A balance of 80 with an opening balance of 30 means that 50 came from the ledger. Setting
    // the balance to 50 is a change of -30, so the opening balance must go from 30 to 0.
    exec("UPDATE customers SET balance = 80, opening_balance = 30");
    ASSERT_TRUE(awaitTask(repo.updateBalance(id, 50)).isSuccess());
    EXPECT_DOUBLE_EQ(customer(id).balance, 50);
    EXPECT_DOUBLE_EQ(customer(id).openingBalance, 0);

    // A rebuild from the ledger (opening 0 + credits 50 − payments 0) keeps the hand-set value.
    run([&](SqliteConnection &c) {
        AppDatabase::insertSale(c,
            SalesCompanion::insert("s", "u1", "b1", "VRS-1", "credit", 50,
                { .customerId = id, .status = QStringLiteral("pending") }));
        LedgerWriter(c, clock, ids).recomputeCustomerBalance(id);
    });
    EXPECT_DOUBLE_EQ(customer(id).balance, 50);

    const QString before = snapshot();
    const Result<> unknown = awaitTask(repo.updateBalance("nobody", 10));
    ASSERT_TRUE(unknown.isFailure());
    EXPECT_TRUE(unknown.failure().hasCode("customer_not_found"));
    EXPECT_EQ(unknown.failure().message(), "Müşteri bulunamadı");
    // An unknown customer is an answer and not a database error, so the failure carries no
    // underlying cause.
    EXPECT_FALSE(unknown.failure().cause().isValid());
    // NaN is refused under a different code than the unknown customer, and the snapshot shows that
    // neither attempt changed the data.
    const Result<> nan
        = awaitTask(repo.updateBalance(id, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(nan.failure().hasCode("update_balance_failed"));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(CustomerRepositoryTest, DeletionIsSoftAndLeavesTheLedgerAlone)
{
    const QString id = add("Giden", {}, "b1", GuestModeService::guestUserId);
    add("Kalan", {}, "b1", GuestModeService::guestUserId);
    exec("UPDATE customers SET balance = 12");
    EXPECT_EQ(guestCustomers(), 2);
    ASSERT_TRUE(awaitTask(repo.deleteCustomer(id)).isSuccess());
    // Reading by id still returns a deleted customer with the balance it had, while the list, the
    // summary and the guest count leave it out.
    const Customer row = awaitTask(repo.getCustomer(id)).value().value();
    EXPECT_FALSE(row.isActive);
    EXPECT_EQ(row.deletedAt.value_or(QDateTime()).toSecsSinceEpoch(), clock.nowSeconds());
    EXPECT_DOUBLE_EQ(row.balance, 12);
    EXPECT_EQ(names({ .businessId = "b1" }), QStringList { "Kalan" });
    EXPECT_EQ(awaitTask(repo.loadSummary("b1")).value().count, 1);
    EXPECT_EQ(guestCustomers(), 1) << "the account-less cap no longer counts a deleted customer";
    // An unknown id is a successful read with no customer in it; a failure is kept for a read that
    // could not be done.
    const Result<std::optional<Customer>> nobody = awaitTask(repo.getCustomer("nobody"));
    ASSERT_TRUE(nobody.isSuccess());
    EXPECT_EQ(nobody.value(), std::nullopt);
}

TEST_F(CustomerRepositoryTest, RecentSalesAreTheFiveNewestLiveOnes)
{
    const QString id = add("Alıcı");
    // Seven sales on seven days of March, alternating between credit and payment. Number 6 is
    // cancelled and 7 is deleted below: the cancelled one still belongs in the list, the deleted
    // one does not, so 6 to 2 remain and 1 falls outside the five.
    for (int i = 1; i <= 7; ++i) {
        run([&, i](SqliteConnection &c) {
            AppDatabase::insertSale(c,
                SalesCompanion::insert(QString::number(i), "u1", "b1", "N" + QString::number(i),
                    i % 2 ? "credit" : "payment", i,
                    { .customerId = id,
                        .saleDate = local(2025, 3, i),
                        .status
                        = i == 6 ? QStringLiteral("cancelled") : QStringLiteral("pending") }));
        });
    }
    exec("UPDATE sales SET deleted_at = 1 WHERE id = '7'");
    QStringList got;
    const QVector<Sale> recent = awaitTask(repo.recentSales(id)).value();
    for (const Sale &s : recent)
        got << s.id;
    EXPECT_EQ(got, QStringList({ "6", "5", "4", "3", "2" }));
}

TEST_F(CustomerRepositoryTest, VisitDaysAndTheResponsibleMember)
{
    const QString id = add("Bayi");
    // Only the days 1 to 7 are kept, sorted and without repeats, so 5, 1, 9, 1, 0 is stored as
    // "1,5".
    ASSERT_TRUE(awaitTask(repo.setVisitDays(id, { 5, 1, 9, 1, 0 })).isSuccess());
    EXPECT_EQ(customer(id).visitDays, QStringLiteral("1,5"));
    EXPECT_EQ(CustomerRepository::parseVisitDays(customer(id).visitDays), QVector<int>({ 1, 5 }));
    // When no valid day is left, the field becomes null and not an empty text.
    ASSERT_TRUE(awaitTask(repo.setVisitDays(id, { 8 })).isSuccess());
    EXPECT_EQ(customer(id).visitDays, std::nullopt);
    // Reading is just as tolerant of a stored text: spaces are trimmed, and the letter, the 0 and
    // the second 3 are skipped.
    EXPECT_EQ(
        CustomerRepository::parseVisitDays(QStringLiteral(" 3, x,7,0,3")), QVector<int>({ 3, 7 }));
    EXPECT_TRUE(CustomerRepository::parseVisitDays(std::nullopt).isEmpty());

    ASSERT_TRUE(awaitTask(repo.setAssignedMember(id, QStringLiteral("m1"))).isSuccess());
    EXPECT_EQ(customer(id).assignedUserId, QStringLiteral("m1"));
    ASSERT_TRUE(awaitTask(repo.setAssignedMember(id, std::nullopt)).isSuccess());
    EXPECT_EQ(customer(id).assignedUserId, std::nullopt);

    const Result<> unknown = awaitTask(repo.setVisitDays("nobody", { 1 }));
    ASSERT_TRUE(unknown.isFailure());
    // Unlike the other edits of an unknown customer, this failure has no code, so only its message
    // tells the caller what happened.
    EXPECT_EQ(unknown.failure().message(), "Ziyaret günleri kaydedilemedi: Müşteri bulunamadı");
    EXPECT_FALSE(unknown.failure().code().has_value());
}

TEST_F(CustomerRepositoryTest, AClosedDatabaseFailsEachOperationWithItsOwnCode)
{
    // Closed before the first call, so each operation meets the same error and only the code tells
    // which one failed.
    executor.close().waitForFinished();
    EXPECT_TRUE(awaitTask(repo.getCustomer("x")).failure().hasCode("get_customer_failed"));
    EXPECT_TRUE(awaitTask(repo.listCustomers({ .businessId = "b1" }))
                    .failure()
                    .hasCode("get_customers_failed"));
    EXPECT_TRUE(awaitTask(repo.loadSummary("b1")).failure().hasCode("summary_failed"));
    EXPECT_TRUE(awaitTask(repo.insertCustomerRow("b1", "u1", { .name = "x" }))
                    .failure()
                    .hasCode("create_customer_failed"));
    EXPECT_TRUE(awaitTask(repo.deleteCustomer("x")).failure().hasCode("delete_customer_failed"));
    EXPECT_TRUE(awaitTask(repo.recentSales("x")).failure().hasCode("get_customer_sales_failed"));
    // The first-customer event must not be logged for an insertion that failed.
    EXPECT_TRUE(sink.events.isEmpty());
}

// Every place a customer is looked up by typed text follows one rule: the customer list (its
// screen and its state), the customer picker dialog, the quick entry's customer picker and the
// add form's duplicate check. One table of searches runs through each of them over one real
// ledger and must give the same customers everywhere.

#include "database/app_database.h"
#include "database/customer_search_keys.h"
#include "database/migrations/schema_migrator.h"
#include "database/record_statements.h"
#include "features/customers/customer_list_screen_state.h"
#include "features/customers/customer_notifier.h"
#include "features/customers/customer_picker_state.h"
#include "features/customers/customer_search.h"
#include "features/ledger/quick_customer_picker_rules.h"
#include "features/ledger/quick_customer_picker_state.h"
#include "features/ledger_screens/screen_fixture.h"

#include "support/await_task.h"

#include <gtest/gtest.h>

#include <QHash>

#include <algorithm>
#include <functional>
#include <limits>

using namespace kp;
using kp::test::awaitTask;
using kp::test::ScreenFixture;

namespace {

struct SearchCase
{
    const char *typed;
    /// The names every search finds, in any order.
    QStringList found;
    /// Customers the duplicate check counts as the same name when the text is a new name.
    int sameName = 0;
    /// The duplicate check finds the number when the text is a new customer's phone.
    bool samePhone = false;
};

const QStringList kEveryone { "%50 Kampanya", "Ayşe Kaya", "Depo_2", "İsmail", "Işık Bakkal",
    "ŞÜKRÜ ÇAĞLAR", "Veli Usta" };

const SearchCase kCases[] = {
    { "ıs", { "Işık Bakkal", "İsmail" } },
    { "ISIK", { "Işık Bakkal" } },
    { "ışık  bakkal", { "Işık Bakkal" }, 1 },
    { "ISIK BAKKAL", { "Işık Bakkal" }, 1 },
    { "ayse", { "Ayşe Kaya" } },
    { " ayşe kaya ", { "Ayşe Kaya" }, 1 },
    { "sukru", { "ŞÜKRÜ ÇAĞLAR" } },
    { "çağlar", { "ŞÜKRÜ ÇAĞLAR" } },
    { "sukru caglar", { "ŞÜKRÜ ÇAĞLAR" }, 1 },
    { "ismail", { "İsmail" }, 1 },
    { "ISMAIL", { "İsmail" }, 1 },
    { "İSMAİL", { "İsmail" }, 1 },
    { "532", { "ŞÜKRÜ ÇAĞLAR", "Veli Usta" } },
    { "0532", { "ŞÜKRÜ ÇAĞLAR" } },
    { "0532 111", { "ŞÜKRÜ ÇAĞLAR" } },
    { "(0532) 111-22-33", { "ŞÜKRÜ ÇAĞLAR" }, 0, true },
    { "+90 532 111 22 33", { "ŞÜKRÜ ÇAĞLAR" }, 0, true },
    { "5321112233", { "ŞÜKRÜ ÇAĞLAR" }, 0, true },
    { "+90 544", { "Veli Usta" } },
    { "53", {} },
    { "%", { "%50 Kampanya" } },
    { "_", { "Depo_2" } },
    { "%50 kampanya", { "%50 Kampanya" }, 1 },
    { "Işıl", {} },
    // More than a capped count takes: the exact count goes on where it stopped.
    { "a", { "%50 Kampanya", "Ayşe Kaya", "Işık Bakkal", "İsmail", "ŞÜKRÜ ÇAĞLAR", "Veli Usta" } },
    { "k", { "%50 Kampanya", "Ayşe Kaya", "Işık Bakkal", "ŞÜKRÜ ÇAĞLAR" } },
    { "", kEveryone },
    { "   ", kEveryone },
};

/// The customers' balances; the ones below zero or under half a kuruş add nothing to a total.
const QHash<QString, double> kBalances { { "%50 Kampanya", 100 }, { "Ayşe Kaya", 20.5 },
    { "Depo_2", 0.004 }, { "İsmail", -5 }, { "Işık Bakkal", 10 }, { "ŞÜKRÜ ÇAĞLAR", 0 },
    { "Veli Usta", 7.25 } };

/// The receivable total of the named customers.
double receivableOf(const QStringList &names)
{
    double total = 0;
    for (const QString &name : names)
        total += kBalances.value(name) >= 0.005 ? kBalances.value(name) : 0;
    return total;
}

QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

/// The "name" role of every row, as a delegate reads it.
QStringList namesOf(const QAbstractItemModel &rows)
{
    const int nameRole = rows.roleNames().key("name");
    QStringList names;
    for (int i = 0; i < rows.rowCount(); ++i)
        names << rows.data(rows.index(i, 0), nameRole).toString();
    return sorted(names);
}

/// The names the list shows, read through the model's name role.
QStringList namesOf(const CustomerListModel &rows)
{
    QStringList names;
    for (int i = 0; i < rows.rowCount(); ++i)
        names << rows.data(rows.index(i), CustomerListModel::NameRole).toString();
    return sorted(names);
}

class CustomerSearchTest : public ::testing::Test
{
protected:
    CustomerSearchTest()
    {
        f.addCustomer("c1", "Işık Bakkal", kBalances.value("Işık Bakkal"));
        f.addCustomer("c2", "Ayşe Kaya", kBalances.value("Ayşe Kaya"));
        f.addCustomer("c3", "ŞÜKRÜ ÇAĞLAR", kBalances.value("ŞÜKRÜ ÇAĞLAR"),
            QStringLiteral("0532 111 22 33"));
        f.addCustomer("c4", "İsmail", kBalances.value("İsmail"));
        f.addCustomer(
            "c5", "Veli Usta", kBalances.value("Veli Usta"), QStringLiteral("+90 544 532 00 11"));
        f.addCustomer("c6", "%50 Kampanya", kBalances.value("%50 Kampanya"));
        f.addCustomer("c7", "Depo_2", kBalances.value("Depo_2"));
        f.addCustomer("o1", "Işıl", 0, QStringLiteral("0532 111 22 33"), "u2", "b2");
    }

    /// Runs every search of the table through one path; the path answers the names it shows.
    void expectEveryCase(const char *path, const std::function<QStringList(const QString &)> &run)
    {
        for (const SearchCase &c : kCases) {
            SCOPED_TRACE(std::string(path) + ": \"" + c.typed + "\"");
            EXPECT_EQ(run(QString::fromUtf8(c.typed)), sorted(c.found));
        }
    }

    ScreenFixture f;
};

} // namespace

TEST_F(CustomerSearchTest, TheCustomerListScreenFindsWhatTheTableSays)
{
    CustomerListScreenState list;
    list.reload();
    ASSERT_TRUE(
        f.ledger.settleUntil([&] { return !list.rows()->loading() && list.rows()->count() == 7; }));
    expectEveryCase("list screen", [&](const QString &typed) {
        list.typeSearch(typed);
        f.clock.advance(CustomerListScreenState::kSearchDelayMs);
        f.ledger.settle();
        EXPECT_TRUE(f.ledger.settleUntil([&] {
            return !list.rows()->loading() && list.totalCount() == list.rows()->count();
        })) << "the count card counts the rows the list shows";
        return namesOf(*list.rows());
    });
}

TEST_F(CustomerSearchTest, TheCustomerListStateFindsWhatTheTableSays)
{
    const db::DatabaseHandle access = f.ledger.handle();
    CustomerNotifier notifier(
        std::make_shared<CustomerRepository>(access, f.clock, f.ids), f.clock);
    expectEveryCase("list state", [&](const QString &typed) {
        notifier.setSearchQuery(typed);
        awaitTask(notifier.reloadCustomers(QStringLiteral("b1"), true));
        QStringList names;
        for (const db::Customer &c : notifier.customers())
            names << c.name;
        EXPECT_EQ(notifier.totalCount(), names.size()) << "the summary counts the same rows";
        return sorted(names);
    });
}

TEST_F(CustomerSearchTest, TheCustomerPickerDialogFindsWhatTheTableSays)
{
    CustomerPickerState picker;
    picker.start();
    expectEveryCase("picker dialog", [&](const QString &typed) {
        picker.setQuery(typed + QStringLiteral("x"));
        picker.setQuery(typed);
        f.ledger.settle();
        return namesOf(*picker.shown());
    });
}

TEST_F(CustomerSearchTest, TheQuickCustomerPickerFindsWhatTheTableSaysAndOffersOnlyNewNames)
{
    QuickCustomerPickerState picker;
    picker.start();
    for (const SearchCase &c : kCases) {
        SCOPED_TRACE(std::string("quick picker: \"") + c.typed + "\"");
        const QString typed = QString::fromUtf8(c.typed);
        picker.setSearchText(typed + QStringLiteral("x"));
        picker.setSearchText(typed);
        f.ledger.settle();
        EXPECT_EQ(namesOf(*picker.matches()), sorted(c.found));
        EXPECT_EQ(picker.offerNewName(), offersNewName(typed, c.sameName > 0))
            << "a name already on the books is not offered again";
    }
}

TEST_F(CustomerSearchTest, TheDuplicateCheckFindsTheSameNamesAndNumbers)
{
    for (const SearchCase &c : kCases) {
        const QString typed = QString::fromUtf8(c.typed);
        SCOPED_TRACE(std::string("duplicate check: \"") + c.typed + "\"");
        const auto found
            = awaitTask(f.customers->duplicates(QStringLiteral("b1"), typed, typed)).value();
        EXPECT_EQ(found.sameName, c.sameName);
        EXPECT_EQ(found.samePhone, c.samePhone);
        if (c.sameName > 0 || c.samePhone) {
            EXPECT_EQ(c.found.size(), 1) << "what the check finds, the searches find too";
        }
    }
}

TEST_F(CustomerSearchTest, EveryWayOfCountingASearchGivesTheTableCountAndTotal)
{
    // One statement over every match, a count capped at two, and the exact count read a few
    // search keys per job (one, three): each agrees with the table; only a search that finds
    // more than the cap is capped.
    const db::DatabaseHandle access = f.ledger.handle();
    auto repository = std::make_shared<CustomerRepository>(access, f.clock, f.ids);
    const auto noGuests = [](QString) -> QCoro::Task<int> { co_return 0; };
    DatabaseCustomerDirectory byOne(access, repository, noGuests, 1);
    DatabaseCustomerDirectory byThree(access, repository, noGuests, 3);
    for (const SearchCase &c : kCases) {
        const QString typed = QString::fromUtf8(c.typed);
        SCOPED_TRACE(std::string("summary: \"") + c.typed + "\"");
        const qsizetype found = c.found.size();
        const double total = receivableOf(c.found);
        const CustomerSummary whole
            = awaitTask(repository->loadSummary(QStringLiteral("b1"), std::nullopt, typed)).value();
        EXPECT_EQ(whole.count, found);
        EXPECT_DOUBLE_EQ(whole.receivableTotal, total);
        EXPECT_FALSE(whole.capped);
        CustomerPageQuery q;
        q.businessId = QStringLiteral("b1");
        q.search = typed;
        for (DatabaseCustomerDirectory *directory : { &byOne, &byThree }) {
            const CustomerSummary parts = awaitTask(directory->summary(q)).value();
            EXPECT_EQ(parts.count, found);
            EXPECT_DOUBLE_EQ(parts.receivableTotal, total);
            EXPECT_FALSE(parts.capped);
        }
        q.countCap = 2;
        const CustomerSummary capped = awaitTask(byOne.summary(q)).value();
        EXPECT_EQ(capped.capped, found > 2);
        EXPECT_EQ(capped.count, std::min<qsizetype>(found, 2));
        if (!capped.capped) {
            EXPECT_DOUBLE_EQ(capped.receivableTotal, total);
        }
        // The exact count that goes on from the capped one counts each match once.
        q.countCap = 0;
        q.goOnFrom = capped;
        for (DatabaseCustomerDirectory *directory : { &byOne, &byThree }) {
            const CustomerSummary goneOn = awaitTask(directory->summary(q)).value();
            EXPECT_EQ(goneOn.count, found);
            EXPECT_DOUBLE_EQ(goneOn.receivableTotal, total);
            EXPECT_FALSE(goneOn.capped);
        }
    }
}

TEST_F(CustomerSearchTest, AnExactCountAgreesWithTheTableWhetherItsMatchesCrowdTheStartOrSortLast)
{
    // Thirty "Ali …" at the book's start and ten "Zeynep …" at its end: the exact count after a
    // capped one walks every key for the first (its matches crowd the start) and reads the rest
    // off the gram index for the second, a part or a few at a time; both end at the whole
    // reading's count and total.
    for (int i = 0; i < 30; ++i)
        f.addCustomer(QStringLiteral("ali%1").arg(i), QStringLiteral("Ali %1").arg(i), 1.5);
    for (int i = 0; i < 10; ++i)
        f.addCustomer(QStringLiteral("zey%1").arg(i), QStringLiteral("Zeynep %1").arg(i), 2);
    const db::DatabaseHandle access = f.ledger.handle();
    auto repository = std::make_shared<CustomerRepository>(access, f.clock, f.ids);
    const auto noGuests = [](QString) -> QCoro::Task<int> { co_return 0; };
    DatabaseCustomerDirectory byOne(access, repository, noGuests, 1);
    DatabaseCustomerDirectory byThree(access, repository, noGuests, 3);
    struct Case
    {
        const char *typed;
        int count;
        double total;
    };
    for (const Case &c : { Case { "ali", 30, 45.0 }, Case { "zeynep", 10, 20.0 } }) {
        SCOPED_TRACE(c.typed);
        CustomerPageQuery q;
        q.businessId = QStringLiteral("b1");
        q.search = QString::fromUtf8(c.typed);
        q.countCap = 2;
        const CustomerSummary capped = awaitTask(byOne.summary(q)).value();
        ASSERT_TRUE(capped.capped);
        q.countCap = 0;
        q.goOnFrom = capped;
        for (DatabaseCustomerDirectory *directory : { &byOne, &byThree }) {
            const CustomerSummary exact = awaitTask(directory->summary(q)).value();
            EXPECT_EQ(exact.count, c.count);
            EXPECT_DOUBLE_EQ(exact.receivableTotal, c.total);
            EXPECT_FALSE(exact.capped);
        }
    }
}

TEST_F(CustomerSearchTest, ACappedCountOfABookSmallEnoughToWalkInOneJobComesExact)
{
    // Forty "Ali …", a hundred "Mehmet …" and six "Zeynep …" (sorting last) beside the
    // fixture's customers: a count capped at two finds more of either; where every key fits in
    // the capped count's own job (three jobs' worth of keys) it counts them all there and is
    // exact, where they do not it stays capped for the parts to go on from. The Ali are many
    // beside the keys and every key is walked; the Zeynep are few and are read off the gram
    // index, which also holds the grams a renamed customer's gone key left behind. A deleted
    // Zeynep and one of another business are not counted.
    for (int i = 0; i < 40; ++i)
        f.addCustomer(QStringLiteral("ali%1").arg(i), QStringLiteral("Ali %1").arg(i), 1.5);
    for (int i = 0; i < 100; ++i)
        f.addCustomer(QStringLiteral("x%1").arg(i), QStringLiteral("Mehmet %1").arg(i), 1);
    for (int i = 0; i < 6; ++i)
        f.addCustomer(QStringLiteral("zey%1").arg(i), QStringLiteral("Zeynep %1").arg(i), 2);
    f.addCustomer("zeyGone", "Zeynep Silinen", 4);
    f.addCustomer("zeyOther", "Zeynep Başka", 8, std::nullopt, "u2", "b2");
    f.addCustomer("zeyRenamed", "Zeynep Eski", 16);
    f.ledger.sync([](db::SqliteConnection &c) {
        db::catchUpCustomerSearchGrams(c, std::numeric_limits<qint64>::max());
        c.execute(QStringLiteral("UPDATE customers SET is_active = 0 WHERE id = 'zeyGone'"));
        c.execute(QStringLiteral("UPDATE customers SET name = 'Nur Yeni' WHERE id = 'zeyRenamed'"));
    });
    const qint64 keys = f.ledger.sync([](db::SqliteConnection &c) {
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM customer_search_keys")).toLongLong();
    });
    const db::DatabaseHandle access = f.ledger.handle();
    auto repository = std::make_shared<CustomerRepository>(access, f.clock, f.ids);
    const auto noGuests = [](QString) -> QCoro::Task<int> { co_return 0; };
    struct Case
    {
        const char *typed;
        int count;
        double total;
    };
    for (const Case &c : { Case { "ali", 40, 60.0 }, Case { "zeynep", 6, 12.0 } })
        for (const bool walkable : { true, false }) {
            const qint64 keysPerJob = walkable ? (keys + 2) / 3 : keys / 3 - 1;
            SCOPED_TRACE(std::string(c.typed) + (walkable ? ", walkable" : ", too big to walk"));
            DatabaseCustomerDirectory directory(access, repository, noGuests, keysPerJob);
            CustomerPageQuery q;
            q.businessId = QStringLiteral("b1");
            q.search = QString::fromUtf8(c.typed);
            q.countCap = 2;
            const CustomerSummary first = awaitTask(directory.summary(q)).value();
            EXPECT_EQ(first.capped, !walkable);
            EXPECT_EQ(first.count, walkable ? c.count : 2);
            EXPECT_DOUBLE_EQ(first.receivableTotal, walkable ? c.total : 0.0);
        }
}

TEST_F(CustomerSearchTest, ACountCountsCustomersWrittenSinceTheGramIndexCaughtUp)
{
    // The searches catch the gram index up first; a statement run without that still finds a
    // customer written since, whose key is tested by itself, beside the ones the index holds.
    f.ledger.sync([](db::SqliteConnection &c) { db::catchUpCustomerSearchGrams(c); });
    f.addCustomer("c8", "Ayşegül Tan", 3);
    // Off each match's customer row and off the keys' own figures alike.
    for (const bool offKeysAlone : { false, true })
        for (const CustomerSummaryScope &scope :
            { CustomerSummaryScope {}, CustomerSummaryScope { .countCap = 1 },
                CustomerSummaryScope { .keys = SearchKeyRange { 0, 1'000'000 } } }) {
            const SqlCondition statement = CustomerRepository::summaryStatement(
                QStringLiteral("b1"), std::nullopt, QStringLiteral("ayse"), scope, offKeysAlone);
            const QVariantList counted = f.ledger.sync([&](db::SqliteConnection &c) {
                return c.query(statement.sql, statement.args).first().values();
            });
            EXPECT_EQ(counted.value(0).toInt(), 2) << "Ayşe Kaya and Ayşegül Tan";
            EXPECT_DOUBLE_EQ(counted.value(1).toDouble(), 23.5);
        }
}

TEST_F(CustomerSearchTest, AnExactCountNoLongerWantedStopsBetweenItsParts)
{
    const db::DatabaseHandle access = f.ledger.handle();
    DatabaseCustomerDirectory directory(
        access, std::make_shared<CustomerRepository>(access, f.clock, f.ids),
        [](QString) -> QCoro::Task<int> { co_return 0; }, 1);
    CustomerPageQuery q;
    q.businessId = QStringLiteral("b1");
    q.search = QStringLiteral("a");
    int asked = 0;
    q.stillWanted = [&] { return ++asked < 3; };
    const auto answer = awaitTask(directory.summary(q));
    ASSERT_TRUE(answer.isFailure());
    EXPECT_EQ(answer.failure().code().value_or(QString()), "summary_superseded");
    EXPECT_EQ(asked, 3) << "it asked before each part and stopped at the first no";
}

TEST_F(CustomerSearchTest, AFirstPageOfManyMatchesIsTheOrdersOwnWhereverTheMatchesStart)
{
    // 2,500 "Ali"s open the name order; 1,200 "Zeki Şahin"s come after the window a first page
    // is looked for in, so "şahin" is read from its gathered matches, "ali" from the window.
    f.ledger.sync([](db::SqliteConnection &c) {
        db::inTransaction(c, [&] {
            for (int i = 0; i < 3700; ++i) {
                const bool ali = i < 2500;
                auto row = db::CustomersCompanion::insert(QStringLiteral("m%1").arg(i), "u1", "b1",
                    ali ? QStringLiteral("Ali %1").arg(i % 7)
                        : QStringLiteral("Zeki Şahin %1").arg(i));
                row.balance = double(i % 13);
                db::AppDatabase::insertCustomer(c, row);
            }
        });
    });
    const db::DatabaseHandle access = f.ledger.handle();
    CustomerRepository repository(access, f.clock, f.ids);
    const auto names = [](const QVector<db::Customer> &rows) {
        QStringList out;
        for (const db::Customer &c : rows)
            out << c.id;
        return out;
    };
    for (const char *typed : { "şahin", "ali" }) {
        for (const CustomerSortOption sort :
            { CustomerSortOption::nameAsc, CustomerSortOption::nameDesc,
                CustomerSortOption::balanceDesc, CustomerSortOption::oldest }) {
            SCOPED_TRACE(std::string(typed) + " " + customerSortOptionText(sort).toStdString());
            const CustomerQuery q { .businessId = QStringLiteral("b1"),
                .search = QString::fromUtf8(typed),
                .limit = 20,
                .sort = sort };
            // The walk of the order one key at a time is the reference.
            const SqlCondition walk = CustomerRepository::listStatement(q, false);
            const QVector<db::Customer> expected = f.ledger.sync([&](db::SqliteConnection &c) {
                return db::mapRows<db::Customer>(c.query(walk.sql, walk.args));
            });
            ASSERT_EQ(expected.size(), 20);
            EXPECT_EQ(names(awaitTask(repository.listCustomers(q)).value()), names(expected));
            const SqlCondition gathered = CustomerRepository::gatheredWalkStatement(q);
            EXPECT_EQ(names(f.ledger.sync([&](db::SqliteConnection &c) {
                return db::mapRows<db::Customer>(c.query(gathered.sql, gathered.args));
            })),
                names(expected));
        }
    }
}

TEST_F(CustomerSearchTest, APageReadInSortKeyOrderIsTheNameWalksPage)
{
    // Names whose order the sort keys must give as the list's name index does: the same name
    // many times (apart only by rowid), names that differ in case or by a Turkish letter at the
    // start, an empty name found by its company, customers of another business, passive and
    // deleted ones, names edited after the keys were sorted and customers deleted since.
    f.ledger.sync([](db::SqliteConnection &c) {
        db::inTransaction(c, [&] {
            const char *names[] = { "Şahin", "şahin", "ŞAHİN", "Sahin", "Şahin", "Çağrı Şahin",
                "Cahit", "cahit", "Ğ Şah", "Işık Şah", "ısık şah", "İsa Şah", "isa şah", "Ömer Şah",
                "Oğuz Şah", "Ümit Şah", "Uğur Şah", "Ahmet", "ahmet", "Şahin", "Zahide", "", "",
                "Şahin", "Şah", "Şahin 10", "Şahin 9", "Ayhan" };
            int i = 0;
            for (const char *name : names) {
                const bool empty = QByteArray(name).isEmpty();
                auto row = db::CustomersCompanion::insert(QStringLiteral("n%1").arg(i), "u1", "b1",
                    empty ? QStringLiteral("-") : QString::fromUtf8(name));
                if (empty)
                    row.companyName = QStringLiteral("Şahin Ltd %1").arg(i);
                db::AppDatabase::insertCustomer(c, row);
                ++i;
            }
            // The form never saves an empty name; an import or an earlier release may have.
            c.execute(QStringLiteral("UPDATE customers SET name = '' WHERE name = '-'"));
            db::AppDatabase::insertCustomer(
                c, db::CustomersCompanion::insert("x1", "u2", "b2", QStringLiteral("Şahin")));
            c.execute(QStringLiteral("UPDATE customers SET is_active = 0 WHERE id = 'n4'"));
            c.execute(QStringLiteral("UPDATE customers SET deleted_at = 1, is_active = 0 WHERE "
                                     "id = 'n19'"));
            db::catchUpCustomerSearchGrams(c);
            // After the sort: one renamed to the front, one to the back, one deleted.
            c.execute(QStringLiteral("UPDATE customers SET name = 'Aahmet' WHERE id = 'n0'"));
            c.execute(QStringLiteral("UPDATE customers SET name = 'Zzahit' WHERE id = 'n7'"));
            c.execute(QStringLiteral("DELETE FROM customers WHERE id = 'n23'"));
        });
    });
    const auto ids = [](const QVector<db::Row> &rows) {
        QStringList out;
        for (const db::Row &r : rows)
            out << r.value(QStringLiteral("id")).toString();
        return out;
    };
    // Before the next catch-up the renamed customers' keys are not sorted yet: the page is not
    // read from them.
    EXPECT_FALSE(f.ledger.sync([](db::SqliteConnection &c) {
        const SqlCondition onCustomer { QStringLiteral("business_id = ? AND is_active = 1"),
            { QStringLiteral("b1") } };
        return customerSearchPageInNameOrder(
            c, QStringLiteral("ah"), QStringLiteral("b1"), onCustomer, 50, 0)
            .has_value();
    }));
    f.ledger.sync([](db::SqliteConnection &c) {
        db::inTransaction(c, [&] { db::catchUpCustomerSearchGrams(c); });
    });
    // The page read off the gram index in the order of the keys' places is the walk's page,
    // for texts of one, two and three letters or more, and one no name holds.
    for (const char *typed : { "ah", "şah", "ŞAHİN", "a", "ş", "ltd", "ahmet", "zzz", "qx" }) {
        for (const int limit : { 1, 4, 20 }) {
            for (const int offset : { 0, 3, 7 }) {
                SCOPED_TRACE(std::string(typed) + " limit " + std::to_string(limit) + " offset "
                    + std::to_string(offset));
                const CustomerQuery q { .businessId = QStringLiteral("b1"),
                    .search = QString::fromUtf8(typed),
                    .limit = limit,
                    .offset = offset };
                const SqlCondition walk = CustomerRepository::listStatement(q, false);
                const SqlCondition onCustomer { QStringLiteral("business_id = ? AND "
                                                               "is_active = 1"),
                    { QStringLiteral("b1") } };
                const auto [expected, read] = f.ledger.sync([&](db::SqliteConnection &c) {
                    QStringList got;
                    const std::optional<QVector<qint64>> rows = customerSearchPageInNameOrder(
                        c, *q.search, q.businessId, onCustomer, limit, offset);
                    if (!rows)
                        return std::pair { ids(c.query(walk.sql, walk.args)), got << "none" };
                    for (const qint64 rowid : *rows)
                        got << c.scalar(QStringLiteral("SELECT id FROM customers WHERE rowid = ?"),
                                    { rowid })
                                   .toString();
                    return std::pair { ids(c.query(walk.sql, walk.args)), got };
                });
                EXPECT_EQ(read, expected);
            }
        }
    }
    // The walk's own page of "ah", as a shop owner reads it: renamed, passive, deleted and
    // other businesses' customers in their place or gone.
    const CustomerQuery firstSix {
        .businessId = QStringLiteral("b1"), .search = QStringLiteral("ah"), .limit = 6
    };
    const SqlCondition walk = CustomerRepository::listStatement(firstSix, false);
    EXPECT_EQ(f.ledger.sync([&](db::SqliteConnection &c) {
        QStringList names;
        for (const db::Row &r : c.query(walk.sql, walk.args))
            names << r.value(QStringLiteral("name")).toString();
        return names;
    }),
        QStringList({ "", "", "Aahmet", "ahmet", "Ahmet", "Cahit" }));
}

TEST_F(CustomerSearchTest, KeysKeepTheirNamesOrderAsCustomersComeAndGoInAnyNumber)
{
    // Customers written one at a time at one spot of the order (an import in name order) use
    // up the room between two places and move the keys after them; a rename moves a key, a
    // deletion leaves grams behind; a bulk write places every key anew. After each, every key
    // has a place, the places follow the names, and a page of the gram index is the walk's.
    const auto write = [&](const std::function<void(db::SqliteConnection &)> &work) {
        f.ledger.sync([&](db::SqliteConnection &c) {
            db::inTransaction(c, [&] { work(c); });
            // As the background catch-up does: a batch per transaction until nothing is behind.
            while (db::inTransaction(c, [&] { return db::catchUpCustomerSearchGrams(c).behind; }))
                ;
        });
    };
    const auto add = [](db::SqliteConnection &c, const QString &id, const QString &name) {
        db::AppDatabase::insertCustomer(c, db::CustomersCompanion::insert(id, "u1", "b1", name));
    };
    const auto expectInOrder = [&](const char *after) {
        SCOPED_TRACE(after);
        const QVariantList checks = f.ledger.sync([](db::SqliteConnection &c) {
            return c
                .query(QStringLiteral(
                    "SELECT (SELECT COUNT(*) FROM customer_search_keys WHERE place IS NULL), "
                    "(SELECT COUNT(*) FROM customer_search_keys AS a JOIN customer_search_keys "
                    "AS b ON a.place < b.place AND a.sort_key > b.sort_key)"))
                .first()
                .values();
        });
        EXPECT_EQ(checks.value(0).toInt(), 0) << "keys without a place";
        EXPECT_EQ(checks.value(1).toInt(), 0) << "pairs of keys out of their names' order";
        for (const char *typed : { "a", "m", "ka", "müş", "teri 1", "0", "00", "zz" }) {
            for (const int offset : { 0, 37 }) {
                SCOPED_TRACE(std::string(typed) + " offset " + std::to_string(offset));
                const CustomerQuery q { .businessId = QStringLiteral("b1"),
                    .search = QString::fromUtf8(typed),
                    .limit = 25,
                    .offset = offset };
                const SqlCondition walk = CustomerRepository::listStatement(q, false);
                const SqlCondition onCustomer { QStringLiteral("business_id = ? AND "
                                                               "is_active = 1"),
                    { QStringLiteral("b1") } };
                f.ledger.sync([&](db::SqliteConnection &c) {
                    QList<qint64> expected;
                    for (const db::Row &r :
                        c.query(QStringLiteral("SELECT rowid FROM customers WHERE id IN (SELECT "
                                               "id FROM (")
                                + walk.sql
                                + QStringLiteral(")) ORDER BY name COLLATE TURKCE, rowid"),
                            walk.args))
                        expected << r.value(QStringLiteral("rowid")).toLongLong();
                    QList<qint64> read;
                    for (const qint64 rowid : customerSearchPageInNameOrder(
                             c, *q.search, q.businessId, onCustomer, q.limit, q.offset)
                                                  .value_or(QVector<qint64> { -1 }))
                        read << rowid;
                    EXPECT_EQ(read, expected);
                });
            }
        }
    };
    // Enough keys beside them that the next are placed one by one.
    write([&](db::SqliteConnection &c) {
        for (int i = 0; i < 400; ++i)
            add(c, QStringLiteral("z%1").arg(i),
                QStringLiteral("Zafer %1").arg(i, 3, 10, QChar(u'0')));
    });
    expectInOrder("a first fill");
    for (int i = 0; i < 300; ++i)
        write([&](db::SqliteConnection &c) {
            add(c, QStringLiteral("m%1").arg(i),
                QStringLiteral("Müşteri %1").arg(i, 3, 10, QChar(u'0')));
        });
    expectInOrder("customers written one by one in name order");
    for (int i = 0; i < 120; ++i)
        write([&](db::SqliteConnection &c) {
            add(c, QStringLiteral("k%1").arg(i), QStringLiteral("Kaan %1").arg(299 - i));
        });
    expectInOrder("customers written one by one against name order");
    write([](db::SqliteConnection &c) {
        c.execute(QStringLiteral("UPDATE customers SET name = 'Aaa Kaan' WHERE id = 'm17'"));
        c.execute(QStringLiteral("UPDATE customers SET name = 'Zzz' WHERE id = 'k3'"));
        c.execute(QStringLiteral("DELETE FROM customers WHERE id IN ('m40', 'z7', 'c2')"));
    });
    expectInOrder("a rename and deletions");
    write([&](db::SqliteConnection &c) {
        for (int i = 0; i < 2000; ++i)
            add(c, QStringLiteral("b%1").arg(i), QStringLiteral("Bakkal %1 Ka").arg(i));
    });
    expectInOrder("a bulk write");
}

TEST_F(CustomerSearchTest, KeysOfTheReleaseBeforeSortKeysGetThemAtOpeningAndKeepThem)
{
    // The keys as the release before the sort keys left them: the same rows and numbers, no
    // sort key column and no mark.
    f.ledger.sync([](db::SqliteConnection &c) {
        db::inTransaction(c, [&] {
            c.exec(QStringLiteral("DROP TABLE customer_search_sorted_upto"));
            c.exec(QStringLiteral("CREATE TABLE earlier_keys AS SELECT key_id, customer_id, "
                                  "business_id, name_key, text_key, phone_key FROM "
                                  "customer_search_keys"));
            c.exec(QStringLiteral("DROP TABLE customer_search_keys"));
            c.exec(QStringLiteral("CREATE TABLE customer_search_keys (key_id INTEGER PRIMARY KEY "
                                  "AUTOINCREMENT, customer_id TEXT NOT NULL UNIQUE, business_id "
                                  "TEXT NOT NULL, name_key TEXT NOT NULL, text_key TEXT NOT NULL, "
                                  "phone_key TEXT NOT NULL)"));
            c.exec(QStringLiteral("INSERT INTO customer_search_keys SELECT * FROM earlier_keys"));
            c.exec(QStringLiteral("DROP TABLE earlier_keys"));
            c.exec(QStringLiteral("CREATE INDEX idx_customer_search_text ON customer_search_keys "
                                  "(text_key, phone_key, customer_id)"));
            c.exec(QStringLiteral("CREATE INDEX idx_customer_search_name ON customer_search_keys "
                                  "(name_key, business_id)"));
            c.exec(QStringLiteral("CREATE INDEX idx_customer_search_phone ON "
                                  "customer_search_keys (phone_key, business_id)"));
        });
    });
    const auto keyCount = [&] {
        return f.ledger.sync([](db::SqliteConnection &c) {
            return c.scalar(QStringLiteral("SELECT COUNT(*) FROM customer_search_keys")).toInt();
        });
    };
    const int keys = keyCount();
    ASSERT_EQ(keys, 8);
    // Every key row holds the sort key of its customer's name of now.
    const auto unsorted = [&] {
        return f.ledger.sync([](db::SqliteConnection &c) {
            return c
                .scalar(QStringLiteral("SELECT COUNT(*) FROM customer_search_keys AS k JOIN "
                                       "customers AS c ON c.id = k.customer_id WHERE "
                                       "k.sort_key IS NOT name_sort_key(c.name)"))
                .toInt();
        });
    };
    f.ledger.sync([](db::SqliteConnection &c) {
        db::inTransaction(c, [&] { db::SchemaMigrator(c).selfHeal(); });
    });
    EXPECT_EQ(keyCount(), keys) << "the keys are kept, not made anew";
    EXPECT_EQ(unsorted(), 0);
    EXPECT_EQ(f.ledger.sync([](db::SqliteConnection &c) {
        return c.scalar(QStringLiteral("SELECT upto FROM customer_search_sorted_upto"))
            .toLongLong();
    }),
        f.ledger.sync([](db::SqliteConnection &c) {
            return c.scalar(QStringLiteral("SELECT MAX(key_id) FROM customer_search_keys"))
                .toLongLong();
        }));

    // An earlier release writes to the file again: its catch-up moves the gram index's mark
    // only, and its key rows come without sort keys. The next catch-up writes them.
    f.ledger.sync([](db::SqliteConnection &c) {
        db::inTransaction(c, [&] {
            c.execute(QStringLiteral("UPDATE customers SET name = 'Ayşe Kayalı' WHERE id = 'c2'"));
            db::AppDatabase::insertCustomer(
                c, db::CustomersCompanion::insert("c8", "u1", "b1", QStringLiteral("Ahu Kaya")));
            c.execute(QStringLiteral("INSERT INTO customer_search_grams (docid, text_key, "
                                     "phone_key) SELECT key_id, search_grams(text_key), "
                                     "search_grams(phone_key) FROM customer_search_keys WHERE "
                                     "key_id > (SELECT upto FROM customer_search_grams_upto)"));
            c.execute(QStringLiteral("UPDATE customer_search_grams_upto SET upto = (SELECT "
                                     "MAX(key_id) FROM customer_search_keys)"));
        });
    });
    EXPECT_EQ(unsorted(), 2);
    f.ledger.sync([](db::SqliteConnection &c) {
        db::inTransaction(c, [&] { db::SchemaMigrator(c).selfHeal(); });
    });
    EXPECT_EQ(unsorted(), 0);
    const SqlCondition onCustomer { QStringLiteral("business_id = ? AND is_active = 1"),
        { QStringLiteral("b1") } };
    const CustomerQuery q {
        .businessId = QStringLiteral("b1"), .search = QStringLiteral("kaya"), .limit = 5
    };
    const SqlCondition walk = CustomerRepository::listStatement(q, false);
    EXPECT_EQ(f.ledger.sync([&](db::SqliteConnection &c) {
        QList<qint64> rows;
        for (const qint64 rowid :
            customerSearchPageInNameOrder(c, *q.search, q.businessId, onCustomer, q.limit, 0)
                .value_or(QVector<qint64> { -1 }))
            rows << rowid;
        return rows;
    }),
        f.ledger.sync([&](db::SqliteConnection &c) {
            QList<qint64> rows;
            for (const db::Row &r :
                c.query(QStringLiteral("SELECT rowid FROM customers WHERE id IN (SELECT id FROM (")
                        + walk.sql + QStringLiteral(")) ORDER BY name COLLATE TURKCE, rowid"),
                    walk.args))
                rows << r.value(QStringLiteral("rowid")).toLongLong();
            return rows;
        }));
}

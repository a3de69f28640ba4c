// Every place a customer is looked up by typed text follows one rule: the customer list (its
// screen and its state), the customer picker dialog, the quick entry's customer picker and the
// add form's duplicate check. One table of searches runs through each of them over one real
// ledger and must give the same customers everywhere.

#include "features/customers/customer_list_screen_state.h"
#include "features/customers/customer_notifier.h"
#include "features/customers/customer_picker_state.h"
#include "features/ledger/quick_customer_picker_rules.h"
#include "features/ledger/quick_customer_picker_state.h"
#include "features/ledger_screens/screen_fixture.h"

#include "support/await_task.h"

#include <gtest/gtest.h>

#include <functional>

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
    { "", kEveryone },
    { "   ", kEveryone },
};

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
        f.addCustomer("c1", "Işık Bakkal");
        f.addCustomer("c2", "Ayşe Kaya");
        f.addCustomer("c3", "ŞÜKRÜ ÇAĞLAR", 0, QStringLiteral("0532 111 22 33"));
        f.addCustomer("c4", "İsmail");
        f.addCustomer("c5", "Veli Usta", 0, QStringLiteral("+90 544 532 00 11"));
        f.addCustomer("c6", "%50 Kampanya");
        f.addCustomer("c7", "Depo_2");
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

// The contact import through a fake address book: every phase, the existing-customer marks,
// the search, the selection and the one-by-one creation with its outcome.
#include "core/preferences.h"
#include "features/customers/import_contact_card_state.h"
#include "features/customers/import_contacts_state.h"
#include "features/ledger_screens/screen_fixture.h"
#include "support/qstring_printing.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::ScreenFixture;

namespace {

// Address book whose answers are set through public fields and whose calls are counted. The fields
// are read at the moment of each call, so a test can change them between two runs of the same
// state.
class FakeAddressBook : public ImportContactSource
{
public:
    bool available() const override { return true; }
    QCoro::Task<ContactPermission> requestPermission() override
    {
        ++asked;
        co_return permission;
    }
    // The read is counted before the failure is decided, so a failed read counts as well.
    QCoro::Task<Result<QList<AddressBookContact>>> readContacts() override
    {
        ++reads;
        if (fail)
            co_return Failure(AppFailure(QStringLiteral("okunamadı"), QStringLiteral("x")));
        co_return Success(contacts);
    }
    void openAppSettings() override { ++settingsOpened; }

    // The defaults describe the good case, a granted permission and a readable book, so a test
    // sets only what it wants to go wrong.
    ContactPermission permission = ContactPermission::granted;
    bool fail = false;
    QList<AddressBookContact> contacts;
    int asked = 0;
    int reads = 0;
    int settingsOpened = 0;
};

/// Fails every creation after the first `allowed` ones.
class FailingDirectory : public DatabaseCustomerDirectory
{
public:
    using DatabaseCustomerDirectory::DatabaseCustomerDirectory;
    // Far above the handful of contacts these tests add, so creation goes through unless a test
    // lowers it.
    int allowed = 1000;
    QCoro::Task<Result<QString>> create(NewCustomer customer) override
    {
        // Compares first and decrements after. With allowed = 1 the first call sees 1 and passes,
        // the second sees 0 and fails. The counter keeps falling below zero, so it must be set
        // again before each run.
        if (allowed-- <= 0)
            co_return Failure(AppFailure(QStringLiteral("yazılamadı"), QStringLiteral("x")));
        // The qualified name calls the base version, which does the real insert; an unqualified
        // call would come back to this override.
        auto task = DatabaseCustomerDirectory::create(customer);
        co_return co_await task;
    }
};

// The name is optional so that a missing name can be told from a blank one; the fixture holds one
// contact of each kind.
AddressBookContact contact(
    const QString &id, const std::optional<QString> &name, QStringList phones = {})
{
    return { id, name, phones };
}

// Joins a real customer database from ScreenFixture with the fake address book, so marks and
// insertions are checked against stored rows.
class ImportContacts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const db::DatabaseHandle access = f.ledger.handle();
        // Replaces the customer directory with one that can be told to fail, over the same
        // database, clock and identifiers as the rest of the fixture.
        directory = std::make_unique<FailingDirectory>(access,
            std::make_shared<CustomerRepository>(access, f.clock, f.ids),
            [](QString) -> QCoro::Task<int> { co_return 0; });
        // The session gets raw pointers; directory remains owned by this fixture and must stay
        // alive while the session is used.
        f.session.setServices(directory.get(), f.writer.get(), f.writer.get(), f.products.get());
        state.setSession(&f.session);
        state.setSource(book);
        state.setBackupUploader(nullptr);
        // Seven contacts, of which five can be listed. They cover padded names and phones, a
        // contact without a phone, a blank and a missing name, a formatted international number,
        // and a contact with an empty identifier and two phones.
        book->contacts = {
            contact("1", QStringLiteral("  Zeynep "), { QStringLiteral(" 0532 111 22 33 ") }),
            contact("2", QStringLiteral("ahmet"), {}),
            contact("3", QStringLiteral("   "), { QStringLiteral("0500") }), // no name: dropped
            contact("4", std::nullopt, { QStringLiteral("0501") }), // no name: dropped
            contact("5", QStringLiteral("Bakkal Ali"), { QStringLiteral("+90 (555) 000 00 00") }),
            contact("", QStringLiteral("Mehmet"),
                { QStringLiteral("0544 000 11 22"), QStringLiteral("0212") }),
            contact("7", QStringLiteral("Eski Dost"), {}),
        };
    }

    // Starting is asynchronous, so this waits until the loading phase is left, whichever phase
    // follows. A failed wait returns from this helper only, not from the test that called it.
    void open()
    {
        state.start();
        ASSERT_TRUE(
            f.ledger.settleUntil([&] { return state.phase() != ImportContactsState::Yukleniyor; }));
    }

    // Names in display order after the search, so the same helper checks both sorting and
    // filtering.
    QStringList names() const
    {
        QStringList out;
        for (const ImportContactRow &row : state.contacts()->rows())
            out << row.name;
        return out;
    }

    const ImportContactRow &rowNamed(const QString &name) const
    {
        for (const ImportContactRow &row : state.contacts()->rows())
            if (row.name == name)
                return row;
        // There is no sensible row to return by reference, so a missing name ends the test with an
        // exception.
        throw std::runtime_error("no such row");
    }

    // Members are destroyed in reverse order: state goes first, while the book, the directory and
    // the session it uses still exist.
    ScreenFixture f;
    std::unique_ptr<FailingDirectory> directory;
    std::shared_ptr<FakeAddressBook> book = std::make_shared<FakeAddressBook>();
    ImportContactsState state;
};

} // namespace

// Runs without the fixture, so no fake source is set and the default one answers.
TEST(ImportContactSourceDefault, TheDesktopHasNoAddressBook)
{
    EXPECT_FALSE(ImportContactSource::instance()->available());
    ImportContactsState state;
    EXPECT_FALSE(state.available());
}

TEST_F(ImportContacts, PermissionAnswersLeadToTheirPhases)
{
    struct Case
    {
        ContactPermission permission;
        bool fail;
        ImportContactsState::Phase phase;
    };
    // Limited access is enough for the list. Only permanentlyDenied leads to a phase of its own;
    // the other refusals share IzinYok. The last row shows that a granted permission can still end
    // in an error when the read fails.
    const Case cases[] = {
        { ContactPermission::granted, false, ImportContactsState::Liste },
        { ContactPermission::limited, false, ImportContactsState::Liste },
        { ContactPermission::denied, false, ImportContactsState::IzinYok },
        { ContactPermission::restricted, false, ImportContactsState::IzinYok },
        { ContactPermission::notDetermined, false, ImportContactsState::IzinYok },
        { ContactPermission::permanentlyDenied, false, ImportContactsState::IzinKalici },
        { ContactPermission::granted, true, ImportContactsState::Hata },
    };
    for (const Case &c : cases) {
        // A new state for each row, because the explanation phase is expected before anything has
        // been started.
        ImportContactsState fresh;
        fresh.setSession(&f.session);
        fresh.setSource(book);
        EXPECT_EQ(fresh.phase(), ImportContactsState::Aciklama);
        EXPECT_EQ(book->reads, 0); // nothing is read before the user's word
        book->permission = c.permission;
        book->fail = c.fail;
        fresh.start();
        ASSERT_TRUE(
            f.ledger.settleUntil([&] { return fresh.phase() != ImportContactsState::Yukleniyor; }));
        EXPECT_EQ(fresh.phase(), c.phase) << int(c.permission);
        // The book is shared by all rows; without this reset the check for zero reads would fail
        // on the next one.
        book->reads = 0;
    }
    // "Tekrar Dene" after a refusal asks again.
    book->permission = ContactPermission::denied;
    // The last row left the failure switched on; the second open below would then end in Hata
    // instead of Liste.
    book->fail = false;
    open();
    EXPECT_EQ(state.phase(), ImportContactsState::IzinYok);
    book->permission = ContactPermission::granted;
    open();
    EXPECT_EQ(state.phase(), ImportContactsState::Liste);
    state.openSettings();
    EXPECT_EQ(book->settingsOpened, 1);
}

TEST_F(ImportContacts, ListSortsMarksExistingAndSearches)
{
    // Shares only the phone with contact 5, while the next two customers share only the name with
    // contact 7, in other letter cases. So both ways of recognising a customer are covered,
    // including two customers with one name.
    f.addCustomer(
        QStringLiteral("c1"), QStringLiteral("Başka Ad"), 0, QStringLiteral("05550000000"));
    f.addCustomer(QStringLiteral("c2"), QStringLiteral("ESKİ DOST"), 0);
    f.addCustomer(QStringLiteral("c3"), QStringLiteral("eski dost"), 0);
    open();
    ASSERT_EQ(state.phase(), ImportContactsState::Liste);
    // The order ignores case, with ahmet before Bakkal Ali, and the padding around Zeynep has been
    // trimmed.
    EXPECT_EQ(names(), (QStringList { "ahmet", "Bakkal Ali", "Eski Dost", "Mehmet", "Zeynep" }));
    EXPECT_EQ(state.countText(), QStringLiteral("5 kişi"));
    // The phone +90 (555) 000 00 00 is the customer 05550000000, whatever the names.
    EXPECT_EQ(rowNamed("Bakkal Ali"),
        (ImportContactRow { "5", "Bakkal Ali", "Zaten müşteri", true, false }));
    // This contact has no phone either, so the existing-customer text takes precedence over the
    // one for a missing phone.
    EXPECT_EQ(rowNamed("Eski Dost").line, QStringLiteral("Zaten müşteri"));
    EXPECT_EQ(rowNamed("ahmet"), (ImportContactRow { "2", "ahmet", "Telefon yok", false, true }));
    EXPECT_EQ(rowNamed("Zeynep").line, QStringLiteral("0532 111 22 33"));
    EXPECT_EQ(rowNamed("Mehmet").id, QStringLiteral("Mehmet")); // no identifier: the name
    EXPECT_EQ(rowNamed("Mehmet").line, QStringLiteral("0544 000 11 22")); // first phone only

    // Matches the phone 0532 111 22 33, so the search covers numbers as well as names.
    state.setQuery(QStringLiteral("111"));
    EXPECT_EQ(names(), QStringList { "Zeynep" });
    EXPECT_EQ(state.selectAllTitle(), QStringLiteral("Bulunanların tümünü seç"));
    // The count is that of the whole list, not of the one row the search leaves.
    EXPECT_EQ(state.countText(), QStringLiteral("5 kişi"));
    state.setQuery(QStringLiteral("AHM"));
    EXPECT_EQ(names(), QStringList { "ahmet" });
    // A query of spaces counts as no query: all five rows return, and so does the ordinary title.
    state.setQuery(QStringLiteral("  "));
    EXPECT_EQ(names().size(), 5);
    EXPECT_EQ(state.selectAllTitle(), QStringLiteral("Tümünü seç"));
}

TEST_F(ImportContacts, SelectionSkipsExistingAndSurvivesTheSearch)
{
    // Added without a phone, so contact 5 is recognised by its name alone although it has a
    // number.
    f.addCustomer(QStringLiteral("c1"), QStringLiteral("Bakkal Ali"), 0);
    open();
    EXPECT_EQ(state.addLabel(), QStringLiteral("Kişi seçin"));
    EXPECT_FALSE(state.canAdd());
    state.toggle(QStringLiteral("5")); // an existing customer cannot be ticked off or on
    EXPECT_TRUE(state.selectedIds().isEmpty());
    state.toggleAll();
    // Contact 5 is left out, and Mehmet is selected by name because his identifier is empty.
    // Contact 7 is selectable here, as this test has no customer with that name.
    EXPECT_EQ(state.selectedIds(), (QSet<QString> { "1", "2", "Mehmet", "7" }));
    EXPECT_TRUE(state.allSelected());
    EXPECT_EQ(state.addLabel(), QStringLiteral("4 kişiyi müşteri olarak ekle"));
    // Unticking all under a search removes only the contacts found.
    state.setQuery(QStringLiteral("zey"));
    // Only the rows found are considered: Zeynep is the one match and is ticked. The next toggle
    // therefore unticks, taking out id 1 and leaving three.
    EXPECT_TRUE(state.allSelected());
    state.toggleAll();
    EXPECT_EQ(state.selectedIds(), (QSet<QString> { "2", "Mehmet", "7" }));
    state.setQuery(QStringLiteral("bakkal")); // only an existing contact: nothing to select
    EXPECT_FALSE(state.canSelectAll());
    EXPECT_FALSE(state.allSelected());
    f.session.setWholesale(true);
    // The label counts the whole selection, though the search shows none of it, and its wording
    // follows the session's mode.
    EXPECT_EQ(state.addLabel(), QStringLiteral("3 kişiyi bayi olarak ekle"));
}

TEST_F(ImportContacts, AddsTheTickedContactsAndClosesWithTheCount)
{
    f.session.setWholesale(true);
    open();
    for (const char *id : { "1", "2", "7" })
        state.toggle(QString::fromLatin1(id));
    state.setQuery(QStringLiteral("zzz")); // hidden ones are added too
    // Set up before the add begins, since a spy records only signals emitted after its creation.
    QSignalSpy closed(&state, &ImportContactsState::closeRequested);
    // The database thread is held so the add is certainly still running when it is checked.
    f.ledger.hold();
    state.addSelected();
    EXPECT_TRUE(state.adding());
    EXPECT_FALSE(state.canAdd());
    // Must come before the wait, because the insertions cannot finish while the database thread is
    // held.
    f.ledger.release();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(closed.at(0).at(0), QVariant(3));
    EXPECT_EQ(SnackBars::instance().message(), QStringLiteral("3 bayi eklendi"));
    // Reads the table itself, so the test does not rely on the count that the state reports.
    const auto rows = f.ledger.sync([](db::SqliteConnection &c) {
        return c.query(QStringLiteral("SELECT name, phone FROM customers ORDER BY name"));
    });
    ASSERT_EQ(rows.size(), 3);
    // Plain character order: capitals first.
    EXPECT_EQ(rows[0].values(), (QVariantList { QStringLiteral("Eski Dost"), QVariant() }));
    // The stored name and phone are both trimmed; the address book had spaces around each.
    // Contacts without a phone are stored with a null, not an empty text.
    EXPECT_EQ(rows[1].values(),
        (QVariantList { QStringLiteral("Zeynep"), QStringLiteral("0532 111 22 33") }));
    EXPECT_EQ(rows[2].values(), (QVariantList { QStringLiteral("ahmet"), QVariant() }));
}

TEST_F(ImportContacts, AFailureStopsTheRunAndSaysHowManyWereAdded)
{
    struct Case
    {
        int allowed;
        QString message;
        // Also the count passed with closeRequested when at least one contact was added.
        int closedWith; // 0: the screen stays open
    };
    const Case cases[] = {
        { 1, "1 kişi eklendi, kalanlar eklenemedi. Tekrar deneyin.", 1 },
        { 0, "0 kişi eklendi, kalanlar eklenemedi. Tekrar deneyin.", 0 },
    };
    for (const Case &c : cases) {
        // The first case leaves one customer behind; in the second that contact would be marked as
        // existing and could not be ticked.
        f.ledger.exec(QStringLiteral("DELETE FROM customers"));
        ImportContactsState fresh;
        fresh.setSession(&f.session);
        fresh.setSource(book);
        fresh.start();
        ASSERT_TRUE(
            f.ledger.settleUntil([&] { return fresh.phase() == ImportContactsState::Liste; }));
        for (const char *id : { "1", "2", "7" })
            fresh.toggle(QString::fromLatin1(id));
        directory->allowed = c.allowed;
        QSignalSpy closed(&fresh, &ImportContactsState::closeRequested);
        fresh.addSelected();
        // Waits for the add to end rather than for the close signal, which does not come when
        // nothing was added.
        ASSERT_TRUE(f.ledger.settleUntil([&] { return !fresh.adding(); }));
        // Lets remaining work run out, so a late close signal would be seen by the checks below.
        f.ledger.settle();
        EXPECT_EQ(SnackBars::instance().message(), c.message);
        // Three are ticked, but the run ends at the first failure, so the table holds exactly the
        // allowed number.
        EXPECT_EQ(f.customerCount(), c.allowed);
        if (c.closedWith > 0) {
            ASSERT_EQ(closed.count(), 1);
            EXPECT_EQ(closed.at(0).at(0), QVariant(c.closedWith));
        } else {
            EXPECT_EQ(closed.count(), 0);
            EXPECT_EQ(fresh.selectedIds().size(), 3); // the selection stays for another try
        }
    }
}

TEST(ImportContactCard, ShowsWhereABookExistsUntilClosedForGood)
{
    auto prefs = std::make_shared<MemoryPreferences>();
    // Installed before any card is built, so the closed mark is read from and written to this
    // empty store and not one left by another test.
    Preferences::setInstance(prefs);
    auto book = std::make_shared<FakeAddressBook>();
    struct Case
    {
        std::shared_ptr<ImportContactSource> source;
        bool shown;
    };
    const Case cases[] = {
        { book, true }, { ImportContactSource::instance(), false }, // the desktop: no address book
    };
    for (const Case &c : cases)
        EXPECT_EQ(ImportContactCardState(c.source).shown(), c.shown);

    ImportContactCardState card(book);
    QSignalSpy hidden(&card, &ImportContactCardState::shownChanged);
    card.close();
    EXPECT_FALSE(card.shown());
    EXPECT_EQ(hidden.count(), 1);
    // The mark is kept in the preferences, which is how a newly built card knows to stay hidden.
    EXPECT_EQ(prefs->value(ImportContactCardState::closedKey), QVariant(true));
    EXPECT_FALSE(ImportContactCardState(book).shown()); // every later visit
    // The instance is global; detaching it keeps the closed mark from reaching later tests.
    Preferences::setInstance(nullptr);
}

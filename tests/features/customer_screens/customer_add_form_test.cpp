// The customer add form's save: the required name, duplicate questions asked against every
// customer of the business, the account-less cap, and what is handed back.

#include "features/customers/customer_add_form.h"
#include "features/customers/customer_form_rules.h"
#include "features/customers/customer_picker_state.h"
#include "features/ledger_screens/screen_fixture.h"
#include "support/configured_backend.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::ScreenFixture;

// Drives the customer add form and the customer picker as a screen would: set fields, save or
// search, wait for the ledger, answer the prompts, then check rows, texts and signals. The plain
// name and cap rules are tested first, without a ledger. A save runs asynchronously and can stop
// at a question, so tests wait with settleUntil before they answer or count. Questions come in a
// fixed order, same name before same phone, and a written customer leads to the post-save sheet,
// the guest cap or, in selection mode, straight to closing. Forms and pickers take no arguments,
// so a ScreenFixture with the ledger and session has to exist before them.
TEST(CustomerFormRules, RequiredNameHintsAndGuestCap)
{
    EXPECT_EQ(requiredFieldMessage("   ", "Müşteri adı"), "Müşteri adı zorunludur");
    EXPECT_EQ(requiredFieldMessage("Ali", "Müşteri adı"), "");
    EXPECT_EQ(customerNameHint("corporate"), "Şirket veya yetkili adı");
    EXPECT_EQ(customerNameHint("individual"), "Ad Soyad");
    // Without a backend the account the cap leads to cannot be opened: the shop keeps growing.
    EXPECT_FALSE(guestCapReached(10));
    // From here to the end of the test a backend counts as configured, so the same count of 10
    // that passed above now reaches the cap. At 9 there is still room for the tenth customer.
    test::ConfiguredBackendScope configured;
    EXPECT_FALSE(guestCapReached(9));
    EXPECT_TRUE(guestCapReached(10));
}

TEST(CustomerFormRules, TheNameFitsTheCustomersTable)
{
    // QString counts UTF-16 units, so these are 200 characters, although the same text takes 400
    // bytes in UTF-8.
    const QString turkish200 = QString(200, QChar(u'ş'));
    const struct
    {
        QString name;
        QString error;
    } cases[] = {
        { "", "Müşteri adı zorunludur" },
        { "   ", "Müşteri adı zorunludur" },
        { "Ali", "" },
        { turkish200, "" }, // each Turkish letter counts one
        { "  " + turkish200 + "  ", "" }, // the stored name is trimmed
        { turkish200 + "a", "Müşteri adı en fazla 200 karakter olabilir" },
    };
    EXPECT_EQ(customerNameMaxLength(), 200);
    // The size printed on failure is the untrimmed one: the padded case shows 204 and is still
    // valid, since only the 200 characters left after trimming count.
    for (const auto &c : cases)
        EXPECT_EQ(customerNameError(c.name), c.error) << c.name.size() << " characters";
}

// The fixture f is declared first so that the ledger and session are there before the form and
// outlive it. The spies are attached at construction and so count every signal of the test.
class CustomerAddFormTest : public ::testing::Test
{
protected:
    ScreenFixture f;
    CustomerAddForm form;
    QSignalSpy closed { &form, &ScreenStateBase::closeRequested };
    QSignalSpy navigated { &form, &ScreenStateBase::navigate };

    // Returns when the save has ended or a question is open, because a save waiting for an answer
    // still reports saving(). A failed assertion here leaves only this helper, and the calling
    // test goes on.
    void saveAndSettle()
    {
        form.save();
        ASSERT_TRUE(
            f.ledger.settleUntil([&] { return !form.saving() || form.prompts()->isOpen(); }));
    }
};

TEST_F(CustomerAddFormTest, ABlankNameIsRefusedAndNothingIsWritten)
{
    form.setName("   ");
    EXPECT_FALSE(form.guardActive()) << "spaces count as no input";
    saveAndSettle();
    EXPECT_EQ(form.nameError(), "Müşteri adı zorunludur");
    EXPECT_EQ(f.customerCount(), 0);
}

TEST_F(CustomerAddFormTest, ATooLongNameIsRefusedWithItsReasonBeforeTheWrite)
{
    QSignalSpy refused(&form, &CustomerAddForm::refused);
    // One character over the limit of 200.
    form.setName(QString(201, QChar(u'a')));
    saveAndSettle();
    EXPECT_EQ(form.nameError(), "Müşteri adı en fazla 200 karakter olabilir");
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused.first().first().toString(), "name");
    EXPECT_EQ(f.customerCount(), 0);
    EXPECT_FALSE(form.saving()) << "the button is usable again";
}

TEST_F(CustomerAddFormTest, AShownNameErrorFollowsTheEditsAndClearsOnceTheNameIsValid)
{
    // Three changes are expected: the save shows the required-name error, the 201-character name
    // replaces it with the length error, and "Ali" clears it. The edits before the save emit
    // nothing.
    QSignalSpy errorChanged(&form, &CustomerAddForm::nameErrorChanged);
    form.setName("Al");
    EXPECT_EQ(form.nameError(), "") << "a name is not judged while typed before a save";
    form.setName("");
    EXPECT_EQ(form.nameError(), "");
    saveAndSettle();
    EXPECT_EQ(form.nameError(), "Müşteri adı zorunludur");
    form.setName(QString(201, QChar(u'a')));
    EXPECT_EQ(form.nameError(), "Müşteri adı en fazla 200 karakter olabilir");
    form.setName("Ali");
    EXPECT_EQ(form.nameError(), "");
    EXPECT_EQ(errorChanged.count(), 3);
    form.setName(" ");
    EXPECT_EQ(form.nameError(), "") << "once cleared, the field waits for the next save";
}

TEST_F(CustomerAddFormTest, SameNameIsFoundAmongEveryCustomerNotOnlyALoadedPage)
{
    // The zero-padded names "Aaa 00" to "Aaa 23" sort ahead of "Ali Veli", so both matches lie
    // behind 24 other customers.
    for (int i = 0; i < 24; ++i)
        f.addCustomer(
            QStringLiteral("c%1").arg(i), QStringLiteral("Aaa %1").arg(i, 2, 10, QChar('0')));
    f.addCustomer("z1", "Ali Veli");
    f.addCustomer("z2", "ali veli ");
    form.setName(" ALI VELI");
    saveAndSettle();
    ASSERT_EQ(form.prompts()->kind(), "confirm");
    EXPECT_EQ(form.prompts()->current().value("title"), "Aynı isimde müşteri var");
    // The question quotes the trimmed name, while the field keeps its leading space.
    EXPECT_EQ(form.prompts()->current().value("message"),
        "\"ALI VELI\" adında 2 müşteri zaten kayıtlı. Yeni bir müşteri olarak eklemek istiyor "
        "musunuz?");
    // Refusing ends the save without a write: the count stays at 24 + 2 = 26, and the typed name
    // remains for further editing.
    form.prompts()->answer(false);
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !form.saving(); }));
    EXPECT_EQ(f.customerCount(), 26);
    EXPECT_EQ(form.name(), " ALI VELI");
}

TEST_F(CustomerAddFormTest, SamePhoneAsksAfterTheNameAndBothMustBeConfirmed)
{
    // The stored "(532) 123 45 67" and the typed "0532 123 45 67" are the same number once
    // punctuation and the leading zero are dropped: 5321234567.
    f.addCustomer("c1", "Ayşe", 0, QStringLiteral("(532) 123 45 67"));
    f.addCustomer("c2", "Ayşe");
    form.setName("Ayşe");
    form.setPhone("0532 123 45 67");
    saveAndSettle();
    EXPECT_EQ(form.prompts()->current().value("message"),
        "\"Ayşe\" adında 2 müşteri zaten kayıtlı. Yeni bir müşteri olarak eklemek istiyor "
        "musunuz?");
    form.prompts()->answer(true);
    // Waits for the title and not just for an open prompt, because the name question was open too
    // and would not show that the phone question has come.
    ASSERT_TRUE(f.ledger.settleUntil(
        [&] { return form.prompts()->current().value("title") == "Aynı numara kayıtlı"; }));
    form.prompts()->answer(QVariant()); // dismissed
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !form.saving(); }));
    EXPECT_EQ(f.customerCount(), 2);

    // A confirmation holds for one save only, so the second attempt asks about the name again
    // before the phone.
    form.save();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return form.prompts()->isOpen(); }));
    form.prompts()->answer(true);
    ASSERT_TRUE(f.ledger.settleUntil(
        [&] { return form.prompts()->current().value("title") == "Aynı numara kayıtlı"; }));
    form.prompts()->answer(true);
    ASSERT_TRUE(f.ledger.settleUntil([&] { return form.prompts()->kind() == "postSave"; }));
    EXPECT_EQ(f.customerCount(), 3);
}

TEST_F(CustomerAddFormTest, SelectionModeHandsTheNewCustomerBackAndBackingOutHandsNothing)
{
    // In selection mode a finished save closes the form by itself, with the new customer as the
    // first argument of closeRequested; there is no post-save sheet to answer.
    form.setSelectionMode(true);
    form.setCustomerType("corporate");
    form.setName("Kırtasiye Merkez");
    form.setTaxNumber("123");
    form.setCustomerType("individual");
    saveAndSettle();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return closed.count() == 1; }));
    const QVariantMap customer = closed.first().first().toMap();
    EXPECT_EQ(customer.value("name"), "Kırtasiye Merkez");
    EXPECT_FALSE(form.guardActive());
    // Needs no WHERE clause, since the form's customer is the only row in the ledger.
    const QString tax = f.ledger.sync([](db::SqliteConnection &c) {
        return c.scalar("SELECT tax_number FROM customers").toString();
    });
    EXPECT_EQ(tax, "123") << "corporate fields typed before switching back are kept";

    // Backing out also emits closeRequested, but with a null value, which lets the receiver tell
    // it from a chosen customer.
    CustomerAddForm other;
    QSignalSpy otherClosed(&other, &ScreenStateBase::closeRequested);
    other.setSelectionMode(true);
    other.cancel();
    ASSERT_EQ(otherClosed.count(), 1);
    EXPECT_TRUE(otherClosed.first().first().isNull());
}

TEST_F(CustomerAddFormTest, NormalModeOffersThePostSaveSheetAndFollowsTheChoice)
{
    f.addCustomer("c0", "Başka");
    form.setName("Veli");
    form.setPhone("0532 000 00 00");
    saveAndSettle();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return form.prompts()->kind() == "postSave"; }));
    const QVariantMap sheet = form.prompts()->current();
    EXPECT_EQ(sheet.value("title"), "Müşteri eklendi");
    EXPECT_EQ(sheet.value("continueLabel"), "Veresiye Yaz");
    EXPECT_EQ(sheet.value("addAnotherLabel"), "Bir Müşteri Daha");
    EXPECT_FALSE(sheet.value("showPaymentAction").toBool());
    // The sheet names the customer just written, and the same id must arrive as the customerId
    // argument of the next screen.
    const QString id = sheet.value("customerId").toString();
    // Closing and navigating are checked without a wait, so both signals must be emitted while the
    // answer is being handled.
    form.prompts()->answer("devam");
    ASSERT_EQ(closed.count(), 1);
    ASSERT_EQ(navigated.count(), 1);
    EXPECT_EQ(navigated.first().at(0), "/transactions/add");
    EXPECT_EQ(navigated.first().at(1).toMap().value("customerId"), id);
}

// A wholesale business calls its customers dealers in its list ("Bayiler"); its form and the
// sheet after a save say dealer too.
TEST_F(CustomerAddFormTest, AWholesaleFormSpeaksOfDealers)
{
    struct Case
    {
        bool wholesale;
        const char *title;
        const char *save;
        const char *name;
        const char *added;
        const char *another;
    };
    const Case cases[] = {
        { false, "Yeni Müşteri", "Müşteriyi Kaydet", "Müşteri Adı *", "Müşteri eklendi",
            "Bir Müşteri Daha" },
        { true, "Yeni Bayi", "Bayiyi Kaydet", "Bayi Adı *", "Bayi eklendi", "Bir Bayi Daha" },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wholesale);
        // Set before the form is built, so that its labels and the later sheet both see the
        // business kind of this round.
        f.session.setWholesale(c.wholesale);
        CustomerAddForm add;
        EXPECT_EQ(add.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(add.saveLabel(), QString::fromUtf8(c.save));
        EXPECT_EQ(add.nameLabel(), QString::fromUtf8(c.name));
        // Gives "Bayi 1" and "Bayi 2". A repeated name would raise the same-name question in the
        // second round, and the wait for the sheet would not end.
        add.setName(QStringLiteral("Bayi %1").arg(++n));
        add.save();
        ASSERT_TRUE(f.ledger.settleUntil([&] { return add.prompts()->kind() == "postSave"; }));
        const QVariantMap sheet = add.prompts()->current();
        EXPECT_EQ(sheet.value("title").toString(), QString::fromUtf8(c.added));
        EXPECT_EQ(sheet.value("addAnotherLabel").toString(), QString::fromUtf8(c.another));
        add.prompts()->answer(QVariant());
    }
}

TEST_F(CustomerAddFormTest, AGuestWritesTheTenthCustomerThenMeetsTheCap)
{
    // The cap needs all of this: a configured backend, no signed-in user and guest mode. The
    // seeded rows carry the guest's own user id, and nine of them leave room for exactly one more.
    test::ConfiguredBackendScope configured;
    f.session.setSignedInUserId(QString());
    f.session.setGuestMode(true);
    for (int i = 0; i < 9; ++i)
        f.addCustomer(QStringLiteral("g%1").arg(i), QStringLiteral("Misafir %1").arg(i), 0,
            std::nullopt, "guest-local-user");
    form.setName("Onuncu");
    saveAndSettle();
    // The tenth customer is written first, and the cap prompt then takes the place of the
    // post-save sheet.
    ASSERT_TRUE(f.ledger.settleUntil([&] { return form.prompts()->kind() == "guestCap"; }));
    EXPECT_EQ(f.customerCount(), 10);
    // Even an empty answer leads on to the phone sign-in screen, with kayit set to true.
    form.prompts()->answer(QVariant());
    ASSERT_EQ(navigated.count(), 1);
    EXPECT_EQ(navigated.first().at(0), "/telefonla-devam");
    EXPECT_TRUE(navigated.first().at(1).toMap().value("kayit").toBool());

    // With ten rows present the cap is met before the write. The save ends only after the prompt
    // is answered, hence the second wait before counting.
    CustomerAddForm eleventh;
    eleventh.setName("On birinci");
    eleventh.save();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return eleventh.prompts()->kind() == "guestCap"; }));
    eleventh.prompts()->answer(QVariant());
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !eleventh.saving(); }));
    EXPECT_EQ(f.customerCount(), 10) << "at the cap nothing is written";
}

TEST_F(CustomerAddFormTest, WithoutBusinessOrUserNothingIsWritten)
{
    form.setName("Ali");
    // Only the user is missing at first, which gives the session message. Once the business is
    // missing too, its message appears instead, so the business is checked before the user. The
    // same form can be saved again after a refusal.
    f.session.setSignedInUserId(QString());
    saveAndSettle();
    EXPECT_EQ(SnackBars::instance().message(), "Oturum bulunamadı");
    f.session.setBusinessId(QString());
    saveAndSettle();
    EXPECT_EQ(SnackBars::instance().message(), "İşletme seçilmedi");
    EXPECT_EQ(f.customerCount(), 0);
}

TEST(CustomerPicker, SearchesEveryCustomerOfTheBusinessByNameOrPhone)
{
    ScreenFixture f;
    for (int i = 0; i < 24; ++i)
        f.addCustomer(
            QStringLiteral("c%1").arg(i), QStringLiteral("Aaa %1").arg(i, 2, 10, QChar('0')));
    // The list holds 24 + 1 = 25 customers, because the next one, o1, belongs to business b2 and
    // must not show up even when searched by its exact name.
    f.addCustomer("s1", "Şahin", 0, QStringLiteral("(532) 123 45 67"));
    f.addCustomer("o1", "Öteki", 0, std::nullopt, "u2", "b2");
    CustomerPickerState picker;
    picker.start();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return !picker.loading(); }));
    EXPECT_EQ(picker.shown()->count(), 25) << "the 21st and later customers can be picked";
    struct Case
    {
        const char *q;
        int found;
    };
    // Names match regardless of case and Turkish marks, so "sahin" finds "Şahin". Phones match on
    // digits alone: "5321" runs across the bracket and space of "(532) 123", while "5320" does not
    // occur in 5321234567.
    for (const Case c : { Case { "ŞAHIN", 1 }, Case { "sahin", 1 }, Case { "532", 1 },
             Case { "5321", 1 }, Case { "5320", 0 }, Case { "Öteki", 0 } }) {
        picker.setQuery(QString::fromUtf8(c.q));
        ASSERT_TRUE(f.ledger.settleUntil([&] { return picker.shown()->count() == c.found; }))
            << c.q;
    }
    picker.setQuery("yokyok");
    ASSERT_TRUE(f.ledger.settleUntil([&] { return picker.shown()->count() == 0; }));
    EXPECT_EQ(picker.countLine(), "0 sonuç bulundu");
    EXPECT_EQ(picker.emptyText(), "\"yokyok\" için sonuç bulunamadı");
    picker.setQuery("Şah");
    ASSERT_TRUE(f.ledger.settleUntil([&] { return picker.shown()->count() == 1; }));
    // The index counts rows of the filtered list, so 0 is the single match and not the first
    // customer of the business.
    EXPECT_EQ(picker.choose(0).toMap().value("id"), "s1");
    EXPECT_EQ(picker.shown()->data(picker.shown()->index(0), CustomerListModel::DebtTextRole),
        "Borç: ₺0,00");
}

TEST(CustomerPicker, ACustomerInCreditReadsAlacakNeverAMinusDebt)
{
    ScreenFixture f;
    // The third argument is the signed balance. Below zero the customer is in credit, so -12 reads
    // as "Alacak ₺12,00" without a minus sign, while 12 and 0 both read as "Borç".
    f.addCustomer("a", "Alacaklı Ayşe", -12);
    f.addCustomer("b", "Borçlu Bekir", 12);
    f.addCustomer("c", "Denk Cemil", 0);
    CustomerPickerState picker;
    picker.start();
    ASSERT_TRUE(f.ledger.settleUntil([&] { return picker.shown()->count() == 3; }));
    // Keyed by name, so the checks do not depend on the order in which the picker lists the
    // customers.
    QMap<QString, QString> lines;
    for (int row = 0; row < 3; ++row) {
        const QModelIndex at = picker.shown()->index(row);
        lines.insert(picker.shown()->data(at, CustomerListModel::NameRole).toString(),
            picker.shown()->data(at, CustomerListModel::DebtTextRole).toString());
    }
    EXPECT_EQ(lines.value("Alacaklı Ayşe"), QString::fromUtf8("Alacak ₺12,00"));
    EXPECT_EQ(lines.value("Borçlu Bekir"), QString::fromUtf8("Borç: ₺12,00"));
    EXPECT_EQ(lines.value("Denk Cemil"), QString::fromUtf8("Borç: ₺0,00"));
}

// A switch of language while screens are open: every text changes at once, whether QML
// translates it (qsTr), a holder builds it (translate() in a getter) or a list model's rows
// carry it, and without reloading the screen.

#include "core/preferences.h"
#include "core/translation_service.h"
#include "features/ledger/credit_options_state.h"
#include "features/ledger/transaction_notifier.h"
#include "features/ledger/transaction_repository.h"
#include "features/ledger_screens/screen_fixture.h"
#include "shell/locale_provider.h"
#include "support/await_task.h"
#include "support/qml_harness.h"

#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kp;
using kp::test::QmlHarness;
using kp::test::ScreenFixture;

namespace {

class LanguageSwitch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        repository = std::make_shared<TransactionRepository>(f.ledger.handle(), f.clock, f.ids);
        TransactionRepository::setInstance(repository);
        f.addCustomer("c1", "Ali Veli", 0);
        f.addCustomer("c2", "Ayşe Kaya", 0);
    }
    void TearDown() override
    {
        locale.setLanguage(QStringLiteral("tr"));
        QLocale::setDefault(QLocale(QStringLiteral("tr_TR")));
        TransactionRepository::setInstance(nullptr);
    }

    /// The screen shows every text of `turkish` now, and after the switch to English none of
    /// them but each one's English text instead.
    void expectSwitched(QmlHarness &h, const QStringList &turkish)
    {
        for (const QString &t : turkish)
            ASSERT_NE(h.findText(t), nullptr) << "before: " << t.toStdString();
        locale.setLanguage(QStringLiteral("en"));
        h.settle();
        for (const QString &t : turkish) {
            const QString english = TranslationService::instance().lookupText(t, "en");
            ASSERT_NE(english, t) << "no English text for " << t.toStdString();
            EXPECT_EQ(h.findText(t), nullptr) << "still Turkish: " << t.toStdString();
            EXPECT_NE(h.findText(english), nullptr) << "not shown: " << english.toStdString();
        }
    }

    ScreenFixture f;
    std::shared_ptr<TransactionRepository> repository;
    MemoryPreferences prefs;
    LocaleProvider locale { prefs, [] { return QStringLiteral("tr"); } };
};

} // namespace

TEST_F(LanguageSwitch, TheCustomerListChangesEveryKindOfText)
{
    f.addCustomer("c3", "Mehmet Bakkal", 120);
    QmlHarness h;
    ASSERT_TRUE(h.load("CustomerListScreen { anchors.fill: parent }"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Mehmet Bakkal") != nullptr; }));
    expectSwitched(h,
        {
            "Müşteriler", // the holder's title
            "MÜŞTERİ SAYISI", // the holder's summary caption
            "TOPLAM ALACAK", // qsTr in the screen
            "BORÇLU", // a row of the list model
            "BAKİYE YOK",
        });
    EXPECT_NE(h.findText("Mehmet Bakkal"), nullptr) << "the rows stay; only their texts change";
}

TEST_F(LanguageSwitch, TheTransactionListChangesItsTitleTabsAndRows)
{
    TransactionNotifier writer(repository, f.clock);
    ASSERT_TRUE(kp::test::awaitTask(writer.createCreditSale(QStringLiteral("b1"),
        QStringLiteral("c1"), std::nullopt, { { std::nullopt, "Çay", 1, 50, std::nullopt } },
        std::nullopt, QStringLiteral("u1"), std::nullopt)));
    QmlHarness h;
    ASSERT_TRUE(h.load("TransactionListScreen { anchors.fill: parent }"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Ali Veli") != nullptr; }));
    h.settle();
    expectSwitched(h, { "Veresiye İşlemleri", "Veresiye" });
}

TEST_F(LanguageSwitch, TheEntryMethodScreenChangesItsCardsAndTheHolderAnnouncesIt)
{
    QmlHarness h;
    ASSERT_TRUE(h.load("CreditOptionsScreen { anchors.fill: parent }"));
    ASSERT_TRUE(h.waitFor([&] { return h.findText("Fiş çek") != nullptr; }));
    auto *options = h.root()->findChild<CreditOptionsState *>();
    ASSERT_NE(options, nullptr);
    QSignalSpy offered(options, &CreditOptionsState::offerChanged);
    QSignalSpy customer(options, &CreditOptionsState::customerIdChanged);
    QSignalSpy session(options, &ScreenStateBase::sessionChanged);
    expectSwitched(h,
        { "Veresiye Ekle", "Nasıl yazmak istersiniz?", "Tutarı yaz", "Fiş çek",
            "El yazısı defteri ya da fişi okut", "Barkod" });
    EXPECT_EQ(offered.size(), 1) << "the texts' signal, once";
    EXPECT_EQ(customer.size(), 0) << "a value the language does not touch is not announced";
    EXPECT_EQ(session.size(), 0);
    EXPECT_EQ(options->title(), TranslationService::instance().lookupText("Veresiye Ekle", "en"));

    // And back: Turkish again without a restart.
    locale.setLanguage(QStringLiteral("tr"));
    h.settle();
    EXPECT_NE(h.findText("Tutarı yaz"), nullptr);
    EXPECT_NE(h.findText("Veresiye Ekle"), nullptr);
}

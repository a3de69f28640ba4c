// The dashboard cards' rules as tables: the ledger row's label and signed amount, the debtor's
// share and its colour, the notifications button, the checklist's progress and the staff card's
// lines in both languages.

#include "core/translation_service.h"
#include "features/home/dashboard_card_rules.h"
#include "features/home/dashboard_screen_state.h"
#include "support/qstring_printing.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace kp;

namespace {

/// Switches the app's language for one test and back to Turkish after it.
class InLanguage
{
public:
    // Changes the language on the shared TranslationService, so it affects every text made
    // afterwards until this object goes out of scope.
    explicit InLanguage(const QString &code)
    {
        TranslationService::instance().setCurrentLanguage(code);
    }
    // Sets Turkish, not the language that was active before, so a nested use would end the outer
    // one's effect early. As a destructor it also runs when an ASSERT leaves the test.
    ~InLanguage() { TranslationService::instance().setCurrentLanguage(QStringLiteral("tr")); }
};

} // namespace

// The types "refund" and "" stand for anything unknown: both fall back to the general label
// instead of showing the raw type or nothing.
TEST(DashboardCardRules, EveryLedgerTypeHasItsLabelInBothLanguages)
{
    struct Case
    {
        const char *type;
        const char *turkish;
        const char *english;
    };
    const Case cases[] = {
        { "credit", "Veresiye", "Credit" },
        { "payment", "Tahsilat", "Collection" },
        { "cash", "Nakit", "Cash" },
        { "card", "Kart", "Card" },
        { "sale", "Satış", "Sale" },
        { "refund", "İşlem", "Transaction" },
        { "", "İşlem", "Transaction" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(transactionTypeLabel(QString::fromUtf8(c.type)), QString::fromUtf8(c.turkish))
            << c.type;
    // Lives until the end of the test, so the Turkish pass over the table has to come first.
    InLanguage english(QStringLiteral("en"));
    for (const Case &c : cases)
        EXPECT_EQ(transactionTypeLabel(QString::fromUtf8(c.type)), QString::fromUtf8(c.english))
            << c.type;
}

// Only the type decides on sign and colour: "other" gets the plus and the positive tone just like
// "cash", so an unknown type counts as incoming money.
TEST(DashboardCardRules, OnlyACreditShowsWithoutThePlusAndInTheAccentColour)
{
    struct Case
    {
        const char *type;
        double amount;
        const char *currency;
        const char *text;
        CardTone::Tone tone;
    };
    // The number format follows the language and the symbol's place follows the currency: 1234.5
    // TRY gives "₺1.234,50", while 20 EUR puts the symbol last, after a no-break space.
    const Case cases[] = {
        { "cash", 50, "TRY", "+₺50,00", CardTone::Positive },
        { "credit", 50, "TRY", "₺50,00", CardTone::Accent },
        { "payment", 1234.5, "TRY", "+₺1.234,50", CardTone::Positive },
        { "card", 10, "TRY", "+₺10,00", CardTone::Positive },
        { "other", 10, "TRY", "+₺10,00", CardTone::Positive },
        // The business's own currency, never a fixed lira.
        { "credit", 20, "EUR", "20,00\u00A0€", CardTone::Accent },
        { "cash", 20, "EUR", "+20,00\u00A0€", CardTone::Positive },
    };
    for (const Case &c : cases) {
        const SaleAmountLook look
            = saleAmountLook(QString::fromUtf8(c.type), c.amount, QString::fromUtf8(c.currency));
        EXPECT_EQ(look.text, QString::fromUtf8(c.text)) << c.type << " " << c.currency;
        EXPECT_EQ(look.tone, c.tone) << c.type;
    }
}

TEST(DashboardCardRules, ADebtorsShareColoursTheRowRedAmberOrBlue)
{
    struct Case
    {
        double share;
        CardTone::Tone tone;
        const char *text;
    };
    // The share is a fraction and the text a percentage with at most one decimal here: 0.31 gives
    // "%31" without a decimal part, one third gives "%33,3".
    const Case cases[] = {
        { 0.31, CardTone::Danger, "%31" },
        { 0.20, CardTone::Warning, "%20" },
        { 0.10, CardTone::Accent, "%10" },
        // The borders belong to the lower colour: "more than" 30 % and 15 %.
        { 0.30, CardTone::Warning, "%30" },
        { 0.15, CardTone::Accent, "%15" },
        { 1.0 / 3, CardTone::Danger, "%33,3" },
        // Nothing owed in total gives every debtor a share of 0.
        { 0, CardTone::Accent, "%0" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(debtorShareTone(c.share), c.tone) << c.share;
        EXPECT_EQ(debtorShareText(c.share), QString::fromUtf8(c.text));
    }
    InLanguage english(QStringLiteral("en"));
    // English moves the percent sign behind the number and uses a decimal point.
    EXPECT_EQ(debtorShareText(0.315), QStringLiteral("31.5%"));
}

// The badge adds one for each kind that is not zero, so 10 low products and 25 debtors give 2, not
// 35. The tooltip carries the real numbers.
TEST(DashboardCardRules, TheNotificationsBadgeCountsKindsNotItems)
{
    struct Case
    {
        int low;
        int debtors;
        int badge;
        const char *tooltip;
    };
    // With both counts at 0 the tooltip is a sentence of its own. As soon as one is above 0, both
    // are listed, the zero included.
    const Case cases[] = {
        { 0, 0, 0, "Henüz yeni bildiriminiz yok." },
        { 10, 0, 1, "10 düşük stok, 0 borçlu müşteri" },
        { 0, 1, 1, "0 düşük stok, 1 borçlu müşteri" },
        { 10, 25, 2, "10 düşük stok, 25 borçlu müşteri" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(notificationBadge(c.low, c.debtors), c.badge) << c.low << "," << c.debtors;
        EXPECT_EQ(notificationTooltip(c.low, c.debtors), QString::fromUtf8(c.tooltip));
    }
    InLanguage english(QStringLiteral("en"));
    EXPECT_EQ(notificationTooltip(0, 0), QStringLiteral("You have no new notifications."));
    EXPECT_EQ(notificationTooltip(2, 3), QStringLiteral("2 low stock, 3 customers owing"));
}

// The first argument is the number of finished steps and the second the total. Swapping them would
// still compile.
TEST(DashboardCardRules, TheChecklistProgressFillsDoneAndAll)
{
    EXPECT_EQ(checklistProgressText(3, 4), QStringLiteral("3 / 4 tamamlandı"));
    EXPECT_EQ(checklistProgressText(0, 3), QStringLiteral("0 / 3 tamamlandı"));
    InLanguage english(QStringLiteral("en"));
    EXPECT_EQ(checklistProgressText(3, 4), QStringLiteral("3 / 4 done"));
}

// The kinds arrive here as bare value names, without the type prefix that toString adds. An empty
// kind falls back to the accent tone.
TEST(DashboardCardRules, TheTwoFirstTaskKindsAreAmberTheRestBlue)
{
    const std::pair<const char *, CardTone::Tone> cases[] = {
        { "senkronCakismasi", CardTone::Warning },
        { "vadesiGecenTahsilat", CardTone::Warning },
        { "bekleyenSiparis", CardTone::Accent },
        { "kritikStok", CardTone::Accent },
        { "kasaTeslimiOnayi", CardTone::Accent },
        { "", CardTone::Accent },
    };
    for (const auto &[kind, tone] : cases)
        EXPECT_EQ(taskTone(QString::fromUtf8(kind)), tone) << kind;
    // Checks only that the two kinds can be told apart, so the glyphs themselves may change
    // without touching this test.
    EXPECT_NE(
        taskGlyph(QStringLiteral("kritikStok")), taskGlyph(QStringLiteral("bekleyenSiparis")));
}

TEST(DashboardCardRules, ARecordsLineShowsItsLocalDateAndType)
{
    // Built in the machine's own time zone, so the expected 09:05 holds wherever the test runs.
    const QDateTime at(QDate(2025, 3, 7), QTime(9, 5), QTimeZone::systemTimeZone());
    DashboardCards cards;
    EXPECT_EQ(cards.saleLine(at, QStringLiteral("credit"), QStringLiteral("tr")),
        QStringLiteral("07.03.2025 09:05 • Veresiye"));
    // The same instant expressed in UTC must give the same local text, so saleLine has to convert
    // before it formats.
    EXPECT_EQ(cards.saleLine(at.toUTC(), QStringLiteral("payment"), QStringLiteral("tr")),
        QStringLiteral("07.03.2025 09:05 • Tahsilat"))
        << "a date read back in UTC shows in local time";
    // Turkish capitalises "i" to the dotted "İ"; a plain toUpper would give "I". An empty name has
    // no first letter and gives a question mark.
    EXPECT_EQ(cards.initial(QStringLiteral("ismail")), QStringLiteral("İ"));
    EXPECT_EQ(cards.initial(QString()), QStringLiteral("?"));
}

// The record count is 0 and the van count absent, so the handover state alone produces the line
// under test.
TEST(StaffTodayLines, EachHandoverStateHasItsLineAndRoute)
{
    using enum KasaTeslimDurumu;
    struct Case
    {
        KasaTeslimDurumu state;
        const char *text;
        const char *route;
    };
    // An approved handover has an empty route because nothing is left to do. A rejected one leads
    // back to the handover screen, as a missing one does.
    const Case cases[] = {
        { yapilmadi, "Kasa teslimini yap", "/orders/cash-handover" },
        { onayBekliyor, "Kasa teslim edildi · onay bekliyor", "/orders/cash-handover" },
        { onaylandi, "Kasa teslimi onaylandı", "" },
        { reddedildi, "Kasa teslimi geri çevrildi", "/orders/cash-handover" },
    };
    for (const Case &c : cases) {
        const auto lines = staffTodayLines({ 0, std::nullopt, c.state });
        // ASSERT rather than EXPECT, because the next lines index into the list and must not run
        // when it is empty.
        ASSERT_EQ(lines.size(), 1) << int(c.state);
        EXPECT_EQ(lines[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(lines[0].route, QString::fromUtf8(c.route));
    }
    // An unknown state gives no line at all. The next check shows that a van count of 0 is treated
    // like an absent one.
    EXPECT_TRUE(staffTodayLines({ 0, std::nullopt, bilinmiyor }).isEmpty());
    EXPECT_TRUE(staffTodayLines({ 0, 0, bilinmiyor }).isEmpty()) << "an empty van says nothing";
}

TEST(StaffTodayLines, RecordsVanAndHandoverComeInThatOrder)
{
    // The fields are, in order, the records entered, the items in the van and the handover state:
    // 7 and 12 reappear in the first two texts.
    const auto lines = staffTodayLines({ 7, 12, KasaTeslimDurumu::yapilmadi });
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].text, QStringLiteral("7 kayıt girdin"));
    EXPECT_TRUE(lines[0].route.isEmpty()) << "the records line is not tappable";
    EXPECT_EQ(lines[1].text, QStringLiteral("12 kalem araçta"));
    EXPECT_EQ(lines[1].route, QStringLiteral("/orders/van-stock"));
    EXPECT_EQ(lines[2].route, QStringLiteral("/orders/cash-handover"));
}

// Pins the exception: the missing and the waiting handover keep their Turkish text in English,
// while the approved one is translated.
TEST(StaffTodayLines, InEnglishTheTwoHandoverTextsStayAsWritten)
{
    InLanguage english(QStringLiteral("en"));
    EXPECT_EQ(staffTodayLines({ 0, std::nullopt, KasaTeslimDurumu::yapilmadi })[0].text,
        QStringLiteral("Kasa teslimini yap"));
    EXPECT_EQ(staffTodayLines({ 0, std::nullopt, KasaTeslimDurumu::onayBekliyor })[0].text,
        QStringLiteral("Kasa teslim edildi · onay bekliyor"));
    EXPECT_EQ(staffTodayLines({ 0, std::nullopt, KasaTeslimDurumu::onaylandi })[0].text,
        QStringLiteral("Cash handover approved"));
    // The unknown state adds no handover line, so index 0 is the records line and index 1, checked
    // next, the van line.
    EXPECT_EQ(staffTodayLines({ 3, 2, KasaTeslimDurumu::bilinmiyor })[0].text,
        QStringLiteral("You entered 3 records"));
    EXPECT_EQ(staffTodayLines({ 3, 2, KasaTeslimDurumu::bilinmiyor })[1].text,
        QStringLiteral("2 items in the van"));
}

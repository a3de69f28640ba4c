// Matching spoken names against the business's records: the folds and similarities, the
// customer decisions over a small shop's customers, the product choice, and the thresholds of
// both decisions with scores given directly.

#include "features/smart_entry/spoken_name_matcher.h"

#include "support/qstring_printing.h"

#include <gtest/gtest.h>

namespace kp::test {
namespace {

using D = CustomerMatchDecision;

// Each name serves a purpose in the rows below: two customers called Ayşe force a choice, "Bakkal"
// appears in two names so that one shared word must not be enough, and "Ltd." and "Oto" are words
// a speaker leaves out. Adding or renaming a customer can change the outcome of several rows.
const QList<QString> shopCustomers { QStringLiteral("Ayşe Yılmaz"), QStringLiteral("Ayşe Demir"),
    QStringLiteral("Mehmet Kaya"), QStringLiteral("Merkez Bakkal Ltd."),
    QStringLiteral("Bakkal Hüseyin"), QStringLiteral("Veli Usta Oto") };

// The matchers take records plus a function that returns a record's name. Here the records are
// plain strings, so each one is its own name and results can be compared directly.
auto ownName = [](const QString &s) { return s; };

TEST(SpokenCustomerMatch, DecidesOverTheShopsCustomers)
{
    struct Case
    {
        const char *spoken; // nullptr: nothing was said
        D decision;
        const char *chosen; // nullptr: none
        QStringList candidates; // highest first; order among equal scores not checked
        const char *spokenName;
    };
    // "Ayşe Hanım" loses its title and then fits two customers equally, so the user must choose.
    // "Hasan" is a usable name that fits nobody, which leads to createNew, while "veresiye defter"
    // has no name left after cleaning and leads to askName, just as silence does. "veli kardes"
    // finds one customer, but too weakly to be selected without a confirmation.
    const Case cases[] = {
        { "Ayşe Hanım", D::choose, nullptr, { "Ayşe Yılmaz", "Ayşe Demir" }, "Ayşe" },
        { "Mehmed Kaya", D::autoSelect, "Mehmet Kaya", { "Mehmet Kaya" }, "Mehmed Kaya" },
        { "Hasan", D::createNew, nullptr, {}, "Hasan" },
        { "veresiye defter", D::askName, nullptr, {}, nullptr },
        { nullptr, D::askName, nullptr, {}, nullptr },
        { "merkez bakkal", D::autoSelect, "Merkez Bakkal Ltd.", { "Merkez Bakkal Ltd." },
            "Merkez Bakkal" },
        { "Ayşe Yılmaz abla", D::autoSelect, "Ayşe Yılmaz", { "Ayşe Yılmaz" }, "Ayşe Yılmaz" },
        { "veli kardes", D::confirm, "Veli Usta Oto", { "Veli Usta Oto" }, "Veli" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.spoken ? c.spoken : "(none)");
        // Silence has to arrive as std::nullopt; decoding nullptr would pass an empty string that
        // counts as present.
        const auto spoken = c.spoken ? std::optional(QString::fromUtf8(c.spoken)) : std::nullopt;
        const CustomerMatch<QString> m = matchSpokenCustomer(spoken, shopCustomers, ownName);
        // Decisions are compared through their text so that a failure prints a readable name
        // rather than a bare enum value.
        EXPECT_EQ(customerMatchDecisionText(m.decision), customerMatchDecisionText(c.decision));
        EXPECT_EQ(m.chosen, c.chosen ? std::optional(QString::fromUtf8(c.chosen)) : std::nullopt);
        QStringList got;
        for (const auto &s : m.candidates) {
            got.append(s.name);
            // Whatever the decision, nobody scoring under the keep threshold may be offered as a
            // candidate.
            EXPECT_GE(s.score, spoken_match::customerKeep);
        }
        // Tied scores have no fixed order, so both sides are sorted for a choice. In the other
        // cases the order is part of the expectation.
        if (c.decision == D::choose) {
            got.sort();
            QStringList want = c.candidates;
            want.sort();
            EXPECT_EQ(got, want);
        } else {
            EXPECT_EQ(got, c.candidates);
        }
        EXPECT_EQ(m.spokenName,
            c.spokenName ? std::optional(QString::fromUtf8(c.spokenName)) : std::nullopt);
    }
}

TEST(SpokenCustomerMatch, DecisionThresholds)
{
    struct Case
    {
        // Listed from highest to lowest in every row, as a ranked candidate list would be.
        QList<double> scores;
        D decision;
    };
    // The rows sit on both sides of each limit. A best score of 0.9 is selected automatically,
    // while 0.8999 and even 0.72 ask for confirmation. A close runner-up overrides a high score:
    // 0.95 against 0.90 must be chosen by hand. With 0.78 and 0.72 the gap of 0.06 is no tie, so
    // the low best score decides and the result is confirm.
    const Case cases[] = {
        { {}, D::createNew },
        { { 0.9 }, D::autoSelect },
        { { 0.8999 }, D::confirm },
        { { 0.72 }, D::confirm },
        { { 0.95, 0.90 }, D::choose }, // 0.05 apart
        { { 1.0, 0.94 }, D::autoSelect }, // 0.06 apart is no tie
        { { 0.78, 0.72 }, D::confirm },
        { { 1.0, 0.99, 0.98 }, D::choose },
    };
    for (const Case &c : cases)
        EXPECT_EQ(customerMatchDecisionText(customerDecision(c.scores)),
            customerMatchDecisionText(c.decision))
            << QStringList([&] {
                   // Builds a label such as "0.95,0.9" so that a failure shows which scores were
                   // being judged.
                   QStringList s;
                   for (double d : c.scores)
                       s.append(QString::number(d));
                   return s;
               }())
                   .join(',')
                   .toStdString();
    // Fixes the exact text, prefix included, because the other checks would still pass if every
    // decision's text changed in the same way.
    EXPECT_EQ(
        customerMatchDecisionText(D::createNew), QStringLiteral("CustomerMatchDecision.createNew"));
}

TEST(SpokenCustomerMatch, CleansTheSpokenName)
{
    // Words of address are dropped before or after the name, with or without Turkish letters
    // ("hanim", "kardes"). In "abi hanım veresiye 12 a borç" the titles, the ledger words, the
    // number and the single letter all fall away, leaving no name. At most three words are kept,
    // and "3kg." is not taken as part of a name.
    const std::pair<const char *, const char *> cases[] = {
        { "ahmet abi", "Ahmet" },
        { "Ayşe hanim", "Ayşe" },
        { "kardes Ali", "Ali" },
        { "abi hanım veresiye 12 a borç", nullptr },
        { "ali veli deli mehmet", "Ali Veli Deli" },
        { "ismail, 3kg.", "İsmail" },
        { "", nullptr },
    };
    for (const auto &[text, name] : cases)
        EXPECT_EQ(extractSpokenCustomerName(QString::fromUtf8(text)),
            name ? std::optional(QString::fromUtf8(name)) : std::nullopt)
            << text;
    EXPECT_EQ(extractSpokenCustomerName(std::nullopt), std::nullopt);
}

TEST(SpokenNameScores, FoldsAndSimilarities)
{
    EXPECT_EQ(foldProductName(QStringLiteral("ŞEKER")), QStringLiteral("seker"));
    EXPECT_EQ(foldProductName(QStringLiteral("şeker")), QStringLiteral("seker"));
    EXPECT_EQ(foldProductName(QStringLiteral("Süt-Tozu (500g)")), QStringLiteral("sut tozu 500g"));
    EXPECT_EQ(foldProductName(QStringLiteral("Iİ")), QStringLiteral("ii"));
    EXPECT_EQ(foldCustomerName(QStringLiteral("Hüseyin ÇAĞLAR, îsa")),
        QStringLiteral("huseyin caglar isa"));
    // Capital Â and Î are not in the table: lower-casing gives â and î, which the fold drops.
    EXPECT_EQ(foldCustomerName(QStringLiteral("Âli Îsa")), QStringLiteral("li sa"));

    // The three edits are k to s, e to i, and an added g.
    EXPECT_EQ(levenshteinDistance(QStringLiteral("kitten"), QStringLiteral("sitting")), 3);
    EXPECT_EQ(levenshteinDistance(QString(), QStringLiteral("abc")), 3);
    EXPECT_DOUBLE_EQ(levenshteinSimilarity(QString(), QStringLiteral("a")), 0.0);
    // Two words are shared (b, c) out of four different ones (a, b, c, d), so 2 / 4 = 0.5.
    EXPECT_DOUBLE_EQ(tokenJaccard(QStringLiteral("a b c"), QStringLiteral("b c d")), 0.5);
    // Plain word overlap would give only 1 / 2 here. The higher score is what lets "süt" pass the
    // 0.82 limit and pick "süt tozu" in the product test below.
    EXPECT_DOUBLE_EQ(
        productNameSimilarity(QStringLiteral("sut"), QStringLiteral("sut tozu")), 0.84375);
    // The first argument is already in folded form and the second is folded in the call. The score
    // lies above 0.9, which agrees with "merkez bakkal" being selected automatically in the
    // customer table.
    EXPECT_NEAR(customerNameSimilarity(QStringLiteral("merkez bakkal"),
                    foldCustomerName(QStringLiteral("Merkez Bakkal Ltd."))),
        0.9167, 0.0001);
    EXPECT_DOUBLE_EQ(
        tokenSetSimilarity({ QStringLiteral("bakk") }, { QStringLiteral("bakkal") }), 0.88);
    // "ba" is too short to count as a prefix, and too far for an edit.
    EXPECT_DOUBLE_EQ(
        tokenSetSimilarity({ QStringLiteral("ba") }, { QStringLiteral("bakkal") }), 0.0);
}

TEST(SpokenProductMatch, ChoosesOnlyAClearWinner)
{
    struct Case
    {
        const char *spoken;
        QStringList products;
        const char *chosen;
        QStringList candidates;
        double best;
    };
    // "süt" picks "süt tozu" because nothing else comes near it, but "süt 1 lt" and "süt 2 lt"
    // score the same 0.84375, so neither is chosen and both remain as candidates. "!!" holds no
    // letters to match, and an empty product list is valid input; both give no candidates and a
    // best score of 0.
    const Case cases[] = {
        { "süt", { "süt tozu", "yumurta" }, "süt tozu", { "süt tozu" }, 0.84375 },
        { "süt", { "süt 1 lt", "süt 2 lt" }, nullptr, { "süt 1 lt", "süt 2 lt" }, 0.84375 },
        { "!!", { "süt" }, nullptr, {}, 0.0 },
        { "süt", {}, nullptr, {}, 0.0 },
        { "ŞEKER", { "şeker", "un" }, "şeker", { "şeker" }, 1.0 },
        { "elma", { "armut" }, nullptr, {}, 0.0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.spoken);
        const auto m = matchSpokenProduct(QString::fromUtf8(c.spoken), c.products, ownName);
        EXPECT_EQ(m.chosen, c.chosen ? std::optional(QString::fromUtf8(c.chosen)) : std::nullopt);
        QStringList got;
        for (const auto &s : m.candidates)
            got.append(s.item);
        // Products with equal scores may come in either order, so only the set of candidates is
        // checked.
        got.sort();
        QStringList want = c.candidates;
        want.sort();
        EXPECT_EQ(got, want);
        // The best score is reported even when nothing was chosen, as in the tie between the two
        // milks.
        EXPECT_DOUBLE_EQ(m.bestScore, c.best);
    }
}

TEST(SpokenProductMatch, ChoiceThresholds)
{
    struct Case
    {
        QList<double> scores;
        bool chosen;
    };
    // Two conditions must hold: the best score reaches 0.82, and no other score that also reaches
    // 0.82 lies closer than 0.08. So 0.95 loses to the presence of 0.90, while a single 0.82 wins.
    const Case cases[] = {
        { {}, false },
        { { 0.82 }, true },
        { { 0.8199 }, false },
        { { 0.95, 0.90 }, false }, // a rival within 0.08
        { { 0.90, 0.82 }, true }, // exactly 0.08 apart: no rival
        { { 0.95, 0.81 }, true }, // the second is below 0.82: no rival
        { { 0.84375, 0.84375 }, false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(productChoice(c.scores), c.chosen) << c.scores.size();
}

} // namespace
} // namespace kp::test

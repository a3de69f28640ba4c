#pragma once

// Finding the record a spoken name means. Speech recognition and the AI parser write names as
// heard: Turkish letters missing or doubled, letters mis-heard, words cut short, words of
// address ("abi", "hanım") and ledger words ("veresiye", "borç") mixed in. The product matcher
// picks the product of a spoken line; the customer matcher also says how sure it is, so the
// screen knows whether to take the customer, ask to confirm, let the user choose, offer a new
// customer or ask for the name. Names are compared only in folded form.
//
//   const auto match = matchSpokenCustomer(spoken, customers,
//       [](const CustomerRow &c) { return c.name; });
//   if (match.decision == CustomerMatchDecision::autoSelect) select(*match.chosen);
//
// The scoring is on its own (foldCustomerName, customerNameSimilarity, ...) and so are the
// decisions over sorted scores (productChoice, customerDecision), which the matchers share.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>

namespace kp {

namespace spoken_match {
inline constexpr double productKeep = 0.55;
inline constexpr double productChoose = 0.82;
inline constexpr double productRival = 0.82;
inline constexpr double productRivalMargin = 0.08;
inline constexpr int productCandidatesWithoutChoice = 5;
inline constexpr double customerKeep = 0.72;
inline constexpr int customerCandidates = 5;
inline constexpr double customerChooseMargin = 0.06;
inline constexpr double customerAutoSelect = 0.9;
inline constexpr double prefixWordScore = 0.88;
inline constexpr double wordEditFloor = 0.75;
} // namespace spoken_match

class CustomerMatchDecisions
{
    Q_GADGET
public:
    /// How sure a customer match is, from sure to no name at all.
    enum Decision {
        autoSelect, ///< one customer is clearly meant: take it without asking
        confirm, ///< one customer is likely: offer it to confirm
        choose, ///< several are about equally likely: the user picks; nothing preselected
        createNew, ///< no customer is similar: offer a new one named as spoken
        askName, ///< no usable name was spoken: ask for it
    };
    Q_ENUM(Decision)
};
using CustomerMatchDecision = CustomerMatchDecisions::Decision;

/// "CustomerMatchDecision.autoSelect" and so on.
QString customerMatchDecisionText(CustomerMatchDecision decision);

template <typename T> struct ScoredProduct
{
    T item;
    double score = 0;
};

template <typename T> struct ProductMatch
{
    /// The product taken without asking.
    std::optional<T> chosen {};
    /// The first candidate's score; 0 without candidates.
    double bestScore = 0.0;
    /// Highest first: every candidate when one was chosen, else at most 5.
    QList<ScoredProduct<T>> candidates {};
};

template <typename T> struct ScoredCustomer
{
    T item;
    /// The record's name as given, not folded.
    QString name;
    double score = 0;
};

template <typename T> struct CustomerMatch
{
    CustomerMatchDecision decision = CustomerMatchDecision::askName;
    /// Set on autoSelect and confirm: the first candidate.
    std::optional<T> chosen {};
    /// Highest first, at most 5.
    QList<ScoredCustomer<T>> candidates {};
    /// The cleaned spoken name in title case; none on askName.
    std::optional<QString> spokenName {};
};

// --- Scoring ---------------------------------------------------------------------------------

/// Turkish lower case, Turkish letters to their plain ones, anything but a-z, 0-9 and single
/// inner spaces removed: "Süt-Tozu (500g)" → "sut tozu 500g".
QString foldProductName(const QString &text);
/// The customer side's fold: Turkish letters to plain ones, then a-z, 0-9 and single spaces.
QString foldCustomerName(const QString &text);
/// Edit distance over UTF-16 code units.
int levenshteinDistance(const QString &a, const QString &b);
/// 1 − distance / longer length; 1 for equal texts, 0 when either is empty.
double levenshteinSimilarity(const QString &a, const QString &b);
/// Common words over all words of the two texts.
double tokenJaccard(const QString &a, const QString &b);
/// Containment (0.75 + 0.25 × shorter / longer), else the better of word overlap and edits.
double productNameSimilarity(const QString &a, const QString &b);
/// Word by word: equal 1, a prefix of 3 or more characters 0.88, close edits; weighted by how
/// many words were matched.
double tokenSetSimilarity(const QStringList &a, const QStringList &b);
/// The better of tokenSetSimilarity over the words and the edit similarity of the whole texts.
double customerNameSimilarity(const QString &a, const QString &b);
/// The spoken name without words of address, ledger words, digits and one-letter words, at most
/// three words, in title case; none when nothing is left.
std::optional<QString> extractSpokenCustomerName(const std::optional<QString> &text);

// --- Decisions over sorted scores ------------------------------------------------------------

/// Whether the first of the kept product scores (highest first, each >= 0.55) is taken.
bool productChoice(const QList<double> &sortedScores);
/// The customer decision for candidate scores (highest first, each >= 0.72, at most 5); an
/// empty list is createNew.
CustomerMatchDecision customerDecision(const QList<double> &sortedScores);

// --- The matchers ----------------------------------------------------------------------------

template <typename T, typename NameOf>
ProductMatch<T> matchSpokenProduct(
    const QString &spokenName, const QList<T> &products, NameOf nameOf)
{
    ProductMatch<T> result;
    const QString q = foldProductName(spokenName);
    if (q.isEmpty() || products.isEmpty())
        return result;
    QList<ScoredProduct<T>> kept;
    for (const T &product : products) {
        const double score = productNameSimilarity(q, foldProductName(nameOf(product)));
        if (score >= spoken_match::productKeep)
            kept.append({ product, score });
    }
    if (kept.isEmpty())
        return result;
    std::stable_sort(
        kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.score > b.score; });
    QList<double> scores;
    for (const auto &k : kept)
        scores.append(k.score);
    result.bestScore = kept.first().score;
    if (productChoice(scores)) {
        result.chosen = kept.first().item;
        result.candidates = kept;
    } else {
        result.candidates = kept.mid(0, spoken_match::productCandidatesWithoutChoice);
    }
    return result;
}

template <typename T, typename NameOf>
CustomerMatch<T> matchSpokenCustomer(
    const std::optional<QString> &spokenName, const QList<T> &customers, NameOf nameOf)
{
    CustomerMatch<T> result;
    const std::optional<QString> name = extractSpokenCustomerName(spokenName);
    if (!name)
        return result;
    result.spokenName = name;
    const QString q = foldCustomerName(*name);
    QList<ScoredCustomer<T>> scored;
    for (const T &customer : customers) {
        const QString n = nameOf(customer);
        const double score = customerNameSimilarity(q, foldCustomerName(n));
        if (score > 0)
            scored.append({ customer, n, score });
    }
    std::stable_sort(scored.begin(), scored.end(),
        [](const auto &a, const auto &b) { return a.score > b.score; });
    QList<double> scores;
    for (const auto &s : scored) {
        if (s.score < spoken_match::customerKeep
            || result.candidates.size() >= spoken_match::customerCandidates)
            break;
        result.candidates.append(s);
        scores.append(s.score);
    }
    result.decision = customerDecision(scores);
    if (result.decision == CustomerMatchDecision::autoSelect
        || result.decision == CustomerMatchDecision::confirm)
        result.chosen = result.candidates.first().item;
    return result;
}

} // namespace kp

/*
 * Compares spoken or read names with stored ones in three stages: folding to plain lower-case
 * letters and digits, scoring from 0 to 1, and turning sorted scores into a decision. The scoring
 * functions don't fold, so callers must pass both names through the same fold first. Products and
 * customers have separate folds, scores and decisions, but share the edit distance. The thresholds
 * come from the spoken_match constants. extractSpokenCustomerName() stands before these stages and
 * picks the likely name out of a spoken sentence.
 */
#include "features/smart_entry/spoken_name_matcher.h"

#include "features/smart_entry/ledger_text_rules.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <vector>

namespace kp {

namespace {

using Re = QRegularExpression;

const Re &spaceRun()
{
    static const Re re(QStringLiteral("\\s+"));
    return re;
}

QString squeezed(QString text, const Re &outside)
{
    // Unwanted characters become spaces instead of vanishing, so "ali-can" stays two words; the
    // second replacement then merges runs of spaces.
    text.replace(outside, QStringLiteral(" "));
    return text.replace(spaceRun(), QStringLiteral(" ")).trimmed();
}

QStringList wordsOf(const QString &folded)
{
    return folded.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

const QSet<QString> &foldedIgnoredWords()
{
    static const QSet<QString> words = [] {
        const QStringList honorifics { "abi", "abicim", "abla", "amca", "ağabey", "agabey", "bey",
            "beyefendi", "dayı", "efendi", "hanım", "hanımefendi", "hoca", "kardeş", "kardeşim",
            "teyze", "usta", "ustam" };
        const QStringList ledgerWords { "müşteri", "musteri", "veresiye", "defter", "hesap", "borç",
            "borc", "adet", "tane", "kilo", "lira", "bilmiyorum" };
        QSet<QString> set;
        // Stored in folded form because lookups use folded words; spellings such as "ağabey" and
        // "agabey" fall together into one entry.
        for (const QString &w : honorifics + ledgerWords)
            set.insert(foldCustomerName(w));
        return set;
    }();
    return words;
}

double wordScore(const QString &a, const QString &b)
{
    if (a == b)
        return 1.0;
    // A word that begins the other counts as a shortened form, but only from three letters on,
    // since shorter beginnings fit too many names.
    if ((a.size() >= 3 && b.startsWith(a)) || (b.size() >= 3 && a.startsWith(b)))
        return spoken_match::prefixWordScore;
    const double s = levenshteinSimilarity(a, b);
    // Scores below the floor become 0, which tokenSetSimilarity() treats as no match at all.
    return s >= spoken_match::wordEditFloor ? s : 0.0;
}

} // namespace

QString customerMatchDecisionText(CustomerMatchDecision decision)
{
    // Indexed by the enum's numeric value, so the names must keep the enum's order and a new value
    // needs an entry here.
    static const char *names[] = { "autoSelect", "confirm", "choose", "createNew", "askName" };
    return QStringLiteral("CustomerMatchDecision.") + QLatin1String(names[int(decision)]);
}

QString foldProductName(const QString &text)
{
    // The two strings are parallel: the letter at a position in the first is replaced by the one
    // at the same position in the second. "Süt %3" ends as "sut 3".
    static const QString from = QStringLiteral("çğıöşüâîû");
    static const QString to = QStringLiteral("cgiosuaiu");
    QString t = toTurkishLowerCase(text).trimmed();
    for (QChar &c : t)
        if (const qsizetype i = from.indexOf(c); i >= 0)
            c = to[i];
    static const Re outside(QStringLiteral("[^0-9a-z ]"));
    return squeezed(t, outside);
}

QString foldCustomerName(const QString &text)
{
    // Both cases of the Turkish letters are listed, so they don't depend on the general
    // lower-casing, which serves only characters absent from the table. "Işık Öz" becomes "isik
    // oz".
    static const QHash<QChar, QChar> table = [] {
        QHash<QChar, QChar> m;
        const std::pair<const char16_t *, char16_t> rows[] = { { u"ıİIî", u'i' }, { u"ğĞ", u'g' },
            { u"üÜû", u'u' }, { u"şŞ", u's' }, { u"öÖ", u'o' }, { u"çÇ", u'c' }, { u"â", u'a' } };
        for (const auto &[chars, plain] : rows)
            for (const char16_t *p = chars; *p; ++p)
                m.insert(QChar(*p), QChar(plain));
        return m;
    }();
    QString t = text;
    for (QChar &c : t)
        c = table.value(c, c.toLower());
    static const Re outside(QStringLiteral("[^a-z0-9 ]"));
    return squeezed(t, outside);
}

int levenshteinDistance(const QString &a, const QString &b)
{
    if (a.isEmpty())
        return int(b.size());
    if (b.isEmpty())
        return int(a.size());
    // Two rows are enough, since each cell needs only its left, upper and upper-left neighbours.
    // previous[j] holds the edits between the part of a handled so far and the first j characters
    // of b.
    std::vector<int> previous(size_t(b.size()) + 1);
    std::vector<int> current(size_t(b.size()) + 1);
    for (size_t j = 0; j < previous.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[size_t(j)] = std::min({ previous[size_t(j)] + 1, current[size_t(j) - 1] + 1,
                previous[size_t(j) - 1] + cost });
        }
        // After the swap the finished row is in previous, which is why the result is read from
        // there.
        std::swap(previous, current);
    }
    return previous[size_t(b.size())];
}

double levenshteinSimilarity(const QString &a, const QString &b)
{
    if (a == b)
        return 1.0;
    if (a.isEmpty() || b.isEmpty())
        return 0.0;
    const double longer = double(std::max(a.size(), b.size()));
    // "ali" and "veli" are two edits apart and the longer has four characters, giving 1 - 2/4 =
    // 0.5.
    return std::max(0.0, 1.0 - levenshteinDistance(a, b) / longer);
}

double tokenJaccard(const QString &a, const QString &b)
{
    const QStringList wa = a.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList wb = b.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QSet<QString> sa(wa.cbegin(), wa.cend());
    const QSet<QString> sb(wb.cbegin(), wb.cend());
    if (sa.isEmpty() || sb.isEmpty())
        return 0.0;
    // intersect() and unite() change the set they are called on, so each works on a copy. "sut 1
    // lt" and "sut 2 lt" share two of four different words and score 0.5.
    const qsizetype common = QSet<QString>(sa).intersect(sb).size();
    if (common == 0)
        return 0.0;
    return double(common) / double(QSet<QString>(sa).unite(sb).size());
}

double productNameSimilarity(const QString &a, const QString &b)
{
    if (a == b)
        return 1.0;
    if (a.isEmpty() || b.isEmpty())
        return 0.0;
    // Containment ignores word boundaries and scores at least 0.75, rising with the length ratio:
    // "sut" in "sutlac" gives 0.75 + 0.25 * 3/6 = 0.875.
    if (b.contains(a) || a.contains(b)) {
        const double shorter = double(std::min(a.size(), b.size()));
        const double longer = double(std::max(a.size(), b.size()));
        return 0.75 + 0.25 * (shorter / longer);
    }
    return std::max(tokenJaccard(a, b), levenshteinSimilarity(a, b));
}

double tokenSetSimilarity(const QStringList &a, const QStringList &b)
{
    if (a.isEmpty() || b.isEmpty())
        return 0.0;
    // Matched words leave this pool, so one word of b cannot serve two words of a. The choice is
    // greedy in the order of a, and on equal scores the earlier word in b wins.
    QStringList pool = b;
    int matched = 0;
    double sum = 0.0;
    for (const QString &word : a) {
        qsizetype best = -1;
        double bestScore = 0.0;
        for (qsizetype i = 0; i < pool.size(); ++i) {
            const double s = wordScore(word, pool[i]);
            if (s > bestScore) {
                bestScore = s;
                best = i;
            }
        }
        if (best < 0)
            continue;
        pool.removeAt(best);
        ++matched;
        sum += bestScore;
    }
    if (sum == 0.0)
        return 0.0;
    // The average is taken over the shorter name, so a missing surname costs little; the factor
    // below then lowers the score for unmatched words. "ali" against "ali veli" gives 1.0 * (0.75
    // + 0.25 * 1/2) = 0.875.
    const double average = std::min(1.0, sum / double(std::min(a.size(), b.size())));
    return average * (0.75 + 0.25 * matched / double(std::max(a.size(), b.size())));
}

double customerNameSimilarity(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return 0.0;
    if (a == b)
        return 1.0;
    // The whole-string score helps where word boundaries differ: "ali can" and "alican" are a
    // single edit apart.
    return std::max(tokenSetSimilarity(wordsOf(a), wordsOf(b)), levenshteinSimilarity(a, b));
}

std::optional<QString> extractSpokenCustomerName(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    static const Re punctuation(QStringLiteral("[.,!?;:₺]"));
    static const Re digit(QStringLiteral("\\d"));
    // "Mert'e", "Ayşe'nin": the case suffix is no part of the name.
    QString t = withoutCaseSuffixes(*text, VoiceLanguage::turkish);
    t.replace(punctuation, QStringLiteral(" "));
    QStringList taken;
    for (const QString &piece : t.split(spaceRun(), Qt::SkipEmptyParts)) {
        const QString word = piece.trimmed();
        if (word.isEmpty() || digit.match(word).hasMatch())
            continue;
        const QString f = foldCustomerName(word);
        // Folding is used only for this test. Of the words "Ayşe", "teyze", "50" and "lira" only
        // "Ayşe" is taken, and it keeps its Turkish letters because the unfolded word is stored.
        if (f.isEmpty() || foldedIgnoredWords().contains(f) || f.size() < 2)
            continue;
        taken.append(turkishTitleCase(word));
        // At most three words form the name; the rest of the sentence is ignored.
        if (taken.size() == 3)
            break;
    }
    if (taken.isEmpty())
        return std::nullopt;
    return taken.join(QLatin1Char(' '));
}

bool productChoice(const QList<double> &sortedScores)
{
    if (sortedScores.isEmpty())
        return false;
    // Expects scores sorted from highest to lowest. The runner-up blocks the choice only if it is
    // both close to the best score and strong enough itself.
    const bool rival = sortedScores.size() >= 2
        && sortedScores[0] - sortedScores[1] < spoken_match::productRivalMargin
        && sortedScores[1] >= spoken_match::productRival;
    return sortedScores[0] >= spoken_match::productChoose && !rival;
}

CustomerMatchDecision customerDecision(const QList<double> &sortedScores)
{
    if (sortedScores.isEmpty())
        return CustomerMatchDecision::createNew;
    // Closeness is tested before the automatic choice, so two near-equal customers are offered for
    // choosing even when the first score is high. Unlike the product rule, the runner-up needs no
    // minimum score.
    if (sortedScores.size() >= 2
        && sortedScores[0] - sortedScores[1] < spoken_match::customerChooseMargin)
        return CustomerMatchDecision::choose;
    if (sortedScores[0] >= spoken_match::customerAutoSelect)
        return CustomerMatchDecision::autoSelect;
    // Any other non-empty list ends here, however low its best score; createNew is returned only
    // for an empty list, and askName is not decided here.
    return CustomerMatchDecision::confirm;
}

} // namespace kp

/*
 * Turns the outcome stored on a stop's visit into the words, counts and phone text that the field
 * screens show. The functions share no state and each works from its argument alone. Wording and
 * counting compare against the same constants from the header, so a new outcome has to be added to
 * isKnown, visitOutcomeText and summarizeRouteVisits together.
 */
#include "features/field/visit_outcome.h"

#include "core/translation_service.h"

namespace kp {

bool visit_outcome::isKnown(const QString &outcome)
{
    return outcome == ordered || outcome == collected || outcome == noSale || outcome == skipped
        || outcome == completed;
}

QString visitOutcomeText(const RouteStop &stop)
{
    if (!stop.visit)
        return {};
    const QString &outcome = stop.visit->outcome;
    if (outcome == visit_outcome::ordered)
        return translate(QStringLiteral("sipariş alındı"));
    if (outcome == visit_outcome::collected)
        return translate(QStringLiteral("tahsilat"));
    if (outcome == visit_outcome::noSale) {
        // A note of blanks is trimmed to nothing and falls back to the fixed word, so a no-sale
        // stop does not show an empty text.
        const QString note = stop.visit->note.value_or(QString()).trimmed();
        return note.isEmpty() ? translate(QStringLiteral("almadı")) : note;
    }
    if (outcome == visit_outcome::skipped)
        return translate(QStringLiteral("atlandı"));
    if (outcome == visit_outcome::completed)
        return translate(QStringLiteral("tamamlandı"));
    return {};
}

RouteVisitSummary summarizeRouteVisits(const QVector<RouteStop> &stops)
{
    RouteVisitSummary summary;
    summary.total = int(stops.size());
    for (const RouteStop &stop : stops) {
        if (!stop.visit)
            continue;
        const QString &outcome = stop.visit->outcome;
        if (outcome == visit_outcome::ordered || outcome == visit_outcome::collected
            || outcome == visit_outcome::completed)
            ++summary.visited;
        else if (outcome == visit_outcome::noSale)
            ++summary.noSale;
        else if (outcome == visit_outcome::skipped)
            ++summary.skipped;
    }
    return summary;
}

QString maskPhone(const QString &phone)
{
    QString digits;
    for (const QChar ch : phone) {
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            digits += ch;
    }
    // Digits alone are counted: "0500 000" has seven and gives "0500 *** ** **", while "0500 00"
    // has six and shows none of them.
    if (digits.size() < 7)
        return QStringLiteral("***");
    return digits.left(4) + QStringLiteral(" *** ** **");
}

} // namespace kp

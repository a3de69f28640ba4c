#pragma once

// How every field screen words a visit's result and counts a route day: the route day, the
// stop sheet, the home route card and the day end all use these, so a day reads the same
// everywhere. They keep no state.

#include "features/field/route_stop.h"

#include <QString>
#include <QVector>

namespace kp {

/// Visit outcomes as stored in `route_visits.outcome`.
namespace visit_outcome {
inline const QString ordered = QStringLiteral("ordered");
inline const QString collected = QStringLiteral("collected");
inline const QString noSale = QStringLiteral("no_sale");
inline const QString skipped = QStringLiteral("skipped");
inline const QString completed = QStringLiteral("completed");
/// Whether the text is one of the five outcomes above.
bool isKnown(const QString &outcome);
} // namespace visit_outcome

/// A route day counted by its visits' outcomes.
struct RouteVisitSummary
{
    int total = 0;
    int visited = 0;
    int noSale = 0;
    int skipped = 0;

    /// Stops with a counted outcome.
    int done() const { return visited + noSale + skipped; }
    /// At least one stop, and every stop done.
    bool finished() const { return total >= 1 && done() >= total; }
    bool operator==(const RouteVisitSummary &) const = default;
};

/// The words for the stop's visit of the day: "sipariş alındı", "tahsilat", the trimmed note
/// of a "no_sale" (else "almadı"), "atlandı", "tamamlandı"; the empty text without a visit or
/// for an unknown outcome.
QString visitOutcomeText(const RouteStop &stop);

/// total = the stops; "ordered", "collected" and "completed" count as visited, "no_sale" as no
/// sale, "skipped" as skipped; a stop without a visit, or with another outcome, only in total.
RouteVisitSummary summarizeRouteVisits(const QVector<RouteStop> &stops);

/// A dealer's phone shortened for a screen others may see: its first four digits and
/// " *** ** **", or "***" when it has fewer than seven digits.
QString maskPhone(const QString &phone);

} // namespace kp

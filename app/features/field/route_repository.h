#pragma once

// The data side of a route day: which dealers a field member visits on a calendar day, in which
// order, what was recorded at each visit, and the weekly plan that says on which weekdays each
// dealer is visited and by whom. Dealers are the business's customers; their `visit_days`
// hold ISO weekdays ("1,3,5": Monday, Wednesday, Friday) and `route_order` one 1-based
// position shared by every weekday and member (0: none yet, after every positioned dealer).
//
//   auto stops = co_await RouteRepository::instance()->routeStops(businessId, today, memberId);
//
// Every read and write is scoped to the business it is given: a dealer id of another business
// is "not found", never changed. Every write marks the rows for upload. A visit belongs to a
// day by its `visit_date`, that day's local midnight.

#include "core/clock.h"
#include "core/result.h"
#include "features/field/route_stop.h"
#include "features/field/van_stock_lines.h"

#include "database/database_handle.h"
#include "database/rows/records.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QVector>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kp {

class RouteRepository
{
public:
    /// Days are counted in `zone` (the device's zone unless a test gives another).
    explicit RouteRepository(db::DatabaseHandle database = {}, Clock &clock = Clock::system(),
        QTimeZone zone = QTimeZone::systemTimeZone(), IdSource &ids = IdSource::system());

    /// The process-wide repository.
    static std::shared_ptr<RouteRepository> instance();
    /// Replaces the process-wide repository (tests); none makes the next instance() anew.
    static void setInstance(std::shared_ptr<RouteRepository> repository);

    /// The weekdays of a stored `visit_days` text, read leniently: parts split on ",", trimmed,
    /// read as integers; parts that do not read or lie outside 1..7 are dropped.
    static QSet<int> parseVisitDays(const std::optional<QString> &text);

    /// The dealers due on the date, each with its visit of that day, in route order. A dealer
    /// is due when it is live, active, has visit days including the date's weekday and, with a
    /// member given, is that member's (or nobody's, when includeUnassigned). "Rota yüklenemedi:
    /// {0}" on failure.
    QCoro::Task<Result<QVector<RouteStop>>> routeStops(QString businessId, QDate date,
        std::optional<QString> memberId = std::nullopt, bool includeUnassigned = true);
    /// The business's live visits of the date.
    QCoro::Task<Result<QVector<db::RouteVisit>>> visitsOfDay(QString businessId, QDate date);
    /// The dealers whose visit a week before the date ended with "no_sale"; empty also when
    /// the ledger cannot be read.
    QCoro::Task<QSet<QString>> lastWeekNoSale(QString businessId, QDate date);

    /// The business's live, active customers (with or without visit days): the dealers a
    /// weekly plan chooses from. "Bayiler okunamadı: {0}" on failure.
    QCoro::Task<Result<QVector<db::Customer>>> activeDealers(QString businessId);

    /// Gives the business's dealers the positions 1, 2, 3, … in list order, all or none: a dealer
    /// id that is not the business's fails with "not_found" and changes nothing. "Sıra
    /// kaydedilemedi: {0}" on any other failure.
    QCoro::Task<Result<>> saveStopOrder(QString businessId, QStringList customerIds);

    /// Makes the weekday a visit day of every selected dealer and takes it from every removed
    /// one (an id in both counts as selected), and answers how many dealer rows were written.
    /// A selected dealer goes to the member when it is not the member's already and the acting
    /// user is a manager or the dealer has nobody responsible: a staff member's plan never
    /// takes a dealer of another member. "Geçersiz ziyaret günü" (validation) for a weekday
    /// outside 1..7, "not_found" for a dealer id that is not the business's, "Rota
    /// güncellenemedi: {0}" on any other failure; all or nothing.
    QCoro::Task<Result<int>> bulkSetVisitDays(QString businessId, QString memberUserId, int weekday,
        QSet<QString> selectedIds, QSet<QString> removedIds, bool actorIsManager);

    /// Records the dealer's visit of the date: one row per business, dealer and day, rewritten
    /// (and revived when undone) by every later record of that day; the member and creation
    /// time stay those of the first record. "Geçersiz ziyaret sonucu: {0}" (validation) for an
    /// unknown outcome, "not_found" for a dealer that is not the business's, "Ziyaret
    /// kaydedilemedi: {0}" on any other failure.
    QCoro::Task<Result<>> recordVisit(QString businessId, QString customerId, QDate date,
        QString outcome, QString userId, double collectedAmount,
        std::optional<QString> note = std::nullopt);
    /// Records a "completed" visit with the dealer's completed payments of that day (of every
    /// member) as the collected amount. "Ziyaret tamamlanamadı. Tekrar deneyin." when the
    /// payments cannot be read; recordVisit's failures as they are.
    QCoro::Task<Result<>> completeVisit(
        QString businessId, QString customerId, QDate date, QString userId);
    /// Reopens the dealer's stop of the date by marking its visit deleted; success also when
    /// there was none. "Geri alınamadı: {0}" on failure.
    QCoro::Task<Result<>> undoVisit(QString businessId, QString customerId, QDate date);

    /// A dealer's shop position. A pair outside |lat| ≤ 90, |lng| ≤ 180, or exactly (0, 0), is
    /// refused (validation); a dealer that is not the business's fails with "not_found";
    /// "Konum kaydedilemedi: {0}" on any other failure.
    QCoro::Task<Result<>> setCustomerLocation(
        QString businessId, QString customerId, double latitude, double longitude);

    /// What to load in the morning: the goods of the orders taken at the user's visits on the
    /// same weekday a week earlier, summed per product and unit, largest first. Only visits
    /// that carry an order id contribute. "Yükleme önerisi hazırlanamadı: {0}" on failure.
    QCoro::Task<Result<QVector<LoadSuggestion>>> loadSuggestion(
        QString businessId, QDate date, QString userId);

    /// Route order: positioned dealers ascending, dealers without a position (0) after them;
    /// equal positions by lower-cased name.
    static void sortByRouteOrder(QVector<RouteStop> &stops);

private:
    /// The Unix seconds of the date's local midnight, as `visit_date` stores a day.
    qint64 visitDateKey(const QDate &date) const;

    db::DatabaseHandle m_database;
    Clock &m_clock;
    QTimeZone m_zone;
    IdSource &m_ids;
};

/// The suggestion as lines to load.
QVector<VanLoadLine> loadLinesOf(const QVector<LoadSuggestion> &suggestions);

} // namespace kp

/*
 * Reads and writes the data behind field routes: planned stops, visits, stop order, dealer
 * locations and the suggested van load. SQL runs inside m_database, as a job for reads and a
 * transaction for writes, and failures are turned into translated sentences on the way out, except
 * in visitsOfDay(), which passes them on unchanged. Visits are matched by visitDateKey(), so
 * writing and reading must use the same zone. Writes set needsSync and updatedAt, and undoing a
 * visit sets deletedAt instead of deleting the row.
 */
#include "features/field/route_repository.h"

#include "core/log.h"
#include "core/process_wide.h"
#include "core/translation_service.h"
#include "features/field/geo_point.h"
#include "features/field/visit_outcome.h"

#include "database/record_statements.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace kp {

using db::SqliteConnection;

namespace {

// routeCall() lets this code through and answered() looks for it, so both must use the same text
// for a missing dealer to be recognised.
const QString kNotFound = QStringLiteral("not_found");

/// A dealer id that is not a dealer of the business reaches the caller as "not_found".
db::CallFailure routeCall()
{
    return { db::transactionFailure(), { kNotFound } };
}

AppFailure dealerNotFound()
{
    return AppFailure::notFound(translate(QStringLiteral("Bayi")));
}

/// One sentence with the reason, as the screens show it; a missing dealer keeps its code, so
/// a screen can reload instead of offering a retry.
template <typename T>
Result<T> answered(Result<T> result, const QString &logText, const QString &messageKey)
{
    if (result.isFailure() && result.failure().hasCode(kNotFound)) {
        const QString reason = result.failure().message();
        logError(logText + reason);
        return Failure(AppFailure(translate(messageKey, { reason }), kNotFound));
    }
    return db::withMessageOnly(std::move(result), logText, messageKey);
}

/// The stored form of visit days: ascending, joined by ",", none when no day is left (never
/// the empty text).
std::optional<QString> visitDaysText(const QSet<int> &days)
{
    // No value, rather than an empty text, lets the visit_days IS NOT NULL filter in routeStops()
    // skip the dealer. A set of 5, 1 and 3 becomes "1,3,5".
    if (days.isEmpty())
        return std::nullopt;
    QVector<int> sorted(days.cbegin(), days.cend());
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    for (int day : sorted)
        parts << QString::number(day);
    return parts.join(QLatin1Char(','));
}

QVector<db::RouteVisit> readVisits(SqliteConnection &c, const QString &businessId, qint64 visitDate)
{
    // Undone visits are left out through deleted_at. The rowid order is what gives "the row read
    // last" in routeStops() a fixed meaning.
    return db::selectRecords<db::RouteVisit>(c,
        QStringLiteral("business_id = ? AND visit_date = ? AND deleted_at IS NULL"),
        { businessId, visitDate }, QStringLiteral("rowid"));
}

} // namespace

RouteRepository::RouteRepository(
    db::DatabaseHandle database, Clock &clock, QTimeZone zone, IdSource &ids)
    : m_database(std::move(database))
    , m_clock(clock)
    , m_zone(std::move(zone))
    , m_ids(ids)
{ }

std::shared_ptr<RouteRepository> RouteRepository::instance()
{
    return processWide<RouteRepository>([] { return std::make_shared<RouteRepository>(); });
}

void RouteRepository::setInstance(std::shared_ptr<RouteRepository> repository)
{
    // An object that already copied the old pointer keeps it. RoutePlanningState takes its
    // repository in its constructor, so it must be built after this call or be given one through
    // setRepository().
    processWideSlot<RouteRepository>() = std::move(repository);
}

// Reads the comma list leniently: parts are trimmed, and whatever is not a whole number from 1 to
// 7 is dropped without an error. "1, 3,9,x,3" gives 1 and 3, and a missing text gives an empty
// set.
QSet<int> RouteRepository::parseVisitDays(const std::optional<QString> &text)
{
    QSet<int> days;
    if (!text)
        return days;
    for (const QString &part : text->split(QLatin1Char(','))) {
        bool ok = false;
        const int day = part.trimmed().toInt(&ok);
        if (ok && day >= 1 && day <= 7)
            days.insert(day);
    }
    return days;
}

// The key is the start of the day in m_zone, in seconds since 1970 UTC. At UTC+3, 2 January 2024
// gives 1704142800, which is 21:00 UTC on 1 January. A key computed in another zone would miss the
// stored rows.
qint64 RouteRepository::visitDateKey(const QDate &date) const
{
    return QDateTime(date, QTime(0, 0), m_zone).toSecsSinceEpoch();
}

// Numbered stops come first in ascending order, and stops at 0, which have no position, go last:
// 2, 0, 1 becomes 1, 2, 0.
void RouteRepository::sortByRouteOrder(QVector<RouteStop> &stops)
{
    std::stable_sort(stops.begin(), stops.end(), [](const RouteStop &a, const RouteStop &b) {
        const qint64 x = a.customer.routeOrder;
        const qint64 y = b.customer.routeOrder;
        // Equal positions are settled before the zero checks, so two stops both at 0 are ordered
        // by name, ignoring case.
        if (x == y)
            return a.customer.name.toLower() < b.customer.name.toLower();
        if (x == 0)
            return false;
        if (y == 0)
            return true;
        return x < y;
    });
}

QCoro::Task<Result<QVector<RouteStop>>> RouteRepository::routeStops(
    QString businessId, QDate date, std::optional<QString> memberId, bool includeUnassigned)
{
    // QDate counts Monday as 1 and Sunday as 7, the same numbering that parseVisitDays() accepts.
    const int weekday = date.dayOfWeek();
    const qint64 visitDate = visitDateKey(date);
    auto task = m_database.job([=](SqliteConnection &c) {
        QVector<RouteStop> stops;
        const QVector<db::Customer> dealers = db::selectRecords<db::Customer>(c,
            QStringLiteral("business_id = ? AND deleted_at IS NULL AND is_active = 1 AND "
                           "visit_days IS NOT NULL"),
            { businessId });
        for (const db::Customer &dealer : dealers) {
            if (!parseVisitDays(dealer.visitDays).contains(weekday))
                continue;
            // Without a memberId, all dealers of the weekday are kept. With one, another member's
            // dealer is skipped, and a dealer assigned to nobody passes only when
            // includeUnassigned is set.
            if (memberId && dealer.assignedUserId != memberId
                && !(includeUnassigned && !dealer.assignedUserId))
                continue;
            stops << RouteStop { dealer, std::nullopt };
        }
        if (stops.isEmpty())
            return stops;
        QHash<QString, db::RouteVisit> visits;
        for (const db::RouteVisit &visit : readVisits(c, businessId, visitDate))
            visits.insert(visit.customerId, visit); // the row read last wins
        for (RouteStop &stop : stops) {
            const auto visit = visits.constFind(stop.customer.id);
            // A stop with no visit recorded for the day keeps its empty visit.
            if (visit != visits.constEnd())
                stop.visit = *visit;
        }
        sortByRouteOrder(stops);
        return stops;
    });
    auto result = co_await task;
    co_return db::withMessageOnly(std::move(result), QStringLiteral("❌ Rota okunamadı: "),
        QStringLiteral("Rota yüklenemedi: {0}"));
}

QCoro::Task<Result<QVector<db::RouteVisit>>> RouteRepository::visitsOfDay(
    QString businessId, QDate date)
{
    const qint64 visitDate = visitDateKey(date);
    auto task = m_database.job([businessId, visitDate](SqliteConnection &c) {
        return readVisits(c, businessId, visitDate);
    });
    auto result = co_await task;
    co_return result;
}

QCoro::Task<QSet<QString>> RouteRepository::lastWeekNoSale(QString businessId, QDate date)
{
    auto task = visitsOfDay(std::move(businessId), date.addDays(-7));
    const Result<QVector<db::RouteVisit>> visits = co_await task;
    QSet<QString> ids;
    // A failed read gives the same empty set as a day without such visits, so the caller gets no
    // error to handle.
    if (visits.isFailure())
        co_return ids;
    for (const db::RouteVisit &visit : visits.value()) {
        if (visit.outcome == QStringLiteral("no_sale"))
            ids.insert(visit.customerId);
    }
    co_return ids;
}

QCoro::Task<Result<QVector<db::Customer>>> RouteRepository::activeDealers(QString businessId)
{
    auto task = m_database.job([businessId](SqliteConnection &c) {
        // Unlike routeStops(), this includes dealers without visit days, so that planning can
        // offer those not yet on a route.
        return db::selectRecords<db::Customer>(c,
            QStringLiteral("business_id = ? AND deleted_at IS NULL AND is_active = 1"),
            { businessId }, QStringLiteral("name"));
    });
    auto result = co_await task;
    co_return db::withMessageOnly(std::move(result), QStringLiteral("❌ Bayiler okunamadı: "),
        QStringLiteral("Bayiler okunamadı: {0}"));
}

QCoro::Task<Result<>> RouteRepository::saveStopOrder(QString businessId, QStringList customerIds)
{
    const QDateTime now = m_clock.now();
    auto task = m_database.transaction(
        [businessId, customerIds, now](SqliteConnection &c) {
            for (qsizetype i = 0; i < customerIds.size(); ++i) {
                // Positions start at 1 because 0 means no position in sortByRouteOrder(). The list
                // b, a stores 1 for b and 2 for a; dealers outside the list keep their value.
                const int changed = db::updateRecords(c,
                    db::CustomersCompanion {
                        .routeOrder = qint64(i + 1), .needsSync = true, .updatedAt = now },
                    QStringLiteral("id = ? AND business_id = ?"), { customerIds[i], businessId });
                // No changed row means the id is not a dealer of this business. Throwing fails the
                // whole transaction, so half an order is not kept.
                if (changed == 0)
                    throw dealerNotFound();
            }
        },
        routeCall());
    auto result = co_await task;
    co_return answered(std::move(result), QStringLiteral("❌ Durak sırası yazılamadı: "),
        QStringLiteral("Sıra kaydedilemedi: {0}"));
}

// Adds the weekday to the selected dealers and takes it out of the removed ones in one
// transaction, then answers how many dealer rows were written. One unknown id fails the whole
// call.
QCoro::Task<Result<int>> RouteRepository::bulkSetVisitDays(QString businessId, QString memberUserId,
    int weekday, QSet<QString> selectedIds, QSet<QString> removedIds, bool actorIsManager)
{
    if (weekday < 1 || weekday > 7)
        co_return Failure(ValidationFailure(translate(QStringLiteral("Geçersiz ziyaret günü"))));
    const QDateTime now = m_clock.now();
    auto task = m_database.transaction(
        [=](SqliteConnection &c) {
            int written = 0;
            const auto apply = [&](const QString &id, bool selected) {
                const QVector<db::Customer> found = db::selectRecords<db::Customer>(
                    c, QStringLiteral("id = ? AND business_id = ?"), { id, businessId });
                if (found.isEmpty())
                    throw dealerNotFound();
                const db::Customer &dealer = found.first();
                QSet<int> days = parseVisitDays(dealer.visitDays);
                const qsizetype before = days.size();
                if (selected)
                    days.insert(weekday);
                else
                    days.remove(weekday);
                // Managers take dealers over; a staff member only takes dealers nobody is
                // responsible for; a dealer losing the weekday keeps its member.
                const bool assign = selected && dealer.assignedUserId != memberUserId
                    && (actorIsManager || !dealer.assignedUserId);
                // A set ignores a repeated insert or a missing remove, so an equal size means the
                // days did not change, and the row is then neither written nor counted. With "5,1"
                // stored, selecting weekday 3 writes "1,3,5", while selecting weekday 1 leaves
                // "5,1" unless the member changes.
                if (days.size() == before && !assign)
                    return;
                db::CustomersCompanion changes {
                    .visitDays = visitDaysText(days), .needsSync = true, .updatedAt = now
                };
                if (assign)
                    changes.assignedUserId = memberUserId;
                db::updateRecordById(c, dealer.id, changes);
                ++written;
            };
            for (const QString &id : selectedIds)
                apply(id, true);
            for (const QString &id : removedIds) {
                // An id in both sets counts as selected; without this test the second loop would
                // take out the weekday the first one just added.
                if (!selectedIds.contains(id))
                    apply(id, false);
            }
            return written;
        },
        routeCall());
    auto result = co_await task;
    co_return answered(std::move(result), QStringLiteral("❌ Toplu rota güncellemesi başarısız: "),
        QStringLiteral("Rota güncellenemedi: {0}"));
}

QCoro::Task<Result<>> RouteRepository::recordVisit(QString businessId, QString customerId,
    QDate date, QString outcome, QString userId, double collectedAmount,
    std::optional<QString> note)
{
    if (!visit_outcome::isKnown(outcome))
        co_return Failure(ValidationFailure(
            translate(QStringLiteral("Geçersiz ziyaret sonucu: {0}"), { outcome })));
    const qint64 visitDate = visitDateKey(date);
    const QDateTime now = m_clock.now();
    // The day key turned back into a time, so a new row holds the start of the day and not the
    // moment of the tap. The later lookups by visit_date depend on that.
    const QDateTime visitTime = QDateTime::fromSecsSinceEpoch(visitDate, m_zone);
    const QString newId = m_ids.newId();
    // One transaction: the unique (business, dealer, day) row is read and written together,
    // so two quick taps never race into a failed insert.
    auto task = m_database.transaction(
        [=](SqliteConnection &c) {
            if (db::selectRecords<db::Customer>(
                    c, QStringLiteral("id = ? AND business_id = ?"), { customerId, businessId })
                    .isEmpty())
                throw dealerNotFound();
            // Unlike readVisits(), this lookup also finds rows with deleted_at set: an undone
            // visit still occupies the unique key, and an insert beside it would fail.
            const QVector<db::RouteVisit> found = db::selectRecords<db::RouteVisit>(c,
                QStringLiteral("business_id = ? AND customer_id = ? AND visit_date = ?"),
                { businessId, customerId, visitDate }, QStringLiteral("rowid"));
            if (found.isEmpty()) {
                db::insertRecord(c,
                    db::RouteVisitsCompanion::insert(newId, userId, businessId, customerId,
                        visitTime, outcome,
                        { .note = note.value_or(QString()),
                            .orderId = std::nullopt,
                            .collectedAmount = collectedAmount,
                            .needsSync = true,
                            .createdAt = now,
                            .updatedAt = now }));
                return;
            }
            const db::RouteVisit &row = found.first();
            // Replaces the day's earlier visit instead of adding to it: the amount is overwritten,
            // the order id is emptied and a missing note becomes empty text. Emptying deletedAt
            // brings an undone visit back on the same row.
            db::updateRecordById(c, row.id,
                db::RouteVisitsCompanion { .outcome = outcome,
                    .note = std::optional<QString>(note.value_or(QString())),
                    .orderId = std::optional<QString>(),
                    .collectedAmount = collectedAmount,
                    .version = row.version + 1,
                    .needsSync = true,
                    .updatedAt = now,
                    .deletedAt = std::optional<QDateTime>() });
        },
        routeCall());
    auto result = co_await task;
    co_return answered(std::move(result), QStringLiteral("❌ Ziyaret kaydedilemedi: "),
        QStringLiteral("Ziyaret kaydedilemedi: {0}"));
}

// Records the visit as completed, with the sum of the dealer's completed payments of that day as
// the collected amount. Payments of 100 and 50 pass 150 to recordVisit(); without payments
// COALESCE makes it 0.
QCoro::Task<Result<>> RouteRepository::completeVisit(
    QString businessId, QString customerId, QDate date, QString userId)
{
    const qint64 dayStart = visitDateKey(date);
    // Taken from the next date rather than by adding 86400 seconds, so a day of 23 or 25 hours at
    // a clock change is covered exactly. The query includes the start and excludes this end, so a
    // payment at midnight falls into one day only.
    const qint64 nextDay = visitDateKey(date.addDays(1));
    auto task = m_database.job([=](SqliteConnection &c) {
        return c
            .scalar(QStringLiteral("SELECT COALESCE(SUM(total_amount), 0) FROM sales "
                                   "WHERE business_id = ? AND customer_id = ? AND "
                                   "sale_type = 'payment' AND status = 'completed' AND "
                                   "deleted_at IS NULL AND sale_date >= ? AND sale_date < ?"),
                { businessId, customerId, dayStart, nextDay })
            .toDouble();
    });
    const Result<double> collected = co_await task;
    // Without a sum nothing is recorded, so a visit is not stored as completed with an unknown
    // amount.
    if (collected.isFailure())
        co_return Failure(
            AppFailure(translate(QStringLiteral("Ziyaret tamamlanamadı. Tekrar deneyin."))));
    auto record = recordVisit(std::move(businessId), std::move(customerId), date,
        visit_outcome::completed, std::move(userId), collected.value());
    co_return co_await record;
}

QCoro::Task<Result<>> RouteRepository::undoVisit(QString businessId, QString customerId, QDate date)
{
    const qint64 visitDate = visitDateKey(date);
    const QDateTime now = m_clock.now();
    auto task = m_database.transaction([=](SqliteConnection &c) {
        // The row stays, marked for sync, and recordVisit() can revive it. The number of changed
        // rows is not checked, so undoing a day without a visit also succeeds.
        db::updateRecords(c,
            db::RouteVisitsCompanion { .needsSync = true, .updatedAt = now, .deletedAt = now },
            QStringLiteral("business_id = ? AND customer_id = ? AND visit_date = ?"),
            { businessId, customerId, visitDate });
    });
    auto result = co_await task;
    co_return db::withMessageOnly(std::move(result), QStringLiteral("❌ Ziyaret geri alınamadı: "),
        QStringLiteral("Geri alınamadı: {0}"));
}

QCoro::Task<Result<>> RouteRepository::setCustomerLocation(
    QString businessId, QString customerId, double latitude, double longitude)
{
    // Checked before the transaction is created, so refused coordinates leave the stored location
    // untouched.
    if (!isPlausibleLocation(latitude, longitude))
        co_return Failure(ValidationFailure(translate(
            QStringLiteral("Geçersiz konum: enlem -90 ile 90, boylam -180 ile 180 arasında "
                           "olmalı ve ikisi birden 0 olamaz"))));
    const QDateTime now = m_clock.now();
    auto task = m_database.transaction(
        [=](SqliteConnection &c) {
            const int changed = db::updateRecords(c,
                db::CustomersCompanion { .latitude = latitude,
                    .longitude = longitude,
                    .needsSync = true,
                    .updatedAt = now },
                QStringLiteral("id = ? AND business_id = ?"), { customerId, businessId });
            if (changed == 0)
                throw dealerNotFound();
        },
        routeCall());
    auto result = co_await task;
    co_return answered(std::move(result), QStringLiteral("❌ Bayi konumu yazılamadı: "),
        QStringLiteral("Konum kaydedilemedi: {0}"));
}

// Suggests a load from the same weekday one week earlier: it collects the order ids on the user's
// visits, adds up the items of those orders by product and unit, and puts the largest quantities
// first.
QCoro::Task<Result<QVector<LoadSuggestion>>> RouteRepository::loadSuggestion(
    QString businessId, QDate date, QString userId)
{
    const qint64 visitDate = visitDateKey(date.addDays(-7));
    auto task = m_database.job([=](SqliteConnection &c) {
        QStringList orderIds;
        for (const db::RouteVisit &visit : readVisits(c, businessId, visitDate)) {
            if (visit.userId == userId && visit.orderId && !visit.orderId->isEmpty()
                && !orderIds.contains(*visit.orderId))
                orderIds << *visit.orderId;
        }
        QVector<LoadSuggestion> lines;
        if (orderIds.isEmpty())
            return lines;
        // One placeholder for each order id, so the ids are bound as values: three ids give
        // "?,?,?". args begins with businessId because its placeholder comes first in the query.
        QStringList marks(orderIds.size(), QStringLiteral("?"));
        QVariantList args { businessId };
        for (const QString &id : orderIds)
            args << id;
        const QVector<db::OrderItem> items = db::selectRecords<db::OrderItem>(c,
            QStringLiteral("business_id = ? AND order_id IN (") + marks.join(QLatin1Char(','))
                + QStringLiteral(") AND deleted_at IS NULL"),
            args, QStringLiteral("rowid"));
        QHash<QString, qsizetype> byKey;
        for (const db::OrderItem &item : items) {
            const QString name = item.productName.trimmed();
            if (name.isEmpty())
                continue;
            const bool hasProduct = item.productId && !item.productId->isEmpty();
            // Items merge only when product and unit both match, so kilos and boxes are not added
            // together. An item without a product id is matched by its lower-cased name, and the
            // prefixes keep "id:p1|kg" apart from "name:p1|kg".
            const QString key = (hasProduct ? QStringLiteral("id:") + *item.productId
                                            : QStringLiteral("name:") + name.toLower())
                + QLatin1Char('|') + item.unit;
            auto at = byKey.constFind(key);
            if (at == byKey.constEnd()) {
                // The map keeps an index and not a pointer, because lines may move its elements as
                // it grows.
                at = byKey.insert(key, lines.size());
                lines << LoadSuggestion { hasProduct ? item.productId : std::nullopt, name,
                    item.unit, 0 };
            }
            // Items of 5 and 3 under one key end as one line of 8, which keeps the name of the
            // item read first.
            lines[*at].quantity += item.quantity;
        }
        // Sorting has to come last, since the indexes in byKey refer to the unsorted list. Lines
        // with equal quantities stay in the order they were first read.
        std::stable_sort(
            lines.begin(), lines.end(), [](const LoadSuggestion &a, const LoadSuggestion &b) {
                return a.quantity > b.quantity;
            });
        return lines;
    });
    auto result = co_await task;
    co_return db::withMessageOnly(std::move(result),
        QStringLiteral("❌ Yükleme önerisi hesaplanamadı: "),
        QStringLiteral("Yükleme önerisi hazırlanamadı: {0}"));
}

// Copies each suggestion into one load line and keeps the order, so a list from loadSuggestion()
// still starts with the largest quantity.
QVector<VanLoadLine> loadLinesOf(const QVector<LoadSuggestion> &suggestions)
{
    QVector<VanLoadLine> lines;
    lines.reserve(suggestions.size());
    for (const LoadSuggestion &s : suggestions)
        lines << VanLoadLine { s.productId, s.productName, s.unit, s.quantity };
    return lines;
}

} // namespace kp

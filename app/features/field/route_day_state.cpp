/*
 * Holds one day of a field route and turns it into the rows, texts and actions of the day page. A
 * change of date or member emits dayChanged and goes through reload() to load(), a coroutine that
 * fills m_stops and m_noSaleLastWeek; rows and texts are computed from these on request. Visit
 * writes run under m_busy and end in another reload when they succeed, while a new stop order is
 * shown first and stored afterwards. start() has to run first, since it sets m_date and subscribes
 * to table changes. The coroutines check a QPointer after waiting, because the object may be gone
 * by then.
 */
#include "features/field/route_day_state.h"

#include "core/background_task.h"
#include "core/money.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/customers/balance_line_text.h"
#include "features/field/route_planning_state.h"
#include "features/field/stop_ordering.h"
#include "ui/url_launcher.h"

#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace kp {

QString directionsAddress(const RouteStop &stop)
{
    // Twelve significant digits keep the stored position: 41.0082376 stays whole, while the six
    // digits QString::number uses by default would cut it to 41.0082, some metres away.
    if (stop.hasCoordinates())
        return QString::number(*stop.customer.latitude, 'g', 12) + QLatin1Char(',')
            + QString::number(*stop.customer.longitude, 'g', 12);
    return stop.customer.address.value_or(QString()).trimmed();
}

namespace {

/// The stop sheet's second line: the trimmed address and the masked phone, the ones not empty
/// joined by " · ".
QString contactLine(const RouteStop &stop)
{
    QStringList parts;
    const QString address = stop.customer.address.value_or(QString()).trimmed();
    const QString phone = stop.customer.phone.value_or(QString()).trimmed();
    if (!address.isEmpty())
        parts << address;
    if (!phone.isEmpty())
        parts << maskPhone(phone);
    return parts.join(QStringLiteral(" · "));
}

} // namespace

RouteDayState::RouteDayState(QObject *parent)
    : ScreenStateBase(parent)
    , m_repository(RouteRepository::instance())
{ }

void RouteDayState::setRepository(std::shared_ptr<RouteRepository> repository)
{
    m_repository = std::move(repository);
}

QDate RouteDayState::today() const
{
    // The conversion to local time has to come before taking the date: 22:30 UTC is already the
    // next day at UTC+3.
    return session().clock().now().toLocalTime().date();
}

void RouteDayState::setMemberChoice(const QString &v)
{
    if (m_memberChoice == v)
        return;
    m_memberChoice = v;
    emit dayChanged();
    reload();
}

std::optional<QString> RouteDayState::effectiveMember() const
{
    // An empty optional means the dealers of all members; load() passes it on to routeStops, while
    // planDay() refuses it, as a plan is opened for one member.
    if (m_memberChoice == QStringLiteral("__all__"))
        return std::nullopt;
    const QString user = session().signedInUserId();
    if (!user.isEmpty())
        return user;
    // A shop without an account plans its own route: "Benim" is the ledger's own writer.
    return session().ledgerWriterId();
}

QString RouteDayState::title() const
{
    return translate(QStringLiteral("{0} Rotası"), { routeWeekdayName(m_date.dayOfWeek()) });
}

QString RouteDayState::dateLine() const
{
    return translate(QStringLiteral("{0}.{1}.{2} · {3} durak"),
        { m_date.day(), m_date.month(), m_date.year(), int(m_stops.size()) });
}

QString RouteDayState::finishedText() const
{
    const RouteVisitSummary s = summary();
    return translate(QStringLiteral("{0} duraktan {1}'i · {2} almadı · {3} atlandı"),
        { s.total, s.visited, s.noSale, s.skipped });
}

QString RouteDayState::emptyTitle() const
{
    return translate(
        QStringLiteral("{0} günü rotanız boş"), { routeWeekdayName(m_date.dayOfWeek()) });
}

QString RouteDayState::emptyHelp() const
{
    return translate(session().ownerOrAdmin()
            ? QStringLiteral("Kişiyi seçip bu güne uğrayacağı bayileri işaretleyin.")
            : QStringLiteral(
                "Bu güne uğrayacağınız bayileri seçip kendi rotanızı kurabilirsiniz."));
}

QString RouteDayState::planLabel() const
{
    return translate(QStringLiteral("{0} rotasını kur"), { routeWeekdayName(m_date.dayOfWeek()) });
}

QVariantList RouteDayState::rows() const
{
    QVariantList out;
    bool currentTaken = false;
    for (qsizetype i = 0; i < m_stops.size(); ++i) {
        const RouteStop &stop = m_stops[i];
        const QString outcome = stop.visit ? stop.visit->outcome : QString();
        // Summarizing a list of just this stop classifies its visit by the same rules as the day's
        // totals, so a row's mark agrees with the counters.
        const RouteVisitSummary one = summarizeRouteVisits({ stop });
        const QString mark = one.visited  ? QStringLiteral("done")
            : (one.noSale || one.skipped) ? QStringLiteral("closed")
                                          : QStringLiteral("open");
        const QString label = visitOutcomeText(stop);
        QString subtitle;
        // The recorded outcome outranks the debt. A visit whose outcome has no text still falls
        // through to the debt, and a stop with neither gets an empty subtitle.
        if (stop.visit && !label.isEmpty())
            subtitle = label;
        else if (stop.customer.balance > 0)
            subtitle
                = translate(QStringLiteral("Borç: {0}"), { formatMoney(stop.customer.balance) });
        const double collected = stop.visit ? stop.visit->collectedAmount : 0;
        // The first stop without a visit record is the current one. With stops recorded, open,
        // open, the second row gets true and the third false, because currentTaken is already set
        // by then.
        const bool current = !currentTaken && !stop.visit;
        currentTaken = currentTaken || current;
        // position counts from 1 for display, while moveStop() takes positions from 0. debtText is
        // filled for a negative balance too, and inDebt tells the two cases apart.
        out << QVariantMap { { QStringLiteral("id"), stop.customer.id },
            { QStringLiteral("position"), int(i + 1) },
            { QStringLiteral("name"), stop.customer.name },
            { QStringLiteral("subtitle"), subtitle }, { QStringLiteral("mark"), mark },
            { QStringLiteral("collected"), collected > 0 ? formatMoney(collected) : QString() },
            { QStringLiteral("current"), current }, { QStringLiteral("visited"), stop.isVisited() },
            { QStringLiteral("address"), stop.customer.address.value_or(QString()).trimmed() },
            { QStringLiteral("canDirect"), !directionsAddress(stop).isEmpty() },
            { QStringLiteral("location"),
                stop.hasCoordinates()
                    ? QVariantList { *stop.customer.latitude, *stop.customer.longitude }
                    : QVariantList {} },
            { QStringLiteral("noSaleLastWeek"), m_noSaleLastWeek.contains(stop.customer.id) },
            { QStringLiteral("balance"),
                balanceSign(stop.customer.balance) != 0 ? balanceLineText(
                    QStringLiteral("Borç: {0}"), stop.customer.balance, QStringLiteral("TRY"))
                                                        : QString() },
            { QStringLiteral("closedText"),
                stop.visit ? translate(QStringLiteral("Bu durak kapandı — {0}"), { label })
                           : QString() },
            { QStringLiteral("contactLine"), contactLine(stop) },
            { QStringLiteral("debtText"),
                stop.customer.balance != 0
                    ? translate(QStringLiteral("Borç {0}"), { formatMoney(stop.customer.balance) })
                    : QString() },
            { QStringLiteral("inDebt"), stop.customer.balance > 0 },
            { QStringLiteral("collectedText"),
                collected > 0
                    ? translate(QStringLiteral("Tahsilat: {0}"), { formatMoney(collected) })
                    : QString() } };
    }
    return out;
}

void RouteDayState::start()
{
    // The date must be set before the read, since load() asks for m_date. The subscription then
    // repeats the read when dealers or visits change in the database, so changes made outside this
    // page reach it as well.
    m_date = today();
    emit dayChanged();
    reload();
    reloadOnTableChanges(
        { QStringLiteral("customers"), QStringLiteral("route_visits") }, [this] { reload(); });
}

void RouteDayState::reload()
{
    startInBackground(load(), QStringLiteral("⚠️ Rota günü okunamadı: "));
}

QCoro::Task<> RouteDayState::load()
{
    QPointer<RouteDayState> self(this);
    const QString business = session().businessId();
    // Every call takes a new number, and its answer is applied only while that number is the
    // newest. Pressing next day twice may start loads 2 and 3; if 2 answers last it is dropped,
    // and the stops of load 3 stay.
    const quint64 generation = ++m_generation;
    m_loading = true;
    emit stopsChanged();
    QString reason;
    std::optional<Result<QVector<RouteStop>>> stops;
    QSet<QString> noSale;
    if (business.isEmpty()) {
        reason = translate(QStringLiteral("İşletme seçili değil"));
    } else {
        try {
            auto task = m_repository->routeStops(business, m_date, effectiveMember(), true);
            stops = co_await task;
            // The page may have been closed during the wait, and the next read uses m_repository
            // and m_date, so it must not start on a destroyed object.
            if (!self)
                co_return;
            auto lastWeek = m_repository->lastWeekNoSale(business, m_date);
            noSale = co_await lastWeek;
        } catch (const std::exception &e) {
            // Kept as text instead of rethrown, so that the code below still ends the loading. If
            // the second read is the one that throws, the stops are already there and are shown
            // without last week's marks.
            reason = QString::fromUtf8(e.what());
        }
    }
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    m_loadError.clear();
    if (stops && stops->isSuccess()) {
        m_stops = stops->value();
    } else {
        // The page must not spin for ever: say why, and show the day as empty.
        if (stops)
            reason = stops->failure().message();
        m_stops.clear();
        m_loadError = reason.isEmpty() ? translate(QStringLiteral("Rota yüklenemedi")) : reason;
        showError(m_loadError);
    }
    m_noSaleLastWeek = noSale;
    emit stopsChanged();
}

void RouteDayState::previousDay()
{
    m_date = m_date.addDays(-1);
    emit dayChanged();
    reload();
}

void RouteDayState::nextDay()
{
    m_date = m_date.addDays(1);
    emit dayChanged();
    reload();
}

QDate RouteDayState::earliestDate() const
{
    return today().addDays(-90);
}

QDate RouteDayState::latestDate() const
{
    return today().addDays(180);
}

void RouteDayState::setDate(const QDate &date)
{
    if (!date.isValid())
        return;
    // A date out of range moves to the nearest bound instead of being refused. With today at 10
    // March 2025 the range is 10 December 2024 to 6 September 2025, so a pick of 1 January 2026
    // becomes 6 September 2025. std::clamp needs the lower bound not to exceed the upper one,
    // which -90 and +180 days ensure.
    m_date = std::clamp(date, earliestDate(), latestDate());
    emit dayChanged();
    reload();
}

const RouteStop *RouteDayState::stopOf(const QString &customerId) const
{
    // The pointer refers into m_stops, so it holds only until the list is replaced or reordered;
    // callers use it before any wait. An id that is not in the list gives nullptr, which the
    // actions take as nothing to do.
    for (const RouteStop &stop : m_stops)
        if (stop.customer.id == customerId)
            return &stop;
    return nullptr;
}

void RouteDayState::openDirections(const QString &customerId)
{
    const RouteStop *stop = stopOf(customerId);
    if (!stop)
        return;
    const QString destination = directionsAddress(*stop);
    if (destination.isEmpty())
        return;
    QUrl url(QStringLiteral("https://www.google.com/maps/dir/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("api"), QStringLiteral("1"));
    // The address is percent-encoded beforehand because QUrlQuery leaves a plus sign as it is, and
    // a plus in a query is commonly read as a space. "A+B 5" goes in as "A%2BB%205".
    query.addQueryItem(
        QStringLiteral("destination"), QString::fromUtf8(QUrl::toPercentEncoding(destination)));
    query.addQueryItem(QStringLiteral("travelmode"), QStringLiteral("driving"));
    query.addQueryItem(QStringLiteral("dir_action"), QStringLiteral("navigate"));
    url.setQuery(query);
    if (!UrlLauncher::instance().open(url.toString(QUrl::FullyEncoded)))
        showError(translate(QStringLiteral("Harita uygulaması açılamadı")));
}

void RouteDayState::sortByLocation()
{
    if (m_stops.size() < 2 || m_busy)
        return;
    const QStringList ids = routeAfterSorting(m_stops, std::nullopt);
    // Show the new order at once; the save follows, and a failed one reloads the stored order.
    QVector<RouteStop> sorted;
    // stopOf() returns pointers into m_stops, so the new order is collected in a second list and
    // assigned once it is complete.
    for (const QString &id : ids)
        if (const RouteStop *stop = stopOf(id))
            sorted << *stop;
    m_stops = sorted;
    emit stopsChanged();
    startInBackground(saveOrder(ids), QStringLiteral("⚠️ Durak sırası yazılamadı: "));
}

// ids is taken by value because the coroutine can outlive the caller's local list; a reference
// would dangle after the wait.
QCoro::Task<> RouteDayState::saveOrder(QStringList ids)
{
    QPointer<RouteDayState> self(this);
    auto task = m_repository->saveStopOrder(session().businessId(), ids);
    const Result<> saved = co_await task;
    if (!self)
        co_return;
    if (saved.isFailure()) {
        showError(saved.failure().message().isEmpty()
                ? translate(QStringLiteral("Sıra kaydedilemedi"))
                : saved.failure().message());
        reload();
    }
}

void RouteDayState::planDay()
{
    const std::optional<QString> member = effectiveMember();
    if (!member) {
        showError(translate(session().ownerOrAdmin()
                ? QStringLiteral("Önce rotasını düzenleyeceğiniz kişiyi seçin.")
                : QStringLiteral("Oturum bulunamadı.")));
        return;
    }
    // The plan is opened for a weekday, not a date. QDate counts from 1 for Monday to 7 for
    // Sunday, so any Wednesday opens weekday 3.
    emit navigate(QStringLiteral("/orders/route-planning"),
        QVariantMap { { QStringLiteral("weekday"), m_date.dayOfWeek() },
            { QStringLiteral("memberId"), *member } });
}

void RouteDayState::recordOutcome(
    const QString &customerId, const QString &outcome, const QString &note)
{
    if (m_busy || !stopOf(customerId))
        return;
    startInBackground(
        write(customerId, outcome, note), QStringLiteral("⚠️ Ziyaret yazılamadı: "));
}

// Runs one visit action from the write to the reload. "undo" and the completed outcome have
// repository calls of their own and leave the note unused; another outcome goes to recordVisit
// unchanged. The strings are copies, since the caller's references may be gone when the wait ends.
QCoro::Task<> RouteDayState::write(QString customerId, QString outcome, QString note)
{
    QPointer<RouteDayState> self(this);
    const QString business = session().businessId();
    // Without a signed-in user the visit is written under the business owner's id.
    const QString user = session().signedInUserId().isEmpty() ? session().businessOwnerId()
                                                              : session().signedInUserId();
    m_busy = true;
    emit stopsChanged();
    Result<> written = Success();
    if (outcome == QStringLiteral("undo")) {
        auto task = m_repository->undoVisit(business, customerId, m_date);
        written = co_await task;
    } else if (outcome == visit_outcome::completed) {
        auto task = m_repository->completeVisit(business, customerId, m_date, user);
        written = co_await task;
    } else {
        auto task = m_repository->recordVisit(business, customerId, m_date, outcome, user, 0,
            note.isEmpty() ? std::nullopt : std::optional<QString>(note));
        written = co_await task;
    }
    if (!self)
        co_return;
    // Released before the result is examined, so after a failure that is reported here the actions
    // accept another try.
    m_busy = false;
    emit stopsChanged();
    if (written.isFailure()) {
        const QString fallback = outcome == QStringLiteral("undo")
            ? translate(QStringLiteral("Geri alınamadı"))
            : translate(QStringLiteral("Kaydedilemedi"));
        showError(written.failure().message().isEmpty() ? fallback : written.failure().message());
        co_return;
    }
    emit stopWritten(customerId);
    reload();
}

void RouteDayState::routeClosed(const QString &route, const QVariant &result)
{
    // An order, a payment or an edit of the dealer may have changed the stop's balance, so the
    // day is read again when any of the stop's ways out closes.
    static const QStringList readAgain { QStringLiteral("/orders/form"),
        QStringLiteral("/transactions/quick"), QStringLiteral("/transactions"),
        QStringLiteral("/customers/detail") };
    // A page outside this list, such as the planning page opened by planDay(), causes a new read
    // only if it closes with a result that converts to true; the listed pages cause one with any
    // result.
    if (result.toBool() || readAgain.contains(route))
        reload();
}

void RouteDayState::takeOrder(const QString &customerId)
{
    if (!stopOf(customerId))
        return;
    emit navigate(QStringLiteral("/orders/form"),
        QVariantMap { { QStringLiteral("customerId"), customerId } });
}

void RouteDayState::takePayment(const QString &customerId)
{
    if (!stopOf(customerId))
        return;
    emit navigate(QStringLiteral("/transactions/quick"),
        QVariantMap { { QStringLiteral("customerId"), customerId },
            { QStringLiteral("collectionMode"), true } });
}

void RouteDayState::openHistory(const QString &customerId)
{
    const RouteStop *stop = stopOf(customerId);
    if (!stop)
        return;
    emit navigate(QStringLiteral("/transactions"),
        QVariantMap { { QStringLiteral("customerId"), customerId },
            { QStringLiteral("customerName"), stop->customer.name } });
}

void RouteDayState::openDealer(const QString &customerId)
{
    if (!stopOf(customerId))
        return;
    emit navigate(QStringLiteral("/customers/detail"), customerId);
}

void RouteDayState::moveStop(int from, int to)
{
    // QVector::move expects valid indexes, so both ends are checked against the current list,
    // which a reload may have shortened in the meantime.
    if (m_busy || from == to || from < 0 || to < 0 || from >= m_stops.size()
        || to >= m_stops.size())
        return;
    // Moving 0 to 2 turns A, B, C, D into B, C, A, D. The stops in between shift as well, so the
    // ids of the whole list are stored, not just the moved one.
    m_stops.move(from, to);
    emit stopsChanged();
    QStringList ids;
    for (const RouteStop &stop : m_stops)
        ids << stop.customer.id;
    startInBackground(saveOrder(ids), QStringLiteral("⚠️ Durak sırası yazılamadı: "));
}

} // namespace kp

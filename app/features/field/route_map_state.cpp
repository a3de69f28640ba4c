/*
 * Builds the field map: stop and member markers, route and trail lines, and an info card whose
 * tone, glyph, title, subtitle and action are computed from the same state. start() reads at once
 * and starts a timer that repeats load(), which replaces stops, positions and trail together. The
 * selection is kept by id, so it outlasts a reload, and selecting a stop clears the member and the
 * other way round. The info functions share one order of precedence: the selected position, then
 * the selected stop, then the case of neither. A change of that order in one function has to be
 * made in the others too.
 */
#include "features/field/route_map_state.h"

#include "core/background_task.h"
#include "core/state_holders.h"
#include "core/translation_service.h"
#include "features/business/team_service.h"
#include "features/field/field_map_state.h"
#include "features/field/visit_outcome.h"
#include "ui/url_launcher.h"

#include <QUrl>
#include <QUrlQuery>

namespace kp {

namespace {

QVariantList pairOf(double lat, double lng)
{
    return { lat, lng };
}

} // namespace

RouteMapState::RouteMapState(QObject *parent)
    : ScreenStateBase(parent)
    , m_repository(RouteRepository::instance())
{
    // Thirty seconds, in milliseconds; the timer begins to run in start(), not here.
    m_refresh.setInterval(30'000);
    connect(&m_refresh, &QTimer::timeout, this, &RouteMapState::reload);
}

void RouteMapState::setRepository(std::shared_ptr<RouteRepository> repository)
{
    m_repository = std::move(repository);
}

MemberLocationService &RouteMapState::locations() const
{
    return m_locations ? *m_locations : MemberLocationService::instance();
}

QDateTime RouteMapState::now() const
{
    return session().clock().now();
}

void RouteMapState::setMemberId(const QString &v)
{
    if (m_memberId == v)
        return;
    // Stores the input without reading anything; the new member takes effect with the next load.
    m_memberId = v;
    emit inputsChanged();
}

void RouteMapState::setMemberName(const QString &v)
{
    if (m_memberName == v)
        return;
    m_memberName = v;
    emit inputsChanged();
}

QString RouteMapState::title() const
{
    if (m_memberName.isEmpty())
        return translate(QStringLiteral("Saha Haritası"));
    return translate(QStringLiteral("{0} · Canlı"), { m_memberName });
}

std::optional<QString> RouteMapState::shownMember() const
{
    // The chosen member counts for an owner or admin only; other users get their own id whatever
    // was set. An empty result can thus mean everybody or nobody signed in, and load() separates
    // the two with its everyone flag.
    if (!session().ownerOrAdmin()) {
        const QString self = session().signedInUserId();
        return self.isEmpty() ? std::nullopt : std::optional(self);
    }
    return m_memberId.isEmpty() ? std::nullopt : std::optional(m_memberId);
}

QString RouteMapState::nameOf(const QString &userId) const
{
    StateHolders &holders = StateHolders::instance();
    // The service is asked only if it exists already, so drawing a marker's name does not create
    // it. Otherwise the page's member name is used, then the generic word.
    if (holders.isCreated(QStringLiteral("TeamService"))) {
        if (const auto name
            = holders.get<TeamService>().memberDisplayName(userId, session().signedInUserId()))
            return *name;
    }
    if (!m_memberName.isEmpty())
        return m_memberName;
    return translate(QStringLiteral("Personel"));
}

int RouteMapState::nextStopIndex() const
{
    for (int i = 0; i < m_stops.size(); ++i)
        if (!m_stops[i].isVisited())
            return i;
    return -1;
}

int RouteMapState::selectedStopIndex() const
{
    for (int i = 0; i < m_stops.size(); ++i)
        if (m_stops[i].customer.id == m_selectedStop)
            return i;
    return -1;
}

const MemberPosition *RouteMapState::selectedPosition() const
{
    // The pointer refers into m_positions and holds until a load replaces the list. A selected
    // member without a position gives nullptr, and the info card then shows the day's summary.
    for (const MemberPosition &p : m_positions)
        if (p.userId == m_selectedMember)
            return &p;
    return nullptr;
}

QVariantList RouteMapState::stopMarkers() const
{
    const int next = nextStopIndex();
    QVariantList out;
    for (int i = 0; i < m_stops.size(); ++i) {
        const RouteStop &s = m_stops[i];
        // Stops without coordinates are left out but keep their number: if stop 2 of 3 has none,
        // the markers read 1 and 3. If that stop is also the next one, no marker has the state
        // "next".
        if (!s.hasCoordinates())
            continue;
        out.append(QVariantMap { { QStringLiteral("id"), s.customer.id },
            { QStringLiteral("number"), i + 1 }, { QStringLiteral("name"), s.customer.name },
            { QStringLiteral("lat"), *s.customer.latitude },
            { QStringLiteral("lng"), *s.customer.longitude },
            { QStringLiteral("state"),
                s.isVisited()   ? QStringLiteral("visited")
                    : i == next ? QStringLiteral("next")
                                : QStringLiteral("open") } });
    }
    return out;
}

QVariantList RouteMapState::memberMarkers() const
{
    QVariantList out;
    for (const MemberPosition &p : m_positions)
        out.append(QVariantMap { { QStringLiteral("userId"), p.userId },
            { QStringLiteral("name"), nameOf(p.userId) }, { QStringLiteral("lat"), p.latitude },
            { QStringLiteral("lng"), p.longitude }, { QStringLiteral("live"), p.isLive(now()) } });
    return out;
}

QVariantList RouteMapState::routeLine() const
{
    QVariantList out;
    // The QVariant around the pair matters: appending a bare QVariantList would add its two
    // numbers to out one by one, giving a flat list instead of points.
    for (const RouteStop &s : m_stops)
        if (s.hasCoordinates())
            out.append(QVariant(pairOf(*s.customer.latitude, *s.customer.longitude)));
    return out;
}

QVariantList RouteMapState::trailLine() const
{
    QVariantList out;
    for (const GeoPoint &p : m_trail)
        out.append(QVariant(pairOf(p.lat, p.lng)));
    return out;
}

QVariantList RouteMapState::cameraPoints() const
{
    QVariantList out = routeLine();
    for (const MemberPosition &p : m_positions)
        out.append(QVariant(pairOf(p.latitude, p.longitude)));
    // Here the unwrapped list is wanted: append joins the trail's points to the others, so 2
    // located stops, 1 position and 3 trail points give 6 pairs.
    out.append(trailLine());
    return out;
}

QString RouteMapState::infoTone() const
{
    if (const MemberPosition *p = selectedPosition())
        return p->isLive(now()) ? QStringLiteral("green") : QStringLiteral("grey");
    const int stop = selectedStopIndex();
    if (stop >= 0 && m_stops[stop].isVisited())
        return QStringLiteral("green");
    return QStringLiteral("blue");
}

QString RouteMapState::infoGlyph() const
{
    if (selectedPosition())
        return QStringLiteral("◉");
    const int stop = selectedStopIndex();
    if (stop >= 0)
        return m_stops[stop].isVisited() ? QStringLiteral("✓") : QStringLiteral("●");
    return QStringLiteral("◎");
}

QString RouteMapState::infoTitle() const
{
    if (const MemberPosition *p = selectedPosition())
        return nameOf(p->userId);
    const int stop = selectedStopIndex();
    if (stop >= 0)
        return QString::number(stop + 1) + QStringLiteral(". ") + m_stops[stop].customer.name;
    int visited = 0;
    for (const RouteStop &s : m_stops)
        visited += s.isVisited() ? 1 : 0;
    return translate(
        QStringLiteral("Bugün {0} durak · {1} uğrandı"), { int(m_stops.size()), visited });
}

QString RouteMapState::infoSubtitle() const
{
    const QString dot = QStringLiteral(" · ");
    if (const MemberPosition *p = selectedPosition()) {
        QStringList parts { p->movementText(now()), p->timeAgoText(now()) };
        if (p->batteryPct)
            parts << translate(QStringLiteral("%{0} şarj"), { *p->batteryPct });
        return parts.join(dot);
    }
    const int stop = selectedStopIndex();
    if (stop >= 0) {
        const RouteStop &s = m_stops[stop];
        if (s.isVisited())
            return translate(QStringLiteral("Uğrandı · {0}"), { visitOutcomeText(s) });
        const QString address = s.customer.address.value_or(QString()).trimmed();
        return address.isEmpty() ? translate(QStringLiteral("Henüz uğranmadı")) : address;
    }
    QStringList parts;
    // Parts are added as they apply: two positions, one of them live, and one stop without
    // coordinates give "1 araç canlı · 1 durağın konumu yok". Positions of which none is live give
    // a count of 0, while an empty list leaves the part out.
    if (!m_positions.isEmpty()) {
        int live = 0;
        for (const MemberPosition &p : m_positions)
            live += p.isLive(now()) ? 1 : 0;
        parts << translate(QStringLiteral("{0} araç canlı"), { live });
    }
    int unlocated = 0;
    for (const RouteStop &s : m_stops)
        unlocated += s.hasCoordinates() ? 0 : 1;
    if (unlocated > 0)
        parts << translate(QStringLiteral("{0} durağın konumu yok"), { unlocated });
    if (m_stops.isEmpty())
        parts << translate(QStringLiteral("Bugün için durak yok"));
    return parts.join(dot);
}

QString RouteMapState::infoAction() const
{
    // The conditions mirror runInfoAction(): an empty text goes with the case where that function
    // does nothing, so both have to change together.
    if (selectedPosition())
        return translate(QStringLiteral("Gününü aç"));
    const int stop = selectedStopIndex();
    if (stop >= 0 && m_stops[stop].hasCoordinates())
        return translate(QStringLiteral("Yol tarifi"));
    return {};
}

void RouteMapState::start()
{
    m_refresh.start();
    reload();
}

void RouteMapState::reload()
{
    startInBackground(load(), QStringLiteral("⚠️ Saha haritası okunamadı: "));
}

QCoro::Task<> RouteMapState::load()
{
    const QString businessId = session().businessId();
    if (businessId.isEmpty())
        co_return;
    // The weak pointer is tested after each wait, before members are used again. The local copy of
    // the repository pointer keeps the repository alive through the reads even if setRepository()
    // replaces it meanwhile.
    const std::weak_ptr<int> alive = this->alive();
    // A slow read can still be running when the timer starts the next one; the number lets the
    // older load drop its results instead of overwriting newer ones.
    const quint64 generation = ++m_generation;
    const std::optional<QString> member = shownMember();
    const bool everyone = session().ownerOrAdmin() && !member;
    std::shared_ptr<RouteRepository> repository = m_repository;
    MemberLocationService &service = locations();
    QCoro::Task<Result<QVector<RouteStop>>> reading
        = repository->routeStops(businessId, now().toLocalTime().date(), member, everyone);
    const Result<QVector<RouteStop>> stops = co_await reading;
    if (alive.expired())
        co_return;
    QCoro::Task<Result<QList<MemberPosition>>> asking = service.latestPositions(businessId);
    const Result<QList<MemberPosition>> positions = co_await asking;
    if (alive.expired())
        co_return;
    QList<GeoPoint> trail;
    // A trail is read for one member; in the view of everybody it stays empty, which also clears a
    // trail shown earlier.
    if (member) {
        QCoro::Task<QList<GeoPoint>> tracing = service.trail(businessId, *member);
        trail = co_await tracing;
        if (alive.expired())
            co_return;
    }
    if (generation != m_generation)
        co_return;
    // No wait follows from here on, so the three lists change in one go. A failed read of stops or
    // positions empties that list without holding back the other.
    m_stops = stops.isSuccess() ? stops.value() : QVector<RouteStop> {};
    m_positions.clear();
    if (positions.isSuccess()) {
        for (const MemberPosition &p : positions.value())
            if (!member || p.userId == *member)
                m_positions.append(p);
    }
    m_trail = trail;
    m_loading = false;
    emit contentChanged();
    // The info texts are built from the lists just replaced, so they are announced again even
    // though the selection is the same.
    emit selectionChanged();
}

void RouteMapState::selectStop(const QString &customerId)
{
    // The member has to be cleared for the stop to show, since a selected position comes first in
    // the info functions.
    m_selectedStop = customerId;
    m_selectedMember.clear();
    emit selectionChanged();
}

void RouteMapState::selectMember(const QString &userId)
{
    m_selectedMember = userId;
    m_selectedStop.clear();
    emit selectionChanged();
}

void RouteMapState::clearSelection()
{
    if (m_selectedStop.isEmpty() && m_selectedMember.isEmpty())
        return;
    m_selectedStop.clear();
    m_selectedMember.clear();
    emit selectionChanged();
}

void RouteMapState::runInfoAction()
{
    if (const MemberPosition *p = selectedPosition()) {
        emit navigate(QStringLiteral("/orders/member-day"),
            QVariantMap { { QStringLiteral("memberId"), p->userId },
                { QStringLiteral("memberName"), nameOf(p->userId) },
                { QStringLiteral("position"), memberPositionArgument(*p) } });
        return;
    }
    const int stop = selectedStopIndex();
    // Covers the case of no selection, where stop is -1 and must not be used as an index, and
    // guards the optional latitude and longitude dereferenced below.
    if (stop < 0 || !m_stops[stop].hasCoordinates())
        return;
    const db::Customer &c = m_stops[stop].customer;
    QUrl url(QStringLiteral("https://www.google.com/maps/dir/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("api"), QStringLiteral("1"));
    // Unlike directionsAddress(), this has no fallback to the written address, so a stop without
    // coordinates offers no directions on the map.
    query.addQueryItem(QStringLiteral("destination"),
        QString::number(*c.latitude, 'g', 12) + QLatin1Char(',')
            + QString::number(*c.longitude, 'g', 12));
    query.addQueryItem(QStringLiteral("travelmode"), QStringLiteral("driving"));
    query.addQueryItem(QStringLiteral("dir_action"), QStringLiteral("navigate"));
    url.setQuery(query);
    if (!UrlLauncher::instance().open(url.toString(QUrl::FullyEncoded)))
        showError(translate(QStringLiteral("Harita uygulaması açılamadı")));
}

} // namespace kp

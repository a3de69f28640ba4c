/*
 * Turns one member's day into texts and lists ready for a screen. start and reload launch load,
 * which reads the day and then the open orders, stores both together and emits contentChanged; the
 * getters format what is held and show zeros or empty lists before that. The position takes a
 * separate path: setPosition checks it, and its texts are worked out against the session's clock.
 * The setters start no load themselves, so the member's id has to be set before start, or reload
 * called after it.
 */
#include "features/field/member_day_screen_state.h"

#include "core/background_task.h"
#include "core/log.h"
#include "core/number_format.h"
#include "core/translation_service.h"
#include "features/field/visit_outcome.h"

#include <QHash>

namespace kp {

namespace {

/// "?, ?, …" for n bound values; the SQL never carries data.
QString marks(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("?");
    return out.join(QStringLiteral(", "));
}

// Reads the orders first, then the customer names and the items of these orders with one query
// each, and joins them in memory by id. This keeps the work at three queries however many orders
// there are.
QVector<MemberOrderSummary> readOpenOrders(
    db::SqliteConnection &c, const QString &businessId, const QString &memberId)
{
    // "IS NOT NULL" yields 0 for orders without a delivery date, so they come first; the dated
    // ones follow from the earliest on, and row order settles ties. The limit of 20 also bounds
    // the placeholders in the two queries below.
    const QVector<db::Row> orders = c.query(
        QStringLiteral("SELECT id, customer_id, total_amount FROM orders WHERE business_id = ? "
                       "AND user_id = ? AND deleted_at IS NULL AND status NOT IN ('delivered', "
                       "'cancelled') ORDER BY delivery_date IS NOT NULL, delivery_date, _rowid_ "
                       "LIMIT 20"),
        { businessId, memberId });
    QVector<MemberOrderSummary> out;
    // Without orders there are no ids to look up, so both further queries are skipped.
    if (orders.isEmpty())
        return out;
    QVariantList orderIds;
    QVariantList customerIds;
    for (const db::Row &o : orders) {
        orderIds << o.value(QStringLiteral("id"));
        customerIds << o.value(QStringLiteral("customer_id"));
    }
    QHash<QString, QString> names;
    for (const db::Row &r : c.query(QStringLiteral("SELECT id, name FROM customers WHERE id IN (")
                 + marks(int(customerIds.size())) + QStringLiteral(")"),
             customerIds))
        names.insert(
            r.value(QStringLiteral("id")).toString(), r.value(QStringLiteral("name")).toString());
    QHash<QString, QStringList> items;
    QHash<QString, int> counts;
    for (const db::Row &r : c.query(QStringLiteral("SELECT order_id, product_name, quantity, unit "
                                                   "FROM order_items WHERE order_id IN (")
                 + marks(int(orderIds.size()))
                 + QStringLiteral(") AND deleted_at IS NULL ORDER BY _rowid_"),
             orderIds)) {
        const QString order = r.value(QStringLiteral("order_id")).toString();
        // Items are all counted, but only the first three are put into words; orders() uses the
        // difference to say how many more there are.
        ++counts[order];
        QStringList &texts = items[order];
        if (texts.size() < 3)
            texts << formatNumber(r.value(QStringLiteral("quantity")).toDouble()) + QLatin1Char(' ')
                    + r.value(QStringLiteral("unit")).toString() + QLatin1Char(' ')
                    + r.value(QStringLiteral("product_name")).toString();
    }
    for (const db::Row &o : orders) {
        const QString id = o.value(QStringLiteral("id")).toString();
        MemberOrderSummary s;
        s.orderId = id;
        // An order whose customer is not in the table still gets a line, under a general label.
        s.dealerName = names.value(
            o.value(QStringLiteral("customer_id")).toString(), translate(QStringLiteral("Bayi")));
        s.itemsText = items.value(id).join(QStringLiteral(", "));
        s.itemCount = counts.value(id);
        s.totalAmount = o.value(QStringLiteral("total_amount")).toDouble();
        out << s;
    }
    return out;
}

} // namespace

QCoro::Task<QVector<MemberOrderSummary>> openOrdersOf(
    db::DatabaseHandle database, QString businessId, QString memberId)
{
    auto task = database.job([businessId, memberId](db::SqliteConnection &c) {
        return readOpenOrders(c, businessId, memberId);
    });
    const Result<QVector<MemberOrderSummary>> read = co_await task;
    // A failed read is logged and then looks like a member without open orders, so the rest of the
    // day can still be shown.
    if (read.isFailure()) {
        logLine(QStringLiteral("Personel siparişleri okunamadı: ") + read.failure().message());
        co_return QVector<MemberOrderSummary> {};
    }
    const QVector<MemberOrderSummary> orders = read.value();
    co_return orders;
}

MemberDayScreenState::MemberDayScreenState(QObject *parent)
    : ScreenStateBase(parent)
{ }

void MemberDayScreenState::setMemberId(const QString &v)
{
    if (v == m_memberId)
        return;
    m_memberId = v;
    emit inputsChanged();
}

void MemberDayScreenState::setMemberName(const QString &v)
{
    if (v == m_memberName)
        return;
    m_memberName = v;
    emit inputsChanged();
}

void MemberDayScreenState::setPosition(const QVariantMap &v)
{
    m_positionInput = v;
    // The old position goes first, so an incomplete input leaves none instead of an outdated one.
    m_position.reset();
    const QDateTime at = v.value(QStringLiteral("recordedAt")).toDateTime();
    // A missing coordinate converts to 0, which is a real place; the flags tell the two apart.
    bool latOk = false;
    bool lngOk = false;
    const double lat = v.value(QStringLiteral("latitude")).toDouble(&latOk);
    const double lng = v.value(QStringLiteral("longitude")).toDouble(&lngOk);
    if (latOk && lngOk && at.isValid()) {
        MemberPosition p;
        p.userId = v.value(QStringLiteral("userId"), m_memberId).toString();
        p.latitude = lat;
        p.longitude = lng;
        p.recordedAt = at;
        // Speed and battery are set only when the input has them, so an absent battery level is
        // not shown as 0%.
        if (v.contains(QStringLiteral("speedKmh")))
            p.speedKmh = v.value(QStringLiteral("speedKmh")).toDouble();
        if (v.contains(QStringLiteral("batteryPct")))
            p.batteryPct = v.value(QStringLiteral("batteryPct")).toInt();
        m_position = p;
    }
    emit inputsChanged();
}

bool MemberDayScreenState::positionLive() const
{
    // Judged by the clock at the time of the call, not when the position arrived, so the answer
    // can change without a new position.
    return m_position && m_position->isLive(session().clock().now());
}

QString MemberDayScreenState::positionTitle() const
{
    if (!m_position)
        return translate(QStringLiteral("Konum paylaşmıyor"));
    return m_position->movementText(session().clock().now());
}

QString MemberDayScreenState::positionSubtitle() const
{
    if (!m_position)
        return translate(QStringLiteral("Kişi kendi telefonundan açmadıkça konum gönderilmez."));
    QString text = m_position->timeAgoText(session().clock().now());
    // The charge is added only if the position came with one.
    if (m_position->batteryPct)
        text += QStringLiteral(" · ")
            + translate(QStringLiteral("%{0} şarj"), { *m_position->batteryPct });
    return text;
}

QString MemberDayScreenState::stopsText() const
{
    // Before the first load this reads "0/0".
    const int all = m_day ? int(m_day->stops.size()) : 0;
    const int visited = m_day ? m_day->visitedCount : 0;
    return QString::number(visited) + QLatin1Char('/') + QString::number(all);
}

QString MemberDayScreenState::collectedText() const
{
    return formatMoney(m_day ? m_day->collected : 0, currency());
}

QString MemberDayScreenState::debtText() const
{
    return formatMoney(m_day ? m_day->debtWritten : 0, currency());
}

// Finds the first stop in route order that has no visit, whoever made the visits. -1 stands for a
// day not yet loaded, a day without stops and a day with each stop visited, and routeDone and the
// titles treat these three alike.
int MemberDayScreenState::nextStopIndex() const
{
    if (!m_day)
        return -1;
    for (int i = 0; i < m_day->stops.size(); ++i)
        if (!m_day->stops[i].visit)
            return i;
    return -1;
}

bool MemberDayScreenState::routeDone() const
{
    return nextStopIndex() < 0;
}

QString MemberDayScreenState::nextTitle() const
{
    // An index of 0 or more implies that m_day is set, so it is used below without another test.
    const int i = nextStopIndex();
    if (i < 0)
        return translate(QStringLiteral("Bugünün rotası tamamlandı"));
    return translate(QStringLiteral("Sırada: {0}"), { m_day->stops[i].customer.name });
}

QString MemberDayScreenState::nextSubtitle() const
{
    const int i = nextStopIndex();
    if (i < 0)
        return {};
    // An address of nothing but spaces counts as missing.
    const QString address = m_day->stops[i].customer.address.value_or(QString()).trimmed();
    if (!address.isEmpty())
        return address;
    return translate(QStringLiteral("Adres kayıtlı değil · {0} durak kaldı"),
        { int(m_day->stops.size()) - m_day->visitedCount });
}

QVariantList MemberDayScreenState::orders() const
{
    QVariantList out;
    for (const MemberOrderSummary &o : m_orders) {
        // itemsText names at most three items, so an order with five ends in "+2 kalem", and one
        // with exactly three gets no suffix.
        QString subtitle = o.itemsText;
        if (subtitle.isEmpty())
            subtitle = translate(QStringLiteral("Kalem yok"));
        else if (o.itemCount >= 4)
            subtitle += QStringLiteral(" +") + QString::number(o.itemCount - 3)
                + translate(QStringLiteral(" kalem"));
        out << QVariantMap { { QStringLiteral("id"), o.orderId },
            { QStringLiteral("dealer"), o.dealerName }, { QStringLiteral("subtitle"), subtitle },
            { QStringLiteral("total"), formatMoney(o.totalAmount, currency()) } };
    }
    return out;
}

QVariantList MemberDayScreenState::stops() const
{
    QVariantList out;
    if (!m_day)
        return out;
    // An unvisited stop has an empty outcome, since there is no visit to describe.
    for (const RouteStop &s : m_day->stops)
        out << QVariantMap { { QStringLiteral("id"), s.customer.id },
            { QStringLiteral("name"), s.customer.name },
            { QStringLiteral("visited"), s.visit.has_value() },
            { QStringLiteral("outcome"), s.visit ? visitOutcomeText(s) : QString() } };
    return out;
}

void MemberDayScreenState::start()
{
    reload();
}

void MemberDayScreenState::reload()
{
    // The new data is in place when contentChanged is emitted, not when this call returns.
    startInBackground(load(), QStringLiteral("⚠️ Personelin günü okunamadı: "));
}

QCoro::Task<> MemberDayScreenState::load()
{
    const QString businessId = session().businessId();
    // Without a business there is nothing to read; loading still has to end, or the screen would
    // go on waiting.
    if (businessId.isEmpty()) {
        m_loading = false;
        emit contentChanged();
        co_return;
    }
    // Taken before the first co_await: this object may be destroyed while the coroutine waits, so
    // the pointer is tested after each wait before a member is touched.
    const std::weak_ptr<int> alive = this->alive();
    // Numbers this load. If loads 1 and 2 overlap and 1 ends last, its number no longer equals
    // m_generation and its result is dropped.
    const quint64 generation = ++m_generation;
    // A local shared pointer keeps the reader alive through both reads, even if this object goes
    // away meanwhile.
    std::shared_ptr<MemberDayReader> reader = m_reader
        ? m_reader
        : std::make_shared<MemberDayReader>(
            session().database() ? db::DatabaseHandle(session().database()) : db::DatabaseHandle());
    const QDate today = session().clock().now().toLocalTime().date();
    // A copy, so that the day and the orders belong to the same member even if setMemberId is
    // called between the two reads.
    const QString member = m_memberId;
    QCoro::Task<MemberDay> reading = reader->loadMemberDay(businessId, today, member);
    const MemberDay day = co_await reading;
    if (alive.expired())
        co_return;
    QCoro::Task<QVector<MemberOrderSummary>> ordering
        = openOrdersOf(reader->database(), businessId, member);
    const QVector<MemberOrderSummary> orders = co_await ordering;
    // The alive test must come first, because m_generation is itself a member of this object.
    if (alive.expired() || generation != m_generation)
        co_return;
    // Both results are stored after the last wait, so the screen does not see a new day beside old
    // orders.
    m_day = day;
    m_orders = orders;
    m_loading = false;
    emit contentChanged();
}

void MemberDayScreenState::openMap()
{
    // Without a valid position the request is ignored and no navigation takes place.
    if (!m_position)
        return;
    emit navigate(QStringLiteral("/orders/route-map"),
        QVariantMap { { QStringLiteral("memberId"), m_memberId },
            { QStringLiteral("memberName"), m_memberName } });
}

} // namespace kp

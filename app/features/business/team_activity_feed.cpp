/*
 * Turns live row changes of a watched business into notifications about what other people recorded
 * there. start() opens the gate after reading the user's own standing; onRowChange() then filters
 * by quiet time, business, age, version and writer before it looks up the names and calls the
 * port. describeTeamActivity() decides from the row whether there is something to tell and words
 * it. The watch state is set by start() and cleared by stop(), while the handled versions outlive
 * both. A change that arrives before start() has finished is dropped.
 */
#include "features/business/team_activity_feed.h"

#include "core/clock.h"
#include "core/log.h"
#include "core/translation_service.h"
#include "features/business/business_repository.h"
#include "features/business/team_repository.h"

#include <QPointer>

namespace kp {

namespace {

constexpr int kQuietSeconds = 20;
constexpr int kOldRowSeconds = 120;
constexpr size_t kSeenLimit = 500;

} // namespace

TeamActivityChannel teamActivityChannel()
{
    return { QStringLiteral("ekip_hareketleri_v2"), translate(QStringLiteral("Ekip hareketleri")),
        translate(QStringLiteral("Personelin sahada girdiği tahsilat, sipariş ve ziyaretler")),
        translate(QStringLiteral("Ekip hareketi")) };
}

QString formatLiraAmount(const QJsonValue &value)
{
    // Stays 0 for null, a missing field or text that is no number, which then reads "0 ₺".
    double amount = 0;
    if (value.isDouble()) {
        amount = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        amount = ok ? parsed : 0;
    }
    // The round trip through qint64 finds a fraction: 1250.0 gives "1250 ₺", 1250.5 gives "1250.50
    // ₺", and 12.999 counts as a fraction too and rounds to "13.00 ₺".
    const bool whole = amount == double(qint64(amount));
    return (whole ? QString::number(qint64(amount)) : QString::number(amount, 'f', 2))
        + QStringLiteral(" ₺");
}

QString activityWriterName(const QList<TeamMember> &members, const QString &userId)
{
    for (const TeamMember &member : members) {
        if (member.userId == userId)
            return memberDisplayName(member, false);
    }
    return roleLabel(TeamRole::staff);
}

// Whether there is a text depends on the table and the row, not on the two names. onRowChange()
// relies on this: it calls once with empty names as a test and later uses the second result
// without testing it.
std::optional<TeamActivityText> describeTeamActivity(const QString &table, const QJsonObject &row,
    const QString &writerName, const QString &customerName)
{
    const QString customer = customerName.isEmpty() ? QStringLiteral("bayi") : customerName;
    const QString amount = formatLiraAmount(row.value(QStringLiteral("amount")));
    if (table == u"payments")
        return TeamActivityText { translate(QStringLiteral("Tahsilat")),
            translate(QStringLiteral("{0}, {1} için {2} tahsil etti"),
                { writerName, customer, amount }) };
    if (table == u"credits")
        return TeamActivityText { translate(QStringLiteral("Yeni borç")),
            translate(QStringLiteral("{0}, {1} hesabına {2} borç yazdı"),
                { writerName, customer, amount }) };
    if (table == u"orders") {
        // An order row carries its total; an amount column is read when it has none.
        const QJsonValue total = row.contains(QStringLiteral("total_amount"))
            ? row.value(QStringLiteral("total_amount"))
            : row.value(QStringLiteral("amount"));
        return TeamActivityText { translate(QStringLiteral("Sipariş")),
            translate(QStringLiteral("{0}, {1} için {2} sipariş aldı"),
                { writerName, customer, formatLiraAmount(total) }) };
    }
    if (table == u"route_visits" && !row.value(QStringLiteral("outcome")).toString().isEmpty())
        return TeamActivityText { translate(QStringLiteral("Ziyaret")),
            translate(QStringLiteral("{0}, {1} durağını kapattı"), { writerName, customer }) };
    return std::nullopt;
}

TeamActivityNotifier::TeamActivityNotifier(std::shared_ptr<TeamRepository> repository,
    db::DatabaseHandle ledger, Clock &clock, TeamNotificationPort &port,
    std::function<QString()> selfId, QObject *parent)
    : QObject(parent)
    , m_repository(std::move(repository))
    , m_ledger(std::move(ledger))
    , m_clock(clock)
    , m_port(port)
    , m_selfId(std::move(selfId))
{ }

// Leaves the notifier stopped when the standing cannot be read or is too low. The id is stored
// only after that test, so a later start() with the same id asks again instead of returning at
// once.
QCoro::Task<void> TeamActivityNotifier::start(QString businessId)
{
    if (businessId.isEmpty() || businessId == m_businessId)
        co_return;
    stop();
    QPointer<TeamActivityNotifier> self(this);
    QCoro::Task<std::optional<Yetkiler>> reading = m_repository->fetchOwnMembership(businessId);
    const std::optional<Yetkiler> standing = co_await reading;
    if (!self || !standing || !standing->isOwnerOrAdmin())
        co_return;
    m_businessId = businessId;
    m_isManager = true;
    m_startedAt = m_clock.now();
    m_quietUntil = m_startedAt.addSecs(kQuietSeconds);
}

void TeamActivityNotifier::stop()
{
    m_businessId.clear();
    m_isManager = false;
    m_startedAt = {};
    m_quietUntil = {};
}

// Expects a key that m_seen does not hold yet, which onRowChange() checks first. The set answers
// lookups and the deque keeps the order of arrival, so both must change together: the 501st key
// pushes out the oldest.
void TeamActivityNotifier::remember(const QString &key)
{
    m_seen.insert(key);
    m_seenOrder.push_back(key);
    while (m_seenOrder.size() > kSeenLimit) {
        m_seen.remove(m_seenOrder.front());
        m_seenOrder.pop_front();
    }
}

QCoro::Task<void> TeamActivityNotifier::onRowChange(QString table, bool deletion, QJsonObject row)
{
    if (deletion || !m_isManager || m_clock.now() < m_quietUntil)
        co_return;
    if (row.value(QStringLiteral("business_id")).toString() != m_businessId)
        co_return;
    const auto updatedAt = parseServerTime(row.value(QStringLiteral("updated_at")));
    // With a start at 12:00:00, a row stamped 11:57:30 is 150 s older and is skipped, while one of
    // 11:58:30 is 90 s older and passes. A row without a readable stamp is not held back here.
    if (updatedAt && updatedAt->secsTo(m_startedAt) > kOldRowSeconds) {
        logLine(QStringLiteral("🔔 [EKİP] atlandı: eski kaydın yeniden yazımı (") + table
            + QStringLiteral(")"));
        co_return;
    }
    const QString id = row.value(QStringLiteral("id")).toString();
    // The stamp is part of the key, so a later edit of the same row counts as a new version while
    // a repeated delivery does not.
    const QString key = table + QLatin1Char(':') + id + QLatin1Char(':')
        + row.value(QStringLiteral("updated_at")).toString();
    if (m_seen.contains(key))
        co_return;
    const QString writer = row.value(QStringLiteral("user_id")).toString();
    if (writer.isEmpty())
        co_return;
    if (writer == m_selfId()) {
        logLine(QStringLiteral("🔔 [EKİP] atlandı: kendi kaydım (") + table + QStringLiteral(")"));
        co_return;
    }
    // Recorded before the reads below suspend, so the same version delivered meanwhile finds its
    // key and stops.
    remember(key);
    // Tests the row before the member and customer reads are spent on it.
    if (!describeTeamActivity(table, row, QString(), QString()))
        co_return;

    QPointer<TeamActivityNotifier> self(this);
    const QString businessId = m_businessId;
    QCoro::Task<Result<QList<TeamMember>>> readingMembers = m_repository->fetchMembers(businessId);
    const Result<QList<TeamMember>> members = co_await readingMembers;
    const QString customerId = row.value(QStringLiteral("customer_id")).toString();
    const BusinessRepository ledger(m_ledger);
    auto readingCustomer = ledger.customerName(customerId);
    const Result<QString> customer = co_await readingCustomer;
    if (!self)
        co_return;
    const QString name
        = activityWriterName(members.isSuccess() ? members.value() : QList<TeamMember>(), writer);
    const auto text
        = describeTeamActivity(table, row, name, customer.valueOrNull().value_or(QString()));
    // The id leaves out updated_at, so a newer version of a row is shown under the same id as the
    // one before.
    m_port.show(teamActivityChannel(), stableStringHash(table + QLatin1Char(':') + id), text->title,
        text->body);
}

} // namespace kp

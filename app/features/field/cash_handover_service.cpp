#include "features/field/cash_handover_service.h"

#include "backend/backend_client.h"
#include "core/log.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

namespace kp {

namespace {

/// The local day a handover is for: "for_date" is a date ("2025-03-01") or a time stamp.
QDate localDayOf(const QJsonValue &forDate)
{
    const QString text = forDate.toString();
    if (text.size() <= 10)
        return QDate::fromString(text, Qt::ISODate);
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    return at.isValid() ? at.toLocalTime().date() : QDate::fromString(text.left(10), Qt::ISODate);
}

} // namespace

QString toString(KasaTeslimDurumu state)
{
    switch (state) {
    case KasaTeslimDurumu::yapilmadi:
        return QStringLiteral("KasaTeslimDurumu.yapilmadi");
    case KasaTeslimDurumu::onayBekliyor:
        return QStringLiteral("KasaTeslimDurumu.onayBekliyor");
    case KasaTeslimDurumu::onaylandi:
        return QStringLiteral("KasaTeslimDurumu.onaylandi");
    case KasaTeslimDurumu::reddedildi:
        return QStringLiteral("KasaTeslimDurumu.reddedildi");
    case KasaTeslimDurumu::bilinmiyor:
        break;
    }
    return QStringLiteral("KasaTeslimDurumu.bilinmiyor");
}

CashHandoverService::CashHandoverService(BackendClient *client, Clock &clock)
    : m_client(client)
    , m_clock(clock)
{ }

CashHandoverService &CashHandoverService::instance()
{
    static CashHandoverService service;
    return service;
}

BackendClient &CashHandoverService::client() const
{
    return m_client ? *m_client : BackendClient::instance();
}

QCoro::Task<int> CashHandoverService::pendingCount(QString businessId)
{
    BackendClient &backend = client();
    const auto session = backend.currentSession();
    if (!session)
        co_return 0;
    RestRequest request;
    request.table = QStringLiteral("cash_handovers");
    request.columns = QStringLiteral("id");
    request.filters = { { QStringLiteral("business_id"), QStringLiteral("eq"), businessId },
        { QStringLiteral("confirmed_at"), QStringLiteral("is"), QJsonValue::Null },
        { QStringLiteral("rejected_at"), QStringLiteral("is"), QJsonValue::Null },
        { QStringLiteral("user_id"), QStringLiteral("neq"), session->userId } };
    QCoro::Task<Result<QJsonValue>> reading = backend.rest(std::move(request));
    const Result<QJsonValue> rows = co_await reading;
    if (rows.isFailure()) {
        logLine(QStringLiteral("Bekleyen teslim sayısı okunamadı: ") + rows.failure().message());
        co_return 0;
    }
    co_return int(rows.value().toArray().size());
}

QCoro::Task<KasaTeslimDurumu> CashHandoverService::todayState(QString businessId, QString userId)
{
    BackendClient &backend = client();
    if (!backend.currentSession())
        co_return KasaTeslimDurumu::bilinmiyor;
    RestRequest request;
    request.table = QStringLiteral("cash_handovers");
    request.columns
        = QStringLiteral("id,user_id,amount,for_date,created_at,confirmed_at,rejected_at");
    request.filters = { { QStringLiteral("business_id"), QStringLiteral("eq"), businessId } };
    request.orderBy = QStringLiteral("for_date");
    request.ascending = false;
    request.limit = 50;
    const QDate today = m_clock.now().toLocalTime().date();
    QCoro::Task<Result<QJsonValue>> reading = backend.rest(std::move(request));
    const Result<QJsonValue> rows = co_await reading;
    if (rows.isFailure()) {
        logLine(QStringLiteral("Teslim kayıtları okunamadı: ") + rows.failure().message());
        co_return KasaTeslimDurumu::bilinmiyor;
    }
    // The user's newest handover for today decides (the list comes newest day first; within a
    // day the latest written one).
    std::optional<QJsonObject> newest;
    for (const QJsonValue &value : rows.value().toArray()) {
        const QJsonObject row = value.toObject();
        if (row.value(QStringLiteral("user_id")).toString() != userId
            || localDayOf(row.value(QStringLiteral("for_date"))) != today)
            continue;
        if (!newest
            || row.value(QStringLiteral("created_at")).toString()
                > newest->value(QStringLiteral("created_at")).toString())
            newest = row;
    }
    if (newest) {
        const auto isSet = [&](const char *column) {
            const QJsonValue v = newest->value(QLatin1String(column));
            return !v.isNull() && !v.isUndefined();
        };
        if (isSet("rejected_at"))
            co_return KasaTeslimDurumu::reddedildi;
        if (!isSet("confirmed_at"))
            co_return KasaTeslimDurumu::onayBekliyor;
        co_return KasaTeslimDurumu::onaylandi;
    }
    co_return KasaTeslimDurumu::yapilmadi;
}

QCoro::Task<int> pendingHandoverCount(QString businessId)
{
    QCoro::Task<int> counting = CashHandoverService::instance().pendingCount(businessId);
    co_return co_await counting;
}

} // namespace kp

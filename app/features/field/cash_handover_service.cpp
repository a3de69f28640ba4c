/*
 * Reads and writes cash handover records through the backend's REST client. A record is pending
 * while neither its confirmation nor its rejection time is set, and both the decision and the
 * pending count filter on that. The calls are coroutines that take their text arguments by value,
 * so these stay alive while an answer is awaited. Listing, creating and deciding report failures
 * to the caller, while the pending count and today's state log a failed read and fall back to 0 or
 * bilinmiyor.
 */
#include "features/field/cash_handover_service.h"

#include "backend_client/backend_client.h"
#include "core/log.h"
#include "core/translation_service.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace kp {

namespace {

const QString kTable = QStringLiteral("cash_handovers");
const QString kOfflineMessage
    = QStringLiteral("İnternet bağlantısı yok. Kasa teslimi çevrimiçi kaydediliyor.");

AppException sessionExpired()
{
    return AuthFailure(
        translate(QStringLiteral("Oturumunuz sona erdi. Lütfen tekrar giriş yapın.")),
        QStringLiteral("session_expired"));
}

/// A day of the backend's "for_date": a date ("2025-03-01"), or a time stamp read as its local
/// calendar day.
QDate localDayOf(const QString &text)
{
    // Ten characters are exactly a plain date, which must not be shifted between time zones. A
    // longer text is converted first: "2025-03-01T22:30:00Z" is 2 March on a computer three hours
    // ahead of UTC. If the time stamp cannot be parsed, its first ten characters are read as the
    // date.
    if (text.size() <= 10)
        return QDate::fromString(text, Qt::ISODate);
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    return at.isValid() ? at.toLocalTime().date() : QDate::fromString(text.left(10), Qt::ISODate);
}

bool isTextOrNull(const QJsonValue &v)
{
    // A column absent from the row is undefined in Qt's JSON and counts as null here.
    return v.isString() || v.isNull() || v.isUndefined();
}

std::optional<QString> optionalText(const QJsonValue &v)
{
    return v.isString() ? std::optional(v.toString()) : std::nullopt;
}

// The instant in local time; null, a missing column and text that does not parse all give none.
std::optional<QDateTime> optionalInstant(const QJsonValue &v)
{
    if (!v.isString())
        return std::nullopt;
    const QDateTime at = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return at.isValid() ? std::optional(at.toLocalTime()) : std::nullopt;
}

std::optional<QString> trimmedOrNull(const QString &text)
{
    // A note of blanks only becomes none, which jsonOrNull() then stores as null rather than as an
    // empty text.
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional(t);
}

QJsonValue jsonOrNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

/// The error text a failed call carries: its message and, when it has one, its cause.
QString errorText(const AppException &error)
{
    const QString cause = error.cause().toString();
    return cause.isEmpty() ? error.message() : error.message() + QStringLiteral(": ") + cause;
}

// Recognises a refusal by its code or by the word "policy" in the message or cause, in upper or
// lower case. confirmOrReject() uses it to give the user a specific explanation.
bool isRowRuleRefusal(const AppException &error)
{
    return error.hasCode(QStringLiteral("42501"))
        || errorText(error).toLower().contains(QLatin1String("policy"));
}

KasaTeslimDurumu stateOf(const CashHandover &h)
{
    // Rejection is looked at first, so it wins if both times are set. confirmOrReject() sets just
    // one of them, and only on a record that has neither.
    if (h.rejectedAt)
        return KasaTeslimDurumu::reddedildi;
    if (!h.confirmedAt)
        return KasaTeslimDurumu::onayBekliyor;
    return KasaTeslimDurumu::onaylandi;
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
    // Leaves the switch for the shared return below, which also serves a value outside the enum.
    case KasaTeslimDurumu::bilinmiyor:
        break;
    }
    return QStringLiteral("KasaTeslimDurumu.bilinmiyor");
}

// Checks the whole row before filling a record, so the caller gets either a complete handover or
// none. Identifiers, dates and the amount are required; notes may be null or missing, but a value
// of another type refuses the row.
std::optional<CashHandover> CashHandover::fromRow(const QJsonObject &row)
{
    const auto text = [&](const char *column) { return row.value(QLatin1String(column)); };
    for (const char *column : { "id", "user_id", "for_date", "created_at" })
        if (!text(column).isString())
            return std::nullopt;
    // The amount must be a JSON number; the text "150.50" would refuse the row.
    if (!text("amount").isDouble())
        return std::nullopt;
    for (const char *column : { "note", "confirmed_by", "reject_note" })
        if (!isTextOrNull(text(column)))
            return std::nullopt;
    const QDate day = localDayOf(text("for_date").toString());
    const auto created = optionalInstant(text("created_at"));
    if (!day.isValid() || !created)
        return std::nullopt;
    CashHandover h;
    h.id = text("id").toString();
    h.userId = text("user_id").toString();
    h.amount = text("amount").toDouble();
    // Local midnight of the day, so forDate.date() gives the same day back; handedForDay()
    // compares on that.
    h.forDate = day.startOfDay();
    h.createdAt = *created;
    h.note = optionalText(text("note"));
    h.confirmedAt = optionalInstant(text("confirmed_at"));
    h.rejectedAt = optionalInstant(text("rejected_at"));
    h.rejectNote = optionalText(text("reject_note"));
    return h;
}

AppException mapHandoverNetworkError(const QString &message, const AppException &error)
{
    // The cause travels with the message, so the shared mapping sees the full error text and not
    // just its headline.
    return failureFromRemoteError(message, errorText(error), kOfflineMessage);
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
    // Looked up on each call: a client given to the constructor is used, otherwise the shared one.
    return m_client ? *m_client : BackendClient::instance();
}

QCoro::Task<Result<QList<CashHandover>>> CashHandoverService::listHandovers(QString businessId)
{
    const QString message = QStringLiteral("Teslim kayıtları okunamadı");
    RestRequest request;
    request.table = kTable;
    request.filters = { { QStringLiteral("business_id"), QStringLiteral("eq"), businessId } };
    request.orderBy = QStringLiteral("for_date");
    request.ascending = false;
    request.thenOrderBy = QStringLiteral("created_at");
    // The newest 50 by day; older records are not in the answer, so sums made from this list do
    // not include them.
    request.limit = 50;
    QCoro::Task<Result<QJsonValue>> reading = client().rest(std::move(request));
    const Result<QJsonValue> rows = co_await reading;
    if (rows.isFailure())
        co_return Failure(mapHandoverNetworkError(message, rows.failure()));
    QList<CashHandover> list;
    for (const QJsonValue &value : rows.value().toArray()) {
        const auto h = CashHandover::fromRow(value.toObject());
        // One unreadable row fails the whole list instead of being dropped, since a silently
        // missing record would make the day's totals wrong. The row's JSON goes into the error to
        // help find it.
        if (!h)
            co_return Failure(mapHandoverNetworkError(message,
                AppFailure(QStringLiteral("unreadable row: ")
                    + QString::fromUtf8(
                        QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)))));
        list.append(*h);
    }
    co_return Success(list);
}

QCoro::Task<Result<>> CashHandoverService::createHandover(
    QString businessId, QDateTime forDate, QString note, double amount)
{
    BackendClient &backend = client();
    const auto session = backend.currentSession();
    if (!session)
        co_return Failure(sessionExpired());
    // The negated comparison refuses NaN as well as zero and negative amounts, before anything is
    // sent.
    if (!(amount > 0))
        co_return Failure(
            ValidationFailure(translate(QStringLiteral("Teslim tutarı sıfırdan büyük olmalı"))));
    RestRequest request;
    request.method = RestRequest::Method::Insert;
    request.table = kTable;
    request.columns = QStringLiteral("id");
    // The record is made in the name of the signed-in user; the caller cannot choose another
    // member. Only the local calendar day of forDate is sent, so 1 March 2025 at 18:45 goes out as
    // "2025-03-01".
    request.body = QJsonObject { { QStringLiteral("business_id"), businessId },
        { QStringLiteral("user_id"), session->userId }, { QStringLiteral("amount"), amount },
        { QStringLiteral("for_date"), forDate.toLocalTime().date().toString(Qt::ISODate) },
        { QStringLiteral("note"), jsonOrNull(trimmedOrNull(note)) } };
    QCoro::Task<Result<QJsonValue>> writing = backend.rest(std::move(request));
    const Result<QJsonValue> written = co_await writing;
    if (written.isFailure())
        co_return Failure(
            mapHandoverNetworkError(QStringLiteral("Teslim kaydedilemedi"), written.failure()));
    co_return Success();
}

// Shared by confirm() and reject(). It updates the record only while it is pending and tells three
// failures apart: a refusal by the backend's row rules, another failed call, and an update that
// matched no record.
QCoro::Task<Result<>> CashHandoverService::confirmOrReject(
    QString handoverId, bool approve, QString rejectNote)
{
    BackendClient &backend = client();
    const auto session = backend.currentSession();
    if (!session)
        co_return Failure(sessionExpired());
    const QString now = m_clock.now().toUTC().toString(Qt::ISODateWithMs);
    RestRequest request;
    request.method = RestRequest::Method::Update;
    request.table = kTable;
    request.columns = QStringLiteral("id,confirmed_at,rejected_at");
    // Only a pending record is decided: a record confirmed or rejected meanwhile (by another
    // manager on another computer) matches nothing and the decision fails below.
    request.filters = { { QStringLiteral("id"), QStringLiteral("eq"), handoverId },
        { QStringLiteral("confirmed_at"), QStringLiteral("is"), QJsonValue::Null },
        { QStringLiteral("rejected_at"), QStringLiteral("is"), QJsonValue::Null } };
    // A confirmation stores who decided and when; a rejection stores the time and the optional
    // note, not the user. Each branch writes only its own time column, which keeps the two
    // outcomes exclusive.
    if (approve)
        request.body = QJsonObject { { QStringLiteral("confirmed_by"), session->userId },
            { QStringLiteral("confirmed_at"), now } };
    else
        request.body = QJsonObject { { QStringLiteral("rejected_at"), now },
            { QStringLiteral("reject_note"), jsonOrNull(trimmedOrNull(rejectNote)) } };
    QCoro::Task<Result<QJsonValue>> writing = backend.rest(std::move(request));
    const Result<QJsonValue> written = co_await writing;
    if (written.isFailure()) {
        // Has to come before the general mapping, which would otherwise report this refusal as a
        // plain update error.
        if (isRowRuleRefusal(written.failure()))
            co_return Failure(ValidationFailure(
                translate(QStringLiteral("Kendi teslim kaydınızı onaylayamazsınız. İşletme "
                                         "sahibi ya da ortak onaylamalı."))));
        co_return Failure(mapHandoverNetworkError(
            QStringLiteral("Teslim durumu güncellenemedi"), written.failure()));
    }
    // An update whose filters match nothing is no error for the backend: it succeeds with an empty
    // array. Without this test a decision that changed nothing would look successful.
    if (written.value().toArray().isEmpty()) {
        logLine(
            QStringLiteral("Teslim kaydı karara bağlanamadı (bekleyen kayıt yok): ") + handoverId);
        co_return Failure(ValidationFailure(
            translate(QStringLiteral("Bu teslim kaydı artık onay beklemiyor. Listeyi yenileyin.")),
            QStringLiteral("handover_not_pending")));
    }
    co_return Success();
}

QCoro::Task<Result<>> CashHandoverService::confirm(QString handoverId)
{
    QCoro::Task<Result<>> deciding = confirmOrReject(handoverId, true);
    co_return co_await deciding;
}

QCoro::Task<Result<>> CashHandoverService::reject(QString handoverId, QString note)
{
    QCoro::Task<Result<>> deciding = confirmOrReject(handoverId, false, note);
    co_return co_await deciding;
}

// Counts the pending records of the business that the signed-in user did not create. Signed out or
// after a failed read it gives 0, so a caller cannot tell these from having nothing pending.
QCoro::Task<int> CashHandoverService::pendingCount(QString businessId)
{
    BackendClient &backend = client();
    const auto session = backend.currentSession();
    if (!session)
        co_return 0;
    RestRequest request;
    request.table = kTable;
    // The rows are counted here, so the id column is enough.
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

// The state of the member's newest record for today. yapilmadi means the read worked and found no
// record; bilinmiyor means there was no session or the read failed. With a confirmed record from
// the morning and an undecided one from the afternoon, the answer is onayBekliyor.
QCoro::Task<KasaTeslimDurumu> CashHandoverService::todayState(QString businessId, QString userId)
{
    BackendClient &backend = client();
    if (!backend.currentSession())
        co_return KasaTeslimDurumu::bilinmiyor;
    // Today is the local calendar day of the injected clock; both the filter and the check of the
    // returned rows use this one value, so midnight passing during the wait cannot split them.
    const QDate today = m_clock.now().toLocalTime().date();
    RestRequest request;
    request.table = kTable;
    request.columns
        = QStringLiteral("id,user_id,amount,for_date,created_at,confirmed_at,rejected_at");
    request.filters = { { QStringLiteral("business_id"), QStringLiteral("eq"), businessId },
        { QStringLiteral("user_id"), QStringLiteral("eq"), userId },
        { QStringLiteral("for_date"), QStringLiteral("eq"), today.toString(Qt::ISODate) } };
    request.orderBy = QStringLiteral("created_at");
    request.ascending = false;
    request.limit = 1;
    QCoro::Task<Result<QJsonValue>> reading = backend.rest(std::move(request));
    const Result<QJsonValue> rows = co_await reading;
    if (rows.isFailure()) {
        logLine(QStringLiteral("Teslim kayıtları okunamadı: ") + rows.failure().message());
        co_return KasaTeslimDurumu::bilinmiyor;
    }
    // The answer is at most the one newest row; it is still checked to be the user's and
    // today's, and the newest of what came back decides.
    std::optional<QJsonObject> newest;
    for (const QJsonValue &value : rows.value().toArray()) {
        const QJsonObject row = value.toObject();
        if (row.value(QStringLiteral("user_id")).toString() != userId
            || localDayOf(row.value(QStringLiteral("for_date")).toString()) != today)
            continue;
        // The times are compared as text, which follows time order as long as they share one ISO
        // format and offset.
        if (!newest
            || row.value(QStringLiteral("created_at")).toString()
                > newest->value(QStringLiteral("created_at")).toString())
            newest = row;
    }
    if (!newest)
        co_return KasaTeslimDurumu::yapilmadi;
    // Only the two decision times are filled in, because stateOf() reads nothing else.
    CashHandover h;
    h.confirmedAt = optionalInstant(newest->value(QStringLiteral("confirmed_at")));
    h.rejectedAt = optionalInstant(newest->value(QStringLiteral("rejected_at")));
    co_return stateOf(h);
}

QCoro::Task<int> pendingHandoverCount(QString businessId)
{
    QCoro::Task<int> counting = CashHandoverService::instance().pendingCount(businessId);
    co_return co_await counting;
}

} // namespace kp

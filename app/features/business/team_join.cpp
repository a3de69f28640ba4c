/*
 * Handles joining a team by code on the member's side: it normalises and keeps a code, sends the
 * join request, and answers whether a user belongs to a business. PendingJoinCode holds the code
 * and its time in the preferences and judges the age when it is read. TeamJoinService turns
 * backend answers into outcomes or failures with a message. Its membership test has three answers,
 * and callers must keep "no" apart from "no answer", since a "no" is the ground for
 * deleteLocalMembership().
 */
#include "features/business/team_join.h"

#include "backend_client/backend_client.h"
#include "core/await_within.h"
#include "core/log.h"
#include "core/translation_service.h"
#include "ui/ledger_screen_session.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace kp {

namespace {

const QString kOfflineMessage
    = QStringLiteral("İnternet bağlantısı yok. Ekip işlemleri çevrimiçi yapılır.");

RestFilter eq(const QString &column, const QString &value)
{
    return RestFilter { column, QStringLiteral("eq"), value };
}

} // namespace

std::optional<QString> normalizeInviteCode(const QString &text)
{
    QString code;
    code.reserve(text.size());
    for (const QChar ch : text) {
        if (!ch.isSpace())
            code.append(ch);
    }
    code = code.toUpper();
    static const QRegularExpression shape(QStringLiteral("^[A-Z0-9]{8}$"));
    if (!shape.match(code).hasMatch())
        return std::nullopt;
    return code;
}

// ---- the kept code ---------------------------------------------------------------------------

PendingJoinCode::PendingJoinCode(Preferences *prefs, Clock *clock)
    : m_prefs(prefs ? *prefs : Preferences::instance())
    , m_clock(clock ? *clock : Clock::system())
{ }

// An invalid text returns before the first write, so a code kept earlier stays. Both keys are
// written together because pending() needs the pair.
bool PendingJoinCode::save(const QString &text)
{
    const auto code = normalizeInviteCode(text);
    if (!code)
        return false;
    m_prefs.setValue(codeKey, *code);
    m_prefs.setValue(timeKey, m_clock.nowMs());
    return true;
}

std::optional<QString> PendingJoinCode::pending()
{
    if (!m_prefs.contains(codeKey) || !m_prefs.contains(timeKey))
        return std::nullopt;
    bool ok = false;
    const qint64 storedAt = m_prefs.value(timeKey).toLongLong(&ok);
    // The limit of 604,800,000 ms is 7 × 86,400,000, and an age of exactly that much still passes.
    const qint64 age = m_clock.nowMs() - storedAt;
    // A stamp that does not read, or lies ahead of the clock, is no more trusted than an old one.
    if (!ok || age < 0 || age > maxAgeMs) {
        clear();
        return std::nullopt;
    }
    // The stored text is tested again, so an altered value gives none. Reading does not use the
    // code up; it stays until clear(), another save() or its age ends it.
    return normalizeInviteCode(m_prefs.string(codeKey));
}

void PendingJoinCode::clear()
{
    m_prefs.remove(codeKey);
    m_prefs.remove(timeKey);
}

// ---- the backend calls ---------------------------------------------------------------------

TeamJoinService::TeamJoinService(
    std::function<BackendClient &()> backend, db::DatabaseHandle ledger, Clock *clock)
    : m_backend(backend ? std::move(backend)
                        : std::function<BackendClient &()>(
                            []() -> BackendClient & { return BackendClient::instance(); }))
    , m_ledger(std::move(ledger))
    , m_clock(clock ? *clock : Clock::system())
{ }

QString TeamJoinService::refusalMessage(const QJsonObject &answer)
{
    const QString reason = answer.value(QStringLiteral("hata")).toString();
    if (reason == u"kod_gecersiz")
        return translate(QStringLiteral(
            "Kod geçersiz ya da süresi dolmuş. İşletme sahibinden yeni kod isteyin."));
    if (reason == u"cok_deneme")
        return translate(QStringLiteral("Çok fazla kod denendi. Bir saat sonra tekrar deneyin."));
    if (reason == u"uyelik_yok")
        return translate(QStringLiteral("Bu katılım onaylanmıştı ama işletme sahibi sizi ekipten "
                                        "çıkarmış. Tekrar katılmak için sahibinden yeni kod "
                                        "isteyin."));
    if (reason == u"oturum_yok")
        return translate(QStringLiteral("Önce giriş yapmalısınız."));
    if (reason == u"yetkisiz")
        return translate(QStringLiteral("Bu işlemi yalnız işletme sahibi yapabilir."));
    return translate(QStringLiteral("Ekibe katılınamadı."));
}

AppException TeamJoinService::networkFailure(const QString &messageKey, const AppException &error)
{
    // The team wording replaces the error's own message for the user, and the original goes to the
    // log.
    if (error.kind() == FailureKind::Offline) {
        logError(QStringLiteral("❌ ") + messageKey + QStringLiteral(": ") + error.message());
        return OfflineFailure(translate(kOfflineMessage));
    }
    return failureFromRemoteError(messageKey, db::failureText(error), kOfflineMessage);
}

// Reads the answer in steps: a failed call, an answer of the wrong type, a waiting request, an
// admission, and what remains is a refusal.
QCoro::Task<Result<JoinRequestOutcome>> TeamJoinService::requestJoinByCode(QString code)
{
    // Only the ends are trimmed here; a space inside the code is sent along, unlike in
    // normalizeInviteCode().
    const QJsonObject params { { QStringLiteral("p_kod"), code.trimmed().toUpper() } };
    QCoro::Task<Result<QJsonValue>> calling
        = m_backend().rpc(QStringLiteral("ekip_davet_talep_et"), params);
    const Result<QJsonValue> answered = co_await calling;
    const QString failed = QStringLiteral("Ekibe katılınamadı");
    if (answered.isFailure())
        co_return Failure(networkFailure(failed, answered.failure()));
    if (!answered.value().isObject())
        co_return Failure(networkFailure(failed,
            RemoteFailure(QStringLiteral("answer is no object"), QStringLiteral("bad_answer"))));
    const QJsonObject answer = answered.value().toObject();
    const QString reason = answer.value(QStringLiteral("hata")).toString();
    // Waiting is reported under "hata" like the refusals, so it must be tested before the refusal
    // path below. Going through QVariant lets a verification code sent as a number read as text
    // too; QJsonValue::toString() would give an empty one.
    if (reason == u"onay_bekliyor")
        co_return Success(JoinRequestOutcome {
            {}, {}, answer.value(QStringLiteral("dogrulama_kodu")).toVariant().toString() });
    if (answer.value(QStringLiteral("ok")) == QJsonValue(true))
        co_return Success(JoinRequestOutcome { answer.value(QStringLiteral("isletme_adi"))
                                                   .toString(translate(QStringLiteral("İşletme"))),
            answer.value(QStringLiteral("business_id")).toString(), std::nullopt });
    logError(QStringLiteral("❌ [EKIP] Katılım reddedildi: ") + reason);
    // The reason doubles as the failure's code; "refused" stands in when the answer names none.
    co_return Failure(ValidationFailure(
        refusalMessage(answer), reason.isEmpty() ? QStringLiteral("refused") : reason));
}

// Asks three sources in turn: the local ledger, the server's business row, then its member row.
// The first yes ends the search, and false needs a clear answer from both server queries.
QCoro::Task<std::optional<bool>> TeamJoinService::askMembership(QString businessId, QString userId)
{
    // A shop of the user's own that the server cannot know of yet: a guest's shop while it moves
    // into the new account (the rows still carry the guest), or after the move until its row has
    // gone up. The server's no would close the owner's own shop and delete their membership row.
    auto checkingLocal = m_ledger.job([businessId, userId](db::SqliteConnection &c) {
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM businesses WHERE id = ? "
                                       "AND deleted_at IS NULL AND (user_id = ? "
                                       "OR (user_id = ? AND needs_sync = 1))"),
                    { businessId, QString::fromLatin1(kGuestUserId), userId })
                   .toInt()
            > 0;
    });
    // A failed local read is not an answer either way, so the server is asked as usual.
    const Result<bool> notOnServerYet = co_await checkingLocal;
    if (notOnServerYet.isSuccess() && notOnServerYet.value())
        co_return true;

    // Owner first: one row of the business with the user as its owner.
    RestRequest owned { .table = QStringLiteral("businesses"),
        .columns = QStringLiteral("id"),
        .filters = { eq(QStringLiteral("id"), businessId), eq(QStringLiteral("user_id"), userId) },
        .limit = 2 };
    // The limit of 2 is what lets the size test below tell one match from several; with 1, a
    // double would look like a clean match.
    QCoro::Task<Result<QJsonValue>> askingOwner = m_backend().rest(owned);
    const Result<QJsonValue> owner = co_await askingOwner;
    if (owner.isFailure() || !owner.value().isArray() || owner.value().toArray().size() > 1)
        co_return std::nullopt;
    if (owner.value().toArray().size() == 1)
        co_return true;

    RestRequest member { .table = QStringLiteral("business_members"),
        .columns = QStringLiteral("user_id"),
        .filters
        = { eq(QStringLiteral("business_id"), businessId), eq(QStringLiteral("user_id"), userId) },
        .limit = 2 };
    QCoro::Task<Result<QJsonValue>> askingMember = m_backend().rest(member);
    const Result<QJsonValue> rows = co_await askingMember;
    if (rows.isFailure() || !rows.value().isArray() || rows.value().toArray().size() > 1)
        co_return std::nullopt;
    // No row here means neither owner nor member, as the owner query above found none either.
    co_return rows.value().toArray().size() == 1;
}

QCoro::Task<std::optional<bool>> TeamJoinService::checkMembership(
    QString businessId, QString userId)
{
    try {
        // The outer optional is empty when the time ran out, the inner one when the query got no
        // clear answer; both become none. The 8,000 ms cover the local read and both server
        // queries together.
        QCoro::Task<std::optional<std::optional<bool>>> asking = awaitValueWithin(
            m_clock, membershipTimeoutMs, askMembership(std::move(businessId), std::move(userId)));
        const std::optional<std::optional<bool>> answer = co_await asking;
        co_return answer ? *answer : std::nullopt;
    } catch (...) {
        // The membership query only answers through results; whatever escapes is no answer.
        co_return std::nullopt;
    }
}

// The lambda copies both ids because the job can run after this function has returned its task. A
// failed delete reaches the caller in the result.
QCoro::Task<Result<>> TeamJoinService::deleteLocalMembership(QString businessId, QString userId)
{
    return m_ledger.job([businessId, userId](db::SqliteConnection &c) {
        c.execute(
            QStringLiteral("DELETE FROM business_members WHERE business_id = ? AND user_id = ?"),
            { businessId, userId });
    });
}

} // namespace kp

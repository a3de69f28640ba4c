/*
 * Reads and changes a business's team, its invitations and join requests, with one repository for
 * the device's ledger and one for the backend. BackendTeamRepository extends the local one and
 * falls back to its reads when there is no session or, for standing and members, when the server
 * read fails. Changes need the backend, so the local versions answer an offline failure. Both keep
 * the user's last known standing current through setLastMembership(). Refusals by a rule carry the
 * code "refused" and are kept apart from connection trouble, which goes through
 * teamNetworkFailure().
 */
#include "features/business/team_repository.h"

#include "backend_client/backend_client.h"
#include "backend_client/session_user.h"
#include "core/log.h"
#include "core/phone_format.h"
#include "core/translation_service.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <limits>

namespace kp {

namespace {

const QString kOfflineText
    = QStringLiteral("İnternet bağlantısı yok. Ekip işlemleri çevrimiçi yapılır.");

// Shared answer of the operations that have no local form.
OfflineFailure onlineOnly()
{
    return OfflineFailure(translate(kOfflineText));
}

RestFilter eq(const QString &column, const QJsonValue &value)
{
    return RestFilter { column, QStringLiteral("eq"), value };
}

// Converted to UTC first, so the text ends in Z and names the same instant whatever the device's
// time zone.
QString isoNow(const QDateTime &now)
{
    return now.toUTC().toString(Qt::ISODateWithMs);
}

// Comparing with a JSON true makes a missing, null or non-boolean right count as not granted.
// Ledger rows hold the rights as integers instead, so the local reads compare with 1.
Yetkiler standingFromRow(const QJsonObject &row)
{
    return Yetkiler { parseTeamRole(row.value(QStringLiteral("role")).toString()),
        row.value(QStringLiteral("urun_yetkisi")) == QJsonValue(true),
        row.value(QStringLiteral("rapor_yetkisi")) == QJsonValue(true) };
}

// An expiry that is missing or cannot be read becomes an invalid QDateTime, not a failure of the
// whole invitation.
TeamInvite inviteFromRow(const QJsonObject &row)
{
    return TeamInvite { row.value(QStringLiteral("id")).toString(),
        row.value(QStringLiteral("code")).toString(),
        parseTeamRole(row.value(QStringLiteral("role")).toString()),
        parseServerTime(row.value(QStringLiteral("expires_at"))).value_or(QDateTime()) };
}

// Fills gaps instead of refusing the row: an empty name gets a placeholder, and an e-mail counts
// as verified only on a JSON true. The verification code is passed on as it came.
JoinRequest joinRequestFromAnswer(const QJsonObject &o)
{
    const QString name = o.value(QStringLiteral("ad")).toString();
    // The backend keeps the number as digits; a number that is no Turkish mobile is shown as
    // it came.
    const QString phone = o.value(QStringLiteral("telefon")).toString().trimmed();
    return JoinRequest { .id = o.value(QStringLiteral("id")).toString(),
        .name = name.isEmpty() ? translate(QStringLiteral("İsimsiz kullanıcı")) : name,
        .email = o.value(QStringLiteral("email")).toString().trimmed(),
        .emailVerified = o.value(QStringLiteral("email_verified")) == QJsonValue(true),
        .verificationCode = o.value(QStringLiteral("dogrulama_kodu")).toString(),
        .role = parseTeamRole(o.value(QStringLiteral("role")).toString()),
        .phone = phone.isEmpty() ? QString() : formatPhoneForDisplay(phone).value_or(phone) };
}

// Orders by the sequence of the TeamRole values. The sort is stable, so members with the same role
// keep the order in which they were read.
void sortByRole(QList<TeamMember> &members)
{
    std::stable_sort(members.begin(), members.end(),
        [](const TeamMember &a, const TeamMember &b) { return a.role < b.role; });
}

/// A profile name worth showing: trimmed, not empty, and never an e-mail address.
std::optional<QString> shownName(const QJsonValue &displayName)
{
    const QString name = displayName.toString().trimmed();
    if (name.isEmpty() || name.contains(QLatin1Char('@')))
        return std::nullopt;
    return name;
}

} // namespace

// Tries the format with milliseconds first and the plain one after it. The offset is taken into
// account: 12:00+03:00 comes back as 09:00 UTC. A value that is no string reads as empty and gives
// none.
std::optional<QDateTime> parseServerTime(const QJsonValue &value)
{
    const QString text = value.toString();
    if (text.isEmpty())
        return std::nullopt;
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    return time.toUTC();
}

// The returned source gives values from 0 up to bound - 1. The bound must not be 0, as it is used
// as a divisor.
InviteRandomSource systemInviteRandom()
{
    return [](quint32 bound) -> quint32 {
        // Rejection keeps every value equally likely: draws past the largest multiple of the
        // bound are thrown away instead of folded onto the small values.
        const quint32 limit = std::numeric_limits<quint32>::max()
            - (std::numeric_limits<quint32>::max() % bound + 1) % bound;
        // For a bound of 10, the largest draw 4294967295 leaves 5, so limit is 4294967295 - 6 =
        // 4294967289. That accepts 4294967290 values, an exact multiple of 10. For a bound of 32
        // the outer remainder turns 32 into 0, and no draw is rejected.
        for (;;) {
            const quint32 draw = QRandomGenerator::system()->generate();
            if (draw <= limit)
                return draw % bound;
        }
    };
}

// Draws each character independently and does not look for codes already in use; createInvite()
// learns of a clash from the server.
QString drawInviteCode(const InviteRandomSource &random)
{
    // The array's size counts the closing zero byte, which must not be drawn.
    const quint32 size = sizeof(kInviteCodeAlphabet) - 1;
    QString code;
    code.reserve(kInviteCodeLength);
    // The second modulo keeps the index inside the alphabet even when an injected source ignores
    // its bound.
    for (int i = 0; i < kInviteCodeLength; ++i)
        code.append(QLatin1Char(kInviteCodeAlphabet[random(size) % size]));
    return code;
}

// Tests length and characters as they stand: no trimming and no change of case, so callers must
// bring the text into its normal form first.
bool isInviteCode(const QString &text)
{
    if (text.size() != kInviteCodeLength)
        return false;
    const QLatin1String alphabet(kInviteCodeAlphabet);
    return std::all_of(text.begin(), text.end(), [&](QChar c) { return alphabet.contains(c); });
}

// Splits failures for the user: no connection gets the team's own offline text, other errors the
// translated message of the operation. The offline case is logged here, because its original
// message is not part of the returned failure.
AppException teamNetworkFailure(const QString &messageKey, const AppException &error)
{
    if (error.kind() == FailureKind::Offline) {
        logError(QStringLiteral("❌ ") + messageKey + QStringLiteral(": ") + error.message());
        return OfflineFailure(translate(kOfflineText));
    }
    return failureFromRemoteError(messageKey, db::failureText(error), kOfflineText);
}

// For rejections by a rule rather than by the network. The fixed code lets callers tell them apart
// without comparing translated text.
AppFailure teamRefusal(const QString &messageKey)
{
    return AppFailure(translate(messageKey), QStringLiteral("refused"));
}

// The table holds untranslated keys and is built once; translation happens at each call, so a
// change of language takes effect. An unknown or missing reason gets the general message.
QString joinTeamErrorMessage(const QJsonObject &answer)
{
    static const QHash<QString, QString> messages {
        { QStringLiteral("kod_gecersiz"),
            QStringLiteral("Kod geçersiz ya da süresi dolmuş. İşletme sahibinden yeni kod "
                           "isteyin.") },
        { QStringLiteral("cok_deneme"),
            QStringLiteral("Çok fazla kod denendi. Bir saat sonra tekrar deneyin.") },
        { QStringLiteral("uyelik_yok"),
            QStringLiteral("Bu katılım onaylanmıştı ama işletme sahibi sizi ekipten çıkarmış. "
                           "Tekrar katılmak için sahibinden yeni kod isteyin.") },
        { QStringLiteral("oturum_yok"), QStringLiteral("Önce giriş yapmalısınız.") },
        { QStringLiteral("yetkisiz"),
            QStringLiteral("Bu işlemi yalnız işletme sahibi yapabilir.") },
    };
    return translate(messages.value(
        answer.value(QStringLiteral("hata")).toString(), QStringLiteral("Ekibe katılınamadı.")));
}

// ---- the base's defaults ----

QCoro::Task<Result<>> TeamRepository::decideJoinRequest(QString, bool)
{
    // A repository that does not override this has no backend to decide with. LocalTeamRepository
    // is such a case.
    co_return Failure(onlineOnly());
}

// The base keeps no rows, so forgetting the last standing is its whole part in the removal.
QCoro::Task<void> TeamRepository::deleteLocalMembership(QString, QString)
{
    setLastMembership(std::nullopt);
    co_return;
}

// ---- local ----

LocalTeamRepository::LocalTeamRepository(
    db::DatabaseHandle ledger, std::function<BackendClient &()> backend)
    : m_ledger(std::move(ledger))
    , m_backend(std::move(backend))
{ }

// The member row is looked at before the business row, so when both exist the role and rights of
// the member row count. Runs inside a ledger job, on the connection it is given.
std::optional<Yetkiler> LocalTeamRepository::readLocalMembership(
    db::SqliteConnection &c, const QString &businessId, const QString &userId)
{
    const QVector<db::Row> member
        = c.query(QStringLiteral("SELECT role, urun_yetkisi, rapor_yetkisi FROM business_members "
                                 "WHERE business_id = ? AND user_id = ? LIMIT 1"),
            { businessId, userId });
    if (!member.isEmpty()) {
        return Yetkiler { parseTeamRole(member.first().value(QStringLiteral("role")).toString()),
            member.first().value(QStringLiteral("urun_yetkisi")).toInt() == 1,
            member.first().value(QStringLiteral("rapor_yetkisi")).toInt() == 1 };
    }
    const QVariant owner = c.scalar(
        QStringLiteral("SELECT user_id FROM businesses WHERE id = ? LIMIT 1"), { businessId });
    // The validity test keeps a business that was not found from matching an empty user id, since
    // an invalid QVariant also reads as empty text.
    if (owner.isValid() && owner.toString() == userId)
        return Yetkiler::owner();
    return std::nullopt;
}

// Returns the standing without recording it; the callers pass it to setLastMembership()
// themselves.
QCoro::Task<std::optional<Yetkiler>> LocalTeamRepository::readLocalStanding(
    QString businessId, QString userId)
{
    auto reading = m_ledger.job([businessId, userId](db::SqliteConnection &c) {
        return readLocalMembership(c, businessId, userId);
    });
    const Result<std::optional<Yetkiler>> read = co_await reading;
    if (read.isFailure())
        logLine(QStringLiteral("Yerel rol okunamadı: ") + db::failureText(read.failure()));
    // No membership found and a failed read both leave the user without standing.
    co_return read.valueOrNull();
}

// needs_sync = 1 marks a row that still waits to go up. Without that condition, a stale local row
// could overrule a server that knows the business and names another owner. A failed read counts as
// no.
QCoro::Task<bool> LocalTeamRepository::ownsUnsentBusiness(QString businessId, QString userId)
{
    auto reading = m_ledger.job([businessId, userId](db::SqliteConnection &c) {
        return c
            .scalar(QStringLiteral("SELECT 1 FROM businesses WHERE id = ? AND user_id = ? AND "
                                   "needs_sync = 1 AND deleted_at IS NULL LIMIT 1"),
                { businessId, userId })
            .isValid();
    });
    const Result<bool> owns = co_await reading;
    co_return owns.isSuccess() && owns.value();
}

QCoro::Task<std::optional<Yetkiler>> LocalTeamRepository::fetchOwnMembership(QString businessId)
{
    // Without a session the only possible standing is that of the account-less user, who owns
    // the business written under its id.
    const QString user = sessionUserId(backend()).value_or(QStringLiteral("guest-local-user"));
    QCoro::Task<std::optional<Yetkiler>> reading = readLocalStanding(businessId, user);
    const std::optional<Yetkiler> standing = co_await reading;
    // Recorded even when none was found, so the standing of a business read earlier does not
    // linger.
    setLastMembership(standing);
    co_return standing;
}

// A failed read is logged and gives an empty list. The callers therefore cannot tell it from an
// empty team, and the backend's fetchMembers() treats both as having no local copy to show.
QCoro::Task<QList<TeamMember>> LocalTeamRepository::readLocalMembers(QString businessId)
{
    auto reading = m_ledger.job([businessId](db::SqliteConnection &c) {
        QList<TeamMember> members;
        for (const db::Row &row :
            c.query(
                QStringLiteral("SELECT user_id, role, urun_yetkisi, rapor_yetkisi, created_at FROM "
                               "business_members WHERE business_id = ?"),
                { businessId })) {
            // The query reads no profile name, so the display name stays empty here. The ledger
            // keeps created_at as seconds since 1970, while the server sends it as text.
            members.append(TeamMember { row.value(QStringLiteral("user_id")).toString(),
                parseTeamRole(row.value(QStringLiteral("role")).toString()),
                row.value(QStringLiteral("urun_yetkisi")).toInt() == 1,
                row.value(QStringLiteral("rapor_yetkisi")).toInt() == 1, std::nullopt,
                QDateTime::fromSecsSinceEpoch(
                    row.value(QStringLiteral("created_at")).toLongLong()) });
        }
        sortByRole(members);
        return members;
    });
    const Result<QList<TeamMember>> members = co_await reading;
    if (members.isFailure()) {
        logLine(
            QStringLiteral("Yerel ekip listesi okunamadı: ") + db::failureText(members.failure()));
        co_return QList<TeamMember>();
    }
    co_return members.value();
}

// Wraps the local list as a success in every case; the result type is there for the backend
// version, which can fail.
QCoro::Task<Result<QList<TeamMember>>> LocalTeamRepository::fetchMembers(QString businessId)
{
    QCoro::Task<QList<TeamMember>> reading = readLocalMembers(businessId);
    co_return Success(co_await reading);
}

// Invitations are not kept in the ledger reads here, so the answer is an empty list rather than an
// error, and a screen can still open without a connection.
QCoro::Task<Result<QList<TeamInvite>>> LocalTeamRepository::fetchOpenInvites(QString)
{
    co_return Success(QList<TeamInvite>());
}

// Empty for the same reason as the open invitations: a read stays harmless, while deciding a
// request answers an offline failure.
QCoro::Task<Result<QList<JoinRequest>>> LocalTeamRepository::fetchJoinRequests(QString)
{
    co_return Success(QList<JoinRequest>());
}

// Removes purchase costs from this device's copy of the business. The role is not checked here, so
// the caller must have settled that the user is staff. Without a session nothing is changed, as
// there is no user whose own entries could be spared.
QCoro::Task<void> LocalTeamRepository::wipeStaffCosts(QString businessId)
{
    const auto userId = sessionUserId(backend());
    if (!userId)
        co_return;
    const QString user = *userId;
    // Both updates share one transaction, so a failure does not leave costs cleared in one table
    // and readable in the other. The conditions on the old price leave rows untouched that have
    // nothing to clear.
    auto wiping = m_ledger.transaction([businessId, user](db::SqliteConnection &c) {
        c.execute(QStringLiteral("UPDATE products SET purchase_price = 0 WHERE business_id = ? AND "
                                 "purchase_price <> 0"),
            { businessId });
        // Incoming movements reveal the purchase price as well. With a unit price of 40, another
        // user's entry becomes NULL, while one the user wrote keeps its 40; outgoing movements are
        // not touched.
        c.execute(QStringLiteral(
                      "UPDATE stock_movements SET unit_price = NULL WHERE business_id = ? AND "
                      "UPPER(movement_type) = 'IN' AND user_id <> ? AND unit_price IS NOT NULL"),
            { businessId, user });
    });
    const Result<> wiped = co_await wiping;
    if (wiped.isFailure())
        logLine(QStringLiteral("Personel maliyet temizliği yapılamadı: ")
            + db::failureText(wiped.failure()));
}

// The last standing is dropped before the delete starts and stays dropped when the delete fails,
// so the rights end at once even if the row remains. A failure is logged and not passed on.
QCoro::Task<void> LocalTeamRepository::deleteLocalMembership(QString businessId, QString userId)
{
    setLastMembership(std::nullopt);
    auto deleting = m_ledger.transaction([businessId, userId](db::SqliteConnection &c) {
        c.execute(QStringLiteral("DELETE FROM business_members WHERE business_id = ? AND "
                                 "user_id = ?"),
            { businessId, userId });
    });
    const Result<> deleted = co_await deleting;
    if (deleted.isFailure())
        logLine(QStringLiteral("Yerel üyelik silinemedi: ") + db::failureText(deleted.failure()));
}

// Invitations are created on the server, so the business and role are ignored and the caller gets
// the offline failure.
QCoro::Task<Result<TeamInvite>> LocalTeamRepository::createInvite(QString, TeamRole)
{
    co_return Failure(onlineOnly());
}

QCoro::Task<Result<>> LocalTeamRepository::revokeInvite(QString)
{
    co_return Failure(onlineOnly());
}

QCoro::Task<Result<>> LocalTeamRepository::updateRights(
    QString, QString, std::optional<bool> urun, std::optional<bool> rapor)
{
    // Matches the backend version, where a call without changes also succeeds without a request.
    if (!urun && !rapor)
        co_return Success(); // nothing to change
    co_return Failure(onlineOnly());
}

QCoro::Task<Result<>> LocalTeamRepository::updateRole(QString, QString, TeamRole)
{
    co_return Failure(onlineOnly());
}

QCoro::Task<Result<>> LocalTeamRepository::removeMember(QString, QString)
{
    co_return Failure(onlineOnly());
}

// ---- backend ----

BackendTeamRepository::BackendTeamRepository(
    db::DatabaseHandle ledger, std::function<BackendClient &()> backend, InviteRandomSource random)
    : LocalTeamRepository(std::move(ledger), std::move(backend))
    , m_random(std::move(random))
    , m_now([] { return QDateTime::currentDateTimeUtc(); })
{ }

// Asks the server for the member row, then for ownership, then looks for a business not yet
// uploaded. Two clear server answers without a match remove the local membership; a failed query
// does not, and the ledger's copy decides instead. Each way out records the standing it returns.
QCoro::Task<std::optional<Yetkiler>> BackendTeamRepository::fetchOwnMembership(QString businessId)
{
    // Read once and used for all the queries below, so a change of session during a wait cannot
    // mix two users in one answer.
    const std::optional<QString> user = sessionUserId(backend());
    if (!user) {
        QCoro::Task<std::optional<Yetkiler>> local
            = LocalTeamRepository::fetchOwnMembership(businessId);
        co_return co_await local;
    }
    RestRequest member { .table = QStringLiteral("business_members"),
        .columns = QStringLiteral("role,urun_yetkisi,rapor_yetkisi"),
        .filters
        = { eq(QStringLiteral("business_id"), businessId), eq(QStringLiteral("user_id"), *user) },
        .limit = 1 };
    QCoro::Task<Result<QJsonValue>> readingMember = backend().rest(member);
    const Result<QJsonValue> memberRows = co_await readingMember;
    // Holds the failure of whichever query failed, for the log line after the branches. The other
    // paths return before it is read.
    std::optional<AppException> error;
    if (memberRows.isSuccess() && !memberRows.value().toArray().isEmpty()) {
        const Yetkiler standing = standingFromRow(memberRows.value().toArray().first().toObject());
        setLastMembership(standing);
        co_return standing;
    }
    // A success at this point means the answer held no member row, since a row has returned above.
    if (memberRows.isSuccess()) {
        RestRequest owned { .table = QStringLiteral("businesses"),
            .columns = QStringLiteral("id"),
            .filters
            = { eq(QStringLiteral("id"), businessId), eq(QStringLiteral("user_id"), *user) },
            .limit = 1 };
        QCoro::Task<Result<QJsonValue>> readingOwner = backend().rest(owned);
        const Result<QJsonValue> ownerRows = co_await readingOwner;
        if (ownerRows.isSuccess()) {
            if (!ownerRows.value().toArray().isEmpty()) {
                setLastMembership(Yetkiler::owner());
                co_return Yetkiler::owner();
            }
            // A business this device made for the user and has not uploaded yet (a guest shop
            // moving into the new account) is the user's own: the server learns it with the
            // upload, and the owner must not see the staff view meanwhile.
            QCoro::Task<bool> readingUnsent = ownsUnsentBusiness(businessId, *user);
            // Must come before the removal below: at this stage the server's empty answers look
            // the same for an owner who has not uploaded yet and for a person who was removed.
            if (co_await readingUnsent) {
                setLastMembership(Yetkiler::owner());
                co_return Yetkiler::owner();
            }
            // Neither member nor owner: whatever this device kept of the membership goes.
            QCoro::Task<void> deleting = deleteLocalMembership(businessId, *user);
            co_await deleting;
            co_return std::nullopt;
        }
        error = ownerRows.failure();
    } else {
        error = memberRows.failure();
    }
    logLine(QStringLiteral("Yetkiler sunucudan okunamadı, yerele bakılıyor: ")
        + db::failureText(*error));
    // Keeps the user working offline with the rights last stored on this device. Nothing is
    // deleted on this path, because a failed query says nothing about the membership.
    QCoro::Task<std::optional<Yetkiler>> local = readLocalStanding(businessId, *user);
    const std::optional<Yetkiler> standing = co_await local;
    setLastMembership(standing);
    co_return standing;
}

// Joins two server reads: the member rows and, in one further request, the profile names for them.
// Without a session, or when the member read fails, the ledger's list is used.
QCoro::Task<Result<QList<TeamMember>>> BackendTeamRepository::fetchMembers(QString businessId)
{
    if (!sessionUserId(backend())) {
        QCoro::Task<Result<QList<TeamMember>>> local
            = LocalTeamRepository::fetchMembers(businessId);
        co_return co_await local;
    }
    RestRequest select { .table = QStringLiteral("business_members"),
        .columns = QStringLiteral("user_id,role,urun_yetkisi,rapor_yetkisi,created_at"),
        .filters = { eq(QStringLiteral("business_id"), businessId) } };
    QCoro::Task<Result<QJsonValue>> reading = backend().rest(select);
    const Result<QJsonValue> rows = co_await reading;
    if (rows.isFailure()) {
        QCoro::Task<QList<TeamMember>> readingLocal = readLocalMembers(businessId);
        const QList<TeamMember> local = co_await readingLocal;
        // An empty local list may also stand for a failed local read, so the server's error is
        // reported instead of showing a team without members.
        if (!local.isEmpty())
            co_return Success(local);
        co_return Failure(
            teamNetworkFailure(QStringLiteral("Ekip listesi alınamadı"), rows.failure()));
    }
    const QJsonArray memberRows = rows.value().toArray();
    // Returns before the profile request, which would otherwise be sent with an empty list of ids.
    if (memberRows.isEmpty())
        co_return Success(QList<TeamMember>());

    // The set drops repeated ids, and the "in" filter asks for the names together instead of once
    // per member.
    QSet<QString> ids;
    for (const QJsonValue &row : memberRows)
        ids.insert(row.toObject().value(QStringLiteral("user_id")).toString());
    RestRequest profiles { .table = QStringLiteral("profiles"),
        .columns = QStringLiteral("id,display_name"),
        .filters = { RestFilter { QStringLiteral("id"), QStringLiteral("in"),
            QJsonArray::fromStringList(QStringList(ids.begin(), ids.end())) } } };
    QCoro::Task<Result<QJsonValue>> readingNames = backend().rest(profiles);
    const Result<QJsonValue> names = co_await readingNames;
    QHash<QString, QString> nameOf;
    // Names are an extra: when they cannot be read, the members are still returned, with their
    // roles and rights but without a display name.
    if (names.isFailure()) {
        logLine(QStringLiteral("Ekip adları okunamadı: ") + db::failureText(names.failure()));
    } else {
        for (const QJsonValue &value : names.value().toArray()) {
            const QJsonObject profile = value.toObject();
            if (const auto name = shownName(profile.value(QStringLiteral("display_name"))))
                nameOf.insert(profile.value(QStringLiteral("id")).toString(), *name);
        }
    }

    QList<TeamMember> members;
    for (const QJsonValue &value : memberRows) {
        const QJsonObject row = value.toObject();
        const Yetkiler standing = standingFromRow(row);
        const QString userId = row.value(QStringLiteral("user_id")).toString();
        // A member whose profile is missing or has no name worth showing gets none rather than an
        // empty text, leaving the choice of a substitute to the code that displays it.
        members.append(TeamMember { userId, standing.role, standing.urunYetkisi,
            standing.raporYetkisi,
            nameOf.contains(userId) ? std::optional<QString>(nameOf.value(userId)) : std::nullopt,
            parseServerTime(row.value(QStringLiteral("created_at"))) });
    }
    sortByRole(members);
    co_return Success(members);
}

// An invitation is open when it is neither used nor revoked and expires after now. The empty
// QJsonValue is a JSON null for the "is" filters. The current time comes from m_now, by default
// the device's clock, and the newest invitation comes first.
QCoro::Task<Result<QList<TeamInvite>>> BackendTeamRepository::fetchOpenInvites(QString businessId)
{
    RestRequest select { .table = QStringLiteral("business_invites"),
        .columns = QStringLiteral("id,code,role,expires_at"),
        .filters = { eq(QStringLiteral("business_id"), businessId),
            RestFilter { QStringLiteral("used_at"), QStringLiteral("is"), QJsonValue() },
            RestFilter { QStringLiteral("revoked_at"), QStringLiteral("is"), QJsonValue() },
            RestFilter { QStringLiteral("expires_at"), QStringLiteral("gt"), isoNow(m_now()) } },
        .orderBy = QStringLiteral("created_at"),
        .ascending = false };
    QCoro::Task<Result<QJsonValue>> reading = backend().rest(select);
    const Result<QJsonValue> rows = co_await reading;
    if (rows.isFailure())
        co_return Failure(teamNetworkFailure(QStringLiteral("Davetler okunamadı"), rows.failure()));
    QList<TeamInvite> invites;
    for (const QJsonValue &row : rows.value().toArray())
        invites.append(inviteFromRow(row.toObject()));
    co_return Success(invites);
}

// Checks the session and the role before any request, then inserts a row with a freshly drawn
// code. The expiry is not sent; it is read from the row the server answers with, as are the id and
// the code.
QCoro::Task<Result<TeamInvite>> BackendTeamRepository::createInvite(
    QString businessId, TeamRole role)
{
    const std::optional<QString> user = sessionUserId(backend());
    if (!user)
        co_return Failure(
            AuthFailure(translate(QStringLiteral("Oturumunuz sona erdi. Lütfen tekrar giriş "
                                                 "yapın.")),
                QStringLiteral("session_expired")));
    if (role == TeamRole::owner)
        co_return Failure(teamRefusal(QStringLiteral("Sahiplik daveti verilemez")));
    // Only a code clash leads to another round, as the other failures return at once. Uniqueness
    // is left to the server, since a check beforehand could be overtaken by another device.
    for (int attempt = 0; attempt < 5; ++attempt) {
        RestRequest insert { .method = RestRequest::Method::Insert,
            .table = QStringLiteral("business_invites"),
            .columns = QStringLiteral("id,code,role,expires_at"),
            .body = QJsonObject { { QStringLiteral("business_id"), businessId },
                { QStringLiteral("code"), drawInviteCode(m_random) },
                { QStringLiteral("role"), teamRoleKey(role) },
                { QStringLiteral("created_by"), *user } } };
        QCoro::Task<Result<QJsonValue>> inserting = backend().rest(insert);
        const Result<QJsonValue> inserted = co_await inserting;
        if (inserted.isSuccess()) {
            const QJsonArray rows = inserted.value().toArray();
            // The invitation to share is built from the answered row, so an answer without exactly
            // one row cannot be used, even though the insert itself reported no error.
            if (rows.size() != 1)
                co_return Failure(teamNetworkFailure(QStringLiteral("Davet kodu üretilemedi"),
                    RemoteFailure(QStringLiteral("insert answered %1 rows").arg(rows.size()))));
            co_return Success(inviteFromRow(rows.first().toObject()));
        }
        if (inserted.failure().hasCode(QStringLiteral("23505")))
            continue; // the code exists already: draw another
        // 42501 is PostgreSQL's code for insufficient privilege. It is turned into a refusal so
        // the user reads who may invite, not a general server error.
        if (inserted.failure().hasCode(QStringLiteral("42501")))
            co_return Failure(teamRefusal(QStringLiteral(
                "Davet üretme yetkiniz yok. Yalnız işletme sahibi ve ortaklar davet edebilir.")));
        co_return Failure(
            teamNetworkFailure(QStringLiteral("Davet kodu üretilemedi"), inserted.failure()));
    }
    // Reached when five codes in a row were taken.
    co_return Failure(
        RemoteFailure(translate(QStringLiteral("Davet kodu üretilemedi, tekrar deneyin"))));
}

// Stamps the row instead of deleting it; the null test on revoked_at in fetchOpenInvites() then
// leaves it out of the list.
QCoro::Task<Result<>> BackendTeamRepository::revokeInvite(QString inviteId)
{
    RestRequest update { .method = RestRequest::Method::Update,
        .table = QStringLiteral("business_invites"),
        .columns = QStringLiteral("id"),
        .filters = { eq(QStringLiteral("id"), inviteId) },
        .body = QJsonObject { { QStringLiteral("revoked_at"), isoNow(m_now()) } } };
    QCoro::Task<Result<QJsonValue>> updating = backend().rest(update);
    const Result<QJsonValue> updated = co_await updating;
    if (updated.isFailure())
        co_return Failure(
            teamNetworkFailure(QStringLiteral("Davet iptal edilemedi"), updated.failure()));
    co_return Success();
}

QCoro::Task<Result<QList<JoinRequest>>> BackendTeamRepository::fetchJoinRequests(QString businessId)
{
    const QString message = QStringLiteral(
        "Katılım talepleri yüklenemedi. Sunucu güncellemesini ve bağlantıyı kontrol edin.");
    QCoro::Task<Result<QJsonValue>> calling
        = backend().rpc(QStringLiteral("ekip_katilim_talepleri"),
            { { QStringLiteral("p_business_id"), businessId } });
    const Result<QJsonValue> answer = co_await calling;
    if (answer.isFailure())
        co_return Failure(teamNetworkFailure(message, answer.failure()));
    // An answer of another type is reported as a failure, because toArray() would turn it into an
    // empty list and look like no waiting requests.
    if (!answer.value().isArray())
        co_return Failure(
            teamNetworkFailure(message, RemoteFailure(QStringLiteral("the answer is no list"))));
    QList<JoinRequest> requests;
    for (const QJsonValue &element : answer.value().toArray())
        requests.append(joinRequestFromAnswer(element.toObject()));
    co_return Success(requests);
}

// Can fail on two levels: the call itself, or an answer without "ok" set to true. The second is a
// refusal whose "hata" reason gives the message.
QCoro::Task<Result<>> BackendTeamRepository::decideJoinRequest(QString requestId, bool approve)
{
    QCoro::Task<Result<QJsonValue>> calling = backend().rpc(QStringLiteral("ekip_katilim_karar"),
        { { QStringLiteral("p_request_id"), requestId }, { QStringLiteral("p_onay"), approve } });
    const Result<QJsonValue> answer = co_await calling;
    if (answer.isFailure())
        co_return Failure(
            teamNetworkFailure(QStringLiteral("Katılım kararı kaydedilemedi"), answer.failure()));
    const QJsonObject response = answer.value().toObject();
    // The comparison needs a JSON true, so a missing field or an answer that is no object counts
    // as a refusal.
    if (response.value(QStringLiteral("ok")) == QJsonValue(true))
        co_return Success();
    co_return Failure(AppFailure(joinTeamErrorMessage(response), QStringLiteral("refused")));
}

// Changes only the rights that are given: urun = true with no rapor sends {"urun_yetkisi": true}
// and leaves the other column as it is. A given false is sent as well and takes the right away.
QCoro::Task<Result<>> BackendTeamRepository::updateRights(
    QString businessId, QString userId, std::optional<bool> urun, std::optional<bool> rapor)
{
    // Tested before the check for an empty change, so a call for oneself is refused even when it
    // would change nothing. Without a session the comparison is false and the server decides.
    if (sessionUserId(backend()) == userId)
        co_return Failure(teamRefusal(QStringLiteral("Kendi yetkinizi değiştiremezsiniz")));
    QJsonObject change;
    if (urun)
        change.insert(QStringLiteral("urun_yetkisi"), *urun);
    if (rapor)
        change.insert(QStringLiteral("rapor_yetkisi"), *rapor);
    if (change.isEmpty())
        co_return Success();
    RestRequest update { .method = RestRequest::Method::Update,
        .table = QStringLiteral("business_members"),
        .columns = QStringLiteral("user_id"),
        .filters
        = { eq(QStringLiteral("business_id"), businessId), eq(QStringLiteral("user_id"), userId) },
        .body = change };
    QCoro::Task<Result<QJsonValue>> updating = backend().rest(update);
    const Result<QJsonValue> updated = co_await updating;
    if (updated.isSuccess())
        co_return Success();
    if (updated.failure().hasCode(QStringLiteral("42501")))
        co_return Failure(teamRefusal(QStringLiteral("Yetki değiştirme izniniz yok. Bunu yalnız "
                                                     "işletme sahibi ve ortaklar yapabilir.")));
    // 42703 is PostgreSQL's code for an undefined column: the server's table does not have the
    // rights column yet, so the user is told to wait for the server's update.
    if (updated.failure().hasCode(QStringLiteral("42703")))
        co_return Failure(teamRefusal(QStringLiteral("Bu özellik için uygulamanın sunucu "
                                                     "güncellemesi gerekiyor. Kısa süre sonra "
                                                     "tekrar deneyin.")));
    co_return Failure(
        teamNetworkFailure(QStringLiteral("Yetki değiştirilemedi"), updated.failure()));
}

// Writes the role column alone; the two rights stay as they were. Ownership and one's own role are
// refused before a request is made.
QCoro::Task<Result<>> BackendTeamRepository::updateRole(
    QString businessId, QString userId, TeamRole role)
{
    if (role == TeamRole::owner)
        co_return Failure(teamRefusal(QStringLiteral("Sahiplik devri bu ekrandan yapılamaz")));
    if (sessionUserId(backend()) == userId)
        co_return Failure(teamRefusal(QStringLiteral("Kendi rolünüzü değiştiremezsiniz")));
    RestRequest update { .method = RestRequest::Method::Update,
        .table = QStringLiteral("business_members"),
        .columns = QStringLiteral("user_id"),
        .filters
        = { eq(QStringLiteral("business_id"), businessId), eq(QStringLiteral("user_id"), userId) },
        .body = QJsonObject { { QStringLiteral("role"), teamRoleKey(role) } } };
    QCoro::Task<Result<QJsonValue>> updating = backend().rest(update);
    const Result<QJsonValue> updated = co_await updating;
    // The privilege code must be tested before the general failure below, which would otherwise
    // hide it behind a connection message.
    if (updated.isFailure() && updated.failure().hasCode(QStringLiteral("42501")))
        co_return Failure(teamRefusal(kTeamManagersOnly));
    if (updated.isFailure())
        co_return Failure(
            teamNetworkFailure(QStringLiteral("Rol değiştirilemedi"), updated.failure()));
    co_return Success();
}

// Reads the member's role before deleting, so the owner's row can be refused with its own message.
// When that read fails, nothing is deleted.
QCoro::Task<Result<>> BackendTeamRepository::removeMember(QString businessId, QString userId)
{
    const QString message = QStringLiteral("Üye çıkarılamadı");
    // The same filters serve the role check and the delete, so both concern the same member of the
    // same business.
    const QList<RestFilter> member { eq(QStringLiteral("business_id"), businessId),
        eq(QStringLiteral("user_id"), userId) };
    RestRequest select { .table = QStringLiteral("business_members"),
        .columns = QStringLiteral("role"),
        .filters = member,
        .limit = 1 };
    QCoro::Task<Result<QJsonValue>> reading = backend().rest(select);
    const Result<QJsonValue> role = co_await reading;
    if (role.isFailure())
        co_return Failure(teamNetworkFailure(message, role.failure()));
    const QJsonArray rows = role.value().toArray();
    // A member who is already gone has no row and passes this test; the delete then matches
    // nothing, and the call still succeeds.
    if (!rows.isEmpty()
        && rows.first().toObject().value(QStringLiteral("role")).toString()
            == QLatin1String("owner"))
        co_return Failure(teamRefusal(QStringLiteral("İşletme sahibi ekipten çıkarılamaz")));
    RestRequest remove { .method = RestRequest::Method::Delete,
        .table = QStringLiteral("business_members"),
        .columns = QStringLiteral("user_id"),
        .filters = member };
    QCoro::Task<Result<QJsonValue>> removing = backend().rest(remove);
    const Result<QJsonValue> removed = co_await removing;
    if (removed.isFailure() && removed.failure().hasCode(QStringLiteral("42501")))
        co_return Failure(teamRefusal(kTeamManagersOnly));
    if (removed.isFailure())
        co_return Failure(teamNetworkFailure(message, removed.failure()));
    co_return Success();
}

} // namespace kp

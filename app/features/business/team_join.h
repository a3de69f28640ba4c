#pragma once

// Joining a business's team with the owner's invitation code, below the screen: the code's
// normal form, the join request with its three outcomes (admitted, waiting for the owner's
// approval with a verification code, refused), the code a device keeps for at most 7 days
// when it arrives before the member has signed in, and the one-row membership test the access
// gate asks.
//
// Refusals carry the backend's reason as the failure's code ("kod_gecersiz", "cok_deneme",
// …), so callers react to it whatever the display language; no connection is an
// OfflineFailure, any other trouble a RemoteFailure.

#include "core/clock.h"
#include "core/preferences.h"
#include "core/result.h"
#include "database/database_handle.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kp {

class BackendClient;

/// The code without any white space, in capitals, when that is 8 letters A–Z or digits; else
/// none.
std::optional<QString> normalizeInviteCode(const QString &text);

/// The success of a join request. A verification code means the request waits for the owner's
/// approval (business name and id are then empty); none means the member was admitted.
struct JoinRequestOutcome
{
    QString businessName;
    QString businessId;
    std::optional<QString> verificationCode;
};

/// The invitation code a device keeps until the member can use it, for at most 7 days.
class PendingJoinCode
{
public:
    static inline const QString codeKey = QStringLiteral("ekip_davet_bekleyen_kod");
    static inline const QString timeKey = QStringLiteral("ekip_davet_bekleyen_zaman");
    static constexpr qint64 maxAgeMs = 604'800'000;

    /// The process-wide preferences and clock unless given.
    explicit PendingJoinCode(Preferences *prefs = nullptr, Clock *clock = nullptr);

    /// Keeps the normalised code and the time; an invalid text keeps nothing (false).
    bool save(const QString &text);
    /// The kept code while it is at most 7 days old; an older one is removed.
    std::optional<QString> pending();
    void clear();

private:
    Preferences &m_prefs;
    Clock &m_clock;
};

class TeamJoinService
{
public:
    /// The process-wide backend client and ledger unless given.
    explicit TeamJoinService(std::function<BackendClient &()> backend = {},
        db::DatabaseHandle ledger = {}, Clock *clock = nullptr);

    /// The message of a refusal by its "hata" reason; an unknown reason gives
    /// "Ekibe katılınamadı.".
    static QString refusalMessage(const QJsonObject &answer);
    /// A failed team call: no connection is "İnternet bağlantısı yok. Ekip işlemleri çevrimiçi
    /// yapılır."; anything else a RemoteFailure with the translated message and the error as
    /// its cause. Logs the error.
    static AppException networkFailure(const QString &messageKey, const AppException &error);

    /// Asks to join with the code (trimmed, in capitals).
    QCoro::Task<Result<JoinRequestOutcome>> requestJoinByCode(QString code);
    /// Whether the user owns or belongs to the business: true or false from the backend, none
    /// when it gave no answer (no connection, an error, more than one row, 8 s passed). True
    /// without asking for a shop of the user's own the backend cannot know of yet: a guest's
    /// shop moving into the account, or the user's shop whose row still waits to go up.
    QCoro::Task<std::optional<bool>> checkMembership(QString businessId, QString userId);
    /// Deletes the local membership rows of the user in the business (the backend said no).
    QCoro::Task<Result<>> deleteLocalMembership(QString businessId, QString userId);

    static constexpr qint64 membershipTimeoutMs = 8000;

private:
    QCoro::Task<std::optional<bool>> askMembership(QString businessId, QString userId);

    std::function<BackendClient &()> m_backend;
    db::DatabaseHandle m_ledger;
    Clock &m_clock;
};

} // namespace kp

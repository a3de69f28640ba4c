#pragma once

// Cash handovers of field staff live on the backend (`cash_handovers`), never in the local
// ledger, the queue or the sync: a member hands the day's cash over and an owner or admin
// confirms ("Aldım") or rejects it. Every call is one direct request, so it works only online;
// a handover that failed to reach the backend exists nowhere and is sent again by the user.
//
//   Result<> sent = co_await CashHandoverService::instance().createHandover(b, day, note, 400);
//   Result<> decided = co_await service.confirm(handoverId);   // fails when already decided
//
// A decision is made only on a pending record and answers the record it changed: a record
// that was decided meanwhile (or that the backend did not let the viewer change) fails out
// loud instead of passing for a success.

#include "core/clock.h"
#include "core/result.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace kp {

class BackendClient;

/// A member's cash handover for today.
enum class KasaTeslimDurumu {
    yapilmadi, ///< none made today
    onayBekliyor, ///< made, waiting for a manager
    onaylandi, ///< confirmed
    reddedildi, ///< rejected
    bilinmiyor, ///< could not be read (no session, no connection)
};

/// "KasaTeslimDurumu." followed by the member name.
QString toString(KasaTeslimDurumu state);

/// One handover record as read from its row.
struct CashHandover
{
    QString id;
    QString userId;
    double amount = 0;
    /// Local midnight of the day the cash belongs to.
    QDateTime forDate;
    /// Local time of creation.
    QDateTime createdAt;
    std::optional<QString> note;
    std::optional<QDateTime> confirmedAt;
    std::optional<QDateTime> rejectedAt;
    std::optional<QString> rejectNote;

    bool isPending() const { return !confirmedAt && !rejectedAt; }
    /// The row read strictly: id, user_id, for_date and created_at texts, amount a number,
    /// note, confirmed_by and reject_note text or null; none when any of that fails.
    static std::optional<CashHandover> fromRow(const QJsonObject &row);
};

class CashHandoverService
{
public:
    /// Reads through the given client (the process-wide one by default); days are local days
    /// of the clock.
    explicit CashHandoverService(BackendClient *client = nullptr, Clock &clock = Clock::system());

    /// The process-wide service.
    static CashHandoverService &instance();

    /// The business's handovers the viewer may see, newest day first and newest creation
    /// first within a day, at most 50. A row that breaks the reading rules fails the list.
    QCoro::Task<Result<QList<CashHandover>>> listHandovers(QString businessId);
    /// Records the signed-in member's handover for forDate's local day; the note is trimmed
    /// (null when blank). Refused without a session or for an amount not above 0.
    QCoro::Task<Result<>> createHandover(
        QString businessId, QDateTime forDate, QString note, double amount);
    /// Confirms (approve) or rejects a pending record; rejectNote is trimmed (null when
    /// blank). A record that is not pending any more, or that the update did not reach, is a
    /// failure; a refusal by the row rules is the own-record message.
    QCoro::Task<Result<>> confirmOrReject(
        QString handoverId, bool approve, QString rejectNote = {});
    QCoro::Task<Result<>> confirm(QString handoverId);
    QCoro::Task<Result<>> reject(QString handoverId, QString note);

    /// The business's handovers of other members that are neither confirmed nor rejected; 0
    /// without a signed-in user or when the backend cannot be read (logged).
    QCoro::Task<int> pendingCount(QString businessId);

    /// The user's newest handover for today decides: one request for that user and today's
    /// date, newest creation first, one row. `bilinmiyor` without a session or when it cannot
    /// be read.
    QCoro::Task<KasaTeslimDurumu> todayState(QString businessId, QString userId);

private:
    BackendClient &client() const;

    BackendClient *m_client;
    Clock &m_clock;
};

/// The failure of a failed handover call: the offline message when the error names a socket,
/// the network or a failed host lookup, else a server failure with the message; logged.
AppException mapHandoverNetworkError(const QString &message, const AppException &error);

/// CashHandoverService::pendingCount of the process-wide service.
QCoro::Task<int> pendingHandoverCount(QString businessId);

} // namespace kp

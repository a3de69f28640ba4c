#pragma once

// Cash handovers of field staff live on the backend (`cash_handovers`), never in the local
// ledger: a member hands the day's cash over and a manager confirms or rejects it. This side
// reads only what the dashboard shows: how many handovers of others wait for a decision, and
// the state of one member's handover for today. Without a signed-in user nothing is asked;
// the answers are then "none waiting" and "not known".

#include "core/clock.h"

#include <QString>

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

class CashHandoverService
{
public:
    /// Reads through the given client (the process-wide one by default); days are local days
    /// of the clock.
    explicit CashHandoverService(BackendClient *client = nullptr, Clock &clock = Clock::system());

    /// The process-wide service.
    static CashHandoverService &instance();

    /// The business's handovers of other members that are neither confirmed nor rejected; 0
    /// without a signed-in user or when the backend cannot be read (logged).
    QCoro::Task<int> pendingCount(QString businessId);

    /// The user's handover for today: the newest of the business's recent handovers that is
    /// the user's and dated today decides. `bilinmiyor` without a session or when the list
    /// cannot be read.
    QCoro::Task<KasaTeslimDurumu> todayState(QString businessId, QString userId);

private:
    BackendClient &client() const;

    BackendClient *m_client;
    Clock &m_clock;
};

/// CashHandoverService::pendingCount of the process-wide service.
QCoro::Task<int> pendingHandoverCount(QString businessId);

} // namespace kp

/*
 * Counts pending handovers in a background coroutine and announces the number only when it differs
 * from the one already shown.
 */
#include "features/field/cash_handover_badge.h"

#include "core/background_task.h"
#include "ui/ledger_screen_session.h"

#include <QPointer>

namespace kp {

CashHandoverBadge::CashHandoverBadge(QObject *parent)
    : QObject(parent)
{ }

void CashHandoverBadge::refresh()
{
    startInBackground(count(), QStringLiteral("⚠️ Bekleyen teslimler sayılamadı: "),
        BackgroundFailure::line);
}

QCoro::Task<> CashHandoverBadge::count()
{
    const QString businessId = LedgerScreenSession::instance().businessId();
    if (businessId.isEmpty())
        co_return;
    QPointer<CashHandoverBadge> self(this);
    CashHandoverService &service = m_service ? *m_service : CashHandoverService::instance();
    QCoro::Task<int> counting = service.pendingCount(businessId);
    const int n = co_await counting;
    // The badge may have been deleted while the answer was awaited, so self is tested before
    // m_count, a member, is read.
    if (!self || n == m_count)
        co_return;
    m_count = n;
    emit pendingCountChanged();
}

} // namespace kp

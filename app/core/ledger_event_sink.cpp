#include "features/ledger/ledger_event_sink.h"

#include "core/analytics_service.h"

namespace kp {

namespace {
class AnalyticsLedgerEvents : public LedgerEventSink
{
public:
    void logEventOnce(const QString &name) override
    {
        // Started and left running: nobody waits for an analytics event.
        AnalyticsService::instance().logEventOnce(name);
    }
    void recordReviewTrigger(const QString &) override { }
};
} // namespace

LedgerEventSink &LedgerEventSink::analytics()
{
    static AnalyticsLedgerEvents sink;
    return sink;
}

} // namespace kp

#include "core/ledger_event_sink.h"

#include "core/analytics_service.h"
#include "core/background_task.h"

namespace kp {

namespace {
class AnalyticsLedgerEvents : public LedgerEventSink
{
public:
    void logEventOnce(const QString &name) override
    {
        // Nobody waits for an analytics event.
        startInBackground(AnalyticsService::instance().logEventOnce(name),
            QStringLiteral("⚠️ Analitik olayı gönderilemedi: "), BackgroundFailure::line);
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
